// The warp's quadrangle has its corners at the source region's width and
// height, not one less, plus each corner's displacement and half the size
// difference (truncated): with no displacement the picture is stretched by
// one pixel to the right and at the bottom. When no coefficients exist for
// the quadrangle (one folded onto a line, say) the output stays black.
#include "filters/KXWarp.h"

#include "frame/KXDispatcher.h"

namespace kv {

namespace {
const TEnumInfo& WarpTypeNames() {
    static const TEnumInfo names{{"wtBilinear", "wtPerspective"}};
    return names;
}
}  // namespace

const TClassInfo& TKXWarp::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXWarp, TKXCommonROISizeFilter>("TKXWarp")
            .Object("LeftTopOffset", &TKXWarp::GetLeftTopOffset)
            .Object("RightTopOffset", &TKXWarp::GetRightTopOffset)
            .Object("LeftBottomOffset", &TKXWarp::GetLeftBottomOffset)
            .Object("RightBottomOffset", &TKXWarp::GetRightBottomOffset)
            .Bool("SmoothEdge", &TKXWarp::GetSmoothEdge, &TKXWarp::SetSmoothEdge)
            .Bool("InverseTransform", &TKXWarp::GetInverseTransform, &TKXWarp::SetInverseTransform)
            .Enum("WarpType", &TKXWarp::GetWarpType, &TKXWarp::SetWarpType, WarpTypeNames())
            .Component()
            .Build();
    return info;
}

TKXWarp::TKXWarp(vcl::TComponent* owner)
    : TKXCommonROISizeFilter(owner),
      leftTop_(new TKXOffset(&SubObjectLock())),
      rightTop_(new TKXOffset(&SubObjectLock())),
      leftBottom_(new TKXOffset(&SubObjectLock())),
      rightBottom_(new TKXOffset(&SubObjectLock())) {}

TKXWarp::~TKXWarp() {
    vcl::TObject::Free(leftTop_);
    vcl::TObject::Free(rightTop_);
    vcl::TObject::Free(leftBottom_);
    vcl::TObject::Free(rightBottom_);
}

void TKXWarp::SetSmoothEdge(bool value) {
    if (value == smoothEdge_) return;
    auto guard = Lock().WriteLock();
    smoothEdge_ = value;
}

void TKXWarp::SetInverseTransform(bool value) {
    if (value == inverse_) return;
    auto guard = Lock().WriteLock();
    inverse_ = value;
}

void TKXWarp::SetWarpType(TKXWarpType value) {
    if (value == warpType_) return;
    auto guard = Lock().WriteLock();
    warpType_ = value;
}

void TKXWarp::SetVideoFormat(IKXImageBuffer& frame) {
    if (frame && frame->VideoFormat() == vfGray8) return;
    TKXCommonROISizeFilter::SetVideoFormat(frame);
}

void TKXWarp::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    IppiRect region;
    if (!BlackOutputAndRegion(in, out, region)) return;
    const double w = region.width, h = region.height;
    const double cx = (out->Width() - region.width) / 2;
    const double cy = (out->Height() - region.height) / 2;
    const double quad[4][2] = {
        {leftTop_->GetX() + cx, leftTop_->GetY() + cy},
        {rightTop_->GetX() + w + cx, rightTop_->GetY() + cy},
        {rightBottom_->GetX() + w + cx, rightBottom_->GetY() + h + cy},
        {leftBottom_->GetX() + cx, leftBottom_->GetY() + h + cy},
    };
    int interpolation = InterpolationFlag();
    if (smoothEdge_) interpolation |= IPPI_SMOOTH_EDGE;
    const bool grey = in->VideoFormat() == vfGray8;
    const bool inverse = inverse_;
    const IppiSize inSize{in->Width(), in->Height()};
    const IppiRect dstRect{0, 0, out->Width(), out->Height()};
    uint8_t* dst = out->ModifyPixels();
    if (warpType_ == wtPerspective) {
        double coeffs[3][3];
        if (ippiGetPerspectiveTransform(region, quad, coeffs) != ippStsNoErr) return;
        auto* warp =
            inverse ? (grey ? &ippiWarpPerspectiveBack_8u_C1R : &ippiWarpPerspectiveBack_8u_C3R)
                    : (grey ? &ippiWarpPerspective_8u_C1R : &ippiWarpPerspective_8u_C3R);
        (*warp)(in->ReadPixels(), inSize, in->LineStep(), region, dst, out->LineStep(), dstRect,
                coeffs, interpolation);
    } else {
        double coeffs[2][4];
        if (ippiGetBilinearTransform(region, quad, coeffs) != ippStsNoErr) return;
        auto* warp = inverse ? (grey ? &ippiWarpBilinearBack_8u_C1R : &ippiWarpBilinearBack_8u_C3R)
                             : (grey ? &ippiWarpBilinear_8u_C1R : &ippiWarpBilinear_8u_C3R);
        (*warp)(in->ReadPixels(), inSize, in->LineStep(), region, dst, out->LineStep(), dstRect,
                coeffs, interpolation);
    }
}

namespace KXWarp {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXWarp::StaticClass()});
}
}  // namespace KXWarp

}  // namespace kv
