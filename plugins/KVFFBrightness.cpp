// Brightness and contrast: each colour byte v becomes
// (v - 128) * contrast * 2 + 128 + (brightness - 0.5) * 255, clamped;
// 0.5 for both leaves the frame as it is.
#include "plugins/FFPluginKit.h"

namespace {

const ffkit::TParam kParams[] = {{"Brightness", 0.5f}, {"Contrast", 0.5f}};
const ffkit::TEffect kEffect{kParams, 2, true, false, 1, 1, "brightness and contrast"};

void Process(ffkit::TInstance& inst, uint8_t* pixels) {
    const float gain = inst.Values[1] * 2.0f;
    const float offset = 128.0f + (inst.Values[0] - 0.5f) * 255.0f;
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = ffkit::Clamp8((float(v) - 128.0f) * gain + offset);
    const size_t bpp = inst.BytesPerPixel();
    for (size_t i = 0, n = inst.Pixels(); i < n; ++i)
        for (size_t c = 0; c < 3; ++c) pixels[i * bpp + c] = table[pixels[i * bpp + c]];
}

}  // namespace

KV_FF_EXPORT(kEffect, Process, nullptr)
