#include "platform/kynovex/KXDigitalVideo.h"

namespace kx {

using win::ComPtr;
using win::HRESULT;

const vcl::TClassInfo& TKXDSDigitalVideo::StaticClass() {
    static const vcl::TClassInfo info =
        vcl::TClassBuilder<TKXDSDigitalVideo, vcl::TPersistent>("TKXDSDigitalVideo").Build();
    return info;
}

ComPtr<win::IAMExtTransport> TKXDSDigitalVideo::GetExtTransport() const {
    std::lock_guard lock(mutex_);
    return transport_;
}

void TKXDSDigitalVideo::SetExtTransport(ComPtr<win::IAMExtTransport> transport) {
    ComPtr<win::IAMExtTransport> old;
    std::lock_guard lock(mutex_);
    old = std::move(transport_);
    transport_ = std::move(transport);
}

ComPtr<win::IAMTimecodeReader> TKXDSDigitalVideo::GetTimecodeReader() const {
    std::lock_guard lock(mutex_);
    return timecode_;
}

void TKXDSDigitalVideo::SetTimecodeReader(ComPtr<win::IAMTimecodeReader> reader) {
    ComPtr<win::IAMTimecodeReader> old;
    std::lock_guard lock(mutex_);
    old = std::move(timecode_);
    timecode_ = std::move(reader);
}

void TKXDSDigitalVideo::Release() {
    SetExtTransport({});
    SetTimecodeReader({});
}

HRESULT TKXDSDigitalVideo::GetMode(long* mode) const {
    if (!mode) return win::E_POINTER;
    auto transport = GetExtTransport();
    return transport ? transport->get_Mode(mode) : win::E_NOINTERFACE;
}

HRESULT TKXDSDigitalVideo::SetMode(long mode) const {
    auto transport = GetExtTransport();
    return transport ? transport->put_Mode(mode) : win::E_NOINTERFACE;
}

HRESULT TKXDSDigitalVideo::GetTimecode(win::TIMECODE_SAMPLE* sample) const {
    if (!sample) return win::E_POINTER;
    auto reader = GetTimecodeReader();
    return reader ? reader->GetTimecode(sample) : win::E_NOINTERFACE;
}

void TKXDSDigitalVideo::Assign(const vcl::TPersistent& source) {
    auto* other = dynamic_cast<const TKXDSDigitalVideo*>(&source);
    if (!other) return vcl::TPersistent::Assign(source);
    if (other == this) return;
    SetExtTransport(other->GetExtTransport());
    SetTimecodeReader(other->GetTimecodeReader());
}

}  // namespace kx
