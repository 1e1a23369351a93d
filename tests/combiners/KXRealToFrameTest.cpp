// Real to frame: the announcement, the byte of a sample, frames filled
// across blocks, the pulls, a source that answers every pull at once, and
// its form-file round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "combiners/KXRealToFrame.h"
#include "tests/support/Graph.h"

namespace {

using namespace kv;
using kvtest::TTestSink;

// A real-valued source: records pulls; may answer each with one value.
class TRealSource : public TComponent {
public:
    TRealSource()
        : TComponent(nullptr),
          Out(new TQSNXRealSourcePin(this, [this](TNXPin*, void*, const INXNotifyOperation& op,
                                                  TNXNotifyState) {
              if (auto* pump = OperationAs<TNXMasterPumpOperation>(op)) {
                  ++Pulls;
                  LastMaster = pump->Master;
                  if (AnswerPulls && Answered < AnswerLimit) {
                      ++Answered;
                      Out->Notify(MakeOperation<TNXSuppliedRealOperation>(double(Answered % 256)));
                  }
              }
              return TNXNotifyResult{};
          })) {}
    ~TRealSource() override { TObject::Free(Out); }
    void Start(double rate) { Out->Notify(MakeOperation<TNXStartSampleRateOperation>(0, rate)); }
    void Block(size_t n, double value = 1) {
        auto b = TQSRealBuffer::Create(n);
        for (size_t i = 0; i < n; ++i) b->WriteReal()[i] = value;
        Out->SubmitBuffer(b);
    }
    TQSNXRealSourcePin* Out;
    int Pulls = 0;
    TObject* LastMaster = nullptr;
    bool AnswerPulls = false;
    int Answered = 0, AnswerLimit = 0;
};

struct TRig {
    TOwned<TRealSource> source{new TRealSource};
    TOwned<TKXRealToFrame> conv = MakeOwned<TKXRealToFrame>(nullptr);
    TOwned<TTestSink> sink = MakeOwned<TTestSink>(nullptr);
    TRig() {
        conv->InputPin()->Link(source->Out);
        sink->In->Link(conv->OutputPin());
    }
    void Pull(TObject* master) {
        sink->In->Notify(MakeOperation<TNXMasterPumpOperation>(master, 0));
    }
};

TEST(KXRealToFrame, AnnouncesTheFrameRateOfTheSampleRate) {
    TRig rig;
    rig.conv->SetWidth(320);
    rig.conv->SetHight(240);
    rig.source->Start(1920000);
    ASSERT_NE(rig.sink->LastStart(), nullptr);
    EXPECT_EQ(rig.sink->LastStart()->Width, 320);
    EXPECT_EQ(rig.sink->LastStart()->FramePeriod, 400000);
    EXPECT_EQ(rig.sink->LastStart()->VideoFormat, vfRGB24);
    for (double bad : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-300}) {
        rig.source->Start(bad);
        EXPECT_EQ(rig.sink->LastStart()->FramePeriod, 0) << bad;
    }
    rig.conv->SetWidth(0);
    EXPECT_EQ(rig.conv->GetWidth(), 1u);
}

TEST(KXRealToFrame, SampleBytes) {
    const std::pair<double, int> table[] = {{255.4, 255},
                                            {255.5, 0},
                                            {256, 0},
                                            {300, 44},
                                            {-1, 255},
                                            {2.5, 2},
                                            {3.5, 4},
                                            {0, 0},
                                            {-0.4, 0},
                                            {1e300, 0},
                                            {-1e18, 0},
                                            {std::nan(""), 0},
                                            {std::numeric_limits<double>::infinity(), 0},
                                            {-std::numeric_limits<double>::infinity(), 0}};
    for (auto [s, b] : table) EXPECT_EQ(TKXRealToFrame::SampleByte(s), b) << s;
}

TEST(KXRealToFrame, BlocksFillFramesAndPullWhileNoneCompletes) {
    TRig rig;
    rig.conv->SetWidth(320);
    rig.conv->SetHight(240);  // 76,800 bytes
    rig.source->Start(1920000);
    TObject master;
    rig.Pull(&master);
    EXPECT_EQ(rig.source->Pulls, 1);
    for (int i = 0; i < 76; ++i) rig.source->Block(1000);
    EXPECT_EQ(rig.source->Pulls, 77);  // one after each block that completed nothing
    EXPECT_EQ(rig.source->LastMaster, &master);
    EXPECT_TRUE(rig.sink->Frames.empty());
    rig.source->Block(1000, 7);  // the 77th completes the first frame: no pull
    EXPECT_EQ(rig.source->Pulls, 77);
    ASSERT_EQ(rig.sink->Frames.size(), 1u);
    EXPECT_EQ(rig.sink->Frames[0]->VideoFormat(), vfGray8);
    EXPECT_EQ(kvtest::At(rig.sink->Frames[0], 319, 239), 7);
    EXPECT_EQ(kvtest::At(rig.sink->Frames[0], 0, 0), 1);

    // 2.5 frames' worth in one block: two frames, no pull.
    rig.source->Block(76800 * 5 / 2 - 200, 9);
    EXPECT_EQ(rig.sink->Frames.size(), 3u);
    EXPECT_EQ(rig.source->Pulls, 77);
    // Ending exactly at a frame's end: sent, no pull.
    rig.source->Block(76800 / 2, 3);
    EXPECT_EQ(rig.sink->Frames.size(), 4u);
    EXPECT_EQ(rig.source->Pulls, 77);
    // The frames sent before are not changed by the refilling.
    EXPECT_EQ(kvtest::At(rig.sink->Frames[1], 5, 5), 9);
}

TEST(KXRealToFrame, ASourceAnsweringEveryPullAtOnceFillsAFrameWithoutRecursion) {
    TRig rig;  // 240 x 180: 43,200 single values, one a pull
    rig.source->Start(240 * 180 * 25);
    rig.source->AnswerPulls = true;
    rig.source->AnswerLimit = 240 * 180 + 10;
    TObject master;
    rig.Pull(&master);
    ASSERT_GE(rig.sink->Frames.size(), 1u);
    EXPECT_EQ(kvtest::At(rig.sink->Frames[0], 0, 0), 1);
    EXPECT_EQ(kvtest::At(rig.sink->Frames[0], 239, 179), (240 * 180) % 256);
}

TEST(KXRealToFrame, SamplesBeforeAStartAndOtherOperations) {
    TRig rig;
    rig.source->Block(10);
    rig.source->Out->Notify(MakeOperation<TNXSuppliedSingleOperation>(3.0f));
    EXPECT_TRUE(rig.sink->Operations.empty());
    rig.source->Out->Stop();
    EXPECT_EQ(rig.sink->Count<TNXStopOperation>(), 1);
    rig.conv->InputPin()->Disconnect();
    EXPECT_TRUE(rig.sink->In->Notify(MakeOperation<TNXStartOperation>()).IsEmpty());
}

TEST(KXRealToFrame, FormFileRoundTrip) {
    KXRealToFrame::Register();
    RegisterClass(TDataModule::StaticClass());
    auto root = MakeOwned<TDataModule>(nullptr);
    root->SetName("Graph");
    auto* c = new TKXRealToFrame(root.get());
    c->SetName("Samples");
    c->SetWidth(64);
    c->Set_FramePerSec(12);
    const std::string text = WriteComponentText(*root);
    EXPECT_NE(text.find("Width = 64"), std::string::npos) << text;
    EXPECT_EQ(text.find("Hight"), std::string::npos) << text;  // at its default
    auto copy = ReadComponentText(text);
    auto* c2 = dynamic_cast<TKXRealToFrame*>(copy->FindComponent("Samples"));
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->GetWidth(), 64u);
    EXPECT_EQ(c2->GetFramePerSec(), 12u);
}

}  // namespace
