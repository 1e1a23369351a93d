// What the package requires of the media reader runtime: the reader, its
// callbacks and media types, the module that provides it, and the redaction
// of addresses that may carry a password.
#pragma once

#include "platform/wmf/AVReader.h"
#include "platform/wmf/WMReader.h"
#include "required/Com.h"

namespace kv {
using ::wmf::AVRedact;
using ::wmf::TWMModuleLoader;
using ::wmf::WMDefaultModuleLoader;
}  // namespace kv
