// Vector conversions between sample types.
#include "platform/ipp/src/Common.h"

namespace ipp::KV_IPP_BUILD {
namespace {

IppStatus CheckVector(const void* pSrc, const void* pDst, int len) {
    if (pSrc == nullptr || pDst == nullptr) return ippStsNullPtrErr;
    if (len <= 0) return ippStsSizeErr;
    return ippStsNoErr;
}

// Every 32-bit integer is exact in a double, so the plain loop (which the
// compiler widens) is both the body and the reference.
IppStatus Convert32s64f(const Ipp32s* pSrc, Ipp64f* pDst, int len) {
    if (IppStatus s = CheckVector(pSrc, pDst, len); s != ippStsNoErr) return s;
    for (int n = 0; n < len; ++n) pDst[n] = static_cast<Ipp64f>(pSrc[n]);
    return ippStsNoErr;
}

}  // namespace

IppStatus ippsConvert_32s64f(const Ipp32s* pSrc, Ipp64f* pDst, int len) {
    return Convert32s64f(pSrc, pDst, len);
}

namespace ref {
IppStatus ippsConvert_32s64f(const Ipp32s* pSrc, Ipp64f* pDst, int len) {
    return Convert32s64f(pSrc, pDst, len);
}
}  // namespace ref

}  // namespace ipp::KV_IPP_BUILD
