// The frame-rate converter's blend of two 1920 x 1080 frames beside
// cv::addWeighted on the same frames with the same weights; reports ours_ms,
// opencv_ms and ratio = OpenCV time / our time (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <opencv2/core.hpp>
#include <random>

#include "streamcontrol/KXChangeRate.h"

namespace {

using namespace kv;
using TClock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080;

IKXImageBuffer Random(unsigned seed) {
    auto f = TKXImageBuffer::Create(kW, kH, vfRGB24);
    std::mt19937 rng(seed);
    uint8_t* p = f->WritePixels();
    for (size_t i = 0; i < f->GetSize(); ++i) p[i] = uint8_t(rng());
    return f;
}

void Blend(benchmark::State& st) {
    const IKXImageBuffer a = Random(1), b = Random(2);
    IKXImageBuffer out = TKXImageBuffer::Create(kW, kH, vfRGB24);
    cv::Mat ma(kH, kW, CV_8UC3, const_cast<uint8_t*>(a->ReadPixels()), a->LineStep());
    cv::Mat mb(kH, kW, CV_8UC3, const_cast<uint8_t*>(b->ReadPixels()), b->LineStep());
    cv::Mat mo(kH, kW, CV_8UC3);
    double ours = 0, theirs = 0;
    for (auto _ : st) {
        const auto t0 = TClock::now();
        TKXChangeRate::BlendBuffers(*a, *b, *out, 0.6, 0.4);
        benchmark::ClobberMemory();
        const auto t1 = TClock::now();
        cv::addWeighted(ma, 0.6, mb, 0.4, 0.0, mo);
        benchmark::ClobberMemory();
        const auto t2 = TClock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(st.iterations());
    st.counters["ours_ms"] = ours / n;
    st.counters["opencv_ms"] = theirs / n;
    st.counters["ratio"] = theirs / ours;
}

BENCHMARK(Blend)->Name("ChangeRate/Blend1080p")->Unit(benchmark::kMillisecond);

}  // namespace
