// What the package requires of Windows' data types: integer widths, result
// codes, GUIDs, rectangles, bitmap and video headers, wave formats.
#pragma once

#include "platform/win/WinSync.h"
#include "platform/win/WinTypes.h"

namespace kv {
using namespace ::win;
}  // namespace kv
