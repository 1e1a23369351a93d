// The host's tone source: an audio stream paced by a video stream. It
// follows the frames on its input (linked beside the other receivers of a
// video source) and sends, for each, one frame period's worth of a stereo
// 16-bit sine, so that a recorder gets audio that keeps step with the video.
#pragma once

#include <atomic>
#include <cstdint>

#include "required/Kynovex.h"
#include "required/Sonaric.h"

namespace kvhost {

class THostTone : public kv::TComponent {
    VCL_DECLARE_CLASS()
public:
    explicit THostTone(kv::TComponent* owner);
    ~THostTone() override;
    THostTone(const THostTone&) = delete;
    THostTone& operator=(const THostTone&) = delete;
    void BeforeDestruction() override;

    kv::TKXNXImageSinkPin* GetInputPin() const { return inputPin_; }           // the pace
    kv::TZQNXAudioSourcePin* GetAudioOutputPin() const { return outputPin_; }  // the tone
    // The tone's pitch in hertz (default 440).
    double GetFrequency() const { return frequency_; }
    void SetFrequency(double value);
    // Samples a second of the stream, read at its start (default 44100).
    int32_t GetSampleRate() const { return sampleRate_; }
    void SetSampleRate(int32_t value);

private:
    kv::TNXNotifyResult InputDispatch(kv::TNXPin* sender, void* data,
                                      const kv::INXNotifyOperation& operation,
                                      kv::TNXNotifyState state);
    void SendBlock();

    kv::TKXNXImageSinkPin* inputPin_;
    kv::TZQNXAudioSourcePin* outputPin_;
    std::atomic<double> frequency_{440};
    std::atomic<int32_t> sampleRate_{44100};
    // The stream, touched only on the thread that delivers the video.
    int32_t rate_ = 0;
    int64_t period_ = 0;
    int64_t frames_ = 0;
    int64_t samples_ = 0;
};

}  // namespace kvhost
