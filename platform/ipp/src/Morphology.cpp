// Erosion and dilation with an arbitrary mask of 0/1 cells.
//
// Destination pixel (x, y) is the minimum (erode) or maximum (dilate), per
// channel, of the source pixels (x + i - anchor.x, y + j - anchor.y) over the
// cells (i, j) of the mask that are not 0; the mask is not reflected for
// dilation. The caller supplies the border pixels the mask reaches.
//
// Mask rows with the same cells are taken together: the extreme of their
// source rows first, then the extreme across the row's cells. A rectangle is
// so one vertical pass and one horizontal pass, a diamond three of each; a
// full rectangle in colour goes to the box minimum and maximum.
#include <cstring>

#include "platform/ipp/src/Common.h"

// The state the morphology initialiser hands out: the arguments it checked
// and a copy of the mask. Any build frees any build's state.
struct IppiMorphState {
    int roiWidth;
    IppiSize maskSize;
    IppiPoint anchor;
    Ipp8u* mask;
};

namespace ipp::KV_IPP_BUILD {
namespace {

IppStatus CheckMorphMask(const Ipp8u* pMask, IppiSize mask, IppiPoint anchor) {
    if (pMask == nullptr) return ippStsNullPtrErr;
    if (IppStatus s = CheckMask(mask, anchor); s != ippStsNoErr) return s;
    const long long cells = static_cast<long long>(mask.width) * mask.height;
    for (long long i = 0; i < cells; ++i)
        if (pMask[i] != 0) return ippStsNoErr;
    return ippStsZeroMaskValuesErr;
}

IppStatus CheckMorph(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                     const Ipp8u* pMask, IppiSize mask, IppiPoint anchor, int ch) {
    if (pSrc == nullptr || pDst == nullptr || pMask == nullptr) return ippStsNullPtrErr;
    if (IppStatus s = CheckImage(pSrc, srcStep, pDst, dstStep, roi, ch); s != ippStsNoErr) return s;
    return CheckMorphMask(pMask, mask, anchor);
}

inline Ipp8u Pick(bool isMin, Ipp8u a, Ipp8u b) {
    return isMin ? (a < b ? a : b) : (a < b ? b : a);
}

// ---- plain reference --------------------------------------------------------

IppStatus RefMorph(bool isMin, const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                   IppiSize roi, const Ipp8u* pMask, IppiSize mask, IppiPoint anchor, int ch) {
    if (IppStatus s = CheckMorph(pSrc, srcStep, pDst, dstStep, roi, pMask, mask, anchor, ch);
        s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* out = Row(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x)
            for (int c = 0; c < ch; ++c) {
                Ipp8u v = isMin ? 255 : 0;
                for (int j = 0; j < mask.height; ++j)
                    for (int i = 0; i < mask.width; ++i) {
                        if (pMask[j * mask.width + i] == 0) continue;
                        const Ipp8u* in = Row(pSrc, srcStep, y + j - anchor.y);
                        v = Pick(isMin, v, in[(x + i - anchor.x) * ch + c]);
                    }
                out[x * ch + c] = v;
            }
    }
    return ippStsNoErr;
}

// ---- fast body --------------------------------------------------------------

// One group of mask rows with the same cells: which rows, which columns.
struct TGroup {
    int firstRow;   // index into the row list
    int rowCount;
    int firstCol;   // index into the column list
    int colCount;
};

template <bool IsMin>
inline void PickRows(Ipp8u* acc, const Ipp8u* in, int len) {
    for (int i = 0; i < len; ++i) acc[i] = IsMin ? (in[i] < acc[i] ? in[i] : acc[i])
                                                 : (in[i] > acc[i] ? in[i] : acc[i]);
}

template <bool IsMin>
KV_IPP_VECTOR_LOOPS void MorphRows(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                   IppiSize roi, IppiPoint anchor, int ch, const TGroup* groups,
                                   int groupCount, const int* rows, const int* cols, int inLen,
                                   Ipp8u* colBuf) {
    const int outLen = roi.width * ch;
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* out = Row(pDst, dstStep, y);
        bool first = true;
        for (int g = 0; g < groupCount; ++g) {
            const TGroup& group = groups[g];
            auto origin = [&](int r) {
                return Row(pSrc, srcStep, y + rows[group.firstRow + r] - anchor.y) -
                       static_cast<std::ptrdiff_t>(anchor.x) * ch;
            };
            const Ipp8u* col = origin(0);
            if (group.rowCount > 1) {
                std::memcpy(colBuf, col, static_cast<std::size_t>(inLen));
                for (int r = 1; r < group.rowCount; ++r) PickRows<IsMin>(colBuf, origin(r), inLen);
                col = colBuf;
            }
            for (int k = 0; k < group.colCount; ++k) {
                const Ipp8u* shifted = col + cols[group.firstCol + k] * ch;
                if (first) {
                    std::memcpy(out, shifted, static_cast<std::size_t>(outLen));
                    first = false;
                } else {
                    PickRows<IsMin>(out, shifted, outLen);
                }
            }
        }
    }
}

template <bool IsMin>
IppStatus FastMorph(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                    const Ipp8u* pMask, IppiSize mask, IppiPoint anchor, int ch) {
    if (IppStatus s = CheckMorph(pSrc, srcStep, pDst, dstStep, roi, pMask, mask, anchor, ch);
        s != ippStsNoErr)
        return s;
    const int mw = mask.width, mh = mask.height;
    // A full rectangle in colour is the box minimum or maximum, whose
    // passes share rows between outputs.
    if (ch == 3) {
        const long long cells = static_cast<long long>(mw) * mh;
        bool full = true;
        for (long long i = 0; i < cells && full; ++i) full = pMask[i] != 0;
        if (full)
            return IsMin ? ::ipp::KV_IPP_BUILD::ippiFilterMin_8u_C3R(pSrc, srcStep, pDst, dstStep,
                                                                    roi, mask, anchor)
                         : ::ipp::KV_IPP_BUILD::ippiFilterMax_8u_C3R(pSrc, srcStep, pDst, dstStep,
                                                                    roi, mask, anchor);
    }
    // Rows of the mask with no cell take no part; the others are grouped by
    // their cells.
    TScratch<TGroup> groups(static_cast<std::size_t>(mh));
    TScratch<int> rows(static_cast<std::size_t>(mh));
    TScratch<int> cols(static_cast<std::size_t>(mh) * mw);
    TScratch<Ipp8u> used(static_cast<std::size_t>(mh));
    const int inLen = (roi.width + mw - 1) * ch;
    TScratch<Ipp8u> colBuf(static_cast<std::size_t>(inLen));
    if (!groups.Ok() || !rows.Ok() || !cols.Ok() || !used.Ok() || !colBuf.Ok())
        return ippStsNoMemErr;
    Fill(used.Get(), static_cast<std::size_t>(mh), Ipp8u{0});
    int groupCount = 0, rowCount = 0, colCount = 0;
    for (int j = 0; j < mh; ++j) {
        if (used.Get()[j]) continue;
        const Ipp8u* cells = pMask + static_cast<std::ptrdiff_t>(j) * mw;
        TGroup g{rowCount, 0, colCount, 0};
        for (int i = 0; i < mw; ++i)
            if (cells[i] != 0) cols.Get()[colCount++] = i;
        g.colCount = colCount - g.firstCol;
        if (g.colCount == 0) continue;
        for (int k = j; k < mh; ++k) {
            if (used.Get()[k]) continue;
            const Ipp8u* other = pMask + static_cast<std::ptrdiff_t>(k) * mw;
            bool same = true;
            for (int i = 0; i < mw && same; ++i) same = (other[i] != 0) == (cells[i] != 0);
            if (!same) continue;
            used.Get()[k] = 1;
            rows.Get()[rowCount++] = k;
        }
        g.rowCount = rowCount - g.firstRow;
        groups.Get()[groupCount++] = g;
    }
    MorphRows<IsMin>(pSrc, srcStep, pDst, dstStep, roi, anchor, ch, groups.Get(), groupCount,
                     rows.Get(), cols.Get(), inLen, colBuf.Get());
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiErode_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                           IppiSize dstRoiSize, const Ipp8u* pMask, IppiSize maskSize,
                           IppiPoint anchor) {
    return FastMorph<true>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pMask, maskSize, anchor, 3);
}
IppStatus ippiErode_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                           IppiSize dstRoiSize, const Ipp8u* pMask, IppiSize maskSize,
                           IppiPoint anchor) {
    return FastMorph<true>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pMask, maskSize, anchor, 1);
}
IppStatus ippiDilate_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                            IppiSize dstRoiSize, const Ipp8u* pMask, IppiSize maskSize,
                            IppiPoint anchor) {
    return FastMorph<false>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pMask, maskSize, anchor, 3);
}
IppStatus ippiDilate_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                            IppiSize dstRoiSize, const Ipp8u* pMask, IppiSize maskSize,
                            IppiPoint anchor) {
    return FastMorph<false>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pMask, maskSize, anchor, 1);
}

// The state keeps what a later call would need; no component calls these.
IppStatus ippiMorphologyInitAlloc_8u_C3R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize,
                                         IppiPoint anchor, IppiMorphState** ppState) {
    if (ppState == nullptr || pMask == nullptr) return ippStsNullPtrErr;
    if (roiWidth < 1) return ippStsSizeErr;
    if (IppStatus s = CheckMorphMask(pMask, maskSize, anchor); s != ippStsNoErr) return s;
    const std::size_t cells = static_cast<std::size_t>(maskSize.width) * maskSize.height;
    void* block = ::operator new(sizeof(IppiMorphState) + cells, std::nothrow);
    if (block == nullptr) return ippStsNoMemErr;
    auto* state = static_cast<IppiMorphState*>(block);
    state->roiWidth = roiWidth;
    state->maskSize = maskSize;
    state->anchor = anchor;
    state->mask = static_cast<Ipp8u*>(block) + sizeof(IppiMorphState);
    std::memcpy(state->mask, pMask, cells);
    *ppState = state;
    return ippStsNoErr;
}
IppStatus ippiMorphologyFree(IppiMorphState* pState) {
    if (pState == nullptr) return ippStsNullPtrErr;
    ::operator delete(static_cast<void*>(pState));
    return ippStsNoErr;
}

namespace ref {
IppStatus ippiErode_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                           IppiSize dstRoiSize, const Ipp8u* pMask, IppiSize maskSize,
                           IppiPoint anchor) {
    return RefMorph(true, pSrc, srcStep, pDst, dstStep, dstRoiSize, pMask, maskSize, anchor, 3);
}
IppStatus ippiErode_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                           IppiSize dstRoiSize, const Ipp8u* pMask, IppiSize maskSize,
                           IppiPoint anchor) {
    return RefMorph(true, pSrc, srcStep, pDst, dstStep, dstRoiSize, pMask, maskSize, anchor, 1);
}
IppStatus ippiDilate_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                            IppiSize dstRoiSize, const Ipp8u* pMask, IppiSize maskSize,
                            IppiPoint anchor) {
    return RefMorph(false, pSrc, srcStep, pDst, dstStep, dstRoiSize, pMask, maskSize, anchor, 3);
}
IppStatus ippiDilate_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                            IppiSize dstRoiSize, const Ipp8u* pMask, IppiSize maskSize,
                            IppiPoint anchor) {
    return RefMorph(false, pSrc, srcStep, pDst, dstStep, dstRoiSize, pMask, maskSize, anchor, 1);
}
IppStatus ippiMorphologyInitAlloc_8u_C3R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize,
                                         IppiPoint anchor, IppiMorphState** ppState) {
    return ::ipp::KV_IPP_BUILD::ippiMorphologyInitAlloc_8u_C3R(roiWidth, pMask, maskSize, anchor,
                                                             ppState);
}
IppStatus ippiMorphologyFree(IppiMorphState* pState) {
    return ::ipp::KV_IPP_BUILD::ippiMorphologyFree(pState);
}
}  // namespace ref

}  // namespace ipp::KV_IPP_BUILD
