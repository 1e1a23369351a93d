#include <gtest/gtest.h>

#include <cmath>

#include "filters/KXGaussNoise.h"
#include "filters/KXUniformNoise.h"
#include "tests/filters/FilterTestSupport.h"

namespace {

using namespace kv;
using kvtest::At;
using kvtest::PatternFrame;
using kvtest::RandomFrame;
using kvtest::SamePixels;
using kvtest::TChain;

TEST(UniformNoise, BoundsPullEachOtherAlong) {
    TKXUniformNoise f(nullptr);
    f.SetHigh(100);
    f.SetLow(200);
    EXPECT_EQ(f.GetLow(), 200);
    EXPECT_EQ(f.GetHigh(), 200);
    f.SetHigh(10);
    EXPECT_EQ(f.GetLow(), 10);
    EXPECT_EQ(f.GetHigh(), 10);
}

// Low = High adds exactly that much inside the region; nothing outside it.
TEST(UniformNoise, EqualBoundsAddExactlyInsideTheRegion) {
    for (int amount : {0, 50}) {
        TChain<TKXUniformNoise> chain;
        chain.filter->SetLow(uint8_t(amount));
        chain.filter->SetHigh(uint8_t(amount));
        chain.filter->GetROI()->SetEnabled(true);
        chain.filter->GetROI()->SetX(3);
        chain.filter->GetROI()->SetY(2);
        chain.filter->GetROI()->SetWidth(5);
        chain.filter->GetROI()->SetHeight(100);
        auto in = RandomFrame(11, 7, vfRGB24, 2);
        auto out = chain.Run(in);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x)
                for (int c = 0; c < 3; ++c) {
                    const bool inside = x >= 3 && x < 8 && y >= 2;
                    EXPECT_EQ(At(out, x, y, c), inside ? std::min(At(in, x, y, c) + amount, 255)
                                                       : At(in, x, y, c));
                }
    }
}

TEST(GaussNoise, ZeroDeviationAddsTheMean) {
    TChain<TKXGaussNoise> chain;
    chain.filter->SetMean(40);
    chain.filter->SetStDev(0);
    auto in = RandomFrame(9, 9, vfRGB24, 3);
    auto out = chain.Run(in);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(At(out, x, y, c), std::min(At(in, x, y, c) + 40, 255));
}

// Each stream starts from Seed; frames carry the generator on, so the
// second frame of a stream differs from the first.
template <class TNoise>
void ExpectRepeatableStreams() {
    TChain<TNoise> chain;
    auto in = PatternFrame(32, 16, [](int, int, int) { return 128; });
    std::vector<IKXImageBuffer> runs[2];
    for (auto& run : runs) {
        chain.src->Start(32, 16);
        run.push_back(TKXImageBuffer::CreateCopy(*chain.Run(in)));
        run.push_back(TKXImageBuffer::CreateCopy(*chain.Run(in)));
        chain.src->Stop();
    }
    EXPECT_TRUE(SamePixels(runs[0][0], runs[1][0]));
    EXPECT_TRUE(SamePixels(runs[0][1], runs[1][1]));
    EXPECT_FALSE(SamePixels(runs[0][0], runs[0][1]));
    EXPECT_FALSE(SamePixels(runs[0][0], in));
    // A new seed takes effect at the next start only.
    chain.filter->SetSeed(7);
    chain.src->Start(32, 16);
    auto other = chain.Run(in);
    EXPECT_FALSE(SamePixels(other, runs[0][0]));
}

TEST(GaussNoise, StreamsAfterAResetAreIdentical) {
    ExpectRepeatableStreams<TKXGaussNoise>();
}
TEST(UniformNoise, StreamsAfterAResetAreIdentical) {
    ExpectRepeatableStreams<TKXUniformNoise>();
}

TEST(GaussNoise, MeanAndDeviationOfAFrame) {
    TChain<TKXGaussNoise> chain;
    chain.filter->SetMean(10);
    chain.filter->SetStDev(20);
    auto out = chain.Run(PatternFrame(256, 256, [](int, int, int) { return 100; }));
    double sum = 0, sq = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 3; ++c) {
                const double v = At(out, x, y, c);
                sum += v;
                sq += v * v;
            }
    const double n = 256.0 * 256 * 3, mean = sum / n;
    EXPECT_NEAR(mean, 110.0, 0.25);
    EXPECT_NEAR(std::sqrt(sq / n - mean * mean), 20.0, 0.25);
}

TEST(NoiseFilters, FormFileKeepsSettings) {
    KXGaussNoise::Register();
    KXUniformNoise::Register();
    TKXGaussNoise g(nullptr);
    g.SetName("Gauss1");
    EXPECT_EQ(WriteComponentText(g).find("StDev"), std::string::npos);  // defaults are not written
    g.SetStDev(12);
    g.SetSeed(5);
    auto copy = ReadComponentText(WriteComponentText(g));
    auto* g2 = dynamic_cast<TKXGaussNoise*>(copy.get());
    ASSERT_TRUE(g2);
    EXPECT_EQ(g2->GetStDev(), 12);
    EXPECT_EQ(g2->GetSeed(), 5);
    EXPECT_EQ(g2->GetMean(), 0);
    TKXUniformNoise u(nullptr);
    u.SetName("Uniform1");
    u.SetHigh(90);
    auto ucopy = ReadComponentText(WriteComponentText(u));
    EXPECT_EQ(dynamic_cast<TKXUniformNoise*>(ucopy.get())->GetHigh(), 90);
}

}  // namespace
