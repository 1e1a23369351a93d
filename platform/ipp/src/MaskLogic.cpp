// The in-place logic of masks: a source image and-ed or or-ed into a
// destination image, and the complement of an image, three channels.
#include "platform/ipp/src/Common.h"

namespace ipp::KV_IPP_BUILD {
namespace {

constexpr int kCh = 3;

enum class TInPlace { And, Or };

template <TInPlace Op>
IppStatus Combine(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi) {
    if (IppStatus s = CheckImage(pSrc, srcStep, pSrcDst, srcDstStep, roi, kCh); s != ippStsNoErr)
        return s;
    const int len = roi.width * kCh;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* in = Row(pSrc, srcStep, y);
        Ipp8u* io = Row(pSrcDst, srcDstStep, y);
        for (int n = 0; n < len; ++n)
            io[n] = static_cast<Ipp8u>(Op == TInPlace::And ? (io[n] & in[n]) : (io[n] | in[n]));
    }
    return ippStsNoErr;
}

IppStatus Not(Ipp8u* pSrcDst, int srcDstStep, IppiSize roi) {
    if (IppStatus s = CheckImage(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, kCh);
        s != ippStsNoErr)
        return s;
    const int len = roi.width * kCh;
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* io = Row(pSrcDst, srcDstStep, y);
        for (int n = 0; n < len; ++n) io[n] = static_cast<Ipp8u>(~io[n]);
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiAnd_8u_C3IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep,
                          IppiSize roiSize) {
    return Combine<TInPlace::And>(pSrc, srcStep, pSrcDst, srcDstStep, roiSize);
}
IppStatus ippiOr_8u_C3IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep,
                         IppiSize roiSize) {
    return Combine<TInPlace::Or>(pSrc, srcStep, pSrcDst, srcDstStep, roiSize);
}
IppStatus ippiNot_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize) {
    return Not(pSrcDst, srcDstStep, roiSize);
}

// One expression per byte, which the compiler widens: the plain loop is
// both the reference and the body.
namespace ref {
IppStatus ippiAnd_8u_C3IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep,
                          IppiSize roiSize) {
    return Combine<TInPlace::And>(pSrc, srcStep, pSrcDst, srcDstStep, roiSize);
}
IppStatus ippiOr_8u_C3IR(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep,
                         IppiSize roiSize) {
    return Combine<TInPlace::Or>(pSrc, srcStep, pSrcDst, srcDstStep, roiSize);
}
IppStatus ippiNot_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize) {
    return Not(pSrcDst, srcDstStep, roiSize);
}
}  // namespace ref

}  // namespace ipp::KV_IPP_BUILD
