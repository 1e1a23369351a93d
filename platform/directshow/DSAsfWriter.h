// The ASF writer: a renderer with one video and one audio input that encodes
// what it receives with the codecs of a Windows Media profile and writes an
// ASF file through libavformat's "asf" muxer, which also writes the file's
// simple index. The profile interfaces are the least the writer reads: a
// profile is a list of streams, each with its type, number, bit rate and
// media type (a FOURCC or wave-format subtype and its format block).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/directshow/DSBase.h"
#include "platform/wmf/WMReader.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVAudioFifo;
struct SwsContext;
struct SwrContext;

namespace win {

// ---- the profile ----------------------------------------------------------------
inline constexpr GUID WMMEDIATYPE_Script = {
    0x73636D64, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr WORD WAVE_FORMAT_WMAUDIO1 = 0x0160;  // Windows Media Audio 1
inline constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x0161;  // Windows Media Audio 2
inline constexpr WORD WAVE_FORMAT_WMAUDIO3 = 0x0162;  // Windows Media Audio 9 Professional
// The writer refuses a profile it cannot encode.
inline constexpr HRESULT NS_E_INVALID_PROFILE = HRESULT(0xC00D0BC6);    // not a usable profile
inline constexpr HRESULT NS_E_UNSUPPORTED_CODEC = HRESULT(0xC00D0BB3);  // no encoder for it

// One stream of a profile; it also answers IWMMediaProps for its media type.
struct IWMStreamConfig : IUnknown {
    static constexpr IID iid{
        0x96406BDC, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
    using Base = IUnknown;
    virtual HRESULT GetStreamType(GUID* type) = 0;      // WMMEDIATYPE_Video or _Audio
    virtual HRESULT GetStreamNumber(WORD* number) = 0;  // 1..63
    virtual HRESULT GetBitrate(DWORD* bitsPerSecond) = 0;
};
inline constexpr IID IID_IWMStreamConfig = IWMStreamConfig::iid;

// A Windows Media profile: its name and streams.
struct IWMProfile : IUnknown {
    static constexpr IID iid{
        0x96406BDB, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
    using Base = IUnknown;
    // With name null: *length := the characters needed, the zero included.
    virtual HRESULT GetName(WCHAR* name, DWORD* length) = 0;
    virtual HRESULT GetStreamCount(DWORD* count) = 0;
    virtual HRESULT GetStream(DWORD index,
                              IWMStreamConfig** config) = 0;  // E_INVALIDARG past the end
};
inline constexpr IID IID_IWMProfile = IWMProfile::iid;

// What one stream of a profile holds, to make a profile from.
struct TDSAsfStreamSpec {
    bool Video = true;
    DWORD Subtype = 0;  // a FOURCC for video, a wave format tag for audio
    LONG Width = 0;     // video: 0 keeps the size of what arrives
    LONG Height = 0;
    double Rate = 0;    // frames (video) or samples (audio) a second; 0 keeps what arrives
    WORD Channels = 0;  // audio: 0 keeps what arrives
    DWORD BitRate = 0;  // bits a second
};
// A profile of these streams, numbered from 1 in order. E_INVALIDARG for no
// stream or a stream that cannot be described (negative size, rate not finite).
HRESULT DSCreateAsfProfile(const std::u16string& name, const std::vector<TDSAsfStreamSpec>& streams,
                           IWMProfile** profile);
// Reads a profile stream back into a spec; false when its media type is not one of ours.
bool DSAsfStreamSpecOf(IWMStreamConfig* config, TDSAsfStreamSpec* spec);

// ---- the writer's interfaces -------------------------------------------------------
// Names the file a sink writes.
struct IFileSinkFilter : IUnknown {
    static constexpr IID iid{
        0xA2104830, 0x7C70, 0x11CF, {0x8B, 0xCE, 0x00, 0xAA, 0x00, 0xA3, 0xF1, 0xA6}};
    using Base = IUnknown;
    // Creates (or truncates) the file to check it can be written; fault site
    // "IFileSinkFilter::SetFileName". VFW_E_NOT_STOPPED unless stopped.
    virtual HRESULT SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) = 0;
    // The name in task memory (caller frees); E_FAIL before one is set.
    virtual HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) = 0;
};
inline constexpr IID IID_IFileSinkFilter = IFileSinkFilter::iid;

// Configures the writer with a profile and asks for a frame index.
struct IConfigAsfWriter : IUnknown {
    static constexpr IID iid{
        0x45086030, 0xF7E4, 0x486A, {0xB5, 0x04, 0x82, 0x6B, 0xB5, 0x79, 0x2A, 0x3B}};
    using Base = IUnknown;
    // Takes the profile's streams (one video and one audio at most), each with
    // an encoder this machine has; NS_E_UNSUPPORTED_CODEC or
    // NS_E_INVALID_PROFILE refuses it and keeps the old one. Fault site
    // "IConfigAsfWriter::ConfigureFilterUsingProfile".
    virtual HRESULT ConfigureFilterUsingProfile(IWMProfile* profile) = 0;
    virtual HRESULT GetCurrentProfile(IWMProfile** profile) = 0;  // S_FALSE (null) before one
    // TRUE: write the frame index (the muxer always does: FALSE gives E_NOTIMPL).
    // Fault site "IConfigAsfWriter::SetIndexMode".
    virtual HRESULT SetIndexMode(BOOL indexFile) = 0;
    virtual HRESULT GetIndexMode(BOOL* indexFile) = 0;
};
inline constexpr IID IID_IConfigAsfWriter = IConfigAsfWriter::iid;
struct IConfigAsfWriter2 : IConfigAsfWriter {
    static constexpr IID iid{
        0x7989CCAA, 0x53F0, 0x44F0, {0x88, 0x4A, 0xF3, 0xB0, 0x3F, 0x6A, 0xE0, 0x66}};
    using Base = IConfigAsfWriter;
    // The profile stream number an input pin feeds; E_INVALIDARG for another pin.
    virtual HRESULT StreamNumFromPin(IPin* pin, WORD* number) = 0;
};
inline constexpr IID IID_IConfigAsfWriter2 = IConfigAsfWriter2::iid;

inline constexpr CLSID CLSID_WMAsfWriter = {
    0x7C23220E, 0x55BB, 0x11D3, {0x8B, 0x16, 0x00, 0xC0, 0x4F, 0xB6, 0xBD, 0x3D}};

// "WM ASF Writer": inputs "Video Input 01" (RGB24 either way up, or YUY2)
// and "Audio Input 01" (8, 16 or 32-bit PCM). Each input that is connected
// when the graph pauses and has a stream in the profile becomes a stream of
// the file; video is scaled to the profile's size. The file is complete
// once the graph stops.
class TDSAsfWriter : public TDSBaseFilter, public IFileSinkFilter, public IConfigAsfWriter2 {
public:
    TDSAsfWriter();
    ~TDSAsfWriter() override;
    // Fault site "WMAsfWriter::QueryInterface" (detail the IID) for the writer's own interfaces.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return TDSBaseFilter::AddRef(); }
    ULONG Release() override { return TDSBaseFilter::Release(); }

    HRESULT SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;
    HRESULT ConfigureFilterUsingProfile(IWMProfile* profile) override;
    HRESULT GetCurrentProfile(IWMProfile** profile) override;
    HRESULT SetIndexMode(BOOL indexFile) override;
    HRESULT GetIndexMode(BOOL* indexFile) override;
    HRESULT StreamNumFromPin(IPin* pin, WORD* number) override;

    HRESULT PinCheckMediaType(TDSPin* pin, const CMediaType& type) override;
    HRESULT PinReceive(TDSPin* pin, IMediaSample* sample) override;
    HRESULT PinEndOfStream(TDSPin* pin) override;

    long long PacketsWritten() const;  // since the last pause, every stream
    // The muxer's error of the last run (S_OK when none): a stream that failed
    // to encode or write leaves it here and drops what follows.
    HRESULT LastStreamingError() const;

protected:
    HRESULT QueryInterfaceMore(REFIID riid, void** ppv) override;
    HRESULT OnPause() override;
    HRESULT OnStop() override;

private:
    struct Stream;
    HRESULT Open();
    HRESULT OpenStream(Stream& s, const CMediaType& input);
    HRESULT WriteVideo(IMediaSample* sample);
    HRESULT WriteAudio(IMediaSample* sample);
    HRESULT EncodeAudioFrames(bool flush);
    HRESULT Encode(Stream& s, AVFrame* frame);
    void Finish();
    void Close();

    mutable std::mutex mutex_;  // everything below, between the streaming threads and a stop
    std::u16string fileName_;
    ComPtr<IWMProfile> profile_;
    std::vector<TDSAsfStreamSpec> specs_;  // the profile's streams, video first
    std::vector<WORD> numbers_;            // their stream numbers
    bool index_ = true;
    ::AVFormatContext* fmt_ = nullptr;
    ::AVPacket* packet_ = nullptr;
    Stream* video_ = nullptr;
    Stream* audio_ = nullptr;
    long long packets_ = 0;
    HRESULT streamingError_ = S_OK;
};

}  // namespace win
