// The channel swap into another image and the in-place colour twist.
#include "platform/ipp/src/Common.h"

namespace ipp::KV_IPP_BUILD {
namespace {

constexpr int kCh = 3;

// ---- channel swap -----------------------------------------------------------

IppStatus SwapChannels(bool fast, const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                       IppiSize roi, const int dstOrder[3]) {
    if (dstOrder == nullptr) return ippStsNullPtrErr;
    if (IppStatus s = CheckImage(pSrc, srcStep, pDst, dstStep, roi, kCh); s != ippStsNoErr)
        return s;
    for (int c = 0; c < kCh; ++c)
        if (dstOrder[c] < 0 || dstOrder[c] > 2) return ippStsChannelOrderErr;
    const int o0 = dstOrder[0], o1 = dstOrder[1], o2 = dstOrder[2];
    const bool reverse = fast && o0 == 2 && o1 == 1 && o2 == 0;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* in = Row(pSrc, srcStep, y);
        Ipp8u* out = Row(pDst, dstStep, y);
        if (reverse) {
            // Constant offsets let the compiler turn this into byte shuffles.
            for (int x = 0; x < roi.width; ++x) {
                const Ipp8u a = in[3 * x], b = in[3 * x + 1], c = in[3 * x + 2];
                out[3 * x] = c;
                out[3 * x + 1] = b;
                out[3 * x + 2] = a;
            }
            continue;
        }
        for (int x = 0; x < roi.width; ++x) {
            const Ipp8u p[3] = {in[3 * x], in[3 * x + 1], in[3 * x + 2]};
            out[3 * x] = p[o0];
            out[3 * x + 1] = p[o1];
            out[3 * x + 2] = p[o2];
        }
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiSwapChannels_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                  IppiSize roiSize, const int dstOrder[3]) {
    return SwapChannels(true, pSrc, srcStep, pDst, dstStep, roiSize, dstOrder);
}
// The twist reads each pixel whole before it writes it.
IppStatus ippiColorTwist32f_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                    const Ipp32f twist[3][4]) {
    return ::ipp::KV_IPP_BUILD::ippiColorTwist32f_8u_C3R(pSrcDst, srcDstStep, pSrcDst, srcDstStep,
                                                         roiSize, twist);
}

namespace ref {
IppStatus ippiSwapChannels_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                  IppiSize roiSize, const int dstOrder[3]) {
    return SwapChannels(false, pSrc, srcStep, pDst, dstStep, roiSize, dstOrder);
}
IppStatus ippiColorTwist32f_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                    const Ipp32f twist[3][4]) {
    return ::ipp::KV_IPP_BUILD::ref::ippiColorTwist32f_8u_C3R(pSrcDst, srcDstStep, pSrcDst,
                                                              srcDstStep, roiSize, twist);
}
}  // namespace ref

}  // namespace ipp::KV_IPP_BUILD
