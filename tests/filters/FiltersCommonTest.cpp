// What every filter of this folder shares: the sender's frame is never
// changed, the published values survive a form file, and settings changed
// while frames flow are read whole.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "components/Package.h"
#include "filters/KXBoxFilter.h"
#include "filters/KXColorTwist.h"
#include "filters/KXCrop.h"
#include "filters/KXFixedFilter.h"
#include "filters/KXGammaFilter.h"
#include "filters/KXGrayScale.h"
#include "filters/KXMirror.h"
#include "filters/KXResize.h"
#include "filters/KXRotate.h"
#include "filters/KXShear.h"
#include "filters/KXThreshold.h"
#include "filters/KXWarp.h"
#include "filters/KXWienerFilter.h"
#include "tests/filters/FilterTestSupport.h"

namespace {

using namespace kv;
using kvtest::At;
using kvtest::RandomFrame;
using kvtest::SameBytes;

// One filter of each class, set up so that it changes the frame.
struct TFilterCase {
    const char* name;
    std::function<TKXCommonFilter*()> make;
};

const std::vector<TFilterCase>& FilterCases() {
    static const std::vector<TFilterCase> cases = {
        {"box",
         [] {
             auto* f = new TKXBoxFilter(nullptr);
             f->SetFilterMode(bfmMedian);
             return f;
         }},
        {"fixed",
         [] {
             auto* f = new TKXFixedFilter(nullptr);
             f->SetFilterType(ftSobelHoriz);
             return f;
         }},
        {"wiener", [] { return new TKXWienerFilter(nullptr); }},
        {"twist",
         [] {
             auto* f = new TKXColorTwist(nullptr);
             f->GetColorTwists()->GetRedTwist()->SetBlue(1);
             return f;
         }},
        {"gamma", [] { return new TKXGammaFilter(nullptr); }},
        {"grey", [] { return new TKXGrayScale(nullptr); }},
        {"threshold", [] { return new TKXThreshold(nullptr); }},
        {"mirror", [] { return new TKXMirror(nullptr); }},
        {"crop",
         [] {
             auto* f = new TKXCrop(nullptr);
             f->GetRegion()->SetX(2);
             f->GetRegion()->SetWidth(9);
             f->GetRegion()->SetHeight(5);
             return f;
         }},
        {"resize",
         [] {
             auto* f = new TKXResize(nullptr);
             f->GetOutputSize()->SetWidth(31);
             f->GetOutputSize()->SetHeight(7);
             return f;
         }},
        {"shear",
         [] {
             auto* f = new TKXShear(nullptr);
             f->SetXShear(6);
             return f;
         }},
        {"rotate",
         [] {
             auto* f = new TKXRotate(nullptr);
             f->SetAngle(20);
             return f;
         }},
        {"warp",
         [] {
             auto* f = new TKXWarp(nullptr);
             f->GetLeftTopOffset()->SetX(3);
             return f;
         }},
    };
    return cases;
}

// The frame the sender gave keeps every byte, for colour frames and for
// frames the filter converts first; and so does what a second receiver on
// the same output was handed.
TEST(Filters, NeverChangeTheSendersFrame) {
    for (const TFilterCase& c : FilterCases()) {
        for (TKXVideoFormat format : {vfRGB24, vfGray8, vfYUY2}) {
            SCOPED_TRACE(std::string(c.name) + " format " + std::to_string(int(format)));
            auto src = MakeOwned<kvtest::TTestSource>();
            TOwned<TKXCommonFilter> filter(c.make());
            auto sink = MakeOwned<kvtest::TTestSink>();
            auto sibling = MakeOwned<kvtest::TTestSink>();
            filter->InputPin()->Link(src->Out);
            sink->In->Link(filter->OutputPin());
            sibling->In->Link(src->Out);
            auto frame = RandomFrame(24, 10, format, 7);
            auto before = TKXImageBuffer::CreateCopy(*frame);
            before->ModifyPixels();  // a copy with bytes of its own
            src->Start(24, 10, format);
            src->Send(frame);
            src->Send(frame);
            ASSERT_EQ(sink->Frames.size(), 2u);
            EXPECT_TRUE(SameBytes(frame, before));
            ASSERT_EQ(sibling->Frames.size(), 2u);
            EXPECT_TRUE(SameBytes(sibling->Frames[1], before));
            EXPECT_EQ(frame->VideoFormat(), format);
            // The first output is still what it was once the second is made.
            EXPECT_TRUE(kvtest::SamePixels(sink->Frames[0], sink->Frames[1]));
        }
    }
}

// Non-default values of every published property come back from a form
// file, and the text written again is the same.
TEST(Filters, FormFileRoundTripKeepsNonDefaultValues) {
    RegisterPackage();
    auto root = MakeOwned<TDataModule>(nullptr);
    root->SetName("Graph");
    auto add = [&](TComponent* c, const char* name) {
        c->SetName(name);
        root->InsertComponent(c);
    };
    auto* box = new TKXBoxFilter(nullptr);
    add(box, "Box1");
    box->SetFilterMode(bfmMax);
    box->GetMaskSize()->SetWidth(5);
    box->GetAnchor()->SetY(2);
    auto* fixed = new TKXFixedFilter(nullptr);
    add(fixed, "Fixed1");
    fixed->SetFilterType(ftMedianColor);
    fixed->SetMaskSize(fms5x5);
    fixed->GetROI()->SetEnabled(true);
    fixed->GetROI()->SetX(7);
    fixed->InputPin()->Link(box->OutputPin());
    auto* wiener = new TKXWienerFilter(nullptr);
    add(wiener, "Wiener1");
    wiener->GetNoiseLevels()->SetLevel0(0.125f);
    wiener->GetNoiseLevels()->SetLevel2(0.5f);
    auto* twist = new TKXColorTwist(nullptr);
    add(twist, "Twist1");
    twist->GetColorTwists()->GetRedTwist()->SetRed(0.5f);
    twist->GetColorTwists()->GetBlueTwist()->SetOffset(-12.25f);
    auto* gamma = new TKXGammaFilter(nullptr);
    add(gamma, "Gamma1");
    gamma->SetGammaType(gtInverse);
    auto* grey = new TKXGrayScale(nullptr);
    add(grey, "Grey1");
    grey->SetEnabled(false);
    auto* threshold = new TKXThreshold(nullptr);
    add(threshold, "Threshold1");
    threshold->GetThresholdTop()->SetThreshold(clAqua);
    threshold->GetThresholdTop()->SetEnabled(false);
    threshold->GetThresholdBottom()->SetValue(0x123456);

    const std::string text = WriteComponentText(*root);
    auto copy = ReadComponentText(text);
    EXPECT_EQ(WriteComponentText(*copy), text);
    auto find = [&](const char* name) { return copy->FindComponent(name); };
    auto* box2 = dynamic_cast<TKXBoxFilter*>(find("Box1"));
    auto* fixed2 = dynamic_cast<TKXFixedFilter*>(find("Fixed1"));
    auto* wiener2 = dynamic_cast<TKXWienerFilter*>(find("Wiener1"));
    auto* twist2 = dynamic_cast<TKXColorTwist*>(find("Twist1"));
    auto* gamma2 = dynamic_cast<TKXGammaFilter*>(find("Gamma1"));
    auto* grey2 = dynamic_cast<TKXGrayScale*>(find("Grey1"));
    auto* threshold2 = dynamic_cast<TKXThreshold*>(find("Threshold1"));
    ASSERT_TRUE(box2 && fixed2 && wiener2 && twist2 && gamma2 && grey2 && threshold2) << text;
    EXPECT_EQ(box2->GetFilterMode(), bfmMax);
    EXPECT_EQ(box2->GetMaskSize()->GetWidth(), 5);
    EXPECT_EQ(box2->GetAnchor()->GetY(), 2);
    EXPECT_EQ(fixed2->GetFilterType(), ftMedianColor);
    EXPECT_EQ(fixed2->GetMaskSize(), fms5x5);
    EXPECT_TRUE(fixed2->GetROI()->GetEnabled());
    EXPECT_EQ(fixed2->GetROI()->GetX(), 7);
    EXPECT_TRUE(fixed2->InputPin()->IsConnected());
    EXPECT_EQ(wiener2->GetNoiseLevels()->GetLevel0(), 0.125f);
    EXPECT_EQ(wiener2->GetNoiseLevels()->GetLevel1(), 0.0f);
    EXPECT_EQ(wiener2->GetNoiseLevels()->GetLevel2(), 0.5f);
    EXPECT_EQ(twist2->GetColorTwists()->GetRedTwist()->GetRed(), 0.5f);
    EXPECT_EQ(twist2->GetColorTwists()->GetBlueTwist()->GetOffset(), -12.25f);
    EXPECT_EQ(gamma2->GetGammaType(), gtInverse);
    EXPECT_FALSE(grey2->GetEnabled());
    EXPECT_EQ(threshold2->GetThresholdTop()->GetThreshold(), clAqua);
    EXPECT_FALSE(threshold2->GetThresholdTop()->GetEnabled());
    EXPECT_EQ(threshold2->GetThresholdBottom()->GetValue(), 0x123456);
    EXPECT_TRUE(threshold2->GetThresholdBottom()->GetEnabled());
}

// Values without a declared default are written even when they are what a
// new component starts with; the upper threshold's $808080 is not.
TEST(Filters, FormFileWritesValuesWithoutDefaultsOfFreshComponents) {
    struct {
        TComponent* component;
        std::vector<std::string> present, absent;
    } cases[] = {
        {new TKXBoxFilter(nullptr), {"FilterMode = bfmAverage"}, {}},
        {new TKXFixedFilter(nullptr), {"FilterType = ftPrewittHoriz", "MaskSize = fms3x3"}, {}},
        {new TKXGammaFilter(nullptr), {"GammaType = gtForward"}, {}},
        {new TKXWienerFilter(nullptr), {"NoiseLevels.Level0 = 0"}, {}},
        {new TKXColorTwist(nullptr), {"ColorTwists.GreenTwist.Offset = 0"}, {}},
        {new TKXThreshold(nullptr),
         {"ThresholdTop.Value = clBlack", "ThresholdBottom.Threshold = clBlack"},
         {"ThresholdTop.Threshold", "Enabled"}},
    };
    for (auto& c : cases) {
        TOwned<TComponent> owned(c.component);
        owned->SetName("C");
        const std::string text = WriteComponentText(*owned);
        for (auto& s : c.present) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
        for (auto& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
    }
}

// A setting changed on another thread while frames flow: every frame is
// made with one whole setting, never half of one.
TEST(FiltersConcurrent, SettingsChangedWhileFramesFlowAreReadWhole) {
    kvtest::TChain<TKXColorTwist> twist;
    kvtest::TChain<TKXThreshold> threshold;
    auto flat = kvtest::PatternFrame(16, 8, [](int, int, int) { return 100; });
    nx::TNXObject lock;
    TKXColorTwists a(&lock), b(&lock);
    for (TKXColorChannelTwist* row : {a.GetRedTwist(), a.GetGreenTwist(), a.GetBlueTwist()})
        row->SetOffset(10);
    for (TKXColorChannelTwist* row : {b.GetRedTwist(), b.GetGreenTwist(), b.GetBlueTwist()})
        row->SetOffset(200);
    TKXThresholdValueTop low(&lock), high(&lock);
    low.SetThreshold(0x101010);
    low.SetValue(0x050505);
    high.SetThreshold(0x404040);
    high.SetValue(0xF0F0F0);
    twist.filter->SetColorTwists(&a);
    threshold.filter->SetThresholdTop(&low);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done; ++i) {
            twist.filter->SetColorTwists(i % 2 ? &a : &b);
            threshold.filter->SetThresholdTop(i % 2 ? &low : &high);
        }
    });
    int bad = 0;
    for (int i = 0; i < 300; ++i) {
        auto t = twist.Run(flat);
        auto h = threshold.Run(flat);
        const int tb = At(t, 0, 0, 0), hb = At(h, 0, 0, 0);
        bad += !(tb == 10 || tb == 200) + !(hb == 5 || hb == 240);
        for (int ch = 0; ch < 3; ++ch) bad += (At(t, 15, 7, ch) != tb) + (At(h, 15, 7, ch) != hb);
    }
    done = true;
    writer.join();
    EXPECT_EQ(bad, 0);
}

}  // namespace
