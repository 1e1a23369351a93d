// The DirectShow surface the media components call: media types, samples,
// pins, filters, the filter graph and its controls, the capture-graph
// builder, the reference clock, graph events and the device enumerator, with
// their published identifiers and result codes. An in-process model: no
// allocator negotiation (an output pin makes its own samples), no IDispatch.
#pragma once

#include "platform/com/Com.h"
#include "platform/win/WinSync.h"
#include "platform/win/WinTypes.h"

namespace win {

// ---- result codes -----------------------------------------------------------
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = HRESULT(0x80040200);     // media type invalid
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = HRESULT(0x80040204);    // pin already connected
inline constexpr HRESULT VFW_E_FILTER_ACTIVE = HRESULT(0x80040205);        // filter is not stopped
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = HRESULT(0x80040207);  // no common media type
inline constexpr HRESULT VFW_E_INVALID_DIRECTION =
    HRESULT(0x80040208);                                             // two pins of one direction
inline constexpr HRESULT VFW_E_NOT_CONNECTED = HRESULT(0x80040209);  // pin not connected
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = HRESULT(0x8004020B);  // streaming failed
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW =
    HRESULT(0x8004020D);                                              // data larger than the buffer
inline constexpr HRESULT VFW_E_NO_CLOCK = HRESULT(0x80040213);        // no reference clock
inline constexpr HRESULT VFW_E_NOT_FOUND = HRESULT(0x80040216);       // no such object
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = HRESULT(0x80040217);  // no connection could be made
inline constexpr HRESULT VFW_E_CANNOT_RENDER = HRESULT(0x80040218);   // no rendering chain found
inline constexpr HRESULT VFW_E_NOT_STOPPED = HRESULT(0x80040224);     // must be stopped first
inline constexpr HRESULT VFW_E_WRONG_STATE = HRESULT(0x80040227);     // not in a state for this
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = HRESULT(0x8004022A);    // media type refused
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = HRESULT(0x80040249);  // sample has no time
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = HRESULT(0x8004028E);  // name already in the graph
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = HRESULT(0x00040103);   // enumeration ended

// ---- media types ----------------------------------------------------------
inline constexpr GUID MEDIATYPE_Video = FOURCCMap(MAKEFOURCC('v', 'i', 'd', 's'));  // video
inline constexpr GUID MEDIATYPE_Audio = FOURCCMap(MAKEFOURCC('a', 'u', 'd', 's'));  // audio
inline constexpr GUID MEDIATYPE_Interleaved =
    FOURCCMap(MAKEFOURCC('i', 'a', 'v', 's'));  // DV (video+audio)
inline constexpr GUID MEDIATYPE_Stream = {
    0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};  // byte stream
inline constexpr GUID MEDIASUBTYPE_RGB24 = {
    0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};  // BGR, 3 bytes
inline constexpr GUID MEDIASUBTYPE_RGB32 = {
    0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};  // BGRX, 4 bytes
inline constexpr GUID MEDIASUBTYPE_YUY2 =
    FOURCCMap(MAKEFOURCC('Y', 'U', 'Y', '2'));  // packed 4:2:2
inline constexpr GUID MEDIASUBTYPE_dvsd = FOURCCMap(MAKEFOURCC('d', 'v', 's', 'd'));  // standard DV
inline constexpr GUID MEDIASUBTYPE_dvhd =
    FOURCCMap(MAKEFOURCC('d', 'v', 'h', 'd'));  // high-definition DV
inline constexpr GUID MEDIASUBTYPE_dvsl =
    FOURCCMap(MAKEFOURCC('d', 'v', 's', 'l'));                        // long-play DV
inline constexpr GUID MEDIASUBTYPE_PCM = FOURCCMap(WAVE_FORMAT_PCM);  // integer PCM
inline constexpr GUID FORMAT_None = {
    0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};  // no block
inline constexpr GUID FORMAT_VideoInfo = {
    0x05589F80,
    0xC356,
    0x11CE,
    {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};  // VIDEOINFOHEADER
inline constexpr GUID FORMAT_WaveFormatEx = {
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};  // WAVEFORMATEX
inline constexpr GUID FORMAT_DvInfo = {
    0x05589F84, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};  // DVINFO

// A stream's type: major type, subtype, and a format block (owned by task memory).
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples = TRUE;
    BOOL bTemporalCompression = FALSE;
    ULONG lSampleSize = 0;
    GUID formattype;
    IUnknown* pUnk = nullptr;
    ULONG cbFormat = 0;
    BYTE* pbFormat = nullptr;
};
void FreeMediaType(AM_MEDIA_TYPE& mt);     // frees the format block and pUnk
void DeleteMediaType(AM_MEDIA_TYPE* pmt);  // frees the block, then the struct (task memory)
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);  // deep copy into an empty dst
AM_MEDIA_TYPE* CreateMediaType(
    const AM_MEDIA_TYPE* src);  // a task-memory deep copy (null on failure)

// An owning media type: copies deeply, frees its block.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType() = default;
    CMediaType(const AM_MEDIA_TYPE& mt);  // a deep copy
    CMediaType(const CMediaType& mt);
    CMediaType& operator=(const AM_MEDIA_TYPE& mt);
    CMediaType& operator=(const CMediaType& mt);
    ~CMediaType();
    // Replaces the format block with a copy of n bytes; false on allocation failure.
    bool SetFormat(const void* block, ULONG n);
    // The format block as T when it is large enough, else null.
    template <class T>
    const T* FormatAs() const {
        return cbFormat >= sizeof(T) && pbFormat ? reinterpret_cast<const T*>(pbFormat) : nullptr;
    }
    // Major, sub and format type equal, and the format blocks byte-equal.
    bool MatchesExactly(const AM_MEDIA_TYPE& other) const;
};
// A video type for an uncompressed or FOURCC frame of w x h at a period (top-down when h < 0).
CMediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, WORD bitCount,
                         REFERENCE_TIME period);
// An audio type for a PCM wave format.
CMediaType MakeAudioType(const WAVEFORMATEX& format);

// ---- forward declarations ----------------------------------------------------
struct IBaseFilter;
struct IFilterGraph;
struct IReferenceClock;
struct IEnumMediaTypes;
struct IEnumPins;
struct IEnumFilters;

// ---- samples ---------------------------------------------------------------
// A buffer of stream data with its times and flags.
struct IMediaSample : IUnknown {
    static constexpr IID iid{
        0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;
    virtual HRESULT GetPointer(BYTE** buffer) = 0;  // the data
    virtual LONG GetSize() = 0;                     // the buffer's capacity in bytes
    virtual HRESULT GetTime(REFERENCE_TIME* start,
                            REFERENCE_TIME* end) = 0;  // VFW_E_SAMPLE_TIME_NOT_SET when unset
    virtual HRESULT SetTime(REFERENCE_TIME* start,
                            REFERENCE_TIME* end) = 0;  // null start clears the times
    virtual HRESULT IsSyncPoint() = 0;                 // S_OK or S_FALSE
    virtual HRESULT SetSyncPoint(BOOL sync) = 0;
    virtual HRESULT IsPreroll() = 0;  // S_OK or S_FALSE
    virtual HRESULT SetPreroll(BOOL preroll) = 0;
    virtual LONG GetActualDataLength() = 0;  // bytes of valid data
    virtual HRESULT SetActualDataLength(
        LONG length) = 0;  // VFW_E_BUFFER_OVERFLOW past the capacity
    virtual HRESULT GetMediaType(
        AM_MEDIA_TYPE** type) = 0;  // S_FALSE (null) when the type did not change
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT IsDiscontinuity() = 0;  // S_OK or S_FALSE
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
    virtual HRESULT GetMediaTime(LONGLONG* start,
                                 LONGLONG* end) = 0;  // VFW_E_MEDIA_TIME_NOT_SET when unset
    virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
};
inline constexpr IID IID_IMediaSample = IMediaSample::iid;  // IMediaSample's IID
// A free-standing sample with a buffer of capacity bytes (null when out of memory).
ComPtr<IMediaSample> CreateMediaSample(LONG capacity);

// ---- pins ------------------------------------------------------------------
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };  // which way data flows
inline constexpr int MAX_PIN_NAME = 128;     // characters of a pin name, null included
inline constexpr int MAX_FILTER_NAME = 128;  // characters of a filter name, null included
struct PIN_INFO {                            // a pin's filter (AddRef'd), direction and name
    IBaseFilter* pFilter = nullptr;
    PIN_DIRECTION dir = PINDIR_INPUT;
    WCHAR achName[MAX_PIN_NAME] = {};
};
struct FILTER_INFO {  // a filter's name in its graph, and the graph (AddRef'd)
    WCHAR achName[MAX_FILTER_NAME] = {};
    IFilterGraph* pGraph = nullptr;
};

// One connection point of a filter.
struct IPin : IUnknown {
    static constexpr IID iid{
        0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;
    // On an output pin: connects to receive with type (null or partial: negotiate).
    virtual HRESULT Connect(IPin* receive, const AM_MEDIA_TYPE* type) = 0;
    // On an input pin: accepts (or refuses) a connection from connector with this full type.
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect() = 0;                              // S_FALSE when not connected
    virtual HRESULT ConnectedTo(IPin** pin) = 0;                   // VFW_E_NOT_CONNECTED when not
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;  // a copy of the agreed type
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
    virtual HRESULT QueryId(LPOLESTR* id) = 0;                    // task memory, caller frees
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;   // S_OK or S_FALSE
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;  // the pin's preferred types
    virtual HRESULT EndOfStream() = 0;                            // no more data until the next run
    virtual HRESULT BeginFlush() = 0;                             // drop data until EndFlush
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};
inline constexpr IID IID_IPin = IPin::iid;  // IPin's IID

// The data path of an input pin.
struct IMemInputPin : IUnknown {
    static constexpr IID iid{
        0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;
    virtual HRESULT Receive(IMediaSample* sample) = 0;  // takes one sample (S_FALSE: send no more)
    virtual HRESULT ReceiveCanBlock() = 0;              // S_OK when Receive may block
};
inline constexpr IID IID_IMemInputPin = IMemInputPin::iid;  // IMemInputPin's IID

// Walks a pin's media types; Next hands out task-memory types (DeleteMediaType).
struct IEnumMediaTypes : IUnknown {
    static constexpr IID iid{
        0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
    using Base = IUnknown;
    virtual HRESULT Next(ULONG n, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;  // S_FALSE when fewer
    virtual HRESULT Skip(ULONG n) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** out) = 0;
};
// Walks a filter's pins (AddRef'd).
struct IEnumPins : IUnknown {
    static constexpr IID iid{
        0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;
    virtual HRESULT Next(ULONG n, IPin** pins, ULONG* fetched) = 0;  // S_FALSE when fewer
    virtual HRESULT Skip(ULONG n) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** out) = 0;
};
// Walks a graph's filters (AddRef'd), in the order they were added.
struct IEnumFilters : IUnknown {
    static constexpr IID iid{
        0x56A86893, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;
    virtual HRESULT Next(ULONG n, IBaseFilter** filters, ULONG* fetched) = 0;  // S_FALSE when fewer
    virtual HRESULT Skip(ULONG n) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** out) = 0;
};

// ---- filters -----------------------------------------------------------------
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };  // a filter's state

// Names the class of an object.
struct IPersist : IUnknown {
    static constexpr IID iid{0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    using Base = IUnknown;
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};
// The state and clock of a filter (the graph answers it for the whole graph).
struct IMediaFilter : IPersist {
    static constexpr IID iid{
        0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IPersist;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;  // stream time 0 is clock time start
    virtual HRESULT GetState(DWORD ms, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;   // null: run without a clock
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;  // S_OK with null when none
};
inline constexpr IID IID_IMediaFilter = IMediaFilter::iid;  // IMediaFilter's IID
// A filter: its pins, its name and its graph.
struct IBaseFilter : IMediaFilter {
    static constexpr IID iid{
        0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IMediaFilter;
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;  // VFW_E_NOT_FOUND when absent
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;  // graph null: leaves
    virtual HRESULT QueryVendorInfo(LPOLESTR* info) = 0;                     // E_NOTIMPL
};
inline constexpr IID IID_IBaseFilter = IBaseFilter::iid;  // IBaseFilter's IID

// ---- the filter graph ------------------------------------------------------------
// A set of named filters and their connections.
struct IFilterGraph : IUnknown {
    static constexpr IID iid{
        0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;
    // Adds a filter under a name (null: a made-up one); VFW_E_DUPLICATE_NAME (fault site
    // "IFilterGraph::AddFilter").
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;  // disconnects it first
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;  // VFW_E_NOT_FOUND
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Reconnect(IPin* pin) = 0;    // E_NOTIMPL
    virtual HRESULT Disconnect(IPin* pin) = 0;   // this side only, as published
    virtual HRESULT SetDefaultSyncSource() = 0;  // the graph's own clock
};
inline constexpr IID IID_IFilterGraph = IFilterGraph::iid;  // IFilterGraph's IID
// A filter graph that can connect pins by itself (only through filters already in it).
struct IGraphBuilder : IFilterGraph {
    static constexpr IID iid{
        0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IFilterGraph;
    virtual HRESULT Connect(IPin* out,
                            IPin* in) = 0;  // direct, then through the graph's free filters
    virtual HRESULT Render(IPin* out) = 0;  // to a free renderer already in the graph
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playlist) = 0;  // E_NOTIMPL
    virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name,
                                    IBaseFilter** filter) = 0;  // E_NOTIMPL
    virtual HRESULT SetLogFile(DWORD_PTR file) = 0;             // ignored
    virtual HRESULT Abort() = 0;
    virtual HRESULT ShouldOperationContinue() = 0;  // S_OK
};
inline constexpr IID IID_IGraphBuilder = IGraphBuilder::iid;  // IGraphBuilder's IID

using OAFilterState = LONG;  // a FILTER_STATE as LONG
// Runs, pauses and stops the whole graph.
struct IMediaControl : IUnknown {
    static constexpr IID iid{
        0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;
    virtual HRESULT Run() = 0;    // fault site "IMediaControl::Run"
    virtual HRESULT Pause() = 0;  // fault site "IMediaControl::Pause"
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG ms, OAFilterState* state) = 0;
    virtual HRESULT StopWhenReady() = 0;
};
inline constexpr IID IID_IMediaControl = IMediaControl::iid;  // IMediaControl's IID

// ---- graph events --------------------------------------------------------------
inline constexpr LONG EC_COMPLETE = 0x01;    // every renderer reached the end of its stream
inline constexpr LONG EC_USERABORT = 0x02;   // the user stopped playback
inline constexpr LONG EC_ERRORABORT = 0x03;  // streaming failed; param1 is the HRESULT
inline constexpr LONG EC_STREAM_ERROR_STOPPED = 0x06;  // a stream stopped on an error
inline constexpr LONG EC_DEVICE_LOST = 0x1F;           // a device went away (param2 0) or came back
using OAEVENT = LONG_PTR;                              // an event HANDLE as an integer
// Where filters post graph events.
struct IMediaEventSink : IUnknown {
    static constexpr IID iid{
        0x56A868A2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;
    virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};
inline constexpr IID IID_IMediaEventSink = IMediaEventSink::iid;  // IMediaEventSink's IID
// Where the application takes graph events.
struct IMediaEvent : IUnknown {
    static constexpr IID iid{
        0x56A868B6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;
    virtual HRESULT GetEventHandle(
        OAEVENT* handle) = 0;  // a manual-reset event, set while events wait
    // The oldest event; E_ABORT when none came within ms.
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG ms) = 0;
    virtual HRESULT WaitForCompletion(LONG ms, LONG* code) = 0;  // E_ABORT on time-out
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};
inline constexpr IID IID_IMediaEvent = IMediaEvent::iid;  // IMediaEvent's IID
// The same, with a notification window (accepted, never posted to).
struct IMediaEventEx : IMediaEvent {
    static constexpr IID iid{
        0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IMediaEvent;
    virtual HRESULT SetNotifyWindow(LONG_PTR hwnd, LONG msg, LONG_PTR param) = 0;
    virtual HRESULT SetNotifyFlags(LONG flags) = 0;
    virtual HRESULT GetNotifyFlags(LONG* flags) = 0;
};
inline constexpr IID IID_IMediaEventEx = IMediaEventEx::iid;  // IMediaEventEx's IID

// ---- reference clock -------------------------------------------------------------
using HEVENT = DWORD_PTR;      // an event HANDLE as an integer
using HSEMAPHORE = DWORD_PTR;  // a semaphore HANDLE as an integer
// Time in 100 ns units, and advises that signal events or semaphores on it.
struct IReferenceClock : IUnknown {
    static constexpr IID iid{
        0x56A86897, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    using Base = IUnknown;
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
    // Sets the event once at base + offset (at once if that has passed).
    virtual HRESULT AdviseTime(REFERENCE_TIME base, REFERENCE_TIME offset, HEVENT event,
                               DWORD_PTR* cookie) = 0;
    // Releases the semaphore at start and then every period (> 0, else E_INVALIDARG;
    // fault site "IReferenceClock::AdvisePeriodic").
    virtual HRESULT AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period,
                                   HSEMAPHORE semaphore, DWORD_PTR* cookie) = 0;
    // Cancels an advise; nothing is signalled for it once this returns. S_FALSE when unknown.
    virtual HRESULT Unadvise(DWORD_PTR cookie) = 0;
};
inline constexpr IID IID_IReferenceClock = IReferenceClock::iid;  // IReferenceClock's IID

// ---- capture-graph builder --------------------------------------------------------
// Builds chains in a filter graph from a source to a sink.
struct ICaptureGraphBuilder2 : IUnknown {
    static constexpr IID iid{
        0x93E5A4E0, 0x2D50, 0x11D2, {0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D}};
    using Base = IUnknown;
    virtual HRESULT SetFiltergraph(
        IGraphBuilder* graph) = 0;  // fault site "ICaptureGraphBuilder2::SetFiltergraph"
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    // Connects source's free output pin (of majortype *type when given) to sink
    // (a free renderer in the graph when null), through intermediate when given:
    // first directly, then breadth-first through unconnected filters already in
    // the graph. Fault site "ICaptureGraphBuilder2::RenderStream".
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                 IBaseFilter* intermediate, IBaseFilter* sink) = 0;
    // Finds a pin of the filter by direction, and by majortype when type is given.
    virtual HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category,
                            const GUID* type, BOOL unconnected, int index, IPin** pin) = 0;
};
inline constexpr IID IID_ICaptureGraphBuilder2 = ICaptureGraphBuilder2::iid;  // its IID

// ---- device enumeration ------------------------------------------------------------
// Lists the devices of a category as monikers.
struct ICreateDevEnum : IUnknown {
    static constexpr IID iid{
        0x29840822, 0x5B84, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
    using Base = IUnknown;
    // S_FALSE (and a null enumerator) when the category has no device.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, DWORD flags) = 0;
};
inline constexpr IID IID_ICreateDevEnum = ICreateDevEnum::iid;  // ICreateDevEnum's IID

// ---- class identifiers -------------------------------------------------------------
inline constexpr CLSID CLSID_FilterGraph = {
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_CaptureGraphBuilder2 = {
    0xBF87B6E1, 0x8C27, 0x11D0, {0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
inline constexpr CLSID CLSID_SystemClock = {
    0xE436EBB1, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_SystemDeviceEnum = {
    0x62BE5D10, 0x60EB, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
// Device categories.
inline constexpr CLSID CLSID_TransmitCategory = {
    0xCC7BFB41, 0xF175, 0x11D1, {0xA3, 0x92, 0x00, 0xE0, 0x29, 0x1F, 0x39, 0x59}};
inline constexpr CLSID CLSID_AudioRendererCategory = {
    0xE0F158E1, 0xCB04, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_VideoCompressorCategory = {
    0x33D9A760, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_AudioCompressorCategory = {
    0x33D9A761, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_LegacyAmFilterCategory = {
    0x083863F1, 0x70DE, 0x11D0, {0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
// Filters the media components add by class.
inline constexpr CLSID CLSID_DVMux = {
    0x129D7E40, 0xC10D, 0x11D0, {0xAF, 0xB9, 0x00, 0xAA, 0x00, 0xB6, 0x7A, 0x42}};
inline constexpr CLSID CLSID_DVVideoEnc = {
    0x13AA3650, 0xBB6F, 0x11D0, {0xAF, 0xB9, 0x00, 0xAA, 0x00, 0xB6, 0x7A, 0x42}};
inline constexpr CLSID CLSID_Colour = {
    0x1643E180, 0x90F5, 0x11CE, {0x97, 0xD5, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr CLSID CLSID_ACMWrapper = {
    0x6A08CF80, 0x0E18, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};
inline constexpr CLSID CLSID_SampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
inline constexpr CLSID CLSID_NullRenderer = {
    0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// Registers the graph, the capture-graph builder, the system clock, the
// device enumerator and the "@device:" display names. Idempotent; call it
// before creating any of them.
void DirectShowRegister();

}  // namespace win
