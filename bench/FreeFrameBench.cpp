// The effect host's own cost per 1920 x 1080 frame, with an effect that does
// no pixel work, in frame copies: the single-input path (one copy: the
// processed frame is a copy of the one kept), and the two-input path with
// inputs of the instance's size (no copy) and with one input smaller
// (the padding copy of that input). Reports frame_ms, copy_ms and copies.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "streamcontrol/KXFreeFrame.h"

namespace {

using namespace kv;
using TClock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080;

double Ms(TClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Host(benchmark::State& st, int inputs, int secondWidth) {
    setenv("KV_NULL_EFFECT_INPUTS", inputs == 2 ? "2" : "1", 1);
    TOwned<TComponent> owner(new TComponent(nullptr));
    TOwned<TKXFreeFrame> host(new TKXFreeFrame(nullptr));
    host->GetInputPins()->SetCount(inputs);
    std::vector<TOwned<TKXNXImageSourcePin>> sources;
    for (int i = 0; i < inputs; ++i) {
        sources.emplace_back(new TKXNXImageSourcePin(owner.get(), {}));
        static_cast<TNXSinkPin*>(host->GetInputPins()->GetPin(i))->Link(sources.back().get());
    }
    TOwned<TKXNXImageSinkPin> sink(new TKXNXImageSinkPin(owner.get(), {}));
    sink->Link(host->OutputPin());
    host->SetFilterFileName(KV_FF_NULL);
    for (int i = 0; i < inputs; ++i)
        sources[i]->Notify(
            MakeOperation<TNXStartFrameOperation>(i ? secondWidth : kW, kH, 400000, vfRGB24));
    std::vector<IKXImageBuffer> frames;
    for (int i = 0; i < inputs; ++i) {
        frames.push_back(TKXImageBuffer::Create(i ? secondWidth : kW, kH, vfRGB24));
        frames.back()->Fill(TColor(0x203040 + i));
    }
    IKXImageBuffer copy = TKXImageBuffer::Create(kW, kH, vfRGB24);
    double frameMs = 0, copyMs = 0;
    for (auto _ : st) {
        const auto t0 = TClock::now();
        for (int i = 0; i < inputs; ++i) sources[i]->SubmitBuffer(frames[i]);
        const auto t1 = TClock::now();
        ippiCopy_8u_C3R(frames[0]->ReadPixels(), frames[0]->LineStep(), copy->WritePixels(),
                        copy->LineStep(), {kW, kH});
        benchmark::ClobberMemory();
        const auto t2 = TClock::now();
        frameMs += Ms(t1 - t0);
        copyMs += Ms(t2 - t1);
    }
    const double n = double(st.iterations());
    st.counters["frame_ms"] = frameMs / n;
    st.counters["copy_ms"] = copyMs / n;
    st.counters["copies"] = frameMs / copyMs;
    sink->Link(nullptr);
    host.reset();
}

BENCHMARK_CAPTURE(Host, SingleInput, 1, kW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Host, TwoInputsOfTheInstanceSize, 2, kW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Host, TwoInputsOneSmaller, 2, 1280)->Unit(benchmark::kMillisecond);

}  // namespace
