#include "platform/wmf/WMClock.h"

#include <chrono>

namespace wmf {

int64_t TWMSystemClock::Now() const {
    using namespace std::chrono;
    return duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(
               steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<TWMClock> WMDefaultClock() {
    static const std::shared_ptr<TWMClock> clock = std::make_shared<TWMSystemClock>();
    return clock;
}

}  // namespace wmf
