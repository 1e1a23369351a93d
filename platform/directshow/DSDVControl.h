// The controls a DV device filter may offer beside its pins: its transport
// (play, stop, record, ...) and its time-code reader. None of the devices of
// this graph model offers them; a component asks for them and copes without.
#pragma once

#include "platform/com/Com.h"

namespace win {

// A SMPTE time code: frame rate and fraction, and the frame count.
struct TIMECODE {
    WORD wFrameRate = 0;
    WORD wFrameFract = 0;
    DWORD dwFrames = 0;
};

// A time code with the tick it was read at.
struct TIMECODE_SAMPLE {
    LONGLONG qwTick = 0;
    TIMECODE timecode{};
    DWORD dwUser = 0;
    DWORD dwFlags = 0;
};

// The transport of an external device, by mode.
struct IAMExtTransport : IUnknown {
    static constexpr IID iid{
        0xA03CD5F0, 0x3045, 0x11CF, {0x8C, 0x44, 0x00, 0xAA, 0x00, 0x6B, 0x68, 0x14}};
    using Base = IUnknown;
    virtual HRESULT get_Mode(long* mode) = 0;  // the transport mode in force
    virtual HRESULT put_Mode(long mode) = 0;   // plays, stops, records, ... by mode
};
inline constexpr IID IID_IAMExtTransport = IAMExtTransport::iid;  // IAMExtTransport's IID

// Reads the time code of an external device.
struct IAMTimecodeReader : IUnknown {
    static constexpr IID iid{
        0x9B496CE1, 0x811B, 0x11CF, {0x8C, 0x77, 0x00, 0xAA, 0x00, 0x6B, 0x68, 0x14}};
    using Base = IUnknown;
    virtual HRESULT GetTimecode(TIMECODE_SAMPLE* sample) = 0;
};
inline constexpr IID IID_IAMTimecodeReader = IAMTimecodeReader::iid;  // IAMTimecodeReader's IID

}  // namespace win
