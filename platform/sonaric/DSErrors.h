// The media components' exception and error event.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/vcl/System.h"

namespace zq {

// Raised by a media component for a failure that no handler took.
class EDSException : public vcl::Exception {
public:
    using vcl::Exception::Exception;
};

// (sender, message, code, handled): a handler that sets handled takes the
// failure, and nothing is raised.
using TDSErrorEvent =
    std::function<void(vcl::TObject* sender, const std::string& message, int32_t code, bool& handled)>;

}  // namespace zq
