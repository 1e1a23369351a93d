// Settings and the structuring element changed on another thread while
// frames flow: every frame sees one whole setting (and under the thread
// sanitizer no access races).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "filters/KXGaussNoise.h"
#include "filters/KXImageAdjust.h"
#include "filters/KXMorphFilter.h"
#include "filters/KXUniformNoise.h"
#include "tests/filters/FilterTestSupport.h"

namespace {

using namespace kv;
using kvtest::At;
using kvtest::PatternFrame;
using kvtest::TChain;

TEST(ImageFiltersConcurrent, SettingsChangedWhileFramesFlowAreReadWhole) {
    TChain<TKXImageAdjust> adjust;
    TChain<TKXUniformNoise> noise;
    noise.filter->SetHigh(7);
    noise.filter->SetLow(7);
    adjust.filter->SetContrast(0.5f);
    TChain<TKXMorphFilter> morph;
    morph.filter->GetMaskSize()->SetWidth(4);
    morph.filter->GetMaskSize()->SetHeight(4);
    auto grey = PatternFrame(16, 8, [](int, int, int) { return 100; });
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done; ++i) {
            adjust.filter->SetContrast(i % 2 ? 2.0f : 0.5f);
            // Each call moves both bounds at once: down by High, up by Low.
            if (i % 2)
                noise.filter->SetHigh(7);
            else
                noise.filter->SetLow(30);
            noise.filter->SetSeed(uint16_t(i));
            morph.filter->GetMaskSize()->SetWidth(uint16_t(4 + i % 3));
            morph.filter->GetMorphShape()->SetShapeType(i % 2 ? stEllipse : stCross);
            morph.filter->GetMorphShape()->SetItem(uint32_t(i % 5), 1, true);
        }
    });
    int bad = 0;
    for (int i = 0; i < 200; ++i) {
        auto a = adjust.Run(grey);
        auto n = noise.Run(grey);
        auto m = morph.Run(grey);
        const int av = At(a, 3, 3, 0), nv = At(n, 3, 3, 0);
        bad += !(av == 200 || av == 50) + !(nv == 107 || nv == 130) + (At(m, 8, 4, 1) != 100);
        for (int ch = 0; ch < 3; ++ch) bad += (At(a, 15, 7, ch) != av) + (At(n, 15, 7, ch) != nv);
    }
    done = true;
    writer.join();
    EXPECT_EQ(bad, 0);
}

}  // namespace
