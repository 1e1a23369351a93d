// The four stream gates: the switch's held and re-announced start, what it
// lets through and drops; the format change; the snapshot in both modes and
// under pulses from another thread; the delay at 0, 30, lowered and below
// zero, keeping what it was given. And their form-file round trip.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "streamcontrol/KXChangeFormat.h"
#include "streamcontrol/KXDelay.h"
#include "streamcontrol/KXSnapshot.h"
#include "streamcontrol/KXSwitch.h"
#include "tests/support/Graph.h"

namespace {

using namespace kv;
using kvtest::TTestSink;
using kvtest::TTestSource;

template <class C>
struct TRig {
    TOwned<TTestSource> source = MakeOwned<TTestSource>(nullptr);
    TOwned<C> gate = MakeOwned<C>(nullptr);
    TOwned<TTestSink> sink = MakeOwned<TTestSink>(nullptr);
    TRig() {
        gate->InputPin()->Link(source->Out);
        sink->In->Link(gate->OutputPin());
    }
    int Frames() const { return int(sink->Frames.size()); }
};

IKXImageBuffer Flat(int w, int h, uint32_t grey) {
    auto f = TKXImageBuffer::Create(w, h, vfRGB24);
    f->Fill(TColor(0x010101 * grey));
    return f;
}

// ---- switch -----------------------------------------------------------------------

TEST(KXSwitch, DisabledBeforeTheStartHoldsItAndEnablingAnnouncesIt) {
    TRig<TKXSwitch> rig;
    rig.gate->SetEnabled(false);
    rig.source->Start(8, 6, vfGray8, 333333);
    rig.source->Send(Flat(8, 6, 1));
    EXPECT_EQ(rig.sink->Operations.size(), 0u);
    EXPECT_TRUE(rig.gate->StartHeld());
    rig.gate->SetEnabled(true);
    ASSERT_NE(rig.sink->LastStart(), nullptr);
    EXPECT_EQ(rig.sink->LastStart()->Width, 8);
    EXPECT_EQ(rig.sink->LastStart()->Height, 6);
    EXPECT_EQ(rig.sink->LastStart()->FramePeriod, 333333);
    EXPECT_EQ(rig.sink->LastStart()->VideoFormat, vfGray8);
    EXPECT_FALSE(rig.gate->StartHeld());
    rig.source->Send(Flat(8, 6, 2));
    EXPECT_EQ(rig.Frames(), 1);
    // Enabling again when already on announces nothing.
    rig.gate->SetEnabled(true);
    EXPECT_EQ(rig.sink->Count<TNXStartFrameOperation>(), 1);
    // A start held before a stop is still announced on re-enabling.
    rig.gate->SetEnabled(false);
    rig.source->Start(4, 2);
    rig.source->Stop();
    EXPECT_EQ(rig.sink->Count<TNXStopOperation>(), 1);
    rig.gate->SetEnabled(true);
    EXPECT_EQ(rig.sink->Count<TNXStartFrameOperation>(), 2);
    EXPECT_EQ(rig.sink->LastStart()->Width, 4);
}

TEST(KXSwitch, ResetOnEnableAnnouncesEveryTurnOn) {
    TRig<TKXSwitch> rig;
    rig.gate->SetResetOnEnable(true);
    rig.gate->SetEnabled(false);
    rig.gate->SetEnabled(true);  // nothing seen yet: nothing to announce
    EXPECT_EQ(rig.sink->Count<TNXStartFrameOperation>(), 0);
    rig.source->Start(8, 6);
    EXPECT_EQ(rig.sink->Count<TNXStartFrameOperation>(), 1);
    for (int i = 0; i < 3; ++i) {
        rig.gate->SetEnabled(false);
        rig.gate->SetEnabled(true);
    }
    EXPECT_EQ(rig.sink->Count<TNXStartFrameOperation>(), 4);
    // Through EnabledPin as well.
    TOwned<TComponent> owner(new TComponent(nullptr));
    auto* driver = new TNXBoolStatePin(owner.get(), {});
    rig.gate->EnabledPin()->Link(driver);
    driver->SetValue(false);
    EXPECT_FALSE(rig.gate->GetEnabled());
    driver->SetValue(true);
    EXPECT_EQ(rig.sink->Count<TNXStartFrameOperation>(), 5);
    rig.gate->EnabledPin()->Link(nullptr);
    TObject::Free(driver);
}

TEST(KXSwitch, WhatPassesAndWhatIsDropped) {
    TRig<TKXSwitch> rig;
    rig.source->Start(4, 2);
    rig.source->Out->Notify(MakeOperation<TNXQSPauseOperation>());
    rig.source->Out->Notify(MakeOperation<TNXQSResumeOperation>());
    rig.source->Out->Notify(MakeOperation<TNXQueryStreamOperation>());
    rig.source->Out->Notify(MakeOperation<TNXIgnoreStreamOperation>());
    auto pump = MakeOperation<TNXPumpRequestOperation>();
    rig.source->Out->Notify(pump);
    rig.source->Out->Notify(MakeOperation<TNXStartPumpOperation>());
    rig.gate->SetEnabled(false);
    rig.source->Send(Flat(4, 2, 1));
    rig.source->Stop();
    EXPECT_EQ(rig.sink->Count<TNXQSPauseOperation>(), 0);
    EXPECT_EQ(rig.sink->Count<TNXQSResumeOperation>(), 0);
    EXPECT_EQ(rig.sink->Count<TNXQueryStreamOperation>(), 0);
    EXPECT_EQ(rig.sink->Count<TNXIgnoreStreamOperation>(), 0);
    ASSERT_EQ(rig.sink->Count<TNXPumpRequestOperation>(), 1);
    EXPECT_EQ(rig.sink->Operations[1], pump);  // the same request
    EXPECT_EQ(rig.sink->Count<TNXStartPumpOperation>(), 1);
    EXPECT_EQ(rig.sink->Count<TNXSuppliedBufferOperation>(), 0);
    EXPECT_EQ(rig.sink->Count<TNXStopOperation>(), 1);
}

TEST(KXSwitch, UnlinkedInputAnswersAStartRequestWithAPumpRequest) {
    TOwned<TKXSwitch> sw = MakeOwned<TKXSwitch>(nullptr);
    TOwned<TTestSink> sink = MakeOwned<TTestSink>(nullptr);
    sink->In->Link(sw->OutputPin());
    sink->In->Notify(MakeOperation<TNXStartOperation>());
    EXPECT_EQ(sink->Count<TNXPumpRequestOperation>(), 1);
    // Linked, the request goes upstream instead.
    TOwned<TTestSource> source = MakeOwned<TTestSource>(nullptr);
    sw->InputPin()->Link(source->Out);
    sink->In->Notify(MakeOperation<TNXStartOperation>());
    EXPECT_EQ(sink->Count<TNXPumpRequestOperation>(), 1);
    EXPECT_EQ(source->CountUpstream<TNXStartOperation>(), 1);
}

// The re-announcement from the enabling thread and frames from the
// source's thread reach the receiver one at a time.
TEST(KXSwitchThread, ReAnnouncementNeverInterleavesWithAFrame) {
    TRig<TKXSwitch> rig;
    rig.gate->SetResetOnEnable(true);
    rig.source->Start(4, 2);
    std::atomic<bool> inside{false}, overlap{false};
    TKXNXImageSinkPin* probe = new TKXNXImageSinkPin(
        rig.sink.get(), [&](TNXPin*, void*, const INXNotifyOperation&, TNXNotifyState) {
            if (inside.exchange(true)) overlap = true;
            std::this_thread::yield();
            inside = false;
            return TNXNotifyResult{};
        });
    probe->Link(rig.gate->OutputPin());
    std::thread toggler([&] {
        for (int i = 0; i < 300; ++i) {
            rig.gate->SetEnabled(false);
            rig.gate->SetEnabled(true);
        }
    });
    for (int i = 0; i < 300; ++i) rig.source->Send(Flat(4, 2, i & 0xFF));
    toggler.join();
    EXPECT_FALSE(overlap);
    TObject::Free(probe);
}

// ---- change format -------------------------------------------------------------------

TEST(KXChangeFormat, ConvertsEveryFrameAndStoresThreeAsZero) {
    TRig<TKXChangeFormat> rig;
    rig.gate->SetFormat(vfGray8);
    rig.source->Start(6, 2);
    EXPECT_EQ(rig.sink->LastStart()->VideoFormat, vfGray8);
    rig.source->Send(Flat(6, 2, 0x40));
    ASSERT_EQ(rig.Frames(), 1);
    EXPECT_EQ(rig.sink->Frames[0]->VideoFormat(), vfGray8);
    EXPECT_EQ(kvtest::At(rig.sink->Frames[0], 5, 1), 0x40);
    rig.gate->SetFormat(3);
    EXPECT_EQ(rig.gate->GetFormat(), 0);
    rig.source->Send(Flat(6, 2, 0x40));
    EXPECT_EQ(rig.sink->Frames[1]->VideoFormat(), vfRGB24);
    EXPECT_THROW(rig.gate->SetFormat(4), EPropertyError);
    EXPECT_EQ(rig.gate->GetFormat(), 0);
}

// ---- snapshot ----------------------------------------------------------------------------

TEST(KXSnapshot, WithoutPreservedRateEachPulseSendsTheNewestFrame) {
    TRig<TKXSnapshot> rig;
    rig.source->Start(4, 2);
    EXPECT_FALSE(rig.gate->Snapshot());  // no frame yet
    IKXImageBuffer f = Flat(4, 2, 10);
    rig.source->Send(f);
    EXPECT_EQ(rig.Frames(), 0);
    EXPECT_TRUE(rig.gate->Snapshot());
    ASSERT_EQ(rig.Frames(), 1);
    EXPECT_EQ(kvtest::At(rig.sink->Frames[0], 0, 0), 10);
    // The sender rewrites its buffer: neither the kept frame nor the sent
    // snapshot changes.
    std::memset(f->WritePixels(), 99, f->GetSize());
    EXPECT_TRUE(rig.gate->Snapshot());
    EXPECT_EQ(kvtest::At(rig.sink->Frames[1], 0, 0), 10);
    rig.source->Send(Flat(4, 2, 20));
    rig.gate->Snapshot();
    EXPECT_EQ(kvtest::At(rig.sink->Frames[2], 0, 0), 20);
    EXPECT_EQ(kvtest::At(rig.sink->Frames[0], 0, 0), 10);  // a sent snapshot stays
}

TEST(KXSnapshot, WithPreservedRateEveryFrameSendsTheSnapshotBlackFirst) {
    TRig<TKXSnapshot> rig;
    rig.gate->SetPreserveFrameRate(true);
    rig.source->Start(4, 2);
    rig.source->Send(Flat(4, 2, 10));
    rig.source->Send(Flat(4, 2, 11));
    ASSERT_EQ(rig.Frames(), 2);
    EXPECT_EQ(kvtest::At(rig.sink->Frames[1], 3, 1), 0);
    EXPECT_EQ(rig.sink->Frames[1]->Width(), 4);
    EXPECT_TRUE(rig.gate->Snapshot());
    EXPECT_EQ(rig.Frames(), 2);  // sent with the next frame
    rig.source->Send(Flat(4, 2, 12));
    EXPECT_EQ(kvtest::At(rig.sink->Frames[2], 0, 0), 11);
    rig.source->Stop();
    // After the stop a pulse sends once, then nothing until a new frame.
    EXPECT_TRUE(rig.gate->Snapshot());
    EXPECT_EQ(kvtest::At(rig.sink->Frames[3], 0, 0), 12);
    EXPECT_FALSE(rig.gate->Snapshot());
    EXPECT_EQ(rig.Frames(), 4);
}

TEST(KXSnapshotThread, PulsesFromAnotherThreadWhileFramesFlow) {
    TRig<TKXSnapshot> rig;
    TOwned<TComponent> owner(new TComponent(nullptr));
    auto* clock = new TNXClockSourcePin(owner.get());
    rig.gate->SnapshotPin()->Link(clock);
    rig.source->Start(16, 8);
    rig.source->Send(Flat(16, 8, 1));
    std::thread pulser([&] {
        for (int i = 0; i < 200; ++i) clock->Pulse();
    });
    for (int i = 0; i < 200; ++i) rig.source->Send(Flat(16, 8, i & 0xFF));
    pulser.join();
    EXPECT_EQ(rig.Frames(), 200);
    for (const auto& f : rig.sink->Frames) {
        const uint8_t v = kvtest::At(f, 0, 0);
        EXPECT_EQ(kvtest::At(f, 15, 7, 2), v);  // never half of one frame and half of another
    }
    rig.gate->SnapshotPin()->Link(nullptr);
    TObject::Free(clock);
}

// ---- delay -----------------------------------------------------------------------------------

TEST(KXDelay, HoldsFrameDelayFrames) {
    struct TCase {
        int delay;
        int sent;      // frames in
        int expected;  // frames out
    };
    for (TCase c : {TCase{0, 5, 5}, TCase{30, 30, 0}, TCase{30, 31, 1}, TCase{-4, 5, 5}}) {
        SCOPED_TRACE(c.delay);
        TRig<TKXDelay> rig;
        if (c.delay != 30) rig.gate->SetFrameDelay(c.delay);
        rig.source->Start(2, 2);
        for (int i = 0; i < c.sent; ++i) rig.source->Send(Flat(2, 2, i));
        ASSERT_EQ(rig.Frames(), c.expected);
        for (int i = 0; i < c.expected; ++i) EXPECT_EQ(kvtest::At(rig.sink->Frames[i], 0, 0), i);
    }
    EXPECT_EQ(TKXDelay(nullptr).GetFrameDelay(), 30);
}

TEST(KXDelay, LoweringReleasesTheSurplusAndAStopKeepsTheList) {
    TRig<TKXDelay> rig;
    rig.gate->SetFrameDelay(5);
    rig.source->Start(2, 2);
    IKXImageBuffer reused = Flat(2, 2, 0);
    for (int i = 0; i < 5; ++i) {
        // One buffer written again and again by its sender.
        std::memset(reused->WritePixels(), i, reused->GetSize());
        rig.source->Send(reused);
    }
    rig.source->Stop();
    EXPECT_EQ(rig.gate->Held(), 5);
    rig.gate->SetFrameDelay(2);
    rig.source->Start(2, 2);
    rig.source->Send(Flat(2, 2, 9));
    ASSERT_EQ(rig.Frames(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kvtest::At(rig.sink->Frames[i], 0, 0), i);
    EXPECT_EQ(rig.gate->Held(), 2);
}

// ---- form files ----------------------------------------------------------------------------

TEST(StreamGates, FormFileRoundTrip) {
    KXSwitch::Register();
    KXChangeFormat::Register();
    KXSnapshot::Register();
    KXDelay::Register();
    RegisterClass(TDataModule::StaticClass());
    auto root = MakeOwned<TDataModule>(nullptr);
    root->SetName("G");
    auto* sw = new TKXSwitch(root.get());
    sw->SetName("Gate");
    sw->SetEnabled(false);
    sw->SetResetOnEnable(true);
    auto* cf = new TKXChangeFormat(root.get());
    cf->SetName("Grey");
    cf->SetFormat(vfGray8);
    cf->InputPin()->Link(sw->OutputPin());
    auto* sn = new TKXSnapshot(root.get());
    sn->SetName("Shot");
    sn->SetPreserveFrameRate(true);
    sn->InputPin()->Link(cf->OutputPin());
    auto* de = new TKXDelay(root.get());
    de->SetName("Later");
    de->SetFrameDelay(4);
    de->InputPin()->Link(sn->OutputPin());
    const std::string text = WriteComponentText(*root);
    EXPECT_NE(text.find("PreserveFrameRate = True"), std::string::npos) << text;
    auto copy = ReadComponentText(text);
    auto* sw2 = dynamic_cast<TKXSwitch*>(copy->FindComponent("Gate"));
    auto* de2 = dynamic_cast<TKXDelay*>(copy->FindComponent("Later"));
    ASSERT_TRUE(sw2 && de2);
    EXPECT_FALSE(sw2->GetEnabled());
    EXPECT_TRUE(sw2->GetResetOnEnable());
    EXPECT_EQ(de2->GetFrameDelay(), 4);
    EXPECT_EQ(dynamic_cast<TKXChangeFormat*>(copy->FindComponent("Grey"))->GetFormat(), vfGray8);
    EXPECT_EQ(WriteComponentText(*copy), text);
}

}  // namespace
