// Uniform and Gaussian noise added in place, saturated to 0..255.
//
// The whole generator is the 32-bit word the caller keeps: a linear
// congruential sequence x' = 1664525 x + 1013904223 (mod 2^32), one step per
// channel of every pixel, rows top to bottom. The word left behind is the
// last step taken, so the next call continues the sequence. Only the high
// bits of a step are used.
//   uniform: low + ((x >> 16) (high - low + 1)) >> 16, from low to high;
//   Gaussian: mean + stdev z rounded half to even, where the top 12 bits of
//   the step pick z, the standard normal quantile at the middle of one of
//   4096 equally likely slices.
#include "platform/ipp/src/Common.h"

namespace ipp::KV_IPP_BUILD {
namespace {

constexpr int kCh = 3;
constexpr std::uint32_t kMul = 1664525u, kAdd = 1013904223u;
constexpr int kLanes = 8;
constexpr int kSlices = 4096;

inline std::uint32_t Step(std::uint32_t x) {
    return kMul * x + kAdd;
}

// The standard normal quantile (a rational approximation, relative error
// about 1e-9).
double NormalQuantile(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                   -2.759285104469687e+02, 1.383577518672690e+02,
                                   -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                   -1.556989798598866e+02, 6.680131188771972e+01,
                                   -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                   -2.400758277161838e+00, -2.549732539343734e+00,
                                   4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                   2.445134137142996e+00, 3.754408661907416e+00};
    constexpr double low = 0.02425;
    auto tail = [&](double q) {
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    };
    if (p < low) return tail(std::sqrt(-2.0 * std::log(p)));
    if (p > 1.0 - low) return -tail(std::sqrt(-2.0 * std::log(1.0 - p)));
    const double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

// Half to even, for the finite values of the tables.
inline int RoundEven(double v) {
    const double f = std::floor(v);
    const double diff = v - f;
    int r = static_cast<int>(f);
    if (diff > 0.5 || (diff == 0.5 && (r & 1))) ++r;
    return r;
}

// What each slice adds for a mean and a deviation.
void GaussTable(Ipp8u mean, Ipp8u stDev, std::int16_t* add) {
    for (int k = 0; k < kSlices; ++k) {
        const double z = NormalQuantile((k + 0.5) / kSlices);
        add[k] = static_cast<std::int16_t>(RoundEven(mean + stDev * z));
    }
}

inline Ipp8u AddSat(int a, int b) {
    const int v = a + b;
    return static_cast<Ipp8u>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

IppStatus CheckNoise(Ipp8u* p, int step, IppiSize roi, unsigned int* pSeed) {
    if (p == nullptr || pSeed == nullptr) return ippStsNullPtrErr;
    if (roi.width <= 0 || roi.height <= 0) return ippStsSizeErr;
    if (step < 3LL * roi.width) return ippStsStepErr;
    return ippStsNoErr;
}

// ---- plain references -------------------------------------------------------

template <class Noise>
IppStatus RefAdd(Ipp8u* p, int step, IppiSize roi, unsigned int* pSeed, Noise noise) {
    if (IppStatus s = CheckNoise(p, step, roi, pSeed); s != ippStsNoErr) return s;
    std::uint32_t x = *pSeed;
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* row = Row(p, step, y);
        for (int i = 0; i < roi.width * kCh; ++i) {
            x = Step(x);
            row[i] = AddSat(row[i], noise(x));
        }
    }
    *pSeed = x;
    return ippStsNoErr;
}

// ---- fast bodies ------------------------------------------------------------

// The steps of a row in kLanes independent chains, each kLanes steps ahead
// of the one before, so no step waits on the last; the bytes get the steps
// in sequence order, as in the reference.
template <class Noise>
KV_IPP_VECTOR_LOOPS std::uint32_t AddRow(Ipp8u* row, int len, std::uint32_t x, Noise noise) {
    int i = 0;
    if (len >= kLanes) {
        std::uint32_t jumpMul = 1, jumpAdd = 0;  // kLanes steps at once
        for (int k = 0; k < kLanes; ++k) {
            jumpAdd = kMul * jumpAdd + kAdd;
            jumpMul *= kMul;
        }
        std::uint32_t lane[kLanes];
        std::uint32_t s = x;
        for (int k = 0; k < kLanes; ++k) lane[k] = s = Step(s);
        for (;;) {
            for (int k = 0; k < kLanes; ++k) row[i + k] = AddSat(row[i + k], noise(lane[k]));
            i += kLanes;
            x = lane[kLanes - 1];
            if (i + kLanes > len) break;
            for (int k = 0; k < kLanes; ++k) lane[k] = jumpMul * lane[k] + jumpAdd;
        }
    }
    for (; i < len; ++i) {
        x = Step(x);
        row[i] = AddSat(row[i], noise(x));
    }
    return x;
}

template <class Noise>
IppStatus FastAdd(Ipp8u* p, int step, IppiSize roi, unsigned int* pSeed, Noise noise) {
    if (IppStatus s = CheckNoise(p, step, roi, pSeed); s != ippStsNoErr) return s;
    std::uint32_t x = *pSeed;
    for (int y = 0; y < roi.height; ++y) x = AddRow(Row(p, step, y), roi.width * kCh, x, noise);
    *pSeed = x;
    return ippStsNoErr;
}

struct TUniform {
    int low, range;
    int operator()(std::uint32_t x) const {
        return low + static_cast<int>(((x >> 16) * static_cast<std::uint32_t>(range)) >> 16);
    }
};
inline TUniform MakeUniform(Ipp8u low, Ipp8u high) {
    const int lo = MinI(low, high), hi = MaxI(low, high);
    return {lo, hi - lo + 1};
}

struct TGauss {
    const std::int16_t* add;
    int operator()(std::uint32_t x) const { return add[x >> 20]; }
};

}  // namespace

IppStatus ippiAddRandUniform_Direct_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                            Ipp8u low, Ipp8u high, unsigned int* pSeed) {
    return FastAdd(pSrcDst, srcDstStep, roiSize, pSeed, MakeUniform(low, high));
}
IppStatus ippiAddRandGauss_Direct_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                          Ipp8u mean, Ipp8u stDev, unsigned int* pSeed) {
    if (IppStatus s = CheckNoise(pSrcDst, srcDstStep, roiSize, pSeed); s != ippStsNoErr) return s;
    std::int16_t add[kSlices];
    GaussTable(mean, stDev, add);
    return FastAdd(pSrcDst, srcDstStep, roiSize, pSeed, TGauss{add});
}

namespace ref {
IppStatus ippiAddRandUniform_Direct_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                            Ipp8u low, Ipp8u high, unsigned int* pSeed) {
    return RefAdd(pSrcDst, srcDstStep, roiSize, pSeed, MakeUniform(low, high));
}
IppStatus ippiAddRandGauss_Direct_8u_C3IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roiSize,
                                          Ipp8u mean, Ipp8u stDev, unsigned int* pSeed) {
    if (IppStatus s = CheckNoise(pSrcDst, srcDstStep, roiSize, pSeed); s != ippStsNoErr) return s;
    std::int16_t add[kSlices];
    GaussTable(mean, stDev, add);
    return RefAdd(pSrcDst, srcDstStep, roiSize, pSeed, TGauss{add});
}
}  // namespace ref

}  // namespace ipp::KV_IPP_BUILD
