// The Gaussian noise's settings; the frame work is the noise base's.
#include "filters/KXGaussNoise.h"

#include "frame/KXDispatcher.h"

namespace kv {

const TClassInfo& TKXGaussNoise::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXGaussNoise, TKXNoiseFilter>("TKXGaussNoise")
            .Int("Mean", &TKXGaussNoise::GetMean, &TKXGaussNoise::SetMean, 0)
            .Int("StDev", &TKXGaussNoise::GetStDev, &TKXGaussNoise::SetStDev, 100)
            .Int("Seed", &TKXGaussNoise::GetSeed, &TKXGaussNoise::SetSeed, 31192)
            .Component()
            .Build();
    return info;
}

uint8_t TKXGaussNoise::GetMean() const {
    auto guard = Lock().ReadLock();
    return mean_;
}
void TKXGaussNoise::SetMean(uint8_t value) {
    auto guard = Lock().WriteLock();
    mean_ = value;
}
uint8_t TKXGaussNoise::GetStDev() const {
    auto guard = Lock().ReadLock();
    return stDev_;
}
void TKXGaussNoise::SetStDev(uint8_t value) {
    auto guard = Lock().WriteLock();
    stDev_ = value;
}

void TKXGaussNoise::AddNoise(uint8_t* ptr, int step, IppiSize size, unsigned int* seed) {
    ippiAddRandGauss_Direct_8u_C3IR(ptr, step, size, mean_, stDev_, seed);
}

namespace KXGaussNoise {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXGaussNoise::StaticClass()});
}
}  // namespace KXGaussNoise

}  // namespace kv
