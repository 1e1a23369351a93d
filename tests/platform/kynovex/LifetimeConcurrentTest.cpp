// Components freed while other threads send operations through their pins:
// destruction unlinks every pin and waits for what is in flight first, so
// nothing reaches a component whose destruction has begun.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/Graph.h"

namespace {

using namespace kv;

class TPassFilter : public TKXCommonFilter {
public:
    using TKXCommonFilter::TKXCommonFilter;
};

class TFlatGen : public TKXCommonGen {
public:
    using TKXCommonGen::TKXCommonGen;

protected:
    void GenerateFrame(IKXImageBuffer& buffer, bool&, bool&) override { buffer->Fill(clGray); }
};

// Sends start requests upstream from its input until told to stop.
struct TRequester {
    TOwned<TComponent> owner = MakeOwned<TDataModule>(nullptr);
    TKXNXImageSinkPin* in = new TKXNXImageSinkPin(
        owner.get(), [](TNXPin*, void*, const INXNotifyOperation&, TNXNotifyState) {
            return TNXNotifyResult{};
        });
    std::atomic<bool> stop{false};
    std::thread thread;
    void Run() {
        thread = std::thread([this] {
            while (!stop) in->Notify(MakeOperation<TNXStartOperation>());
        });
    }
    ~TRequester() {
        stop = true;
        if (thread.joinable()) thread.join();
        TObject::Free(in);
    }
};

TEST(LifetimeConcurrent, AFilterFreedWhileRequestsFromDownstreamCrossIt) {
    qs::QSSetManualThreads(false);
    for (int round = 0; round < 50; ++round) {
        auto gen = MakeOwned<TFlatGen>(nullptr);
        gen->SetRate(2000);
        gen->ImageSize()->SetWidth(4);
        gen->ImageSize()->SetHeight(4);
        auto* filter = new TPassFilter(nullptr);
        filter->InputPin()->Link(gen->OutputPin());
        TRequester requester;
        requester.in->Link(filter->OutputPin());
        requester.Run();
        std::this_thread::sleep_for(std::chrono::microseconds(200 + 50 * (round % 8)));
        TObject::Free(filter);  // its input pin goes while requests travel through it
        EXPECT_FALSE(requester.in->IsConnected());
    }
}

TEST(LifetimeConcurrent, AGeneratorFreedWhileStartRequestsArriveStartsNoClock) {
    qs::QSSetManualThreads(false);
    for (int round = 0; round < 50; ++round) {
        auto* gen = new TFlatGen(nullptr);
        gen->SetRate(2000);
        gen->ImageSize()->SetWidth(4);
        gen->ImageSize()->SetHeight(4);
        TRequester requester;
        requester.in->Link(gen->OutputPin());
        requester.Run();
        std::this_thread::sleep_for(std::chrono::microseconds(100 + 50 * (round % 8)));
        // Another thread stops the stream meanwhile, as a host would.
        std::thread stopper([gen] { gen->StopStream(); });
        stopper.join();
        TObject::Free(gen);  // a start arriving now must not start a clock on it
    }
}

}  // namespace
