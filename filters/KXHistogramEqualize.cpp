// The equalisation counts the frame's levels with the histogram primitive
// (257 levels from 0 to 256, so one bin per level), turns the running count
// into a table, and maps the lightness (or grey) bytes through it. A frame
// without pixels has no histogram to spread and goes on as it came.
#include "filters/KXHistogramEqualize.h"

#include "frame/KXConvDispatcher.h"
#include "frame/KXDispatcher.h"

namespace kv {

const TClassInfo& TKXHistogramEqualize::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXHistogramEqualize, TKXCommonFilter>("TKXHistogramEqualize")
            .Component()
            .Build();
    return info;
}

TKXHistogramEqualize::TKXHistogramEqualize(vcl::TComponent* owner)
    : TKXCommonFilter(owner), scratch_(TKXImageBuffer::Create(0, 0, vfRGB24)) {}

void TKXHistogramEqualize::SetVideoFormat(IKXImageBuffer& frame) {
    if (frame && frame->VideoFormat() == vfGray8) return;
    TKXCommonFilter::SetVideoFormat(frame);
}

void TKXHistogramEqualize::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    if (!in || !out || in->IsEmpty()) return;
    if (in->VideoFormat() == vfGray8)
        GrayScaleOperation(in, out);
    else if (in->VideoFormat() == vfRGB24)
        RGBOperation(in, out);
}

// The running sum is a 32-bit float, as is the table's rounding to even.
void TKXHistogramEqualize::BuildTable(const int32_t* counts, int64_t n) {
    float s = 0.0f;
    for (int i = 0; i < 256; ++i) {
        s += float(counts[i]);
        table_[i] = vcl::RoundHalfEven<uint8_t>(255.0 * double(s) / double(n));
    }
}

void TKXHistogramEqualize::GrayScaleOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    const IppiSize size{in->Width(), in->Height()};
    if (ippiHistogramEven_8u_C1R(in->ReadPixels(), in->LineStep(), size, lightness_, levels_, 257,
                                 0, 256) != ippStsNoErr)
        return;
    BuildTable(lightness_, int64_t(size.width) * size.height);
    const uint8_t* src = in->ReadPixels();
    uint8_t* dst = out->WritePixels();
    for (int y = 0; y < size.height; ++y) {
        const uint8_t* s = src + ptrdiff_t(y) * in->LineStep();
        uint8_t* d = dst + ptrdiff_t(y) * out->LineStep();
        for (int x = 0; x < size.width; ++x) d[x] = table_[s[x]];
    }
}

// The frame's blue, green, red bytes go into the conversion as they lie and
// come out the same way, so only the lightness changes.
void TKXHistogramEqualize::RGBOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    const IppiSize size{in->Width(), in->Height()};
    scratch_->SetSize(size.width, size.height);
    uint8_t* hls = scratch_->WritePixels();
    const int step = scratch_->LineStep();
    if (ippiRGBToHLS_8u_C3R(in->ReadPixels(), in->LineStep(), hls, step, size) != ippStsNoErr)
        return;
    int32_t* hist[3] = {hue_, lightness_, saturation_};
    int32_t* levels[3] = {levels_, levels_, levels_};
    int n[3] = {257, 257, 257};
    int32_t lower[3] = {0, 0, 0}, upper[3] = {256, 256, 256};
    if (ippiHistogramEven_8u_C3R(hls, step, size, hist, levels, n, lower, upper) != ippStsNoErr)
        return;
    BuildTable(lightness_, int64_t(size.width) * size.height);
    for (int y = 0; y < size.height; ++y) {
        uint8_t* row = hls + ptrdiff_t(y) * step;
        for (int x = 0; x < size.width; ++x) row[3 * x + 1] = table_[row[3 * x + 1]];
    }
    ippiHLSToRGB_8u_C3R(hls, step, out->WritePixels(), out->LineStep(), size);
}

namespace KXHistogramEqualize {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXHistogramEqualize::StaticClass()});
}
}  // namespace KXHistogramEqualize

}  // namespace kv
