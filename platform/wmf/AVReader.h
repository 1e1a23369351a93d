// The media reader on libavformat and libavcodec: opens a file or a network
// stream on a thread of its own, describes its outputs (video as top-down
// BGR24, audio as interleaved signed 16-bit PCM), and delivers decoded
// samples at the pace of an injected clock, reporting each step as a status.
//
// Every call returns at once; what it starts is reported later through the
// events, on the reader's thread. Close is the exception: it interrupts
// whatever the thread is doing (a stalled connection included) and returns
// once the thread is gone, so no event starts after it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wmf/WMClock.h"

namespace wmf {

// Status numbers, the reader runtime's own.
enum TAVStatus : int {
    avsError = 0,
    avsOpened = 1,
    avsBufferingStarted = 2,
    avsBufferingStopped = 3,
    avsEndOfFile = 4,
    avsConnecting = 8,
    avsMissingCodec = 10,
    avsStarted = 11,
    avsStopped = 12,
    avsClosed = 13,
};

// One decodable stream of the opened source.
struct TAVOutput {
    bool Video = false;
    // Video: picture size, and the frame period in 100-ns units (0 unknown).
    int Width = 0;
    int Height = 0;
    int64_t FramePeriod = 0;
    // Audio: always 16 bits a sample, interleaved.
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;
    // Bytes of one delivered video row (padded to 4) or one sample frame.
    int Stride() const { return Video ? ((Width * 3 + 3) & ~3) : Channels * 2; }
};

class IAVReaderEvents {
public:
    virtual ~IAVReaderEvents() = default;
    // hr is 0 or a negative failure code.
    virtual void OnStatus(int status, int32_t hr) = 0;
    // data lives only for the call. Video: rows of Stride() bytes, top row
    // first. Times in 100-ns units from the start of the source.
    virtual void OnSample(uint32_t output, int64_t time, int64_t duration, const uint8_t* data,
                          size_t size) = 0;
    // The source asked for a user name and a password. Fill the buffers
    // (capacities in UTF-16 units, zero-terminated) and return true to try
    // once more with them.
    virtual bool OnCredentials(const std::u16string& realm, const std::u16string& site,
                               char16_t* user, uint32_t userCapacity, char16_t* password,
                               uint32_t passwordCapacity) = 0;
};

class TAVReader {
public:
    explicit TAVReader(IAVReaderEvents& events,
                       std::shared_ptr<TWMClock> clock = WMDefaultClock());
    ~TAVReader();  // closes
    TAVReader(const TAVReader&) = delete;
    TAVReader& operator=(const TAVReader&) = delete;

    // Starts opening: avsConnecting, then avsOpened or avsError. A second
    // Open on one reader fails with E_UNEXPECTED.
    int32_t Open(const std::string& url);
    void Close();

    // Valid once avsOpened has been reported; E_UNEXPECTED before.
    int32_t GetOutputCount(uint32_t& count) const;
    int32_t GetOutput(uint32_t index, TAVOutput& output) const;

    // Plays from the beginning (avsStarted, samples, avsEndOfFile).
    int32_t Start();
    int32_t Stop();  // avsStopped
    int32_t Pause();
    int32_t Resume();
    // Percent of the prebuffer filled and the buffering time still needed.
    int32_t GetBufferProgress(uint32_t& percent, int64_t& remaining) const;

    struct TCore;

private:
    std::shared_ptr<TCore> core_;
};

// The text with the user information of every address ("//user:pw@") and
// the value of every Authorization header replaced by "***".
std::string AVRedact(const std::string& text);

// Where libav's log lines go once a reader exists: redacted, then to the sink
// (standard error by default). level is libav's (lower is more severe).
using TAVLogSink = void (*)(int level, const std::string& line);
void AVSetLogSink(TAVLogSink sink, int maxLevel);

}  // namespace wmf
