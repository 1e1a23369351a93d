// Uniform and Gaussian noise: exact cases, the generator in the seed word,
// the builds against the reference, and the statistics of the noise.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ipp/IppTestSupport.h"

namespace {

using ipptest::TImage;
using UniformSig = ipp::sig::ippiAddRandUniform_Direct_8u_C3IR;
using GaussSig = ipp::sig::ippiAddRandGauss_Direct_8u_C3IR;

const std::array<UniformSig*, 4> kUniform = KV_IPP_BUILDS_OF(ippiAddRandUniform_Direct_8u_C3IR);
const std::array<GaussSig*, 4> kGauss = KV_IPP_BUILDS_OF(ippiAddRandGauss_Direct_8u_C3IR);

TEST(IppNoise, DegenerateRangesAddExactly) {
    for (int b : ipptest::RunnableBuilds()) {
        TImage img(19, 3);
        img.Randomise(5);
        TImage plus50 = img, plus0 = img, gauss = img;
        unsigned seed = 1;
        ASSERT_EQ(kUniform[b](plus50.Roi(), plus50.step, img.Size(), 50, 50, &seed), ippStsNoErr);
        ASSERT_EQ(kUniform[b](plus0.Roi(), plus0.step, img.Size(), 0, 0, &seed), ippStsNoErr);
        ASSERT_EQ(kGauss[b](gauss.Roi(), gauss.step, img.Size(), 30, 0, &seed), ippStsNoErr);
        for (int y = -img.border; y < img.height + img.border; ++y)
            for (int x = -img.border; x < img.width + img.border; ++x)
                for (int c = 0; c < 3; ++c) {
                    const bool inside = x >= 0 && x < img.width && y >= 0 && y < img.height;
                    const int v = img.At(x, y, c);
                    EXPECT_EQ(plus50.At(x, y, c), inside ? std::min(v + 50, 255) : v);
                    EXPECT_EQ(plus0.At(x, y, c), v);
                    EXPECT_EQ(gauss.At(x, y, c), inside ? std::min(v + 30, 255) : v);
                }
    }
}

// The word is the whole generator: the same word gives the same noise and
// the same word back, and a frame done row by row, carrying the word, is
// the frame done at once.
TEST(IppNoise, SeedWordCarriesTheSequence) {
    for (int b : ipptest::RunnableBuilds()) {
        TImage img(37, 6);
        img.Fill(100);
        TImage once = img, again = img, byRows = img;
        unsigned s1 = 31192, s2 = 31192, s3 = 31192;
        kGauss[b](once.Roi(), once.step, img.Size(), 0, 20, &s1);
        kGauss[b](again.Roi(), again.step, img.Size(), 0, 20, &s2);
        for (int y = 0; y < img.height; ++y)
            kGauss[b](&byRows.At(0, y), byRows.step, {img.width, 1}, 0, 20, &s3);
        EXPECT_EQ(once.bytes, again.bytes);
        EXPECT_EQ(once.bytes, byRows.bytes);
        EXPECT_EQ(s1, s2);
        EXPECT_EQ(s1, s3);
        EXPECT_NE(s1, 31192u);
        TImage next = img;
        kGauss[b](next.Roi(), next.step, img.Size(), 0, 20, &s1);
        EXPECT_NE(next.bytes, once.bytes);
    }
}

TEST(IppNoise, BuildsAgreeWithTheReference) {
    const IppiSize sizes[] = {{1, 1}, {2, 2}, {7, 5}, {33, 17}, {65, 3}};
    std::uint32_t seed = 70;
    for (IppiSize z : sizes)
        for (int k = 0; k < 3; ++k) {
            const Ipp8u a[] = {0, 10, 200}, c[] = {255, 60, 100};
            auto run = [&](auto* fn, Ipp8u p, Ipp8u q) {
                return [=](auto* f, TImage& s, TImage& d) {
                    (void)fn;
                    d.bytes = s.bytes;
                    unsigned word = 12345 + k;
                    const IppStatus st = f(d.Roi(), d.step, d.Size(), p, q, &word);
                    d.bytes.push_back(Ipp8u(word));  // the word left behind counts too
                    d.bytes.push_back(Ipp8u(word >> 24));
                    return st;
                };
            };
            ipptest::ExpectBuildsAgree(KV_REF_AND_BUILDS(ippiAddRandUniform_Direct_8u_C3IR),
                                       z.width, z.height, 3, 3, seed++,
                                       run(kUniform[0], a[k], c[k]));
            ipptest::ExpectBuildsAgree(KV_REF_AND_BUILDS(ippiAddRandGauss_Direct_8u_C3IR), z.width,
                                       z.height, 3, 3, seed++, run(kGauss[0], a[k], c[k]));
        }
}

struct TMoments {
    double mean, sd;
};
TMoments Moments(TImage& img) {
    double sum = 0, sq = 0;
    const double n = 3.0 * img.width * img.height;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            for (int c = 0; c < 3; ++c) {
                sum += img.At(x, y, c);
                sq += double(img.At(x, y, c)) * img.At(x, y, c);
            }
    const double mean = sum / n;
    return {mean, std::sqrt(sq / n - mean * mean)};
}

// 196608 samples: the mean is good to a few hundredths of a level.
TEST(IppNoise, MeanAndDeviationOver256x256) {
    for (int b : ipptest::RunnableBuilds()) {
        TImage gauss(256, 256), uniform(256, 256);
        gauss.Fill(100);
        uniform.Fill(100);
        unsigned seed = 31192;
        ASSERT_EQ(kGauss[b](gauss.Roi(), gauss.step, gauss.Size(), 20, 15, &seed), ippStsNoErr);
        ASSERT_EQ(kUniform[b](uniform.Roi(), uniform.step, uniform.Size(), 10, 60, &seed),
                  ippStsNoErr);
        const TMoments g = Moments(gauss), u = Moments(uniform);
        EXPECT_NEAR(g.mean, 120.0, 0.2);
        EXPECT_NEAR(g.sd, 15.0, 0.2);
        EXPECT_NEAR(u.mean, 135.0, 0.2);
        EXPECT_NEAR(u.sd, std::sqrt((51.0 * 51.0 - 1) / 12.0), 0.2);
    }
}

TEST(IppNoise, Refusals) {
    TImage img(4, 4);
    unsigned seed = 1;
    EXPECT_EQ(kGauss[0](nullptr, img.step, img.Size(), 0, 1, &seed), ippStsNullPtrErr);
    EXPECT_EQ(kGauss[0](img.Roi(), img.step, img.Size(), 0, 1, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(kUniform[0](img.Roi(), img.step, {4, 0}, 0, 1, &seed), ippStsSizeErr);
    EXPECT_EQ(kUniform[0](img.Roi(), 5, img.Size(), 0, 1, &seed), ippStsStepErr);
    EXPECT_EQ(seed, 1u);
}

}  // namespace
