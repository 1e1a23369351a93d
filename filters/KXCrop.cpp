// The crop copies the clipped cut, row by row at the input's own line step,
// into an output frame of the cut's size.
#include "filters/KXCrop.h"

#include "required/Ipp.h"
#include "required/Sonaric.h"

namespace kv {

const TClassInfo& TKXCrop::StaticClass() {
    static const TClassInfo info = TClassBuilder<TKXCrop, TKXCommonFilter>("TKXCrop")
                                       .Object("Region", &TKXCrop::GetRegion)
                                       .Component()
                                       .Build();
    return info;
}

TKXCrop::TKXCrop(vcl::TComponent* owner)
    : TKXCommonFilter(owner), region_(new TKXRectRegion(&Lock())) {}

TKXCrop::~TKXCrop() {
    vcl::TObject::Free(region_);
}

void TKXCrop::SetVideoFormat(IKXImageBuffer& frame) {
    if (frame && frame->VideoFormat() == vfGray8) return;
    TKXCommonFilter::SetVideoFormat(frame);
}

void TKXCrop::SetSizeRate(int& width, int& height, double rate) {
    const TKXRectRegion::Value r = region_->Snapshot();
    width = r.Width;
    height = r.Height;
    TKXCommonFilter::SetSizeRate(width, height, rate);
}

void TKXCrop::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    if (!in || !out) return;
    const TKXRectRegion::Value r = region_->Snapshot();
    const int x = r.X, y = r.Y;
    if (y >= in->Height() || x >= in->Width()) return;
    const int w = std::min<int>(r.Width, in->Width() - x);
    const int h = std::min<int>(r.Height, in->Height() - y);
    out->SetSize(w, h);
    if (w <= 0 || h <= 0) return;
    const uint8_t* src =
        in->ReadPixels() + ptrdiff_t(y) * in->LineStep() + ptrdiff_t(x) * in->BytesPerPixel();
    if (in->VideoFormat() == vfGray8)
        ippiCopy_8u_C1R(src, in->LineStep(), out->WritePixels(), out->LineStep(), {w, h});
    else
        ippiCopy_8u_C3R(src, in->LineStep(), out->WritePixels(), out->LineStep(), {w, h});
}

namespace KXCrop {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXCrop::StaticClass()});
}
}  // namespace KXCrop

}  // namespace kv
