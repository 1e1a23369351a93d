// The output frame arrives as a copy of the input and the noise goes into
// it in place. A frame reads the settings and the generator word under the
// lock and puts the word back before giving it up, so a stream start or a
// setting changed on another thread never meets a frame half way.
#include "filters/KXNoiseFilter.h"

namespace kv {

const TClassInfo& TKXNoiseFilter::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXNoiseFilter, TKXCommonROIFilter>("TKXNoiseFilter").Build();
    return info;
}

uint16_t TKXNoiseFilter::GetSeed() const {
    auto guard = Lock().ReadLock();
    return seed_;
}

void TKXNoiseFilter::SetSeed(uint16_t value) {
    auto guard = Lock().WriteLock();
    seed_ = value;
}

void TKXNoiseFilter::Reset() {
    TKXCommonROIFilter::Reset();
    auto guard = Lock().WriteLock();
    runningSeed_ = seed_;
}

void TKXNoiseFilter::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    if (!in || !out || in->IsEmpty()) return;
    auto guard = Lock().WriteLock();
    IppiSize size{in->Width(), in->Height()};
    uint8_t* ptr = out->ModifyPixels();
    ReclaculateRoiAndOffsetI(size, out, ptr);
    unsigned int seed = runningSeed_;
    AddNoise(ptr, out->LineStep(), size, &seed);
    runningSeed_ = seed;
}

}  // namespace kv
