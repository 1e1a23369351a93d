// The uniform noise's settings; the frame work is the noise base's. The
// bounds pull each other along so that Low never exceeds High.
#include "filters/KXUniformNoise.h"

#include "frame/KXDispatcher.h"

namespace kv {

const TClassInfo& TKXUniformNoise::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXUniformNoise, TKXNoiseFilter>("TKXUniformNoise")
            .Int("Low", &TKXUniformNoise::GetLow, &TKXUniformNoise::SetLow, 0)
            .Int("High", &TKXUniformNoise::GetHigh, &TKXUniformNoise::SetHigh, 255)
            .Int("Seed", &TKXUniformNoise::GetSeed, &TKXUniformNoise::SetSeed, 31192)
            .Component()
            .Build();
    return info;
}

uint8_t TKXUniformNoise::GetLow() const {
    auto guard = Lock().ReadLock();
    return low_;
}
void TKXUniformNoise::SetLow(uint8_t value) {
    auto guard = Lock().WriteLock();
    low_ = value;
    if (low_ > high_) high_ = low_;
}
uint8_t TKXUniformNoise::GetHigh() const {
    auto guard = Lock().ReadLock();
    return high_;
}
void TKXUniformNoise::SetHigh(uint8_t value) {
    auto guard = Lock().WriteLock();
    high_ = value;
    if (high_ < low_) low_ = high_;
}

void TKXUniformNoise::AddNoise(uint8_t* ptr, int step, IppiSize size, unsigned int* seed) {
    ippiAddRandUniform_Direct_8u_C3IR(ptr, step, size, low_, high_, seed);
}

namespace KXUniformNoise {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXUniformNoise::StaticClass()});
}
}  // namespace KXUniformNoise

}  // namespace kv
