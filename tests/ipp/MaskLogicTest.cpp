// The in-place mask logic in every build: and, or and not inside the region
// only, and bad arguments written nowhere.
#include <gtest/gtest.h>

#include <array>

#include "tests/ipp/IppTestSupport.h"

namespace {

using ipptest::TImage;

TEST(IppMaskLogic, AndOrNotInPlaceInsideTheRegion) {
    const std::array<ipp::sig::ippiAnd_8u_C3IR*, 4> ands = KV_IPP_BUILDS_OF(ippiAnd_8u_C3IR);
    const std::array<ipp::sig::ippiOr_8u_C3IR*, 4> ors = KV_IPP_BUILDS_OF(ippiOr_8u_C3IR);
    const std::array<ipp::sig::ippiNot_8u_C3IR*, 4> nots = KV_IPP_BUILDS_OF(ippiNot_8u_C3IR);
    for (int b : ipptest::RunnableBuilds()) {
        TImage src(37, 5), dst(37, 5);
        src.Randomise(1);
        dst.Randomise(2);
        TImage a = dst, o = dst, n = dst;
        ASSERT_EQ(ands[b](src.Roi(), src.step, a.Roi(), a.step, src.Size()), ippStsNoErr);
        ASSERT_EQ(ors[b](src.Roi(), src.step, o.Roi(), o.step, src.Size()), ippStsNoErr);
        ASSERT_EQ(nots[b](n.Roi(), n.step, n.Size()), ippStsNoErr);
        for (int y = -2; y < 7; ++y)
            for (int x = -2; x < 39; ++x)
                for (int c = 0; c < 3; ++c) {
                    const bool inside = x >= 0 && y >= 0 && x < 37 && y < 5;
                    const int s = src.At(x, y, c), d = dst.At(x, y, c);
                    ASSERT_EQ(a.At(x, y, c), inside ? (s & d) : d) << ipptest::BuildName(b);
                    ASSERT_EQ(o.At(x, y, c), inside ? (s | d) : d);
                    ASSERT_EQ(n.At(x, y, c), inside ? (~d & 255) : d);
                }
        const auto before = dst.bytes;
        EXPECT_EQ(ands[b](nullptr, src.step, dst.Roi(), dst.step, src.Size()), ippStsNullPtrErr);
        EXPECT_EQ(ors[b](src.Roi(), src.step, dst.Roi(), dst.step, {0, 5}), ippStsSizeErr);
        EXPECT_EQ(nots[b](dst.Roi(), 10, src.Size()), ippStsStepErr);
        EXPECT_TRUE(dst.bytes == before);
    }
}

}  // namespace
