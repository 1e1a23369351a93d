// Histograms over evenly spaced levels, per channel.
//
// Level k of n is lower + k (upper - lower) / (n - 1) (integer division of
// the product); bin k counts the values v with level k <= v < level k + 1,
// so 257 levels from 0 to 256 give one bin per byte value.
#include "platform/ipp/src/Common.h"

namespace ipp::KV_IPP_BUILD {
namespace {

constexpr int kMaxCh = 3;

IppStatus CheckHistogram(const Ipp8u* pSrc, int srcStep, IppiSize roi, int ch,
                         Ipp32s* const* pHist, Ipp32s* const* pLevels, const int* nLevels,
                         const Ipp32s* lower, const Ipp32s* upper) {
    if (pSrc == nullptr || pHist == nullptr || pLevels == nullptr || nLevels == nullptr ||
        lower == nullptr || upper == nullptr)
        return ippStsNullPtrErr;
    for (int c = 0; c < ch; ++c)
        if (pHist[c] == nullptr || pLevels[c] == nullptr) return ippStsNullPtrErr;
    if (roi.width <= 0 || roi.height <= 0) return ippStsSizeErr;
    if (srcStep < static_cast<long long>(roi.width) * ch) return ippStsStepErr;
    for (int c = 0; c < ch; ++c)
        if (nLevels[c] < 2) return ippStsHistoNofLevelsErr;
    return ippStsNoErr;
}

void WriteLevels(Ipp32s* levels, int n, Ipp32s lower, Ipp32s upper) {
    const long long span = static_cast<long long>(upper) - lower;
    for (int k = 0; k < n; ++k)
        levels[k] = static_cast<Ipp32s>(lower + static_cast<long long>(k) * span / (n - 1));
}

IppStatus RefHistogram(const Ipp8u* pSrc, int srcStep, IppiSize roi, int ch, Ipp32s* const* pHist,
                       Ipp32s* const* pLevels, const int* nLevels, const Ipp32s* lower,
                       const Ipp32s* upper) {
    if (IppStatus s = CheckHistogram(pSrc, srcStep, roi, ch, pHist, pLevels, nLevels, lower, upper);
        s != ippStsNoErr)
        return s;
    for (int c = 0; c < ch; ++c) {
        WriteLevels(pLevels[c], nLevels[c], lower[c], upper[c]);
        for (int k = 0; k + 1 < nLevels[c]; ++k) pHist[c][k] = 0;
    }
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* in = Row(pSrc, srcStep, y);
        for (int x = 0; x < roi.width; ++x)
            for (int c = 0; c < ch; ++c) {
                const int v = in[x * ch + c];
                for (int k = 0; k + 1 < nLevels[c]; ++k)
                    if (pLevels[c][k] <= v && v < pLevels[c][k + 1]) {
                        ++pHist[c][k];
                        break;
                    }
            }
    }
    return ippStsNoErr;
}

// Counts every byte value, spreading successive pixels over separate
// tables so that runs of one value do not wait on one counter.
void CountValues(const Ipp8u* pSrc, int srcStep, IppiSize roi, int ch, Ipp32s (*counts)[4][256]) {
    for (int c = 0; c < ch; ++c)
        for (int t = 0; t < 4; ++t) Fill(counts[c][t], 256, Ipp32s{0});
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* in = Row(pSrc, srcStep, y);
        if (ch == 1) {
            int x = 0;
            for (; x + 4 <= roi.width; x += 4) {
                ++counts[0][0][in[x]];
                ++counts[0][1][in[x + 1]];
                ++counts[0][2][in[x + 2]];
                ++counts[0][3][in[x + 3]];
            }
            for (; x < roi.width; ++x) ++counts[0][0][in[x]];
            continue;
        }
        int x = 0;
        for (; x + 2 <= roi.width; x += 2) {
            const Ipp8u* p = in + 3 * x;
            ++counts[0][0][p[0]];
            ++counts[1][0][p[1]];
            ++counts[2][0][p[2]];
            ++counts[0][1][p[3]];
            ++counts[1][1][p[4]];
            ++counts[2][1][p[5]];
        }
        for (; x < roi.width; ++x) {
            const Ipp8u* p = in + 3 * x;
            ++counts[0][0][p[0]];
            ++counts[1][0][p[1]];
            ++counts[2][0][p[2]];
        }
    }
}

IppStatus FastHistogram(const Ipp8u* pSrc, int srcStep, IppiSize roi, int ch, Ipp32s* const* pHist,
                        Ipp32s* const* pLevels, const int* nLevels, const Ipp32s* lower,
                        const Ipp32s* upper) {
    if (IppStatus s = CheckHistogram(pSrc, srcStep, roi, ch, pHist, pLevels, nLevels, lower, upper);
        s != ippStsNoErr)
        return s;
    Ipp32s counts[kMaxCh][4][256];
    CountValues(pSrc, srcStep, roi, ch, counts);
    for (int c = 0; c < ch; ++c) {
        const int n = nLevels[c];
        Ipp32s* levels = pLevels[c];
        Ipp32s* hist = pHist[c];
        WriteLevels(levels, n, lower[c], upper[c]);
        for (int k = 0; k + 1 < n; ++k) hist[k] = 0;
        // Levels rise with k, so one walk over the values meets the bins in
        // order; the bins a value can fall in are those whose levels enclose it.
        int k = 0;
        for (int v = 0; v < 256; ++v) {
            const Ipp32s total = counts[c][0][v] + counts[c][1][v] + counts[c][2][v] +
                                 counts[c][3][v];
            if (total == 0) continue;
            while (k + 1 < n && levels[k + 1] <= v) ++k;
            if (k + 1 < n && levels[k] <= v) {
                hist[k] += total;
            } else if (k + 1 >= n) {
                break;
            }
        }
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiHistogramEven_8u_C1R(const Ipp8u* pSrc, int srcStep, IppiSize roiSize, Ipp32s* pHist,
                                   Ipp32s* pLevels, int nLevels, Ipp32s lowerLevel,
                                   Ipp32s upperLevel) {
    return FastHistogram(pSrc, srcStep, roiSize, 1, &pHist, &pLevels, &nLevels, &lowerLevel,
                         &upperLevel);
}
IppStatus ippiHistogramEven_8u_C3R(const Ipp8u* pSrc, int srcStep, IppiSize roiSize,
                                   Ipp32s* pHist[3], Ipp32s* pLevels[3], int nLevels[3],
                                   Ipp32s lowerLevel[3], Ipp32s upperLevel[3]) {
    return FastHistogram(pSrc, srcStep, roiSize, 3, pHist, pLevels, nLevels, lowerLevel,
                         upperLevel);
}

namespace ref {
IppStatus ippiHistogramEven_8u_C1R(const Ipp8u* pSrc, int srcStep, IppiSize roiSize, Ipp32s* pHist,
                                   Ipp32s* pLevels, int nLevels, Ipp32s lowerLevel,
                                   Ipp32s upperLevel) {
    return RefHistogram(pSrc, srcStep, roiSize, 1, &pHist, &pLevels, &nLevels, &lowerLevel,
                        &upperLevel);
}
IppStatus ippiHistogramEven_8u_C3R(const Ipp8u* pSrc, int srcStep, IppiSize roiSize,
                                   Ipp32s* pHist[3], Ipp32s* pLevels[3], int nLevels[3],
                                   Ipp32s lowerLevel[3], Ipp32s upperLevel[3]) {
    return RefHistogram(pSrc, srcStep, roiSize, 3, pHist, pLevels, nLevels, lowerLevel,
                        upperLevel);
}
}  // namespace ref

}  // namespace ipp::KV_IPP_BUILD
