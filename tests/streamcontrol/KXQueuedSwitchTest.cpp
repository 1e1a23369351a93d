// The queued switch: what its handlers pass and drop, the clamping of the
// active channel, sending and automatic switching, the pacing bid and its
// timer, pulls, pause, stops, reordering and copying of channels, its form
// file; and, on real threads, channels changing and the switch going away
// while frames flow.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "streamcontrol/KXQueuedSwitch.h"
#include "tests/support/Graph.h"
#include "tests/support/Watchdog.h"

namespace {

using namespace kv;
using kvtest::TTestSink;
using kvtest::TTestSource;

struct ManualThreads {
    ManualThreads() { QSSetManualThreads(true); }
    ~ManualThreads() { QSSetManualThreads(false); }
};

using kvtest::TWatchdog;

// An audio output for the channels, and a recorder of what reaches one.
class TAudioSource : public TComponent {
public:
    TAudioSource()
        : TComponent(nullptr),
          Out(new TZQNXAudioSourcePin(
              this, [this](TNXPin*, void*, const INXNotifyOperation& op, TNXNotifyState) {
                  Upstream.push_back(op);
                  return TNXNotifyResult{};
              })) {}
    ~TAudioSource() override { TObject::Free(Out); }
    void Start() {
        TZQWaveFormat f;
        f.Channels = 2;
        f.SamplesPerSec = 48000;
        f.BitsPerSample = 16;
        Out->Notify(MakeOperation<TNXStartWaveOperation>(48000.0, f));
    }
    void Send() { Out->SubmitBuffer(TZQAudioBuffer::Create(48000, 16, 2, 480)); }
    TZQNXAudioSourcePin* Out;
    std::vector<INXNotifyOperation> Upstream;
};

class TAudioSink : public TComponent {
public:
    TAudioSink()
        : TComponent(nullptr),
          In(new TZQNXAudioSinkPin(
              this, [this](TNXPin*, void*, const INXNotifyOperation& op, TNXNotifyState) {
                  Operations.push_back(op);
                  return TNXNotifyResult{};
              })) {}
    ~TAudioSink() override { TObject::Free(In); }
    template <class Op>
    int Count() const {
        int n = 0;
        for (auto& op : Operations) n += OperationAs<Op>(op) != nullptr;
        return n;
    }
    TZQNXAudioSinkPin* In;
    std::vector<INXNotifyOperation> Operations;
};

IKXImageBuffer Flat(uint8_t grey) {
    auto f = TKXImageBuffer::Create(4, 2, vfGray8);
    f->Fill(TColor(0x010101 * grey));
    return f;
}

// A switch with channels fed by test sources, in manual mode: the clock
// thread runs only when the test calls Run().
struct TRig {
    ManualThreads manual;
    TOwned<TKXQueuedSwitch> sw = MakeOwned<TKXQueuedSwitch>(nullptr);
    TOwned<TTestSink> sink = MakeOwned<TTestSink>(nullptr);
    std::vector<TOwned<TTestSource>> video;
    std::vector<TOwned<TAudioSource>> audio;
    int switches = 0;

    explicit TRig(int channels) {
        for (int i = 0; i < channels; ++i) AddChannel();
        sink->In->Link(sw->OutputPin());
        sw->SetOnSwitch([this](TObject*) { ++switches; });
    }
    TKXQueuedInputItem* AddChannel() {
        auto* c = sw->InputChannels()->Add();
        video.push_back(MakeOwned<TTestSource>(nullptr));
        audio.push_back(MakeOwned<TAudioSource>());
        c->InputPin()->Link(video.back()->Out);
        c->AudioInputPin()->Link(audio.back()->Out);
        return c;
    }
    TKXQueuedInputItem* Channel(int i) { return sw->InputChannels()->GetItem(i); }
    int Run() { return sw->ClockThread()->RunPending(); }
    int Frames() const { return int(sink->Frames.size()); }
    uint8_t LastGrey() const { return sink->Frames.back()->ReadPixels()[0]; }
};

// ---- the active channel -----------------------------------------------------------

TEST(KXQueuedSwitch, ActiveChannelIndexIsClamped) {
    struct Case {
        int channels, value, expected;
    };
    for (const Case& c : {Case{3, 7, 2}, Case{3, -5, 0}, Case{3, 1, 1}, Case{0, 4, -1},
                          Case{0, -3, -1}, Case{1, 1, 0}}) {
        TRig rig(c.channels);
        rig.sw->SetActiveChannelIndex(c.value);
        EXPECT_EQ(rig.sw->GetActiveChannelIndex(), c.expected)
            << c.channels << " channels, " << c.value;
    }
    // No channel: nothing is sent whatever arrives.
    TRig rig(0);
    rig.sw->SetActiveChannelIndex(3);
    rig.Run();
    EXPECT_TRUE(rig.sink->Operations.empty());
    // Writing Active, true or false, activates the channel without OnSwitch.
    TRig three(3);
    three.Channel(2)->SetActive(false);
    EXPECT_EQ(three.sw->GetActiveChannelIndex(), 2);
    EXPECT_TRUE(three.Channel(2)->GetActive());
    EXPECT_FALSE(three.Channel(0)->GetActive());
    EXPECT_EQ(three.switches, 0);
}

// ---- what passes and what is dropped ---------------------------------------------

TEST(KXQueuedSwitch, WhatTheChannelInputsPassAndDrop) {
    TRig rig(2);
    TAudioSink audioSink;
    audioSink.In->Link(rig.sw->AudioOutputPin());
    rig.video[1]->Start(8, 8, vfRGB24, 400000);  // inactive: not announced
    rig.video[0]->Start(4, 2, vfGray8, 333333);
    rig.video[0]->Start(6, 6, vfGray8, 200000);  // only the first start passes
    ASSERT_EQ(rig.sink->Count<TNXStartFrameOperation>(), 1);
    EXPECT_EQ(rig.sink->LastStart()->Width, 4);
    EXPECT_EQ(rig.sw->FramePeriod(), 333333);
    rig.audio[1]->Start();
    rig.audio[0]->Start();
    rig.audio[0]->Start();
    EXPECT_EQ(audioSink.Count<TNXStartWaveOperation>(), 1);
    // Pause from a video input: on both outputs; resume: on the audio output.
    rig.video[1]->Out->Notify(MakeOperation<TNXQSPauseOperation>());
    rig.video[1]->Out->Notify(MakeOperation<TNXQSResumeOperation>());
    EXPECT_EQ(rig.sink->Count<TNXQSPauseOperation>(), 1);
    EXPECT_EQ(rig.sink->Count<TNXQSResumeOperation>(), 0);
    EXPECT_EQ(audioSink.Count<TNXQSPauseOperation>(), 1);
    EXPECT_EQ(audioSink.Count<TNXQSResumeOperation>(), 1);
    // From an audio input: a pause is dropped, a resume passes once per
    // stream, only from the active channel.
    rig.audio[0]->Out->Notify(MakeOperation<TNXQSPauseOperation>());
    rig.audio[1]->Out->Notify(MakeOperation<TNXQSResumeOperation>());
    rig.audio[0]->Out->Notify(MakeOperation<TNXQSResumeOperation>());
    rig.audio[0]->Out->Notify(MakeOperation<TNXQSResumeOperation>());
    EXPECT_EQ(audioSink.Count<TNXQSPauseOperation>(), 1);
    EXPECT_EQ(audioSink.Count<TNXQSResumeOperation>(), 2);
    // Anything else is dropped, on either kind of input.
    rig.video[0]->Out->Notify(MakeOperation<TNXQueryStreamOperation>());
    rig.video[0]->Out->Notify(MakeOperation<TNXIgnoreStreamOperation>());
    rig.audio[0]->Out->Notify(MakeOperation<TNXQueryStreamOperation>());
    EXPECT_EQ(rig.sink->Count<TNXQueryStreamOperation>(), 0);
    EXPECT_EQ(rig.sink->Count<TNXIgnoreStreamOperation>(), 0);
    EXPECT_EQ(audioSink.Count<TNXQueryStreamOperation>(), 0);
    // An ignore notice at the active audio input is announced each time.
    rig.audio[1]->Out->Notify(MakeOperation<TNXIgnoreStreamOperation>());
    EXPECT_EQ(audioSink.Count<TNXIgnoreStreamOperation>(), 0);
    rig.audio[0]->Out->Notify(MakeOperation<TNXIgnoreStreamOperation>());
    rig.audio[0]->Out->Notify(MakeOperation<TNXIgnoreStreamOperation>());
    EXPECT_EQ(audioSink.Count<TNXIgnoreStreamOperation>(), 2);
    // Once ignored, audio buffers are dropped uncounted.
    const int waiting = rig.sw->WaitingAudio();
    rig.audio[0]->Send();
    EXPECT_EQ(rig.Channel(0)->GetAudioQueueDepth(), 0);
    EXPECT_EQ(rig.sw->WaitingAudio(), waiting);
    // From downstream: a sample-rate announcement and a start request go to
    // every video input, a stop as a new stop; other operations are dropped.
    rig.sink->In->Notify(MakeOperation<TNXStartSampleRateOperation>(1, 10.0));
    rig.sink->In->Notify(MakeOperation<TNXStartOperation>());
    audioSink.In->Notify(MakeOperation<TNXStopOperation>());
    rig.sink->In->Notify(MakeOperation<TNXQueryStreamOperation>());
    for (auto& v : rig.video) {
        EXPECT_EQ(v->CountUpstream<TNXStartSampleRateOperation>(), 1);
        EXPECT_EQ(v->CountUpstream<TNXStartOperation>(), 1);
        EXPECT_EQ(v->CountUpstream<TNXStopOperation>(), 1);
        EXPECT_EQ(v->CountUpstream<TNXQueryStreamOperation>(), 0);
    }
    EXPECT_TRUE(rig.audio[0]->Upstream.empty());
    audioSink.In->Link(nullptr);
}

// ---- queuing and sending ------------------------------------------------------------

TEST(KXQueuedSwitch, AnEndedChannelHandsOverAndTheNextSendsInTheSameRun) {
    TRig rig(2);
    rig.Channel(1)->Queuing()->SetEnabled(true);
    rig.video[0]->Start(4, 2, vfGray8);
    rig.video[0]->Send(Flat(10));
    rig.video[1]->Start(4, 2, vfGray8);
    rig.video[1]->Send(Flat(21));
    rig.video[1]->Send(Flat(22));
    rig.Run();  // channel 0 sends its frame: channel 1's stay queued
    ASSERT_EQ(rig.Frames(), 1);
    EXPECT_EQ(rig.LastGrey(), 10);
    rig.video[0]->Stop();
    EXPECT_EQ(rig.sink->Count<TNXStopOperation>(), 0);  // channel 1 still runs
    rig.sw->ClockThread()->Clock();
    rig.Run();
    EXPECT_EQ(rig.switches, 1);
    EXPECT_EQ(rig.sw->GetActiveChannelIndex(), 1);
    ASSERT_EQ(rig.Frames(), 2);
    EXPECT_EQ(rig.LastGrey(), 21);  // the oldest of channel 1's
    rig.sw->ClockThread()->Clock();
    rig.Run();
    EXPECT_EQ(rig.LastGrey(), 22);
    // The last channel, ended and empty while counts still wait, moves to 0.
    rig.video[1]->Stop();
    rig.audio[0]->Send();  // an inactive channel's audio: dropped, yet counted
    EXPECT_GT(rig.sw->WaitingAudio(), 0);
    rig.Run();
    EXPECT_EQ(rig.sw->GetActiveChannelIndex(), 0);
    EXPECT_EQ(rig.switches, 2);
}

TEST(KXQueuedSwitch, OneChannelNeverSwitches) {
    TRig rig(1);
    rig.video[0]->Start(4, 2, vfGray8);
    rig.video[0]->Send(Flat(1));
    rig.video[0]->Stop();
    rig.audio[0]->Send();
    rig.audio[0]->Send();
    rig.Run();
    EXPECT_EQ(rig.switches, 0);
    EXPECT_EQ(rig.sw->GetActiveChannelIndex(), 0);
}

TEST(KXQueuedSwitch, ThresholdsAndTheKeptFrame) {
    TRig rig(2);
    auto* c = rig.Channel(0);
    c->Queuing()->SetEnabled(true);
    c->SetThresholdMax(3);
    int above = 0, below = 0;
    c->SetOnThresholdMax([&](TObject* s) {
        EXPECT_EQ(s, rig.sw.get());
        ++above;
    });
    c->SetOnThresholdMin([&](TObject* s) {
        EXPECT_EQ(s, rig.sw.get());
        ++below;
    });
    rig.video[0]->Start(4, 2, vfGray8);
    for (int i = 0; i < 6; ++i) rig.video[0]->Send(Flat(uint8_t(i)));
    EXPECT_EQ(above, 3);  // the 4th, 5th and 6th push
    rig.Run();
    EXPECT_EQ(rig.Frames(), 6);
    EXPECT_EQ(below, 6);  // every send leaves the queue under 30
    // Without queuing only the newest frame waits.
    auto* d = rig.Channel(1);
    rig.video[1]->Start(4, 2, vfGray8);
    for (int i = 0; i < 5; ++i) rig.video[1]->Send(Flat(uint8_t(50 + i)));
    EXPECT_EQ(d->GetVideoQueueDepth(), 1);
    // Keeping the last frame: activation sends it again at the next run.
    d->Queuing()->SetPreserveLastFrame(true);
    rig.Run();
    const int before = rig.Frames();
    rig.sw->SetActiveChannelIndex(1);
    rig.Run();
    ASSERT_EQ(rig.Frames(), before + 1);
    EXPECT_EQ(rig.LastGrey(), 54);
    EXPECT_EQ(d->GetVideoQueueDepth(), 1);  // still kept
    rig.sw->SetActiveChannelIndex(1);
    rig.Run();
    EXPECT_EQ(rig.Frames(), before + 2);
    EXPECT_EQ(rig.LastGrey(), 54);
}

TEST(KXQueuedSwitch, InactiveAudioWithoutQueuingIsDroppedItsVideoQueued) {
    TRig rig(2);
    rig.audio[1]->Start();
    rig.audio[1]->Send();
    rig.video[1]->Start(4, 2, vfGray8);
    rig.video[1]->Send(Flat(3));
    EXPECT_EQ(rig.Channel(1)->GetAudioQueueDepth(), 0);
    EXPECT_EQ(rig.Channel(1)->GetVideoQueueDepth(), 1);
    rig.Channel(1)->Queuing()->SetEnabled(true);
    rig.audio[1]->Send();
    EXPECT_EQ(rig.Channel(1)->GetAudioQueueDepth(), 1);
    // Activating another channel clears the audio of channels that do not queue.
    rig.Channel(1)->Queuing()->SetEnabled(false);
    rig.sw->SetActiveChannelIndex(0);
    EXPECT_EQ(rig.Channel(1)->GetAudioQueueDepth(), 0);
}

TEST(KXQueuedSwitch, AKeptFrameIsNotChangedByItsSendersNextWrite) {
    TRig rig(1);
    rig.Channel(0)->Queuing()->SetEnabled(true);
    rig.video[0]->Start(4, 2, vfGray8);
    auto frame = Flat(7);
    rig.video[0]->Send(frame);
    std::memset(frame->WritePixels(), 99, frame->GetSize());  // the sender reuses its buffer
    rig.video[0]->Send(frame);
    rig.Run();
    ASSERT_EQ(rig.Frames(), 2);
    EXPECT_EQ(rig.sink->Frames[0]->ReadPixels()[0], 7);
    EXPECT_EQ(rig.sink->Frames[1]->ReadPixels()[0], 99);
}

TEST(KXQueuedSwitch, StuckCountsEndTheRun) {
    // Every channel ended, counts left over: a run makes one pass and returns.
    TRig rig(3);
    for (int i = 0; i < 3; ++i) {
        rig.video[i]->Start(4, 2, vfGray8);
        rig.video[i]->Stop();
    }
    for (int i = 0; i < 20; ++i) rig.audio[2]->Send();  // dropped but counted
    rig.Run();
    ASSERT_GT(rig.sw->WaitingAudio(), 0);
    for (int run = 0; run < 3; ++run) {
        rig.switches = 0;
        rig.sw->ClockThread()->Clock();
        EXPECT_EQ(rig.Run(), 1);
        EXPECT_EQ(rig.switches, 2);  // each other channel once
    }
}

// ---- pacing ---------------------------------------------------------------------------

TEST(KXQueuedSwitch, BiddingTable) {
    struct Case {
        const char* where;
        uint8_t kind;
        int32_t priority;
        bool downstreamBids;  // rule 1: a sink downstream bids first
        bool switchWins;
        uint8_t kindAfter;
    };
    const Case cases[] = {
        {"video", 0, INT32_MIN, false, true, 3},
        {"video", 0, INT32_MIN, true, false, 3},  // the sink's bid of kind 3, priority 0
        {"audio", 2, 1, false, false, 2},
        {"audio", 2, 0, false, true, 3},
        {"audio", 3, 5, false, true, 3},
        {"output", 2, 0, false, false, 2},
        {"output", 3, -1, false, true, 2},
    };
    for (const Case& c : cases) {
        TRig rig(1);
        TOwned<TComponent> bidder(new TComponent(nullptr));
        TOwned<TComponent> downstream(new TComponent(nullptr));
        auto* in = new TKXNXImageSinkPin(
            downstream.get(), [&](TNXPin*, void*, const INXNotifyOperation& op, TNXNotifyState) {
                if (auto* r = OperationAs<TNXPumpRequestOperation>(op)) {
                    r->Master = downstream.get();
                    r->Kind = 3;
                    r->Priority = 0;
                }
                return TNXNotifyResult{};
            });
        if (c.downstreamBids) in->Link(rig.sw->OutputPin());
        auto request = std::make_shared<TNXPumpRequestOperation>();
        request->Master = bidder.get();
        request->Kind = c.kind;
        request->Priority = c.priority;
        const std::string where = c.where;
        if (where == "video") rig.video[0]->Out->Notify(request);
        if (where == "audio") rig.audio[0]->Out->Notify(request);
        if (where == "output") rig.sink->In->Notify(request);
        EXPECT_EQ(request->Master == rig.sw.get(), c.switchWins) << where << int(c.kind);
        EXPECT_EQ(rig.sw->Master(), c.switchWins) << where << int(c.kind);
        EXPECT_EQ(request->Kind, c.kindAfter) << where << int(c.kind);
        if (c.switchWins) {
            EXPECT_EQ(request->Priority, 0);
        }
        in->Link(nullptr);
        TObject::Free(in);
    }
    // Once the video output has started, a request at a video input is dropped.
    TRig rig(1);
    rig.video[0]->Start(4, 2, vfGray8);
    auto request = std::make_shared<TNXPumpRequestOperation>();
    rig.video[0]->Out->Notify(request);
    EXPECT_EQ(request->Master, nullptr);
    EXPECT_EQ(rig.sink->Count<TNXPumpRequestOperation>(), 0);
}

int PeriodsOf(int ms) {
    int n = 0;
    for (int p : QSClockGenPeriods()) n += p == ms;
    return n;
}

TEST(KXQueuedSwitch, TimerOnlyWhileMasterAndReleasedAtTheStop) {
    struct Case {
        int64_t period;
        bool master;
        int expectedMs;  // 0: no timer
    };
    for (const Case& c : {Case{333333, true, 33}, Case{333333, false, 0},
                          Case{9999, true, 1} /* 0 ms, taken as 1 */}) {
        TRig rig(1);
        const int before = PeriodsOf(c.expectedMs);
        if (c.master) rig.video[0]->Out->Notify(MakeOperation<TNXPumpRequestOperation>());
        ASSERT_EQ(rig.sw->Master(), c.master);
        rig.video[0]->Start(4, 2, vfGray8, c.period);
        rig.video[0]->Out->Notify(MakeOperation<TNXStartPumpOperation>());
        EXPECT_TRUE(rig.sw->PumpStarted());
        EXPECT_EQ(rig.sink->Count<TNXStartPumpOperation>(), 1);
        EXPECT_EQ(rig.sw->HasTimer(), c.expectedMs != 0);
        if (c.expectedMs) {
            EXPECT_EQ(PeriodsOf(c.expectedMs), before + 1);
        }
        // A tick asks the clock thread for a run; while paused it does not.
        const int pending = rig.sw->ClockThread()->Pending();
        QSTickClockGens();
        EXPECT_EQ(rig.sw->ClockThread()->Pending(), pending + (c.expectedMs ? 1 : 0));
        rig.sw->SetPaused(true);
        QSTickClockGens();
        EXPECT_EQ(rig.sw->ClockThread()->Pending(), pending + (c.expectedMs ? 1 : 0));
        rig.sw->SetPaused(false);
        rig.video[0]->Stop();
        EXPECT_FALSE(rig.sw->HasTimer());
        EXPECT_FALSE(rig.sw->PumpStarted());
        if (c.expectedMs) {
            EXPECT_EQ(PeriodsOf(c.expectedMs), before);
        }
    }
}

TEST(KXQueuedSwitch, StartPumpWaitsForTheAudioWhenItIsLinked) {
    TRig rig(1);
    TAudioSink audioSink;
    audioSink.In->Link(rig.sw->AudioOutputPin());
    rig.video[0]->Start(4, 2, vfGray8);
    rig.video[0]->Out->Notify(MakeOperation<TNXStartPumpOperation>());
    EXPECT_FALSE(rig.sw->PumpStarted());
    rig.audio[0]->Start();
    rig.audio[0]->Out->Notify(MakeOperation<TNXStartPumpOperation>());
    EXPECT_TRUE(rig.sw->PumpStarted());
    EXPECT_EQ(audioSink.Count<TNXStartPumpOperation>(), 1);
    audioSink.In->Link(nullptr);
}

TEST(KXQueuedSwitch, PullLimits) {
    TRig rig(2);
    auto* c0 = rig.Channel(0);
    c0->Queuing()->SetEnabled(true);
    rig.video[0]->Start(4, 2, vfGray8);
    for (int i = 0; i < 100; ++i) rig.video[0]->Send(Flat(1));
    // Not master: a pull passes up for every queue under 100, then a run.
    const int pending = rig.sw->ClockThread()->Pending();
    rig.sink->In->Notify(MakeOperation<TNXMasterPumpOperation>(rig.sink.get(), 0));
    EXPECT_EQ(rig.video[0]->CountUpstream<TNXMasterPumpOperation>(), 0);  // 100 queued
    EXPECT_EQ(rig.video[1]->CountUpstream<TNXMasterPumpOperation>(), 1);
    EXPECT_EQ(rig.audio[0]->Upstream.size(), 1u);
    EXPECT_EQ(rig.sw->ClockThread()->Pending(), pending + 1);
    rig.Run();
    // Master: a pull from downstream changes nothing; each run pulls for
    // the channels whose video queue is under ThresholdMin.
    rig.sink->In->Notify(MakeOperation<TNXPumpRequestOperation>());
    ASSERT_TRUE(rig.sw->Master());
    for (auto& v : rig.video) v->Upstream.clear();
    rig.sink->In->Notify(MakeOperation<TNXMasterPumpOperation>(rig.sink.get(), 0));
    EXPECT_EQ(rig.video[1]->CountUpstream<TNXMasterPumpOperation>(), 0);
    EXPECT_EQ(rig.sw->ClockThread()->Pending(), 0);
    for (int i = 0; i < 40; ++i) rig.video[0]->Send(Flat(1));
    rig.sw->SetPaused(true);  // sends nothing, still pulls
    rig.sw->ClockThread()->Clock();
    rig.Run();
    EXPECT_EQ(rig.video[0]->CountUpstream<TNXMasterPumpOperation>(), 0);  // 40 >= 30
    ASSERT_EQ(rig.video[1]->CountUpstream<TNXMasterPumpOperation>(), 1);
    auto* pull = OperationAs<TNXMasterPumpOperation>(rig.video[1]->Upstream.back());
    EXPECT_EQ(pull->Master, rig.sw.get());
}

TEST(KXQueuedSwitch, PauseSendsOneNoticeOnTheAudioOutput) {
    TRig rig(1);
    TAudioSink audioSink;
    audioSink.In->Link(rig.sw->AudioOutputPin());
    rig.sw->SetPaused(true);
    rig.sw->SetPaused(true);
    EXPECT_EQ(audioSink.Count<TNXQSPauseOperation>(), 1);
    EXPECT_EQ(rig.sink->Count<TNXQSPauseOperation>(), 0);
    rig.video[0]->Start(4, 2, vfGray8);
    rig.video[0]->Send(Flat(1));
    rig.Run();
    EXPECT_EQ(rig.Frames(), 0);
    rig.sw->SetPaused(false);
    rig.sw->SetPaused(false);
    EXPECT_EQ(audioSink.Count<TNXQSResumeOperation>(), 1);
    rig.sw->ClockThread()->Clock();
    rig.Run();
    EXPECT_EQ(rig.Frames(), 1);
    audioSink.In->Link(nullptr);
}

// ---- stopping -------------------------------------------------------------------------

TEST(KXQueuedSwitch, TheOutputStopsWhenTheLastRunningChannelStops) {
    for (bool lastIsActive : {true, false}) {
        TRig rig(2);
        rig.sw->SetActiveChannelIndex(0);
        rig.sink->In->Notify(MakeOperation<TNXPumpRequestOperation>());  // master: a timer
        rig.video[0]->Start(4, 2, vfGray8, 400000);
        rig.video[1]->Start(4, 2, vfGray8, 400000);
        rig.video[0]->Out->Notify(MakeOperation<TNXStartPumpOperation>());
        ASSERT_TRUE(rig.sw->HasTimer());
        TTestSource* first = lastIsActive ? rig.video[1].get() : rig.video[0].get();
        TTestSource* last = lastIsActive ? rig.video[0].get() : rig.video[1].get();
        first->Stop();
        EXPECT_EQ(rig.sink->Count<TNXStopOperation>(), 0);
        last->Stop();
        EXPECT_EQ(rig.sink->Count<TNXStopOperation>(), 1) << lastIsActive;
        EXPECT_FALSE(rig.sw->VideoStarted());
        EXPECT_FALSE(rig.sw->HasTimer()) << lastIsActive;
        // A stop at an inactive channel once the output has stopped sends no second one.
        rig.video[1]->Stop();
        EXPECT_EQ(rig.sink->Count<TNXStopOperation>(), 1);
    }
}

// ---- channels: order, copies and form files ------------------------------------------

TEST(KXQueuedSwitch, MovingAChannelMovesItsPins) {
    TRig rig(4);
    std::vector<TKXQueuedInputItem*> order = {rig.Channel(0), rig.Channel(1), rig.Channel(2),
                                              rig.Channel(3)};
    rig.Channel(0)->SetIndex(3);  // more than one place
    rig.Channel(2)->SetIndex(0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.sw->InputPins()->GetPin(i), rig.Channel(i)->InputPin()) << i;
        EXPECT_EQ(rig.sw->AudioInputPins()->GetPin(i), rig.Channel(i)->AudioInputPin()) << i;
    }
    EXPECT_EQ(rig.Channel(3), order[0]);
    // Deleting one takes its pins out of the lists.
    rig.sw->InputChannels()->Delete(1);
    EXPECT_EQ(rig.sw->InputPins()->GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rig.sw->InputPins()->GetPin(i), rig.Channel(i)->InputPin()) << i;
    // An index left beyond the channels there are means no active channel.
    rig.sw->SetActiveChannelIndex(2);
    rig.sw->InputChannels()->Delete(2);
    EXPECT_EQ(rig.sw->GetActiveChannelIndex(), 2);
    rig.video[0]->Start(4, 2, vfGray8);
    rig.video[0]->Send(Flat(1));
    rig.Run();
    EXPECT_EQ(rig.Frames(), 0);
}

TEST(KXQueuedSwitch, CopyingChannelsFailsBeforeAnythingChanges) {
    TRig rig(2);
    TRig other(1);
    EXPECT_THROW(rig.sw->SetInputChannels(other.sw->InputChannels()), EConvertError);
    EXPECT_EQ(rig.sw->InputChannels()->Count(), 2);
    EXPECT_THROW(rig.Channel(0)->SetQueuing(other.Channel(0)->Queuing()), EConvertError);
    TRig empty(0);
    rig.sw->SetInputChannels(empty.sw->InputChannels());
    EXPECT_EQ(rig.sw->InputChannels()->Count(), 0);
    EXPECT_EQ(rig.sw->InputPins()->GetCount(), 0);
}

TEST(KXQueuedSwitch, FormFileRoundTrip) {
    KXQueuedSwitch::Register();
    RegisterClass(TDataModule::StaticClass());
    auto root = MakeOwned<TDataModule>(nullptr);
    root->SetName("G");
    auto* sw = new TKXQueuedSwitch(root.get());
    sw->SetName("Q");
    auto* c0 = sw->InputChannels()->Add();
    auto* c1 = sw->InputChannels()->Add();
    c1->SetThresholdMax(7);
    c1->Queuing()->SetEnabled(true);
    c0->Queuing()->SetPreserveLastFrame(true);
    sw->SetActiveChannelIndex(1);
    const std::string text = WriteComponentText(*root);
    EXPECT_NE(text.find("ActiveChannelIndex = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Paused = False"), std::string::npos) << text;
    EXPECT_NE(text.find("ThresholdMax = 7"), std::string::npos) << text;
    EXPECT_EQ(text.find("ThresholdMin"), std::string::npos) << text;
    auto reread = ReadComponentText(text);
    auto* q2 = dynamic_cast<TKXQueuedSwitch*>(reread->FindComponent("Q"));
    ASSERT_NE(q2, nullptr);
    ASSERT_EQ(q2->InputChannels()->Count(), 2);
    EXPECT_EQ(q2->GetActiveChannelIndex(), 1);
    EXPECT_EQ(q2->InputChannels()->GetItem(1)->GetThresholdMax(), 7);
    EXPECT_TRUE(q2->InputChannels()->GetItem(1)->Queuing()->GetEnabled());
    EXPECT_TRUE(q2->InputChannels()->GetItem(0)->Queuing()->GetPreserveLastFrame());
    EXPECT_EQ(q2->InputPins()->GetCount(), 2);
    EXPECT_EQ(WriteComponentText(*reread), text);
}

// ---- on real threads ------------------------------------------------------------------

// Sources on their own threads feed the channels while the clock thread
// sends and the test's thread adds, deletes and reorders channels and
// switches between them; then the switch is destroyed with frames in flight.
TEST(KXQueuedSwitchThreaded, ChannelsChangeAndTheSwitchGoesAwayWhileFramesFlow) {
    TWatchdog watchdog(std::chrono::seconds(60), "queued switch");
    auto sw = MakeOwned<TKXQueuedSwitch>(nullptr);
    auto sink = MakeOwned<TTestSink>(nullptr);
    std::atomic<int> received{0};
    auto* in = new TKXNXImageSinkPin(sink.get(), [&](TNXPin*, void*, const INXNotifyOperation& op,
                                                     TNXNotifyState) {
        if (OperationAs<TNXSuppliedBufferOperation>(op)) ++received;
        return TNXNotifyResult{};
    });
    in->Link(sw->OutputPin());
    constexpr int kSources = 3;
    std::vector<TOwned<TTestSource>> sources;
    for (int i = 0; i < kSources; ++i) {
        sources.push_back(MakeOwned<TTestSource>(nullptr));
        auto* c = sw->InputChannels()->Add();
        c->Queuing()->SetEnabled(i % 2 == 0);
        c->InputPin()->Link(sources.back()->Out);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> feeders;
    for (int i = 0; i < kSources; ++i)
        feeders.emplace_back([&, i] {
            auto frame = Flat(uint8_t(i));
            sources[i]->Start(4, 2, vfGray8);
            while (!stop) {
                sources[i]->Send(frame);
                frame->WritePixels()[0] ^= 1;  // the sender reuses its buffer
                std::this_thread::yield();
            }
            sources[i]->Stop();
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received < 20 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_GE(received.load(), 20);
    for (int round = 0; round < 200; ++round) {
        auto* c = sw->InputChannels()->Add();
        c->Queuing()->SetEnabled(round % 2 == 0);
        sw->SetActiveChannelIndex(round % 4);
        c->SetIndex(0);
        sw->InputChannels()->GetItem(1)->SetIndex(sw->InputChannels()->Count() - 1);
        sw->SetPaused(round % 7 == 0);
        sw->InputChannels()->Delete(0);
        for (int i = 0; i < sw->InputChannels()->Count(); ++i)
            if (!sw->InputChannels()->GetItem(i)->InputPin()->IsConnected() && i < kSources)
                sw->InputChannels()->GetItem(i)->InputPin()->Link(sources[i]->Out);
    }
    sw->SetPaused(false);
    // Destroyed while the feeders still send.
    sw.reset();
    stop = true;
    for (auto& t : feeders) t.join();
    in->Link(nullptr);
    TObject::Free(in);
    SUCCEED() << received.load() << " frames";
}

}  // namespace
