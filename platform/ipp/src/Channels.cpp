// Copies between three-channel pixels and four-channel pixels with an alpha
// channel: to four channels the alpha byte of each destination pixel is left
// as it was; from four channels it is skipped.
#include "platform/ipp/src/Common.h"

namespace ipp::KV_IPP_BUILD {

namespace {

IppStatus CheckChannels(const void* src, int srcStep, int srcChannels, const void* dst, int dstStep,
                        int dstChannels, IppiSize roi) {
    if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
    if (roi.width <= 0 || roi.height <= 0) return ippStsSizeErr;
    const long long w = roi.width;
    if (srcStep < w * srcChannels || dstStep < w * dstChannels) return ippStsStepErr;
    return ippStsNoErr;
}

// One loop over the region; src and dst pixels are srcCh and dstCh bytes
// apart, three bytes of each copied.
template <int SrcCh, int DstCh>
IppStatus CopyThree(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = CheckChannels(pSrc, srcStep, SrcCh, pDst, dstStep, DstCh, roi);
        s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* in = Row(pSrc, srcStep, y);
        Ipp8u* out = Row(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x) {
            out[DstCh * x + 0] = in[SrcCh * x + 0];
            out[DstCh * x + 1] = in[SrcCh * x + 1];
            out[DstCh * x + 2] = in[SrcCh * x + 2];
        }
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiCopy_8u_C3AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                             IppiSize roiSize) {
    return CopyThree<3, 4>(pSrc, srcStep, pDst, dstStep, roiSize);
}
IppStatus ippiCopy_8u_AC4C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                             IppiSize roiSize) {
    return CopyThree<4, 3>(pSrc, srcStep, pDst, dstStep, roiSize);
}

// The copy loop is its own reference.
namespace ref {
IppStatus ippiCopy_8u_C3AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                             IppiSize roiSize) {
    return CopyThree<3, 4>(pSrc, srcStep, pDst, dstStep, roiSize);
}
IppStatus ippiCopy_8u_AC4C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                             IppiSize roiSize) {
    return CopyThree<4, 3>(pSrc, srcStep, pDst, dstStep, roiSize);
}
}  // namespace ref

}  // namespace ipp::KV_IPP_BUILD
