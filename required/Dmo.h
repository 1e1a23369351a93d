// What the package requires of the effect objects: their enumeration by
// category, creation through COM, the media-object interfaces and buffers,
// the media types they take, and the selection dialog.
#pragma once

#include "platform/directshow/DShow.h"
#include "platform/dmo/Dmo.h"
#include "platform/dmo/DmoSelect.h"
#include "required/Com.h"
