// The colour split and merge: pin names of every mode, the grey rule, what
// the outputs carry, the received frame left untouched, the merge's layout,
// background and pacing of outputs, frames that disagree with their
// announcement, and both components in form files.
#include <gtest/gtest.h>

#include <string>

#include "combiners/KXColorMerge.h"
#include "combiners/KXColorSplit.h"
#include "tests/support/Graph.h"

namespace {

using namespace kv;
using kvtest::At;
using kvtest::TTestSink;
using kvtest::TTestSource;

TNXSinkPin* SinkAt(TNXPinList* list, int i) {
    return static_cast<TNXSinkPin*>(list->GetPin(i));
}
TNXSourcePin* SourceAt(TNXPinList* list, int i) {
    return static_cast<TNXSourcePin*>(list->GetPin(i));
}

const char* const kNames[9][3] = {{"Red", "Green", "Blu"},
                                  {"Hue", "Lightness", "Saturation"},
                                  {"Hue", "Saturation", "Value"},
                                  {"Luminance", "ChrominanceU", "ChrominanceV"},
                                  {"L", "U", "V"},
                                  {"X", "Y", "Z"},
                                  {"Y", "Cb", "Cr"},
                                  {"Luminance", "Chrominance1", "Chrominance2"},
                                  {"L*", "a*", "b*"}};

TEST(KXColorModes, PinsOfBothComponentsAreNamedAfterTheMode) {
    auto split = MakeOwned<TKXColorSplit>(nullptr);
    auto merge = MakeOwned<TKXColorMerge>(nullptr);
    for (int m = 8; m >= 0; --m) {
        split->SetColorMode(TKXColorMode(m));
        merge->SetColorMode(TKXColorMode(m));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(split->GetOutputPins()->GetPin(i)->PinName(), kNames[m][i]);
            EXPECT_EQ(merge->GetInputPins()->GetPin(i)->PinName(), kNames[m][i]);
        }
    }
}

// ---- the split ------------------------------------------------------------------

struct TSplitRig {
    TOwned<TTestSource> source = MakeOwned<TTestSource>(nullptr);
    TOwned<TKXColorSplit> split = MakeOwned<TKXColorSplit>(nullptr);
    TOwned<TTestSink> sinks[3] = {MakeOwned<TTestSink>(nullptr), MakeOwned<TTestSink>(nullptr),
                                  MakeOwned<TTestSink>(nullptr)};
    TSplitRig() {
        split->InputPin()->Link(source->Out);
        for (int i = 0; i < 3; ++i) sinks[i]->In->Link(SourceAt(split->GetOutputPins(), i));
    }
    IKXImageBuffer Out(int i) const { return sinks[i]->Frames.back(); }
};

TEST(KXColorSplit, RgbOutputsCarryRedGreenAndBlueAndTheStartPassesUnchanged) {
    TSplitRig rig;
    rig.source->Start(7, 3);
    for (auto& s : rig.sinks) {
        ASSERT_NE(s->LastStart(), nullptr);
        EXPECT_EQ(s->LastStart()->VideoFormat, vfRGB24);
        EXPECT_EQ(s->LastStart()->Width, 7);
    }
    const IKXImageBuffer frame = kvtest::RandomFrame(7, 3);
    const std::vector<uint8_t> before(frame->ReadPixels(), frame->ReadPixels() + frame->GetSize());
    // A second receiver on the same output sees the frame as it was sent.
    auto other = MakeOwned<TTestSink>(nullptr);
    other->In->Link(rig.source->Out);
    rig.source->Send(frame);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), frame->ReadPixels()));
    ASSERT_EQ(other->Frames.size(), 1u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), other->Frames[0]->ReadPixels()));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(rig.sinks[i]->Frames.size(), 1u);
        EXPECT_EQ(rig.Out(i)->VideoFormat(), vfGray8);
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(At(rig.Out(0), x, y), At(frame, x, y, 2));  // red
            EXPECT_EQ(At(rig.Out(1), x, y), At(frame, x, y, 1));
            EXPECT_EQ(At(rig.Out(2), x, y), At(frame, x, y, 0));  // blue
        }
}

TEST(KXColorSplit, GreyRuleInTheFirstFourModes) {
    struct TCase {
        TKXColorMode mode;
        int want[3];  // -1: the grey value
    };
    const TCase cases[] = {
        {cmRGB, {-1, -1, -1}}, {cmHLS, {0, -1, 0}}, {cmHSV, {0, 0, -1}}, {cmYUV, {-1, 128, 128}}};
    const IKXImageBuffer grey = kvtest::RandomFrame(5, 4, vfGray8, 3);
    for (const TCase& c : cases) {
        TSplitRig rig;
        rig.split->SetColorMode(c.mode);
        rig.source->Start(5, 4, vfGray8);
        rig.source->Send(grey);
        for (int i = 0; i < 3; ++i)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x)
                    ASSERT_EQ(At(rig.Out(i), x, y), c.want[i] < 0 ? At(grey, x, y) : c.want[i])
                        << "mode " << int(c.mode) << " channel " << i;
    }
}

TEST(KXColorSplit, GreyInTheLastModesIsSplitAsColourAndLabReadsBlueFirst) {
    TSplitRig rig;
    rig.split->SetColorMode(cmLab);
    rig.source->Start(3, 1, vfGray8);
    auto grey = TKXImageBuffer::Create(3, 1, vfGray8);
    grey->WritePixels()[0] = 255;  // white, black, black
    rig.source->Send(grey);
    EXPECT_NEAR(At(rig.Out(0), 0, 0), 255, 1);  // L* of white
    EXPECT_NEAR(At(rig.Out(1), 0, 0), 128, 1);
    EXPECT_EQ(At(rig.Out(0), 1, 0), 0);

    // Pure blue (stored first) has a strongly negative b*, pure red not.
    auto colour = TKXImageBuffer::Create(2, 1, vfRGB24);
    colour->WritePixels()[0] = 255;  // pixel 0 blue
    colour->WritePixels()[5] = 255;  // pixel 1 red
    rig.source->Start(2, 1);
    rig.source->Send(colour);
    EXPECT_LT(At(rig.Out(2), 0, 0), 40);
    EXPECT_GT(At(rig.Out(2), 1, 0), 128);
}

TEST(KXColorSplit, ModesOtherThanRgbGoThroughTheirPrimitive) {
    TSplitRig rig;
    rig.split->SetColorMode(cmYCbCr);
    rig.source->Start(1, 1);
    auto black = TKXImageBuffer::Create(1, 1, vfRGB24);
    rig.source->Send(black);
    EXPECT_EQ(At(rig.Out(0), 0, 0), 16);
    EXPECT_EQ(At(rig.Out(1), 0, 0), 128);
    EXPECT_EQ(At(rig.Out(2), 0, 0), 128);
}

TEST(KXColorSplit, FramesBeforeAStartOrOfAnotherSizeStayInBounds) {
    TSplitRig rig;
    rig.source->Send(kvtest::RandomFrame(8, 8));  // no start: dropped
    EXPECT_TRUE(rig.sinks[0]->Frames.empty());
    rig.source->Start(4, 4);
    rig.source->Send(kvtest::RandomFrame(9, 6));  // larger than announced
    ASSERT_EQ(rig.sinks[0]->Frames.size(), 1u);
    EXPECT_EQ(rig.Out(0)->Width(), 9);
    EXPECT_EQ(rig.Out(0)->Height(), 6);
    rig.source->Send(kvtest::RandomFrame(2, 1));  // smaller
    EXPECT_EQ(rig.Out(1)->Width(), 2);
    rig.source->Send(TKXImageBuffer::Create());  // empty
    EXPECT_EQ(rig.sinks[0]->Frames.size(), 2u);
}

TEST(KXColorSplit, RequestsGoUpstreamOnlyWhenTheInputIsLinked) {
    TSplitRig rig;
    auto* out = SourceAt(rig.split->GetOutputPins(), 1);
    rig.sinks[1]->In->Notify(MakeOperation<TNXStartOperation>());
    EXPECT_EQ(rig.source->CountUpstream<TNXStartOperation>(), 1);
    rig.split->InputPin()->Disconnect();
    EXPECT_TRUE(rig.sinks[1]->In->Notify(MakeOperation<TNXStartOperation>()).IsEmpty());
    EXPECT_EQ(rig.source->CountUpstream<TNXStartOperation>(), 1);
    // Stops and anything else reach all three outputs.
    rig.split->InputPin()->Link(rig.source->Out);
    rig.source->Stop();
    for (auto& s : rig.sinks) EXPECT_EQ(s->Count<TNXStopOperation>(), 1);
    (void)out;
}

TEST(KXColorSplit, FreeingTheSplitUnlinksItsOutputs) {
    TSplitRig rig;
    ASSERT_TRUE(rig.sinks[0]->In->IsConnected());
    rig.split.reset();
    for (auto& s : rig.sinks) EXPECT_FALSE(s->In->IsConnected());
    EXPECT_EQ(rig.source->Out->SinkCount(), 0);
}

// ---- the merge ------------------------------------------------------------------

struct TMergeRig {
    TOwned<TTestSource> sources[3] = {MakeOwned<TTestSource>(nullptr),
                                      MakeOwned<TTestSource>(nullptr),
                                      MakeOwned<TTestSource>(nullptr)};
    TOwned<TKXColorMerge> merge = MakeOwned<TKXColorMerge>(nullptr);
    TOwned<TTestSink> sink = MakeOwned<TTestSink>(nullptr);
    explicit TMergeRig(int linked = 3) {
        for (int i = 0; i < linked; ++i) SinkAt(merge->GetInputPins(), i)->Link(sources[i]->Out);
        sink->In->Link(merge->OutputPin());
    }
    void Offset(int i, uint32_t x, uint32_t y) {
        merge->GetChannels()->Channel(i)->SetX(x);
        merge->GetChannels()->Channel(i)->SetY(y);
    }
};

IKXImageBuffer Flat(int w, int h, uint8_t v) {
    auto f = TKXImageBuffer::Create(w, h, vfGray8);
    f->Fill(TColor(v | (v << 8) | (v << 16)));
    return f;
}

TEST(KXColorMerge, OffsetsLayTheChannelsOutWithBackgroundInTheGaps) {
    TMergeRig rig;
    rig.merge->SetBackgroundColor(0x332211);  // channel bytes 0x11, 0x22, 0x33
    rig.Offset(1, 10, 0);
    rig.Offset(2, 0, 5);
    for (auto& s : rig.sources) s->Start(320, 240, vfGray8, 400000);
    EXPECT_EQ(rig.sink->Count<TNXStartFrameOperation>(), 3);
    ASSERT_NE(rig.sink->LastStart(), nullptr);
    EXPECT_EQ(rig.sink->LastStart()->Width, 330);
    EXPECT_EQ(rig.sink->LastStart()->Height, 245);
    EXPECT_EQ(rig.sink->LastStart()->FramePeriod, 400000);
    EXPECT_EQ(rig.sink->LastStart()->VideoFormat, vfRGB24);

    rig.sources[0]->Send(Flat(320, 240, 200));
    rig.sources[0]->Send(Flat(320, 240, 7));  // a second frame before the others: not copied
    rig.sources[1]->Send(Flat(320, 240, 150));
    EXPECT_TRUE(rig.sink->Frames.empty());
    rig.sources[2]->Send(Flat(320, 240, 100));
    ASSERT_EQ(rig.sink->Frames.size(), 1u);
    const IKXImageBuffer out = rig.sink->Frames[0];
    ASSERT_EQ(out->Width(), 330);
    // Stored blue, green, red: channel 1 (red) is byte 2.
    EXPECT_EQ(At(out, 0, 0, 2), 200);
    EXPECT_EQ(At(out, 0, 0, 1), 0x22);  // channel 2 starts at x = 10
    EXPECT_EQ(At(out, 10, 0, 1), 150);
    EXPECT_EQ(At(out, 0, 0, 0), 0x33);  // channel 3 starts at y = 5
    EXPECT_EQ(At(out, 0, 5, 0), 100);
    EXPECT_EQ(At(out, 329, 244, 2), 0x11);
    EXPECT_EQ(At(out, 329, 244, 1), 0x22);
    EXPECT_EQ(At(out, 329, 239, 1), 150);
    EXPECT_EQ(At(out, 325, 3, 0), 0x33);

    // One output per triple.
    for (auto& s : rig.sources) s->Send(Flat(320, 240, 1));
    for (auto& s : rig.sources) s->Send(Flat(320, 240, 2));
    EXPECT_EQ(rig.sink->Frames.size(), 3u);
}

TEST(KXColorMerge, TwoLinkedInputsAndARedBackground) {
    TMergeRig rig(2);
    rig.merge->SetBackgroundColor(0x0000FF);
    rig.sources[0]->Start(4, 2, vfGray8);
    rig.sources[1]->Start(4, 2, vfGray8);
    rig.sources[0]->Send(Flat(4, 2, 9));
    EXPECT_TRUE(rig.sink->Frames.empty());
    rig.sources[1]->Send(Flat(4, 2, 8));
    ASSERT_EQ(rig.sink->Frames.size(), 1u);
    EXPECT_EQ(At(rig.sink->Frames[0], 3, 1, 0), 0);  // third channel: the background's 0
    EXPECT_EQ(At(rig.sink->Frames[0], 3, 1, 1), 8);
    EXPECT_EQ(At(rig.sink->Frames[0], 3, 1, 2), 9);
}

TEST(KXColorMerge, SplitThenMergeIsExactInRgbAndCloseInYCbCr) {
    for (TKXColorMode mode : {cmRGB, cmYCbCr}) {
        auto source = MakeOwned<TTestSource>(nullptr);
        auto split = MakeOwned<TKXColorSplit>(nullptr);
        auto merge = MakeOwned<TKXColorMerge>(nullptr);
        auto sink = MakeOwned<TTestSink>(nullptr);
        split->SetColorMode(mode);
        merge->SetColorMode(mode);
        split->InputPin()->Link(source->Out);
        for (int i = 0; i < 3; ++i)
            SinkAt(merge->GetInputPins(), i)->Link(SourceAt(split->GetOutputPins(), i));
        sink->In->Link(merge->OutputPin());
        source->Start(13, 7);
        const IKXImageBuffer frame = kvtest::RandomFrame(13, 7);
        source->Send(frame);
        ASSERT_EQ(sink->Frames.size(), 1u);
        const IKXImageBuffer out = sink->Frames[0];
        ASSERT_EQ(out->Width(), 13);
        int worst = 0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(At(out, x, y, c) - At(frame, x, y, c)));
        if (mode == cmRGB)
            EXPECT_EQ(worst, 0);
        else
            EXPECT_LE(worst, 40);  // saturated random colours leave the YCbCr gamut
    }
}

TEST(KXColorMerge, FramesThatDisagreeWithTheirAnnouncementStayInBounds) {
    TMergeRig rig;
    // Before any start: sent as the frame stands (600 x 600 after construction).
    rig.sources[0]->Send(Flat(700, 700, 5));
    ASSERT_EQ(rig.sink->Frames.size(), 1u);
    EXPECT_EQ(rig.sink->Frames[0]->Width(), 600);

    for (auto& s : rig.sources) s->Start(16, 8, vfGray8);
    rig.sources[0]->Send(Flat(3, 2, 50));              // smaller than announced
    rig.sources[1]->Send(Flat(40, 30, 60));            // larger
    rig.sources[2]->Send(kvtest::RandomFrame(16, 8));  // colour: taken as its grey
    ASSERT_EQ(rig.sink->Frames.size(), 2u);
    const IKXImageBuffer out = rig.sink->Frames[1];
    EXPECT_EQ(At(out, 2, 1, 2), 50);
    EXPECT_EQ(At(out, 3, 1, 2), 0);
    EXPECT_EQ(At(out, 15, 7, 1), 60);
}

TEST(KXColorMerge, ChannelsPlacedNearTheTopOfTheRangeAreLeftOut) {
    TMergeRig rig;
    rig.Offset(0, 0xFFFFFFF0u, 0);
    rig.Offset(1, 0, 0x7FFFFFFFu);
    for (auto& s : rig.sources) s->Start(64, 64, vfGray8);
    EXPECT_EQ(rig.sink->LastStart()->Width, 64);
    EXPECT_EQ(rig.sink->LastStart()->Height, 64);
    for (auto& s : rig.sources) s->Send(Flat(64, 64, 77));
    ASSERT_EQ(rig.sink->Frames.size(), 1u);
    EXPECT_EQ(At(rig.sink->Frames[0], 0, 0, 0), 77);  // channel 3 at (0, 0)
    EXPECT_EQ(At(rig.sink->Frames[0], 0, 0, 2), 0);   // channel 1 lies beyond the frame
    EXPECT_EQ(At(rig.sink->Frames[0], 0, 0, 1), 0);   // and so does channel 2
}

TEST(KXColorMerge, PeriodFallsBackToTheRateAndOtherOperations) {
    TMergeRig rig;
    rig.sources[0]->Out->Notify(MakeOperation<TNXStartFrameOperation>(8, 8, 0, vfGray8, 25.0f, 0));
    EXPECT_EQ(rig.sink->LastStart()->FramePeriod, 400000);
    rig.sources[1]->Out->Notify(MakeOperation<TNXStartFrameOperation>(8, 8, 0, vfGray8, 0.0f, 0));
    EXPECT_EQ(rig.sink->LastStart()->FramePeriod, 0);

    rig.sources[0]->Out->Notify(MakeOperation<TNXStartSampleRateOperation>(0, 100.0));
    EXPECT_EQ(rig.sink->Operations.size(), 2u);  // dropped
    rig.sources[2]->Stop();
    EXPECT_EQ(rig.sink->Count<TNXStopOperation>(), 1);  // passed on at once

    // Upstream: to every linked input; nothing while none is linked.
    rig.sink->In->Notify(MakeOperation<TNXStartOperation>());
    for (auto& s : rig.sources) EXPECT_EQ(s->CountUpstream<TNXStartOperation>(), 1);
    TMergeRig lonely(0);
    EXPECT_TRUE(lonely.sink->In->Notify(MakeOperation<TNXStartOperation>()).IsEmpty());
    EXPECT_EQ(lonely.sink->Operations.size(), 0u);
}

TEST(KXColorMerge, AssignCopiesOffsetsAndIgnoresOtherObjects) {
    auto merge = MakeOwned<TKXColorMerge>(nullptr);
    TKXMergeChannels other(nullptr);
    other.GetChannel2()->SetX(4);
    other.GetChannel2()->SetY(9);
    merge->SetChannels(&other);
    EXPECT_EQ(merge->GetChannels()->GetChannel2()->GetX(), 4u);
    EXPECT_EQ(merge->GetChannels()->GetChannel2()->GetY(), 9u);
    TKXFrameOffset offset(nullptr);
    offset.SetX(3);
    merge->GetChannels()->SetChannel1(&offset);
    EXPECT_EQ(merge->GetChannels()->GetChannel1()->GetX(), 3u);
    TKXOffset unrelated(nullptr);
    merge->GetChannels()->Assign(unrelated);
    EXPECT_EQ(merge->GetChannels()->GetChannel2()->GetX(), 4u);
}

TEST(KXColorSplitMerge, FormFileRoundTrip) {
    KXColorSplit::Register();
    KXColorMerge::Register();
    RegisterClass(TDataModule::StaticClass());
    auto root = MakeOwned<TDataModule>(nullptr);
    root->SetName("Graph");
    auto* split = new TKXColorSplit(root.get());
    split->SetName("Split");
    split->SetColorMode(cmHSV);
    auto* merge = new TKXColorMerge(root.get());
    merge->SetName("Merge");
    merge->SetColorMode(cmHSV);
    merge->SetBackgroundColor(clRed);
    merge->GetChannels()->GetChannel3()->SetY(12);
    SinkAt(merge->GetInputPins(), 2)->Link(SourceAt(split->GetOutputPins(), 2));
    const std::string text = WriteComponentText(*root);
    EXPECT_NE(text.find("ColorMode = cmHSV"), std::string::npos) << text;
    EXPECT_NE(text.find("Channels.Channel1.X = 0"), std::string::npos) << text;  // always stored
    EXPECT_NE(text.find("Split.OutputPins.Value"), std::string::npos) << text;
    auto copy = ReadComponentText(text);
    auto* split2 = dynamic_cast<TKXColorSplit*>(copy->FindComponent("Split"));
    auto* merge2 = dynamic_cast<TKXColorMerge*>(copy->FindComponent("Merge"));
    ASSERT_TRUE(split2 && merge2);
    EXPECT_EQ(merge2->GetColorMode(), cmHSV);
    EXPECT_EQ(merge2->GetBackgroundColor(), clRed);
    EXPECT_EQ(merge2->GetChannels()->GetChannel3()->GetY(), 12u);
    EXPECT_EQ(SinkAt(merge2->GetInputPins(), 2)->SourcePin(), SourceAt(split2->GetOutputPins(), 2));
    EXPECT_EQ(WriteComponentText(*copy), text);
}

}  // namespace
