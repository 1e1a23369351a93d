#include <gtest/gtest.h>

#include <cstdlib>

#include "filters/KXHistogramEqualize.h"
#include "filters/KXImageAdjust.h"
#include "frame/KXDispatcher.h"
#include "tests/filters/FilterTestSupport.h"

namespace {

using namespace kv;
using kvtest::At;
using kvtest::PatternFrame;
using kvtest::RandomFrame;
using kvtest::SamePixels;
using kvtest::TChain;

// The hue, lightness and saturation of pixel (x, y) of a 24-bit frame.
std::array<int, 3> Hls(const IKXImageBuffer& f, int x, int y) {
    const uint8_t rgb[3] = {At(f, x, y, 2), At(f, x, y, 1), At(f, x, y, 0)};
    uint8_t hls[3];
    ipp::px::ref::ippiRGBToHLS_8u_C3R(rgb, 3, hls, 3, {1, 1});
    return {hls[0], hls[1], hls[2]};
}

IKXImageBuffer Greys(int w, int h) {
    return PatternFrame(w, h, [](int x, int y, int) { return (x * 7 + y * 13) % 256; });
}

TEST(ImageAdjust, StartValuesKeepTheFrameUpToHlsRounding) {
    TChain<TKXImageAdjust> chain;
    auto in = RandomFrame(31, 9, vfRGB24, 4);
    auto out = chain.Run(in);
    ASSERT_TRUE(out);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 31; ++x)
            for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(At(out, x, y, c) - At(in, x, y, c)), 4);
    EXPECT_TRUE(SamePixels(chain.Run(Greys(31, 9)), Greys(31, 9)));  // greys pass exactly
}

// Greys go through HLS exactly, so the gains show byte for byte.
TEST(ImageAdjust, GainsAndOffsets) {
    struct TCase {
        const char* what;
        void (TKXImageAdjust::*set)(float);
        float value;
        int (*expect)(int grey);
    } cases[] = {
        {"contrast 2", &TKXImageAdjust::SetContrast, 2.0f, [](int v) { return std::min(2 * v, 255); }},
        {"contrast 0", &TKXImageAdjust::SetContrast, 0.0f, [](int) { return 0; }},
        {"lightness 0", &TKXImageAdjust::SetLightness, 0.0f, [](int) { return 0; }},
        {"lightness 0.5", &TKXImageAdjust::SetLightness, 0.5f,
         [](int v) { return int(vcl::RoundHalfEven<int>(v * 0.5)); }},
        {"brightness 30", &TKXImageAdjust::SetBrightness, 30.0f, [](int v) { return std::min(v + 30, 255); }},
        {"brightness -300", &TKXImageAdjust::SetBrightness, -300.0f, [](int) { return 0; }},
    };
    for (const TCase& c : cases) {
        TChain<TKXImageAdjust> chain;
        (chain.filter.get()->*c.set)(c.value);
        auto in = Greys(40, 7);
        auto out = chain.Run(in);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 40; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(At(out, x, y, ch), c.expect(At(in, x, y, ch))) << c.what << " at " << x;
    }
}

TEST(ImageAdjust, SaturationZeroGivesGrey) {
    TChain<TKXImageAdjust> chain;
    chain.filter->SetSaturation(0.0f);
    auto out = chain.Run(RandomFrame(17, 5, vfRGB24, 8));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 17; ++x) {
            EXPECT_EQ(At(out, x, y, 0), At(out, x, y, 1));
            EXPECT_EQ(At(out, x, y, 1), At(out, x, y, 2));
        }
}

// Hue is added to the hue byte, saturating; brightness set afterwards moves
// the lightness only and leaves hue and saturation where they were.
TEST(ImageAdjust, HueOffsetSurvivesBrightness) {
    auto colours = PatternFrame(3, 1, [](int x, int, int c) {
        static const int bgr[3][3] = {{0, 0, 255}, {40, 200, 60}, {250, 10, 160}};
        return bgr[x][c];
    });
    TChain<TKXImageAdjust> plain;
    auto base = plain.Run(colours);
    TChain<TKXImageAdjust> chain;
    chain.filter->SetHue(20.0f);
    auto hued = chain.Run(colours);
    chain.filter->SetBrightness(10.0f);
    EXPECT_EQ(chain.filter->GetHue(), 20.0f);
    auto brighter = chain.Run(colours);
    for (int x = 0; x < 3; ++x) {
        const auto b = Hls(base, x, 0), h = Hls(hued, x, 0), l = Hls(brighter, x, 0);
        EXPECT_NEAR(h[0], std::min(b[0] + 20, 255), 2) << x;
        EXPECT_NEAR(l[0], h[0], 2) << x;
        EXPECT_NEAR(l[1], h[1] + 10, 2) << x;
        EXPECT_NEAR(l[2], h[2], 3) << x;
    }
}

TEST(ImageAdjust, PinsDriveTheSettingsAndCarryThem) {
    TChain<TKXImageAdjust> chain;
    TKXImageAdjust& f = *chain.filter;
    EXPECT_EQ(f.GetContrastPin()->Value(), 1.0);
    EXPECT_EQ(f.GetLightnessPin()->Value(), 1.0);
    f.SetSaturation(0.25f);
    EXPECT_EQ(f.GetSaturationPin()->Value(), 0.25);
    TComponent owner(nullptr);
    TNXValueSinkPin<double> receiver(&owner, {});
    receiver.Link(f.GetContrastPin());
    receiver.Notify(MakeOperation<TNXValueOperation>(TNXValue(2.0)));
    EXPECT_EQ(f.GetContrast(), 2.0f);
    EXPECT_EQ(f.GetContrastPin()->Value(), 2.0);
    auto out = chain.Run(Greys(8, 2));
    EXPECT_EQ(At(out, 3, 1, 0), std::min(2 * At(Greys(8, 2), 3, 1, 0), 255));
    receiver.Disconnect();
}

TEST(ImageAdjust, FormFileStoresEverySetting) {
    KXImageAdjust::Register();
    TKXImageAdjust f(nullptr);
    f.SetName("Adjust1");
    f.SetHue(12.5f);
    const std::string text = WriteComponentText(f);
    for (const char* s : {"Brightness = 0", "Contrast = 1", "Saturation = 1", "Hue = 12.5", "Lightness = 1"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    auto copy = ReadComponentText(text);
    auto* g = dynamic_cast<TKXImageAdjust*>(copy.get());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GetHue(), 12.5f);
    EXPECT_EQ(g->GetHuePin()->Value(), 12.5);
}

// ---- histogram equalisation -------------------------------------------------

TEST(HistogramEqualize, GreyFrames) {
    struct TCase {
        int level, expect;
    } cases[] = {{100, 255}, {255, 255}, {0, 255}};
    for (const TCase& c : cases) {
        TChain<TKXHistogramEqualize> chain;
        auto in = PatternFrame(13, 5, [&](int, int, int) { return c.level; }, vfGray8);
        auto out = chain.Run(in);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->VideoFormat(), vfGray8);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x) ASSERT_EQ(At(out, x, y), c.expect);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(chain.filter->Table()[i], i < c.level ? 0 : 255);
    }
    TChain<TKXHistogramEqualize> chain;
    auto ramp = PatternFrame(256, 1, [](int x, int, int) { return x; }, vfGray8);
    auto spread = chain.Run(ramp);  // one pixel of each level: level i goes to 255 (i + 1) / 256
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(At(spread, x, 0), vcl::RoundHalfEven<int>(255.0 * (x + 1) / 256)) << x;
}

// L = 50 on the left half and 200 on the right: half the pixels lie at or
// below 50, so 50 becomes Round(127.5) = 128, and 200 becomes 255.
TEST(HistogramEqualize, ColourFramesChangeOnlyTheLightness) {
    TChain<TKXHistogramEqualize> chain;
    auto halves = PatternFrame(10, 4, [](int x, int, int) { return x < 5 ? 50 : 200; });
    auto out = chain.Run(halves);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(At(out, x, y, c), x < 5 ? 128 : 255);
    auto flat = PatternFrame(6, 6, [](int, int, int) { return 77; });
    auto white = chain.Run(flat);
    EXPECT_EQ(At(white, 3, 3, 1), 255);
    // A coloured frame keeps its hue and saturation.
    auto colour = RandomFrame(24, 24, vfRGB24, 12);
    auto eq = chain.Run(colour);
    int moved = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const auto a = Hls(colour, x, y), b = Hls(eq, x, y);
            moved += a[1] != b[1];
            if (a[2] > 64 && b[1] > 40 && b[1] < 215) {
                EXPECT_NEAR(a[0], b[0], 6) << x << "," << y;
            }
        }
    EXPECT_GT(moved, 100);
}

TEST(HistogramEqualize, EmptyFramePassesAsItCame) {
    TChain<TKXHistogramEqualize> chain;
    chain.src->Start(0, 0, vfGray8);
    chain.started = true;
    auto empty = TKXImageBuffer::Create(0, 0, vfGray8);
    auto out = chain.Run(empty);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->IsEmpty());
}

}  // namespace
