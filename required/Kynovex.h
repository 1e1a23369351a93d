// What the package requires of the basic image package: frames, video pins,
// the start-frame announcement, regions and sizes, and the filter, sink and
// generator bases, and the codec lists with the bit counts of formats.
#pragma once

#include "platform/kynovex/KXColorMode.h"
#include "platform/kynovex/KXCompression.h"
#include "platform/kynovex/KXDSCommonLogger.h"
#include "platform/kynovex/KXDigitalVideo.h"
#include "platform/kynovex/KXFilters.h"
#include "platform/kynovex/KXImage.h"
#include "platform/kynovex/KXPins.h"
#include "platform/kynovex/KXVideoBufferQueue.h"
#include "required/Quasent.h"

namespace kv {
using namespace ::kx;
}  // namespace kv
