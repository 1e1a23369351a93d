// The digital-video control object of a video output: the transport and the
// time-code reader of the DV device the output's graph opened, for the
// application to drive. Each control answers E_NOINTERFACE while the device
// offers none (no device of this platform does).
#pragma once

#include <mutex>

#include "platform/directshow/DSDVControl.h"
#include "platform/vcl/Classes.h"

namespace kx {

class TKXDSDigitalVideo : public vcl::TPersistent {
    VCL_DECLARE_CLASS()
public:
    TKXDSDigitalVideo() = default;
    TKXDSDigitalVideo(const TKXDSDigitalVideo&) = delete;
    TKXDSDigitalVideo& operator=(const TKXDSDigitalVideo&) = delete;

    // The device's controls, filled by the output while it builds its graph (empty: none).
    win::ComPtr<win::IAMExtTransport> GetExtTransport() const;
    void SetExtTransport(win::ComPtr<win::IAMExtTransport> transport);
    win::ComPtr<win::IAMTimecodeReader> GetTimecodeReader() const;
    void SetTimecodeReader(win::ComPtr<win::IAMTimecodeReader> reader);
    // Releases both (the output's teardown).
    void Release();

    // The transport mode in force, and a new one; E_NOINTERFACE without a transport.
    win::HRESULT GetMode(long* mode) const;
    win::HRESULT SetMode(long mode) const;
    // The device's time code now; E_NOINTERFACE without a reader.
    win::HRESULT GetTimecode(win::TIMECODE_SAMPLE* sample) const;

    // From another control object: takes its two controls.
    void Assign(const vcl::TPersistent& source) override;

private:
    mutable std::mutex mutex_;
    win::ComPtr<win::IAMExtTransport> transport_;   // guarded by mutex_
    win::ComPtr<win::IAMTimecodeReader> timecode_;  // guarded by mutex_
};

}  // namespace kx
