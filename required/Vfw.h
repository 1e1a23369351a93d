// What the package requires of the video codec manager: codecs located by
// FOURCC, queried, and driven frame by frame with bitmap headers.
#pragma once

#include "platform/vfw/Vfw.h"

namespace kv {
namespace vfw = ::vfw;
using ::win::BITMAPINFOHEADER;
}  // namespace kv
