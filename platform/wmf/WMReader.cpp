// The runtime's reader on top of the libav reader: the libav reader's events
// become the callback's statuses, samples and credential requests, its
// outputs become media types with VideoInfo and WaveFormatEx blocks.
#include "platform/wmf/WMReader.h"

#include <cstring>
#include <mutex>

#include "platform/wmf/AVReader.h"

namespace wmf {

using namespace win;

namespace {

// The media type of one output, the format block behind it.
class TWMOutputProps : public TComObject<IWMOutputMediaProps> {
public:
    explicit TWMOutputProps(const TAVOutput& out) {
        WM_MEDIA_TYPE& mt = type_;
        if (out.Video) {
            mt.majortype = WMMEDIATYPE_Video;
            mt.subtype = WMMEDIASUBTYPE_RGB24;
            mt.formattype = WMFORMAT_VideoInfo;
            VIDEOINFOHEADER vih{};
            vih.rcSource = RECT{0, 0, out.Width, out.Height};
            vih.rcTarget = vih.rcSource;
            vih.AvgTimePerFrame = out.FramePeriod;
            vih.bmiHeader.biWidth = out.Width;
            vih.bmiHeader.biHeight = -out.Height;  // rows arrive top first
            vih.bmiHeader.biBitCount = 24;
            vih.bmiHeader.biSizeImage = DWORD(out.Stride()) * DWORD(out.Height);
            mt.lSampleSize = vih.bmiHeader.biSizeImage;
            mt.bFixedSizeSamples = TRUE;
            Put(&vih, sizeof vih);
        } else {
            mt.majortype = WMMEDIATYPE_Audio;
            mt.subtype = WMMEDIASUBTYPE_PCM;
            mt.formattype = WMFORMAT_WaveFormatEx;
            WAVEFORMATEX wfx{};
            wfx.wFormatTag = WAVE_FORMAT_PCM;
            wfx.nChannels = WORD(out.Channels);
            wfx.nSamplesPerSec = DWORD(out.SampleRate);
            wfx.nBlockAlign = WORD(out.Stride());
            wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
            wfx.wBitsPerSample = WORD(out.BitsPerSample);
            wfx.cbSize = 0;
            mt.lSampleSize = wfx.nBlockAlign;
            mt.bFixedSizeSamples = TRUE;
            Put(&wfx, sizeof wfx);
        }
    }
    HRESULT GetType(GUID* majorType) override {
        if (!majorType) return E_POINTER;
        *majorType = type_.majortype;
        return S_OK;
    }
    HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
        if (!size) return E_POINTER;
        const DWORD need = DWORD(sizeof(WM_MEDIA_TYPE) + format_.size());
        if (!type) {
            *size = need;
            return S_OK;
        }
        if (*size < need) {
            *size = need;
            return ASF_E_BUFFERTOOSMALL;
        }
        *type = type_;
        BYTE* block = reinterpret_cast<BYTE*>(type) + sizeof(WM_MEDIA_TYPE);
        std::memcpy(block, format_.data(), format_.size());
        type->cbFormat = ULONG(format_.size());
        type->pbFormat = block;
        *size = need;
        return S_OK;
    }

private:
    void Put(const void* p, size_t n) {
        format_.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    }
    WM_MEDIA_TYPE type_{};
    std::vector<BYTE> format_;
};

// A sample's bytes, lent for the length of one OnSample call.
class TWMLentBuffer final : public INSSBuffer {
public:
    TWMLentBuffer(const uint8_t* data, size_t size) : data_(data), size_(DWORD(size)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == INSSBuffer::iid) {
            *ppv = static_cast<INSSBuffer*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetLength(DWORD* length) override {
        if (!length) return E_POINTER;
        *length = size_;
        return S_OK;
    }
    HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
        if (!buffer || !length) return E_POINTER;
        *buffer = const_cast<BYTE*>(data_);
        *length = size_;
        return S_OK;
    }

private:
    const uint8_t* data_;
    DWORD size_;
};

class TWMLibavReader : public TComObject<IWMReader, IWMReaderAdvanced2>, public IAVReaderEvents {
public:
    explicit TWMLibavReader(std::shared_ptr<TWMClock> clock) : clock_(std::move(clock)) {}
    ~TWMLibavReader() override { Close(); }

    HRESULT Open(const WCHAR* url, IWMReaderCallback* callback, void* context) override {
        if (!url || !callback) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        if (reader_) return E_UNEXPECTED;
        callback_ = callback;
        context_ = context;
        callback_.As(&credentials_);
        reader_ = std::make_shared<TAVReader>(*this, clock_);
        std::string u8 = ToUtf8(std::u16string_view(url, WStrLen(url)));
        const HRESULT hr = reader_->Open(u8);
        std::fill(u8.begin(), u8.end(), '\0');  // it may hold a password
        return hr;
    }
    HRESULT Close() override {
        std::shared_ptr<TAVReader> reader;
        {
            std::lock_guard lock(mutex_);
            reader = std::move(reader_);
        }
        if (!reader) return S_OK;
        reader->Close();
        std::lock_guard lock(mutex_);
        callback_.Reset();
        credentials_.Reset();
        // Closed from one of its own events, the reader finishes that event
        // first; it goes with this object.
        closed_ = std::move(reader);
        return S_OK;
    }
    HRESULT GetOutputCount(DWORD* count) override {
        if (!count) return E_POINTER;
        std::shared_ptr<TAVReader> r = Reader();
        if (!r) return E_UNEXPECTED;
        uint32_t n = 0;
        const HRESULT hr = r->GetOutputCount(n);
        *count = n;
        return hr;
    }
    HRESULT GetOutputProps(DWORD output, IWMOutputMediaProps** props) override {
        if (!props) return E_POINTER;
        *props = nullptr;
        std::shared_ptr<TAVReader> r = Reader();
        if (!r) return E_UNEXPECTED;
        TAVOutput out;
        const HRESULT hr = r->GetOutput(output, out);
        if (FAILED(hr)) return hr;
        *props = MakeCom<TWMOutputProps>(out).Detach();
        return S_OK;
    }
    HRESULT Start(QWORD start, QWORD, float rate, void*) override {
        // Only plays at its own pace, from the beginning.
        if (start != 0 || rate != 1.0f) return E_INVALIDARG;
        std::shared_ptr<TAVReader> r = Reader();
        return r ? r->Start() : E_UNEXPECTED;
    }
    HRESULT Stop() override { return Call(&TAVReader::Stop); }
    HRESULT Pause() override { return Call(&TAVReader::Pause); }
    HRESULT Resume() override { return Call(&TAVReader::Resume); }

    // Delivery follows the injected clock; a clock of the caller's is not
    // offered.
    HRESULT SetUserProvidedClock(BOOL userClock) override { return userClock ? E_NOTIMPL : S_OK; }
    HRESULT DeliverTime(QWORD) override { return E_NOTIMPL; }
    HRESULT GetBufferProgress(DWORD* percent, QWORD* buffering) override {
        if (!percent || !buffering) return E_POINTER;
        std::shared_ptr<TAVReader> r = Reader();
        if (!r) return E_UNEXPECTED;
        uint32_t p = 0;
        int64_t remaining = 0;
        const HRESULT hr = r->GetBufferProgress(p, remaining);
        *percent = p;
        *buffering = QWORD(remaining);
        return hr;
    }

    // ---- the libav reader's events, on its thread --------------------------
    void OnStatus(int status, int32_t hr) override {
        if (ComPtr<IWMReaderCallback> cb = Callback())
            cb->OnStatus(WMT_STATUS(status), hr, WMT_TYPE_DWORD, nullptr, context_);
    }
    void OnSample(uint32_t output, int64_t time, int64_t duration, const uint8_t* data,
                  size_t size) override {
        TWMLentBuffer buffer(data, size);
        if (ComPtr<IWMReaderCallback> cb = Callback())
            cb->OnSample(output, QWORD(time), QWORD(duration), 0, &buffer, context_);
    }
    bool OnCredentials(const std::u16string& realm, const std::u16string& site, char16_t* user,
                       uint32_t userCapacity, char16_t* password,
                       uint32_t passwordCapacity) override {
        ComPtr<IWMCredentialCallback> cc;
        {
            std::lock_guard lock(mutex_);
            cc = credentials_;
        }
        if (!cc) return false;
        std::u16string r = realm, s = site;
        DWORD flags = 0;
        return SUCCEEDED(cc->AcquireCredentials(r.data(), s.data(), user, userCapacity, password,
                                                passwordCapacity, S_OK, &flags));
    }

private:
    ComPtr<IWMReaderCallback> Callback() {
        std::lock_guard lock(mutex_);
        return callback_;
    }
    std::shared_ptr<TAVReader> Reader() {
        std::lock_guard lock(mutex_);
        return reader_;
    }
    HRESULT Call(int32_t (TAVReader::*f)()) {
        std::shared_ptr<TAVReader> r = Reader();
        return r ? ((*r).*f)() : E_UNEXPECTED;
    }

    std::shared_ptr<TWMClock> clock_;
    std::mutex mutex_;
    std::shared_ptr<TAVReader> reader_;
    std::shared_ptr<TAVReader> closed_;  // kept so a Close from an event can finish
    ComPtr<IWMReaderCallback> callback_;
    ComPtr<IWMCredentialCallback> credentials_;
    void* context_ = nullptr;
};

std::mutex gFactoryMutex;
TWMReaderFactory gFactory;

HRESULT BuiltInCreateReader(IUnknown*, DWORD, IWMReader** reader) {
    if (!reader) return E_POINTER;
    *reader = nullptr;
    TWMReaderFactory factory;
    {
        std::lock_guard lock(gFactoryMutex);
        factory = gFactory;
    }
    if (factory) return factory(reader);
    return WMCreateLibavReader(WMDefaultClock(), reader);
}

class TWMBuiltInLoader : public TWMModuleLoader {
public:
    void* LoadModule(const std::string& name) override {
        std::string lower;
        for (char c : name) lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
        return lower == "wmvcore.dll" ? this : nullptr;
    }
    void* FindExport(void* module, const std::string& name) override {
        if (module != this || name != "WMCreateReader") return nullptr;
        return reinterpret_cast<void*>(&BuiltInCreateReader);
    }
};

}  // namespace

HRESULT WMCreateLibavReader(std::shared_ptr<TWMClock> clock, IWMReader** reader) {
    if (!reader) return E_POINTER;
    *reader = nullptr;
    HRESULT hr = S_OK;
    if (FaultPlanned("WMCreateReader", &hr)) return hr;
    ComPtr<TWMLibavReader> r = MakeCom<TWMLibavReader>(std::move(clock));
    *reader = static_cast<IWMReader*>(r.Detach());
    return S_OK;
}

TWMModuleLoader& WMDefaultModuleLoader() {
    static TWMBuiltInLoader loader;
    return loader;
}

void WMSetReaderFactory(TWMReaderFactory factory) {
    std::lock_guard lock(gFactoryMutex);
    gFactory = std::move(factory);
}

}  // namespace wmf
