// The resize: scales the region of interest of each frame (the whole frame
// while the region is disabled) to the output size, with the base's
// interpolation. Grey frames stay grey; any other frame becomes 24-bit
// colour.
#pragma once

#include "required/Kynovex.h"
#include "required/Vcl.h"

namespace kv {

class TKXResize : public TKXCommonROISizeFilter {
    VCL_DECLARE_CLASS()
public:
    using TKXCommonROISizeFilter::TKXCommonROISizeFilter;

protected:
    // Keeps grey frames grey; the base makes every other frame 24-bit colour.
    void SetVideoFormat(IKXImageBuffer& frame) override;
    // Fills the whole output frame with the scaled region.
    void FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) override;
};

namespace KXResize {
void Register();
}  // namespace KXResize

}  // namespace kv
