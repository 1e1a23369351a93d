// What the package requires of the FreeFrame 1.0 effect plug-in standard:
// its codes and records, and loading and calling a plug-in module.
#pragma once

#include "platform/freeframe/FFModule.h"
#include "platform/freeframe/FFTypes.h"

namespace kv {
using namespace ::ff;
}  // namespace kv
