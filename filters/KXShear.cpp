// The shear's factors are the displacements over the whole input's height
// and width; the shifts centre the picture: the size difference halved
// exactly, less half the displacement (truncated), so that the top row moves
// left by as much as the bottom row moves right. An empty input has no
// factors and leaves the output black.
#include "filters/KXShear.h"

#include "frame/KXDispatcher.h"

namespace kv {

const TClassInfo& TKXShear::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXShear, TKXCommonROISizeFilter>("TKXShear")
            .Int("XShear", &TKXShear::GetXShear, &TKXShear::SetXShear)
            .Int("YShear", &TKXShear::GetYShear, &TKXShear::SetYShear)
            .Bool("SmoothEdge", &TKXShear::GetSmoothEdge, &TKXShear::SetSmoothEdge)
            .Component()
            .Build();
    return info;
}

void TKXShear::SetXShear(int value) {
    if (value == xShear_) return;
    auto guard = Lock().WriteLock();
    xShear_ = value;
}

void TKXShear::SetYShear(int value) {
    if (value == yShear_) return;
    auto guard = Lock().WriteLock();
    yShear_ = value;
}

void TKXShear::SetSmoothEdge(bool value) {
    if (value == smoothEdge_) return;
    auto guard = Lock().WriteLock();
    smoothEdge_ = value;
}

void TKXShear::SetVideoFormat(IKXImageBuffer& frame) {
    if (frame && frame->VideoFormat() == vfGray8) return;
    TKXCommonROISizeFilter::SetVideoFormat(frame);
}

void TKXShear::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    IppiRect region;
    if (!BlackOutputAndRegion(in, out, region)) return;
    const int inW = in->Width(), inH = in->Height();
    const int xs = xShear_, ys = yShear_;
    const double xShear = double(xs) / inH, yShear = double(ys) / inW;
    const double xShift = (double(out->Width()) - inW) / 2 - (xs / 2);
    const double yShift = (double(out->Height()) - inH) / 2 - (ys / 2);
    int interpolation = InterpolationFlag();
    if (smoothEdge_) interpolation |= IPPI_SMOOTH_EDGE;
    auto* shear = in->VideoFormat() == vfGray8 ? &ippiShear_8u_C1R : &ippiShear_8u_C3R;
    (*shear)(in->ReadPixels(), {inW, inH}, in->LineStep(), region, out->ModifyPixels(),
             out->LineStep(), {0, 0, out->Width(), out->Height()}, xShear, yShear, xShift, yShift,
             interpolation);
}

namespace KXShear {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXShear::StaticClass()});
}
}  // namespace KXShear

}  // namespace kv
