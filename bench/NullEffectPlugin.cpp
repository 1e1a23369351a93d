// A FreeFrame effect that does no pixel work, so that timing the host with
// it measures the host alone.
#include <cstdlib>

#include "plugins/FFPluginKit.h"

namespace {

const ffkit::TEffect kInPlace{nullptr, 0, false, false, 1, 1, "nothing, in place"};

void Nothing(ffkit::TInstance&, uint8_t*) {}
void NothingCopy(ffkit::TInstance&, uint32_t, uint8_t* const*, uint8_t*) {}

}  // namespace

// Single input in place, or 2 inputs copying: the caps answer by a variable
// the host cannot see, so one module serves both, chosen by the instance.
extern "C" __attribute__((visibility("default"))) ff::FFWord plugMain(uint32_t code,
                                                                      ff::FFWord value,
                                                                      ff::FFWord instance) {
    static const ffkit::TEffect kTwo{nullptr, 0, false, true, 2, 2, "nothing, two inputs"};
    const char* two = getenv("KV_NULL_EFFECT_INPUTS");
    const bool multi = two && two[0] == '2';
    return ffkit::Main(multi ? kTwo : kInPlace, Nothing, NothingCopy, code, value, instance);
}
