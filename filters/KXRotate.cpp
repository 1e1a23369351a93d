// The rotation turns about pixel (width div 2, height div 2) of the input,
// the middle pixel of an odd size and the one right of and below the middle
// of an even size, then moves the picture by half the size difference so
// that it stays in the middle of the output. An angle that is not a finite
// number leaves the output black.
#include "filters/KXRotate.h"

#include "frame/KXDispatcher.h"

namespace kv {

const TClassInfo& TKXRotate::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXRotate, TKXCommonROISizeFilter>("TKXRotate")
            .Float("Angle", &TKXRotate::GetAngle, &TKXRotate::SetAngle)
            .Bool("SmoothEdge", &TKXRotate::GetSmoothEdge, &TKXRotate::SetSmoothEdge)
            .Component()
            .Build();
    return info;
}

void TKXRotate::SetAngle(double value) {
    if (value == angle_) return;
    auto guard = Lock().WriteLock();
    angle_ = value;
}

void TKXRotate::SetSmoothEdge(bool value) {
    if (value == smoothEdge_) return;
    auto guard = Lock().WriteLock();
    smoothEdge_ = value;
}

void TKXRotate::SetVideoFormat(IKXImageBuffer& frame) {
    if (frame && frame->VideoFormat() == vfGray8) return;
    TKXCommonROISizeFilter::SetVideoFormat(frame);
}

void TKXRotate::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    IppiRect region;
    if (!BlackOutputAndRegion(in, out, region)) return;
    const int inW = in->Width(), inH = in->Height();
    const double angle = angle_;
    double xShift = 0, yShift = 0;
    ippiGetRotateShift(inW / 2, inH / 2, angle, &xShift, &yShift);
    xShift += (double(out->Width()) - inW) / 2;
    yShift += (double(out->Height()) - inH) / 2;
    int interpolation = InterpolationFlag();
    if (smoothEdge_) interpolation |= IPPI_SMOOTH_EDGE;
    auto* rotate = in->VideoFormat() == vfGray8 ? &ippiRotate_8u_C1R : &ippiRotate_8u_C3R;
    (*rotate)(in->ReadPixels(), {inW, inH}, in->LineStep(), region, out->ModifyPixels(),
              out->LineStep(), {0, 0, out->Width(), out->Height()}, angle, xShift, yShift,
              interpolation);
}

namespace KXRotate {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXRotate::StaticClass()});
}
}  // namespace KXRotate

}  // namespace kv
