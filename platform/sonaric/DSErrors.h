// The media components' exception and error report.
#pragma once

#include <functional>
#include <string>

#include "platform/vcl/System.h"
#include "platform/win/WinTypes.h"

namespace zq {

// The exception class of the media components.
class EDSException : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};

// A media component's error report: sender, message, code and whether a handler took it.
struct TDSErrorEvent {
    vcl::TObject* Sender = nullptr;
    std::string Message;
    win::HRESULT Code = 0;
    bool Warning = false;
    bool Handled = false;
};
using TDSErrorHandler = std::function<void(TDSErrorEvent& event)>;

}  // namespace zq
