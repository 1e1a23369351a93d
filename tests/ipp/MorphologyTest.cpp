// Erosion and dilation with arbitrary masks: the mask's orientation, the
// builds against the plain reference, and the refused arguments.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ipp/IppTestSupport.h"

namespace {

using ipptest::TImage;

struct TMask {
    IppiSize size;
    IppiPoint anchor;
    std::vector<Ipp8u> cells;
};

// A lone bright pixel on black, dilated, lands wherever a set cell sees it:
// dst(x, y) takes src(x + i - ax, y + j - ay), so the copy sits at
// (x0 - i + ax, y0 - j + ay). Erosion of a lone dark pixel mirrors it.
TEST(IppMorphology, AsymmetricMaskPinsTheOrientation) {
    const TMask masks[] = {
        {{3, 2}, {0, 0}, {0, 0, 1, 0, 0, 0}},           // one cell, right of the anchor
        {{2, 3}, {1, 2}, {1, 0, 0, 0, 0, 0}},           // one cell, up and left
        {{3, 3}, {1, 1}, {0, 1, 0, 0, 1, 1, 0, 0, 0}},  // an L: up, centre, right
    };
    const int x0 = 5, y0 = 4;
    for (int ch : {1, 3})
        for (const TMask& m : masks) {
            TImage src(11, 9, ch), bright(11, 9, ch), dark(11, 9, ch);
            for (int c = 0; c < ch; ++c) src.At(x0, y0, c) = 200;
            ASSERT_EQ((ch == 3 ? ipp::px::ippiDilate_8u_C3R : ipp::px::ippiDilate_8u_C1R)(
                          src.Roi(), src.step, bright.Roi(), bright.step, src.Size(),
                          m.cells.data(), m.size, m.anchor),
                      ippStsNoErr);
            TImage inverse = src;
            for (auto& b : inverse.bytes) b = Ipp8u(255 - b);
            ASSERT_EQ((ch == 3 ? ipp::px::ippiErode_8u_C3R : ipp::px::ippiErode_8u_C1R)(
                          inverse.Roi(), inverse.step, dark.Roi(), dark.step, src.Size(),
                          m.cells.data(), m.size, m.anchor),
                      ippStsNoErr);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 11; ++x) {
                    bool hit = false;
                    for (int j = 0; j < m.size.height; ++j)
                        for (int i = 0; i < m.size.width; ++i)
                            hit |= m.cells[j * m.size.width + i] &&
                                   x == x0 - i + m.anchor.x && y == y0 - j + m.anchor.y;
                    for (int c = 0; c < ch; ++c) {
                        EXPECT_EQ(bright.At(x, y, c), hit ? 200 : 0) << x << "," << y;
                        EXPECT_EQ(dark.At(x, y, c), hit ? 55 : 255) << x << "," << y;
                    }
                }
        }
}

TEST(IppMorphology, BuildsAgreeWithTheReference) {
    std::vector<TMask> masks = {
        {{1, 1}, {0, 0}, {1}},
        {{3, 3}, {1, 1}, std::vector<Ipp8u>(9, 1)},
        {{5, 5}, {2, 2}, std::vector<Ipp8u>(25, 1)},
        {{5, 5}, {2, 2}, {0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0}},
        {{4, 3}, {3, 0}, {0, 7, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}},
        {{7, 2}, {0, 1}, {1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
    };
    const IppiSize sizes[] = {{1, 1}, {7, 5}, {33, 17}, {65, 3}};
    std::uint32_t seed = 1;
    for (IppiSize z : sizes)
        for (const TMask& m : masks)
            for (int ch : {1, 3}) {
                auto call = [&](ipp::sig::ippiErode_8u_C3R* fn, TImage& s, TImage& d) {
                    return fn(s.Roi(), s.step, d.Roi(), d.step, s.Size(), m.cells.data(), m.size,
                              m.anchor);
                };
                if (ch == 3) {
                    ipptest::ExpectBuildsAgree(KV_REF_AND_BUILDS(ippiErode_8u_C3R), z.width,
                                               z.height, 3, 3, seed++, call);
                    ipptest::ExpectBuildsAgree(KV_REF_AND_BUILDS(ippiDilate_8u_C3R), z.width,
                                               z.height, 3, 3, seed++, call);
                } else {
                    ipptest::ExpectBuildsAgree(KV_REF_AND_BUILDS(ippiErode_8u_C1R), z.width,
                                               z.height, 1, 1, seed++, call);
                    ipptest::ExpectBuildsAgree(KV_REF_AND_BUILDS(ippiDilate_8u_C1R), z.width,
                                               z.height, 1, 1, seed++, call);
                }
            }
}

// A full rectangle is the plain minimum and maximum of the box.
TEST(IppMorphology, RectangleEqualsMinimumAndMaximum) {
    TImage src(23, 11), eroded(23, 11), dilated(23, 11), low(23, 11), high(23, 11);
    src.Randomise(7);
    const std::vector<Ipp8u> cells(15, 1);
    const IppiSize mask{5, 3};
    const IppiPoint anchor{1, 2};
    ipp::px::ref::ippiErode_8u_C3R(src.Roi(), src.step, eroded.Roi(), eroded.step, src.Size(),
                                   cells.data(), mask, anchor);
    ipp::px::ref::ippiDilate_8u_C3R(src.Roi(), src.step, dilated.Roi(), dilated.step, src.Size(),
                                    cells.data(), mask, anchor);
    ipp::px::ref::ippiFilterMin_8u_C3R(src.Roi(), src.step, low.Roi(), low.step, src.Size(), mask,
                                       anchor);
    ipp::px::ref::ippiFilterMax_8u_C3R(src.Roi(), src.step, high.Roi(), high.step, src.Size(), mask,
                                       anchor);
    EXPECT_EQ(eroded.bytes, low.bytes);
    EXPECT_EQ(dilated.bytes, high.bytes);
}

TEST(IppMorphology, RefusedArgumentsWriteNothing) {
    TImage src(8, 8), dst(8, 8);
    src.Randomise(3);
    dst.Randomise(4);
    const auto before = dst.bytes;
    const std::vector<Ipp8u> zero(9, 0), ones(9, 1);
    struct TCase {
        const Ipp8u* cells;
        IppiSize mask;
        IppiPoint anchor;
        IppiSize roi;
        IppStatus expected;
    } cases[] = {
        {zero.data(), {3, 3}, {1, 1}, {8, 8}, ippStsZeroMaskValuesErr},
        {ones.data(), {3, 3}, {3, 1}, {8, 8}, ippStsAnchorErr},
        {ones.data(), {0, 3}, {0, 0}, {8, 8}, ippStsMaskSizeErr},
        {ones.data(), {3, 3}, {1, 1}, {0, 8}, ippStsSizeErr},
        {nullptr, {3, 3}, {1, 1}, {8, 8}, ippStsNullPtrErr},
    };
    for (const TCase& c : cases)
        for (int b : ipptest::RunnableBuilds()) {
            const std::array<ipp::sig::ippiErode_8u_C3R*, 4> erode = KV_IPP_BUILDS_OF(ippiErode_8u_C3R);
            const std::array<ipp::sig::ippiDilate_8u_C1R*, 4> dilate =
                KV_IPP_BUILDS_OF(ippiDilate_8u_C1R);
            EXPECT_EQ(erode[b](src.Roi(), src.step, dst.Roi(), dst.step, c.roi, c.cells, c.mask,
                               c.anchor),
                      c.expected);
            EXPECT_EQ(dilate[b](src.Roi(), src.step, dst.Roi(), dst.step, c.roi, c.cells, c.mask,
                                c.anchor),
                      c.expected);
        }
    EXPECT_EQ(dst.bytes, before);
}

TEST(IppMorphology, StateIsMadeAndFreed) {
    const std::vector<Ipp8u> ones(6, 1), zero(6, 0);
    IppiMorphState* state = nullptr;
    ASSERT_EQ(ipp::px::ippiMorphologyInitAlloc_8u_C3R(64, ones.data(), {3, 2}, {1, 1}, &state),
              ippStsNoErr);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(ipp::px::ippiMorphologyFree(state), ippStsNoErr);
    IppiMorphState* none = nullptr;
    EXPECT_EQ(ipp::px::ippiMorphologyInitAlloc_8u_C3R(64, zero.data(), {3, 2}, {1, 1}, &none),
              ippStsZeroMaskValuesErr);
    EXPECT_EQ(ipp::px::ippiMorphologyInitAlloc_8u_C3R(0, ones.data(), {3, 2}, {1, 1}, &none),
              ippStsSizeErr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ipp::px::ippiMorphologyFree(nullptr), ippStsNullPtrErr);
}

}  // namespace
