// The host's own media pieces: a tone that rides beside a video stream, and
// the path of the DV file device, so that a form file can send a test
// pattern with sound to a DV file.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "required/Kynovex.h"
#include "required/Sonaric.h"

namespace kvhost {

// Passes a video stream on unchanged and sends beside it, on AudioOutputPin,
// a sine tone of 48 kHz 16-bit stereo: one block of one frame's duration,
// ahead of each frame, stamped with the frame's times.
class THostVideoTone : public kv::TComponent {
    VCL_DECLARE_CLASS()
public:
    explicit THostVideoTone(kv::TComponent* owner);
    ~THostVideoTone() override;
    void BeforeDestruction() override;

    // The tone's pitch in Hz (1 to 20000).
    double GetFrequency() const;
    void SetFrequency(double value);
    kv::TKXNXImageSinkPin* InputPin() const { return inputPin_; }
    kv::TKXNXImageSourcePin* OutputPin() const { return outputPin_; }
    kv::TZQNXAudioSourcePin* AudioOutputPin() const { return audioOutputPin_; }

private:
    kv::TNXNotifyResult SinkDispatch(kv::TNXPin* sender, void* data,
                                     const kv::INXNotifyOperation& operation,
                                     kv::TNXNotifyState state);
    kv::TNXNotifyResult SourceDispatch(kv::TNXPin* sender, void* data,
                                       const kv::INXNotifyOperation& operation,
                                       kv::TNXNotifyState state);
    void SendBlock(const kv::TKXImageBuffer& frame);

    kv::TKXNXImageSinkPin* inputPin_;
    kv::TKXNXImageSourcePin* outputPin_;
    kv::TZQNXAudioSourcePin* audioOutputPin_;
    mutable std::mutex mutex_;  // guards the fields below
    double frequency_ = 1000;
    int64_t period_ = 0;
    int64_t samplesSent_ = 0;  // sample frames since the start
    int64_t blocks_ = 0;
};

// Where "DV File Device" writes: setting FileName registers the device with
// that path (the device's friendly name stays "DV File Device").
class THostDVFile : public kv::TComponent {
    VCL_DECLARE_CLASS()
public:
    explicit THostDVFile(kv::TComponent* owner);
    ~THostDVFile() override;
    std::string GetFileName() const;
    void SetFileName(const std::string& value);

private:
    mutable std::mutex mutex_;  // guards the fields below
    std::string fileName_;
    uint32_t cookie_ = 0;
};

void RegisterHostMediaClasses();

}  // namespace kvhost
