// The fixed filter works on a copy of the frame: the kernel writes the area
// inside a border band (2 pixels on the left and top and 1 on the right and
// bottom for the 3×3 kernels, 3 and 2 for the 5×5 ones), so the kernel
// never reads outside the frame and the band keeps the input's pixels.
#include "filters/KXFixedFilter.h"

#include <algorithm>

#include "frame/KXDispatcher.h"

namespace kv {

namespace {
const TEnumInfo& FilterTypeNames() {
    static const TEnumInfo names{{"ftPrewittHoriz", "ftPrewittVert", "ftSobelHoriz", "ftSobelVert",
                                  "ftRobertsDown", "ftRobertsUp", "ftLaplace", "ftGauss",
                                  "ftHipass", "ftLowpass", "ftSharpen", "ftMedianCross",
                                  "ftMedianColor"}};
    return names;
}
const TEnumInfo& MaskSizeNames() {
    static const TEnumInfo names{{"fms3x3", "fms5x5"}};
    return names;
}
}  // namespace

const TClassInfo& TKXFixedFilter::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TKXFixedFilter, TKXCommonROIFilter>("TKXFixedFilter")
            .Enum("FilterType", &TKXFixedFilter::GetFilterType, &TKXFixedFilter::SetFilterType,
                  FilterTypeNames())
            .Enum("MaskSize", &TKXFixedFilter::GetMaskSize, &TKXFixedFilter::SetMaskSize,
                  MaskSizeNames())
            .Component()
            .Build();
    return info;
}

void TKXFixedFilter::SetFilterType(TKXFixedFilterType value) {
    auto guard = Lock().WriteLock();
    if (filterType_ != value) filterType_ = value;
}

void TKXFixedFilter::SetMaskSize(TKXFixedMaskSize value) {
    auto guard = Lock().WriteLock();
    if (maskSize_ != value) maskSize_ = value;
}

bool TKXFixedFilter::UsesMask5x5(TKXFixedFilterType type, TKXFixedMaskSize maskSize) {
    if (maskSize != fms5x5) return false;
    switch (type) {
        case ftLaplace:
        case ftGauss:
        case ftHipass:
        case ftLowpass:
        case ftMedianCross:
        case ftMedianColor:
            return true;
        default:
            return false;
    }
}

void TKXFixedFilter::FilterInternalOperation(const IKXImageBuffer& in, IKXImageBuffer& out) {
    // Whatever the kernel does not reach keeps its input value; only that
    // part is copied, since the kernel overwrites the rest.
    if (!in || !out || in->IsEmpty()) return;
    {
        auto guard = Lock().ReadLock();
        frameType_ = filterType_;
        frameMaskSize_ = maskSize_;
    }
    IppiSize size{in->Width(), in->Height()};
    const uint8_t* const base = in->ReadPixels();
    const uint8_t* src = base;
    // Moved as src is, to measure the region; never written through.
    uint8_t* probe = const_cast<uint8_t*>(base);
    ReclaculateRoiAndOffset(size, src, in, probe);
    if (size.width <= 0 || size.height <= 0) {
        // Nothing the kernel could be run on (a region at the frame's edge,
        // or a frame smaller than the kernel): the primitive would refuse it.
        out = in;
        return;
    }
    const ptrdiff_t offset = src - base;
    const int step = in->LineStep(), bpp = in->BytesPerPixel();
    uint8_t* dst = WriteOutside(
        in, out, IppiRect{int(offset % step) / bpp, int(offset / step), size.width, size.height}) +
                   offset;

    // Only the six kernels that come in two sizes are handed the mask code.
    const IppiMaskSize mask = frameMaskSize_ == fms5x5 ? ippMskSize5x5 : ippMskSize3x3;
    const int srcStep = in->LineStep(), dstStep = out->LineStep();
    IppStatus status = ippStsNoErr;
    switch (frameType_) {
        case ftPrewittHoriz:
            status = ippiFilterPrewittHoriz_8u_C3R(src, srcStep, dst, dstStep, size);
            break;
        case ftPrewittVert:
            status = ippiFilterPrewittVert_8u_C3R(src, srcStep, dst, dstStep, size);
            break;
        case ftSobelHoriz:
            status = ippiFilterSobelHoriz_8u_C3R(src, srcStep, dst, dstStep, size);
            break;
        case ftSobelVert:
            status = ippiFilterSobelVert_8u_C3R(src, srcStep, dst, dstStep, size);
            break;
        case ftRobertsDown:
            status = ippiFilterRobertsDown_8u_C3R(src, srcStep, dst, dstStep, size);
            break;
        case ftRobertsUp:
            status = ippiFilterRobertsUp_8u_C3R(src, srcStep, dst, dstStep, size);
            break;
        case ftLaplace:
            status = ippiFilterLaplace_8u_C3R(src, srcStep, dst, dstStep, size, mask);
            break;
        case ftGauss:
            status = ippiFilterGauss_8u_C3R(src, srcStep, dst, dstStep, size, mask);
            break;
        case ftHipass:
            status = ippiFilterHipass_8u_C3R(src, srcStep, dst, dstStep, size, mask);
            break;
        case ftLowpass:
            status = ippiFilterLowpass_8u_C3R(src, srcStep, dst, dstStep, size, mask);
            break;
        case ftSharpen:
            status = ippiFilterSharpen_8u_C3R(src, srcStep, dst, dstStep, size);
            break;
        case ftMedianCross:
            status = ippiFilterMedianCross_8u_C3R(src, srcStep, dst, dstStep, size, mask);
            break;
        case ftMedianColor:
            status = ippiFilterMedianColor_8u_C3R(src, srcStep, dst, dstStep, size, mask);
            break;
        default:
            status = ippStsBadArgErr;
            break;
    }
    if (status != ippStsNoErr) out = in;
}

void TKXFixedFilter::ReclaculateRoiAndOffset(IppiSize& size, const uint8_t*& srcPtr,
                                             const IKXImageBuffer& buffer, uint8_t*& dstPtr) {
    const int w = size.width, h = size.height;
    const int step = buffer->LineStep(), bpp = buffer->BytesPerPixel();
    int x = 0, y = 0;
    const TKXRectRegion::Value roi = GetROI()->Snapshot();
    if (roi.Enabled) {
        x = std::max(0, std::min<int>(roi.X, w - 1));
        y = std::max(0, std::min<int>(roi.Y, h - 1));
        size.width = std::min<int>(roi.Width, w - x);
        size.height = std::min<int>(roi.Height, h - y);
    }
    const int m = UsesMask5x5(frameType_, frameMaskSize_) ? 5 : 3;
    const int b = (m + 1) / 2;
    size.width -= m;
    size.height -= m;
    // Rows are counted by the frame's own line step, padding included.
    if (size.width > 0 && size.height > 0) {
        const ptrdiff_t offset = ptrdiff_t(y + b) * step + ptrdiff_t(x + b) * bpp;
        srcPtr += offset;
        dstPtr += offset;
    }
}

namespace KXFixedFilter {
void Register() {
    RegisterComponents("Kyno Vex", {&TKXFixedFilter::StaticClass()});
}
}  // namespace KXFixedFilter

}  // namespace kv
