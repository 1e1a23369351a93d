// Histogram: bins and announcements for the levels, counts per channel in
// channel order, the grey rule on counts, the level setters, stops, frames
// before a start or of another size, and the form file.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "combiners/KXHistogram.h"
#include "tests/support/Graph.h"
#include "tests/support/RealSink.h"

namespace {

using namespace kv;
using kvtest::At;
using kvtest::RandomFrame;
using kvtest::TRealSink;
using kvtest::TTestSource;

struct TRig {
    TOwned<TTestSource> source = MakeOwned<TTestSource>(nullptr);
    TOwned<TKXHistogram> hist = MakeOwned<TKXHistogram>(nullptr);
    std::vector<int> order;
    TOwned<TRealSink> sinks[3] = {TOwned<TRealSink>(new TRealSink(0)),
                                  TOwned<TRealSink>(new TRealSink(1)),
                                  TOwned<TRealSink>(new TRealSink(2))};
    TRig() {
        hist->InputPin()->Link(source->Out);
        for (int i = 0; i < 3; ++i) {
            sinks[i]->Log = &order;
            sinks[i]->In->Link(static_cast<TNXSourcePin*>(hist->GetOutputPins()->GetPin(i)));
        }
    }
    const std::vector<double>& Last(int c) const { return sinks[c]->Blocks.back(); }
};

// Brute-force counts of byte `offset` of every pixel over lower..upper.
std::vector<double> Count(const IKXImageBuffer& f, int offset, int lower, int upper) {
    std::vector<double> bins(size_t(upper - lower + 1), 0.0);
    for (int y = 0; y < f->Height(); ++y)
        for (int x = 0; x < f->Width(); ++x) {
            const int v = At(f, x, y, offset);
            if (v >= lower && v <= upper) bins[size_t(v - lower)] += 1;
        }
    return bins;
}

TEST(KXHistogram, CountsEachChannelBetweenTheLevelsInChannelOrder) {
    TRig rig;
    rig.hist->SetUpperLevel(20);
    rig.hist->SetLowerLevel(10);
    rig.source->Start(40, 30, vfRGB24, 400000);  // 25 frames a second
    for (auto& s : rig.sinks) {
        ASSERT_EQ(s->Operations.size(), 1u);
        auto* start = OperationAs<TNXStartIntensityOperation>(s->Operations[0]);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->Value, 11);
        EXPECT_DOUBLE_EQ(start->SampleRate, 275.0);
    }
    // Values 0..63 so the bins 10..20 are well filled.
    IKXImageBuffer frame = RandomFrame(40, 30);
    uint8_t* p = frame->ModifyPixels();
    for (size_t i = 0; i < frame->GetSize(); ++i) p[i] &= 63;
    rig.source->Send(frame);
    EXPECT_EQ(rig.order, (std::vector<int>{0, 1, 2}));
    // Channel 1 is red, stored third.
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(rig.sinks[c]->Blocks.size(), 1u);
        EXPECT_EQ(rig.Last(c), Count(frame, 2 - c, 10, 20)) << "channel " << c;
    }
    rig.source->Stop();
    for (auto& s : rig.sinks) {
        EXPECT_NE(OperationAs<TNXStopOperation>(s->Operations.back()), nullptr);
        EXPECT_EQ(s->Operations.size(), 3u);  // start, block, stop
    }
}

TEST(KXHistogram, LevelSettersKeepLowerAtMostUpper) {
    struct TCase {
        int lower, upper;  // the levels before
        bool setLower;
        int value;
        int wantLower, wantUpper;
    };
    const TCase cases[] = {
        {0, 255, true, 300, 255, 255},  {0, 100, true, 300, 255, 255},
        {0, 100, true, 150, 150, 150},  {50, 100, false, 20, 20, 20},
        {50, 100, false, 999, 50, 255}, {50, 100, true, 70, 70, 100},
    };
    for (const TCase& k : cases) {
        TKXHistogram h(nullptr);
        h.SetUpperLevel(uint16_t(k.upper));
        h.SetLowerLevel(uint16_t(k.lower));
        if (k.setLower)
            h.SetLowerLevel(uint16_t(k.value));
        else
            h.SetUpperLevel(uint16_t(k.value));
        EXPECT_EQ(h.GetLowerLevel(), k.wantLower) << k.value;
        EXPECT_EQ(h.GetUpperLevel(), k.wantUpper) << k.value;
    }
}

TEST(KXHistogram, GreyFramesFollowTheGreyRule) {
    const IKXImageBuffer grey = RandomFrame(9, 5, vfGray8, 3);
    const std::vector<double> zeros(256, 0.0);
    std::vector<double> half(256, 0.0);
    half[128] = 45;
    const std::vector<double> counted = Count(grey, 0, 0, 255);
    struct TCase {
        TKXColorMode mode;
        const std::vector<double>* expect[3];
    };
    const TCase cases[] = {{cmRGB, {&counted, &counted, &counted}},
                           {cmHLS, {&zeros, &counted, &zeros}},
                           {cmHSV, {&zeros, &zeros, &counted}},
                           {cmYUV, {&counted, &half, &half}}};
    for (const TCase& k : cases) {
        TRig rig;
        rig.hist->SetColorMode(k.mode);
        rig.source->Start(9, 5, vfGray8);
        rig.source->Send(grey);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rig.Last(c), *k.expect[c]) << k.mode << " " << c;
    }
    // With 128 outside the levels the chrominance counts nothing.
    TRig rig;
    rig.hist->SetColorMode(cmYUV);
    rig.hist->SetLowerLevel(130);
    rig.source->Start(9, 5, vfGray8);
    rig.source->Send(grey);
    EXPECT_EQ(rig.Last(0), Count(grey, 0, 130, 255));
    EXPECT_EQ(rig.Last(1), std::vector<double>(126, 0.0));
}

TEST(KXHistogram, OtherModesCountTheConvertedChannels) {
    // A grey colour has hue and saturation 0 and value its grey level.
    IKXImageBuffer frame = TKXImageBuffer::Create(6, 4, vfRGB24);
    std::memset(frame->WritePixels(), 77, frame->GetSize());
    TRig rig;
    rig.hist->SetColorMode(cmHSV);
    rig.source->Start(6, 4);
    rig.source->Send(frame);
    EXPECT_EQ(rig.Last(0)[0], 24);
    EXPECT_EQ(rig.Last(1)[0], 24);
    EXPECT_EQ(rig.Last(2)[77], 24);
    EXPECT_EQ(rig.hist->GetOutputPins()->GetPin(2)->PinName(), "Value");
}

TEST(KXHistogram, EarlyFramesAreDroppedAndOtherSizesCountedWhole) {
    TRig rig;
    rig.source->Send(RandomFrame(4, 4));  // before any start
    EXPECT_TRUE(rig.order.empty());
    rig.source->Start(4, 4);
    for (auto [w, h] : {std::pair{31, 17}, std::pair{2, 1}}) {
        const IKXImageBuffer frame = RandomFrame(w, h, vfRGB24, uint32_t(w));
        rig.source->Send(frame);
        for (int c = 0; c < 3; ++c) {
            const std::vector<double>& b = rig.Last(c);
            EXPECT_EQ(std::accumulate(b.begin(), b.end(), 0.0), double(w * h));
            EXPECT_EQ(b, Count(frame, 2 - c, 0, 255));
        }
    }
}

TEST(KXHistogram, FormFileRoundTrip) {
    KXHistogram::Register();
    RegisterClass(TDataModule::StaticClass());
    auto root = MakeOwned<TDataModule>(nullptr);
    root->SetName("Graph");
    (new TKXHistogram(root.get()))->SetName("Plain");
    auto* b = new TKXHistogram(root.get());
    b->SetName("Narrow");
    b->SetUpperLevel(200);
    b->SetLowerLevel(16);
    b->SetColorMode(cmYCbCr);
    const std::string text = WriteComponentText(*root);
    // ColorMode declares no default, so a new component's is stored too.
    EXPECT_NE(text.find("ColorMode = cmRGB"), std::string::npos) << text;
    EXPECT_EQ(text.find("UpperLevel = 255"), std::string::npos) << text;
    auto copy = ReadComponentText(text);
    auto* b2 = dynamic_cast<TKXHistogram*>(copy->FindComponent("Narrow"));
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(b2->GetLowerLevel(), 16);
    EXPECT_EQ(b2->GetUpperLevel(), 200);
    EXPECT_EQ(b2->GetColorMode(), cmYCbCr);
    EXPECT_EQ(b2->GetOutputPins()->GetPin(1)->PinName(), "Cb");
    EXPECT_EQ(WriteComponentText(*copy), text);
}

}  // namespace
