// The box filter hands the area the matrix base picked (the region of
// interest, trimmed to where the mask fits) to one of four rank or mean
// primitives; the band the mask cannot cover keeps the input's pixels.
#include "filters/KXBoxFilter.h"

#include "frame/KXDispatcher.h"

namespace kv {

namespace {
const TEnumInfo& FilterModeNames() {
    static const TEnumInfo names{{"bfmAverage", "bfmMin", "bfmMax", "bfmMedian"}};
    return names;
}
}  // namespace

const TClassInfo& TKXBoxFilter::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXBoxFilter, TKXCommonROIMatrixFilterIntermidiate>("TKXBoxFilter")
            .Enum("FilterMode", &TKXBoxFilter::GetFilterMode, &TKXBoxFilter::SetFilterMode,
                  FilterModeNames())
            .Component()
            .Build();
    return info;
}

void TKXBoxFilter::SetFilterMode(TKXBoxFilterMode value) {
    auto guard = Lock().WriteLock();
    if (filterMode_ != value) filterMode_ = value;
}

// The base has already made the frame 24-bit colour, so the three-channel
// forms always apply and the format is not consulted.
bool TKXBoxFilter::PerformFilter(const uint8_t* srcPtr, int srcStep, uint8_t* dstPtr, int dstStep,
                                 const IppiSize& roiSize, const IppiSize& maskSize,
                                 const IppiPoint& anchor, TKXVideoFormat) {
    switch (filterMode_.load()) {
        case bfmAverage:
            return ippiFilterBox_8u_C3R(srcPtr, srcStep, dstPtr, dstStep, roiSize, maskSize,
                                        anchor) == ippStsNoErr;
        case bfmMin:
            return ippiFilterMin_8u_C3R(srcPtr, srcStep, dstPtr, dstStep, roiSize, maskSize,
                                        anchor) == ippStsNoErr;
        case bfmMax:
            return ippiFilterMax_8u_C3R(srcPtr, srcStep, dstPtr, dstStep, roiSize, maskSize,
                                        anchor) == ippStsNoErr;
        case bfmMedian:
            return ippiFilterMedian_8u_C3R(srcPtr, srcStep, dstPtr, dstStep, roiSize, maskSize,
                                           anchor) == ippStsNoErr;
    }
    return false;
}

namespace KXBoxFilter {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXBoxFilter::StaticClass()});
}
}  // namespace KXBoxFilter

}  // namespace kv
