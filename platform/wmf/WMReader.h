// The media reader runtime as its callers see it: the reader, its outputs'
// media types, the advanced reader interfaces, and the callbacks through
// which it reports statuses, hands over samples and asks for credentials.
// Declared from the published definitions, with the least surface the
// callers need. Behind it: readers on libav (WMCreateLibavReader), found
// through a module loader that tests can replace, and a scriptable fake.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/Com.h"
#include "platform/wmf/WMClock.h"

namespace win {

using QWORD = uint64_t;  // 64-bit unsigned, times in 100-ns units

// Status numbers of the runtime; the values are its own.
enum WMT_STATUS : int32_t {
    WMT_ERROR = 0,
    WMT_OPENED = 1,
    WMT_BUFFERING_START = 2,
    WMT_BUFFERING_STOP = 3,
    WMT_EOF = 4,
    WMT_END_OF_SEGMENT = 5,
    WMT_END_OF_STREAMING = 6,
    WMT_LOCATING = 7,
    WMT_CONNECTING = 8,
    WMT_NO_RIGHTS = 9,
    WMT_MISSING_CODEC = 10,
    WMT_STARTED = 11,
    WMT_STOPPED = 12,
    WMT_CLOSED = 13,
};
enum WMT_ATTR_DATATYPE : int32_t { WMT_TYPE_DWORD = 0, WMT_TYPE_STRING = 1 };
inline constexpr DWORD WMT_RIGHT_PLAYBACK = 1;

// Major types, subtypes and format types of the runtime's media types.
inline constexpr GUID WMMEDIATYPE_Video = FOURCCMap(0x73646976);  // 'vids'
inline constexpr GUID WMMEDIATYPE_Audio = FOURCCMap(0x73647561);  // 'auds'
inline constexpr GUID WMMEDIASUBTYPE_RGB24{
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID WMMEDIASUBTYPE_PCM = FOURCCMap(0x00000001);
inline constexpr GUID WMFORMAT_VideoInfo{
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID WMFORMAT_WaveFormatEx{
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// A media type; the format block follows it in the same buffer.
struct WM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples = FALSE;
    BOOL bTemporalCompression = FALSE;
    ULONG lSampleSize = 0;
    GUID formattype;
    IUnknown* pUnk = nullptr;
    ULONG cbFormat = 0;
    BYTE* pbFormat = nullptr;
};

// One sample's bytes.
struct INSSBuffer : IUnknown {
    static constexpr IID iid{
        0xE1CD3524, 0x03D7, 0x11D2, {0x9E, 0xED, 0x00, 0x60, 0x97, 0xD2, 0xD7, 0xCF}};
    using Base = IUnknown;
    virtual HRESULT GetLength(DWORD* length) = 0;
    virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
};

struct IWMMediaProps : IUnknown {
    static constexpr IID iid{
        0x96406BCE, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
    using Base = IUnknown;
    virtual HRESULT GetType(GUID* majorType) = 0;
    // With type null: *size := the bytes needed. Otherwise fills type and
    // its format block; ASF_E_BUFFERTOOSMALL when *size is short.
    virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) = 0;
};
struct IWMOutputMediaProps : IWMMediaProps {
    static constexpr IID iid{
        0x96406BD7, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
    using Base = IWMMediaProps;
};
inline constexpr HRESULT ASF_E_BUFFERTOOSMALL = HRESULT(0xC00D07F0);

struct IWMStatusCallback : IUnknown {
    static constexpr IID iid{
        0x6D7CDC70, 0x9888, 0x11D3, {0x8E, 0xDC, 0x00, 0xC0, 0x4F, 0x61, 0x09, 0xCF}};
    using Base = IUnknown;
    virtual HRESULT OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE type, BYTE* value,
                             void* context) = 0;
};
// The reader's callback: statuses and samples. A sample's buffer is valid
// until OnSample returns.
struct IWMReaderCallback : IWMStatusCallback {
    static constexpr IID iid{
        0x96406BD8, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
    using Base = IWMStatusCallback;
    virtual HRESULT OnSample(DWORD output, QWORD sampleTime, QWORD sampleDuration, DWORD flags,
                             INSSBuffer* sample, void* context) = 0;
};
// Asked, through the reader callback, for a user name and a password.
struct IWMCredentialCallback : IUnknown {
    static constexpr IID iid{
        0x342E0EB7, 0xE651, 0x450C, {0x97, 0x5B, 0x2A, 0xCE, 0x2C, 0x90, 0xC4, 0x8E}};
    using Base = IUnknown;
    // Capacities in characters, the terminating zero included.
    virtual HRESULT AcquireCredentials(WCHAR* realm, WCHAR* site, WCHAR* user, DWORD userCapacity,
                                       WCHAR* password, DWORD passwordCapacity, HRESULT status,
                                       DWORD* flags) = 0;
};

struct IWMReader : IUnknown {
    static constexpr IID iid{
        0x96406BD6, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
    using Base = IUnknown;
    // Asynchronous: the outcome comes as WMT_OPENED or WMT_ERROR.
    virtual HRESULT Open(const WCHAR* url, IWMReaderCallback* callback, void* context) = 0;
    // On return no callback of this reader is running or will start.
    virtual HRESULT Close() = 0;
    virtual HRESULT GetOutputCount(DWORD* count) = 0;
    virtual HRESULT GetOutputProps(DWORD output, IWMOutputMediaProps** props) = 0;
    virtual HRESULT Start(QWORD start, QWORD duration, float rate, void* context) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Resume() = 0;
};
struct IWMReaderAdvanced : IUnknown {
    static constexpr IID iid{
        0x96406BEA, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
    using Base = IUnknown;
    virtual HRESULT SetUserProvidedClock(BOOL userClock) = 0;
    virtual HRESULT DeliverTime(QWORD time) = 0;
};
struct IWMReaderAdvanced2 : IWMReaderAdvanced {
    static constexpr IID iid{
        0xAE14A945, 0xB90C, 0x4D0D, {0x91, 0x27, 0x80, 0xD6, 0x65, 0xF7, 0xD7, 0x3E}};
    using Base = IWMReaderAdvanced;
    virtual HRESULT GetBufferProgress(DWORD* percent, QWORD* buffering) = 0;
};

// The signature of the runtime's reader factory.
using WMCreateReaderProc = HRESULT (*)(IUnknown* certificate, DWORD rights, IWMReader** reader);

}  // namespace win

namespace wmf {

// A reader on libav whose delivery follows clock.
win::HRESULT WMCreateLibavReader(std::shared_ptr<TWMClock> clock, win::IWMReader** reader);

// How the runtime module and its entry points are found. The default knows
// one module, "wmvcore.dll" (any case), whose "WMCreateReader" makes readers
// through the reader factory below.
class TWMModuleLoader {
public:
    virtual ~TWMModuleLoader() = default;
    // A handle, or null when the module cannot be loaded.
    virtual void* LoadModule(const std::string& name) = 0;
    // The entry point, or null.
    virtual void* FindExport(void* module, const std::string& name) = 0;
};
TWMModuleLoader& WMDefaultModuleLoader();

// What the built-in module's "WMCreateReader" makes. By default a reader on
// libav with the system clock; tests put fakes or other clocks here.
using TWMReaderFactory = std::function<win::HRESULT(win::IWMReader** reader)>;
void WMSetReaderFactory(TWMReaderFactory factory);  // empty: the default

}  // namespace wmf
