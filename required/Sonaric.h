// What the package requires of the audio package: PCM buffers, the audio
// pins, the start-wave announcement and the time stamp of buffers, and the
// package's one-channel copy primitive.
#pragma once

#include "platform/sonaric/DSBufferQueue.h"
#include "platform/sonaric/ZQAsfProfile.h"
#include "platform/sonaric/ZQAudio.h"
#include "platform/sonaric/ZQDevices.h"
#include "platform/sonaric/ZQDirectShow.h"
#include "platform/sonaric/Zqbasicdispatcher.h"
#include "required/Quasent.h"

namespace kv {
using namespace ::zq;
}  // namespace kv
