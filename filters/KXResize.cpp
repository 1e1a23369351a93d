// The resize sizes its output frame to the negotiated size and lets the
// primitive fill all of it from the source region of the input. A frame
// that arrives before any stream was announced goes on as it came; an empty
// region or an interpolation the primitive refuses leaves the output black.
#include "filters/KXResize.h"

#include "frame/KXResizeDispatcher.h"

namespace kv {

const TClassInfo& TKXResize::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXResize, TKXCommonROISizeFilter>("TKXResize").Component().Build();
    return info;
}

void TKXResize::SetVideoFormat(IKXImageBuffer& frame) {
    if (frame && frame->VideoFormat() == vfGray8) return;
    TKXCommonROISizeFilter::SetVideoFormat(frame);
}

void TKXResize::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    if (!in || !out || in->IsEmpty()) return;
    const int outW = OutputWidth(), outH = OutputHeight();
    if (outW <= 0 || outH <= 0) return;
    out->SetSize(outW, outH);
    // The destination is the whole output frame from its first pixel; the
    // region only selects the source.
    const IppiRect region = SourceRegion(in);
    if (region.width <= 0 || region.height <= 0) return;
    const double xFactor = double(outW) / region.width;
    const double yFactor = double(outH) / region.height;
    const IppiSize inSize{in->Width(), in->Height()};
    auto* resize = in->VideoFormat() == vfGray8 ? &ippiResize_8u_C1R : &ippiResize_8u_C3R;
    (*resize)(in->ReadPixels(), inSize, in->LineStep(), region, out->ModifyPixels(),
              out->LineStep(), {outW, outH}, xFactor, yFactor, InterpolationFlag());
}

namespace KXResize {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXResize::StaticClass()});
}
}  // namespace KXResize

}  // namespace kv
