// A mix of two inputs: first * (1 - mix) + second * mix, per byte.
#include "plugins/FFPluginKit.h"

namespace {

const ffkit::TParam kParams[] = {{"Mix", 0.5f}};
const ffkit::TEffect kEffect{kParams, 1, false, true, 2, 2, "two-input mix"};

void Mix(ffkit::TInstance& inst, uint32_t, uint8_t* const* inputs, uint8_t* output) {
    const float m = inst.Values[0];
    const size_t n = inst.Pixels() * 3;
    for (size_t i = 0; i < n; ++i)
        output[i] = ffkit::Clamp8(float(inputs[0][i]) * (1.0f - m) + float(inputs[1][i]) * m);
}

}  // namespace

KV_FF_EXPORT(kEffect, nullptr, Mix)
