// The channel swap into another image and the in-place twist.
#include <gtest/gtest.h>

#include "tests/ipp/IppTestSupport.h"

namespace {

using ipptest::TImage;

TEST(IppChannelSwap, BuildsAgreeWithTheReference) {
    const IppiSize sizes[] = {{1, 1}, {7, 5}, {33, 17}, {65, 3}, {130, 2}};
    const int orders[][3] = {{2, 1, 0}, {0, 1, 2}, {1, 1, 0}, {2, 0, 1}};
    std::uint32_t seed = 40;
    for (IppiSize z : sizes) {
        for (const auto& order : orders)
            ipptest::ExpectBuildsAgree(
                KV_REF_AND_BUILDS(ippiSwapChannels_8u_C3R), z.width, z.height, 3, 3, seed++,
                [&](ipp::sig::ippiSwapChannels_8u_C3R* fn, TImage& s, TImage& d) {
                    return fn(s.Roi(), s.step, d.Roi(), d.step, s.Size(), order);
                });
        const Ipp32f twist[3][4] = {{0, 0, 1.5f, 0}, {0, 1, 0, -20}, {0.5f, 0, 0, 10}};
        ipptest::ExpectBuildsAgree(KV_REF_AND_BUILDS(ippiColorTwist32f_8u_C3IR), z.width, z.height,
                                   3, 3, seed++,
                                   [&](ipp::sig::ippiColorTwist32f_8u_C3IR* fn, TImage& s, TImage& d) {
                                       d.bytes = s.bytes;
                                       return fn(d.Roi(), d.step, d.Size(), twist);
                                   });
    }
}

TEST(IppChannelSwap, SwapAndInPlaceTwist) {
    const Ipp8u px[6] = {1, 2, 3, 4, 5, 6};
    Ipp8u out[6];
    const int order[3] = {2, 0, 0};
    ASSERT_EQ(ipp::px::ippiSwapChannels_8u_C3R(px, 6, out, 6, {2, 1}, order), ippStsNoErr);
    EXPECT_EQ(std::vector<Ipp8u>(out, out + 6), (std::vector<Ipp8u>{3, 1, 1, 6, 4, 4}));
    const int bad[3] = {0, 3, 1};
    EXPECT_EQ(ipp::px::ippiSwapChannels_8u_C3R(px, 6, out, 6, {2, 1}, bad), ippStsChannelOrderErr);

    TImage src(37, 4), twisted(37, 4);
    src.Randomise(9);
    const Ipp32f t[3][4] = {{0, 0, 1, 0}, {0, 2, 0, 0}, {1, 0, 0, 5}};
    ASSERT_EQ(ipp::px::ippiColorTwist32f_8u_C3R(src.Roi(), src.step, twisted.Roi(), twisted.step,
                                                src.Size(), t),
              ippStsNoErr);
    for (int b : ipptest::RunnableBuilds()) {
        TImage inPlace = src;
        const std::array<ipp::sig::ippiColorTwist32f_8u_C3IR*, 4> builds =
            KV_IPP_BUILDS_OF(ippiColorTwist32f_8u_C3IR);
        ASSERT_EQ(builds[b](inPlace.Roi(), inPlace.step, inPlace.Size(), t), ippStsNoErr);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 37; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(inPlace.At(x, y, c), twisted.At(x, y, c)) << ipptest::BuildName(b);
    }
}

}  // namespace
