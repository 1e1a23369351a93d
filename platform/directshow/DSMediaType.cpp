#include <cstring>

#include "platform/directshow/DShow.h"

namespace win {

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk) mt.pUnk->Release();
    mt.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt) return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
    if (!dst || !src) return E_POINTER;
    *dst = *src;
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
    if (src->cbFormat && src->pbFormat) {
        dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
        if (!dst->pbFormat) {
            dst->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
        dst->cbFormat = src->cbFormat;
    }
    if (dst->pUnk) dst->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src) {
    if (!src) return nullptr;
    void* mem = CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE));
    if (!mem) return nullptr;
    auto* mt = new (mem) AM_MEDIA_TYPE;
    if (FAILED(CopyMediaType(mt, src))) {
        CoTaskMemFree(mem);
        return nullptr;
    }
    return mt;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt) : AM_MEDIA_TYPE() {
    if (FAILED(CopyMediaType(this, &mt))) static_cast<AM_MEDIA_TYPE&>(*this) = AM_MEDIA_TYPE();
}
CMediaType::CMediaType(const CMediaType& mt) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(mt)) {}
CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
    if (&mt == this) return *this;
    AM_MEDIA_TYPE copy;
    if (FAILED(CopyMediaType(&copy, &mt))) copy = AM_MEDIA_TYPE();
    FreeMediaType(*this);
    static_cast<AM_MEDIA_TYPE&>(*this) = copy;
    return *this;
}
CMediaType& CMediaType::operator=(const CMediaType& mt) {
    return *this = static_cast<const AM_MEDIA_TYPE&>(mt);
}
CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

bool CMediaType::SetFormat(const void* block, ULONG n) {
    BYTE* p = nullptr;
    if (n) {
        p = static_cast<BYTE*>(CoTaskMemAlloc(n));
        if (!p) return false;
        std::memcpy(p, block, n);
    }
    if (pbFormat) CoTaskMemFree(pbFormat);
    pbFormat = p;
    cbFormat = n;
    return true;
}

bool CMediaType::MatchesExactly(const AM_MEDIA_TYPE& o) const {
    return majortype == o.majortype && subtype == o.subtype && formattype == o.formattype &&
           cbFormat == o.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, o.pbFormat, cbFormat) == 0);
}

CMediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount,
                         REFERENCE_TIME period) {
    CMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.formattype = FORMAT_VideoInfo;
    VIDEOINFOHEADER vih;
    vih.AvgTimePerFrame = period;
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biBitCount = bitCount;
    bool rgb = subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32;
    vih.bmiHeader.biCompression = rgb ? BI_RGB : subtype.Data1;
    vih.bmiHeader.biSizeImage =
        DIBWIDTHBYTES(width, bitCount) * DWORD(height < 0 ? -height : height);
    vih.rcSource = RECT{0, 0, width, height < 0 ? -height : height};
    vih.rcTarget = vih.rcSource;
    mt.lSampleSize = vih.bmiHeader.biSizeImage;
    mt.SetFormat(&vih, sizeof vih);
    return mt;
}

CMediaType MakeAudioType(const WAVEFORMATEX& format) {
    CMediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype =
        format.wFormatTag == WAVE_FORMAT_PCM ? MEDIASUBTYPE_PCM : FOURCCMap(format.wFormatTag);
    mt.formattype = FORMAT_WaveFormatEx;
    mt.lSampleSize = format.nBlockAlign;
    WAVEFORMATEX f = format;
    f.cbSize = 0;
    mt.SetFormat(&f, sizeof f);
    return mt;
}

}  // namespace win
