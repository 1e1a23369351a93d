// Copies between three-channel and four-channel-with-alpha pixels: every
// build against the reference on awkward sizes, the alpha byte untouched,
// nothing written outside the region, and the argument errors.
#include <gtest/gtest.h>

#include <array>

#include "platform/kynovex/Kxbasicdispatcher.h"
#include "tests/ipp/IppTestSupport.h"

namespace {

using ipptest::TImage;
using TCopy = ipp::sig::ippiCopy_8u_C3AC4R;

TEST(IppChannels, ThreeToFourAndBackEveryBuild) {
    const std::array<TCopy*, 4> to4 KV_IPP_BUILDS_OF(ippiCopy_8u_C3AC4R);
    const std::array<TCopy*, 4> to3 KV_IPP_BUILDS_OF(ippiCopy_8u_AC4C3R);
    std::uint32_t seed = 7;
    for (IppiSize size : {IppiSize{1, 1}, IppiSize{5, 3}, IppiSize{33, 7}, IppiSize{64, 2}}) {
        TImage src3(size.width, size.height, 3);
        src3.Randomise(seed++);
        TImage start4(size.width, size.height, 4);
        start4.Randomise(seed++);
        TImage want4 = start4;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                for (int c = 0; c < 3; ++c) want4.At(x, y, c) = src3.At(x, y, c);
        TImage start3(size.width, size.height, 3);
        start3.Randomise(seed++);
        TImage want3 = start3;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                for (int c = 0; c < 3; ++c) want3.At(x, y, c) = start4.At(x, y, c);
        for (int b : ipptest::RunnableBuilds()) {
            SCOPED_TRACE(ipptest::BuildName(b));
            TImage d4 = start4;
            EXPECT_EQ(to4[b](src3.Roi(), src3.step, d4.Roi(), d4.step, size), ippStsNoErr);
            EXPECT_TRUE(d4.bytes == want4.bytes);
            TImage d3 = start3;
            EXPECT_EQ(to3[b](start4.Roi(), start4.step, d3.Roi(), d3.step, size), ippStsNoErr);
            EXPECT_TRUE(d3.bytes == want3.bytes);
        }
        TImage r4 = start4;
        ipp::px::ref::ippiCopy_8u_C3AC4R(src3.Roi(), src3.step, r4.Roi(), r4.step, size);
        EXPECT_TRUE(r4.bytes == want4.bytes) << "reference";
    }
}

TEST(IppChannels, ErrorsWriteNothing) {
    TImage s(4, 3, 4), d(4, 3, 4);
    s.Randomise(1);
    const auto untouched = d.bytes;
    EXPECT_EQ(ippiCopy_8u_C3AC4R(nullptr, 12, d.Roi(), d.step, {4, 3}), ippStsNullPtrErr);
    EXPECT_EQ(ippiCopy_8u_C3AC4R(s.Roi(), s.step, d.Roi(), d.step, {0, 3}), ippStsSizeErr);
    EXPECT_EQ(ippiCopy_8u_C3AC4R(s.Roi(), 12, d.Roi(), 15, {4, 3}), ippStsStepErr);
    EXPECT_EQ(ippiCopy_8u_AC4C3R(s.Roi(), 15, d.Roi(), 12, {4, 3}), ippStsStepErr);
    EXPECT_EQ(d.bytes, untouched);
}

}  // namespace
