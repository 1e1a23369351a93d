// What the package requires of the component model and its run-time library.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Picture.h"
#include "platform/vcl/Streaming.h"
#include "platform/vcl/System.h"
#include "platform/vcl/TypInfo.h"

namespace kv {
using namespace ::vcl;
}  // namespace kv
