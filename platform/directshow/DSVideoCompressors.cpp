#include "platform/directshow/DSVideoCompressors.h"

#include <cstring>
#include <mutex>

#include "platform/directshow/DSDevices.h"

namespace win {

namespace {

// The frames' bitmap header of an RGB24 video type; false for any other type.
bool RgbHeaderOf(const CMediaType& type, BITMAPINFOHEADER* header) {
    const VIDEOINFOHEADER* vih = type.FormatAs<VIDEOINFOHEADER>();
    if (type.majortype != MEDIATYPE_Video || type.subtype != MEDIASUBTYPE_RGB24 ||
        type.formattype != FORMAT_VideoInfo || !vih)
        return false;
    BITMAPINFOHEADER h = vih->bmiHeader;
    if (h.biBitCount != 24 || h.biCompression != BI_RGB) return false;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biPlanes = 1;
    *header = h;
    return true;
}

// The coded format the codec makes of source; false when it cannot.
bool CodedHeaderOf(vfw::FOURCC fourCC, const BITMAPINFOHEADER& source, BITMAPINFOHEADER* coded,
                   LONG* maxBlock) {
    const vfw::HIC hic =
        vfw::ICLocate(vfw::ICTYPE_VIDEO, fourCC, &source, nullptr, vfw::ICMODE_COMPRESS);
    if (!hic) return false;
    const bool ok = vfw::ICCompressGetFormat(hic, &source, coded) == vfw::ICERR_OK;
    const vfw::LRESULT size = vfw::ICCompressGetSize(hic, &source, coded);
    vfw::ICClose(hic);
    if (!ok || size <= 0 || size > 0x7FFFFFFF) return false;
    if (maxBlock) *maxBlock = LONG(size);
    return true;
}

}  // namespace

std::vector<std::u16string> DSRegisterVideoCompressors() {
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> list;
        vfw::ICINFO info;
        for (DWORD i = 0; vfw::ICInfo(vfw::ICTYPE_VIDEO, i, &info); ++i) {
            const std::u16string name =
                std::u16string(info.szName) + u" - " + std::u16string(info.szDescription);
            const vfw::FOURCC fourCC = info.fccHandler;
            DSRegisterDevice(CLSID_VideoCompressorCategory, name,
                             [fourCC, name](REFIID riid, void** ppv) {
                                 return MakeCom<TDSVideoCompressorFilter>(fourCC, name)
                                     ->QueryInterface(riid, ppv);
                             });
            list.push_back(name);
        }
        return list;
    }();
    return names;
}

TDSVideoCompressorFilter::TDSVideoCompressorFilter(vfw::FOURCC fourCC, std::u16string name)
    : TDSTransformFilter(CLSID_KVVideoCompressor, std::move(name)), fourCC_(fourCC) {}

TDSVideoCompressorFilter::~TDSVideoCompressorFilter() { Close(); }

void TDSVideoCompressorFilter::Close() {
    std::lock_guard lock(mutex_);
    if (!codec_) return;
    vfw::ICCompressEnd(codec_);
    vfw::ICClose(codec_);
    codec_ = 0;
}

HRESULT TDSVideoCompressorFilter::OnStop() {
    Close();
    return S_OK;
}

HRESULT TDSVideoCompressorFilter::CheckInputType(const CMediaType& in) {
    BITMAPINFOHEADER source, coded;
    if (!RgbHeaderOf(in, &source) || !CodedHeaderOf(fourCC_, source, &coded, nullptr))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT TDSVideoCompressorFilter::GetOutputType(const CMediaType& in, int i, CMediaType* out) {
    if (i != 0) return VFW_S_NO_MORE_ITEMS;
    BITMAPINFOHEADER source, coded;
    LONG maxBlock = 0;
    if (!RgbHeaderOf(in, &source) || !CodedHeaderOf(fourCC_, source, &coded, &maxBlock))
        return VFW_S_NO_MORE_ITEMS;
    VIDEOINFOHEADER vih = *in.FormatAs<VIDEOINFOHEADER>();
    vih.bmiHeader = coded;
    CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = FOURCCMap(coded.biCompression);
    type.formattype = FORMAT_VideoInfo;
    type.bFixedSizeSamples = FALSE;
    type.bTemporalCompression = TRUE;
    type.lSampleSize = 0;
    if (!type.SetFormat(&vih, sizeof(vih))) return E_OUTOFMEMORY;
    *out = type;
    return S_OK;
}

HRESULT TDSVideoCompressorFilter::CheckTransform(const CMediaType& in, const CMediaType& out) {
    BITMAPINFOHEADER source, coded;
    const VIDEOINFOHEADER* vih = out.FormatAs<VIDEOINFOHEADER>();
    if (!RgbHeaderOf(in, &source) || !vih || out.majortype != MEDIATYPE_Video ||
        out.formattype != FORMAT_VideoInfo || !CodedHeaderOf(fourCC_, source, &coded, nullptr))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (out.subtype != FOURCCMap(coded.biCompression) || vih->bmiHeader.biWidth != coded.biWidth ||
        vih->bmiHeader.biHeight != coded.biHeight)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

LONG TDSVideoCompressorFilter::OutputSize(const CMediaType& out) {
    const VIDEOINFOHEADER* vih = out.FormatAs<VIDEOINFOHEADER>();
    return vih ? LONG(vih->bmiHeader.biSizeImage) : 0;
}

HRESULT TDSVideoCompressorFilter::Transform(IMediaSample* in, IMediaSample* out) {
    std::lock_guard lock(mutex_);
    if (!codec_) {
        BITMAPINFOHEADER source, coded;
        LONG maxBlock = 0;
        if (!RgbHeaderOf(Input()->CurrentType(), &source) ||
            !CodedHeaderOf(fourCC_, source, &coded, &maxBlock))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const vfw::HIC hic =
            vfw::ICLocate(vfw::ICTYPE_VIDEO, fourCC_, &source, nullptr, vfw::ICMODE_COMPRESS);
        if (!hic) return VFW_E_TYPE_NOT_ACCEPTED;
        if (vfw::ICCompressBegin(hic, &source, &coded) != vfw::ICERR_OK) {
            vfw::ICClose(hic);
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        codec_ = hic;
        source_ = source;
        coded_ = coded;
        maxBlock_ = maxBlock;
        frame_ = 0;
    }
    BYTE *src = nullptr, *dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    const size_t frameBytes =
        size_t(DIBWIDTHBYTES(source_.biWidth, 24)) *
        size_t(source_.biHeight < 0 ? -int64_t(source_.biHeight) : source_.biHeight);
    // A short frame, or a buffer smaller than a block can be, is dropped.
    if (!src || !dst || size_t(in->GetActualDataLength()) < frameBytes || out->GetSize() < maxBlock_)
        return S_FALSE;
    BITMAPINFOHEADER coded = coded_;
    DWORD chunkId = 0, flags = 0;
    if (vfw::ICCompress(codec_, frame_ == 0 ? vfw::ICCOMPRESS_KEYFRAME : 0, &coded, dst, &source_,
                        src, &chunkId, &flags, frame_, 0, quality_, nullptr, nullptr) != vfw::ICERR_OK)
        return S_FALSE;
    ++frame_;
    out->SetActualDataLength(LONG(coded.biSizeImage));
    out->SetSyncPoint((flags & vfw::AVIIF_KEYFRAME) ? TRUE : FALSE);
    return S_OK;
}

}  // namespace win
