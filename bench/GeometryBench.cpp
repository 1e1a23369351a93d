// The geometric primitives on a 1920 x 1080 24-bit frame beside OpenCV's
// operation on the same frame, one thread: mirror against cv::flip, resize
// to 1280 x 720 against cv::resize (linear and cubic), a 30 degree rotation
// against cv::warpAffine and a perspective warp against cv::warpPerspective
// (both linear, with the same matrix). Each benchmark times both sides in
// the same run and reports ours_ms, opencv_ms and ratio = OpenCV time / our
// time (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "frame/KXDispatcher.h"
#include "frame/KXResizeDispatcher.h"
#include "required/Ipp.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080;

struct TImages {
    cv::Mat in = cv::Mat(kH, kW, CV_8UC3), out = cv::Mat(kH, kW, CV_8UC3);
    cv::Mat small = cv::Mat(720, 1280, CV_8UC3);
    TImages() {
        ippiImageJaehne_8u_C3R(in.ptr<Ipp8u>(), int(in.step), {kW, kH});
        std::mt19937 rng(3);
        for (int y = 0; y < kH; ++y) {
            Ipp8u* p = in.ptr<Ipp8u>(y);
            for (int x = 0; x < kW * 3; ++x)
                p[x] = cv::saturate_cast<Ipp8u>(p[x] + int(rng() % 21) - 10);
        }
    }
};

TImages& Images() {
    static TImages images;
    return images;
}

double Ms(TClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Pair(benchmark::State& st, const std::function<void()>& ours,
          const std::function<void()>& theirs) {
    ours();  // binds the pointer outside the timing
    theirs();
    double oursMs = 0, theirsMs = 0;
    for (auto _ : st) {
        const auto t0 = TClock::now();
        ours();
        benchmark::ClobberMemory();
        const auto t1 = TClock::now();
        theirs();
        benchmark::ClobberMemory();
        const auto t2 = TClock::now();
        oursMs += Ms(t1 - t0);
        theirsMs += Ms(t2 - t1);
    }
    const double n = double(st.iterations());
    st.counters["ours_ms"] = oursMs / n;
    st.counters["opencv_ms"] = theirsMs / n;
    st.counters["ratio"] = theirsMs / oursMs;
}

void Register(const char* name, std::function<void()> ours, std::function<void()> theirs) {
    benchmark::RegisterBenchmark((std::string("Geometry/") + name).c_str(),
                                 [ours, theirs](benchmark::State& st) { Pair(st, ours, theirs); })
        ->Unit(benchmark::kMillisecond);
}

const IppiRect kWhole{0, 0, kW, kH};

int Registered = [] {
    Register(
        "Mirror",
        [] {
            TImages& m = Images();
            ippiMirror_8u_C3R(m.in.ptr<Ipp8u>(), int(m.in.step), m.out.ptr<Ipp8u>(),
                              int(m.out.step), {kW, kH}, ippAxsBoth);
        },
        [] { cv::flip(Images().in, Images().out, -1); });
    for (auto entry : {std::tuple{"ResizeLinear", int(IPPI_INTER_LINEAR), int(cv::INTER_LINEAR)},
                       std::tuple{"ResizeCubic", int(IPPI_INTER_CUBIC), int(cv::INTER_CUBIC)}}) {
        // Plain copies: clang captures no structured binding.
        const char* name = std::get<0>(entry);
        const int interp = std::get<1>(entry), cvInterp = std::get<2>(entry);
        Register(
            name,
            [interp] {
                TImages& m = Images();
                ippiResize_8u_C3R(m.in.ptr<Ipp8u>(), {kW, kH}, int(m.in.step), kWhole,
                                  m.small.ptr<Ipp8u>(), int(m.small.step), {1280, 720}, 1280.0 / kW,
                                  720.0 / kH, interp);
            },
            [cvInterp] {
                cv::resize(Images().in, Images().small, {1280, 720}, 0, 0, cvInterp);
            });
    }
    static double xs, ys;
    ippiGetRotateShift(kW / 2, kH / 2, 30, &xs, &ys);
    Register(
        "Rotate30Linear",
        [] {
            TImages& m = Images();
            ippiRotate_8u_C3R(m.in.ptr<Ipp8u>(), {kW, kH}, int(m.in.step), kWhole,
                              m.out.ptr<Ipp8u>(), int(m.out.step), kWhole, 30, xs, ys,
                              IPPI_INTER_LINEAR);
        },
        [] {
            const double a = 30 * M_PI / 180;
            const cv::Mat mat = (cv::Mat_<double>(2, 3) << std::cos(a), std::sin(a), xs,
                                 -std::sin(a), std::cos(a), ys);
            cv::warpAffine(Images().in, Images().out, mat, {kW, kH}, cv::INTER_LINEAR,
                           cv::BORDER_TRANSPARENT);
        });
    static double persp[3][3];
    const double quad[4][2] = {{200, 100}, {1700, 20}, {1900, 1060}, {30, 900}};
    ippiGetPerspectiveTransform(kWhole, quad, persp);
    Register(
        "PerspectiveLinear",
        [] {
            TImages& m = Images();
            ippiWarpPerspective_8u_C3R(m.in.ptr<Ipp8u>(), {kW, kH}, int(m.in.step), kWhole,
                                       m.out.ptr<Ipp8u>(), int(m.out.step), kWhole, persp,
                                       IPPI_INTER_LINEAR);
        },
        [] {
            cv::Mat mat(3, 3, CV_64F, &persp[0][0]);
            cv::warpPerspective(Images().in, Images().out, mat, {kW, kH}, cv::INTER_LINEAR,
                                cv::BORDER_TRANSPARENT);
        });
    return 0;
}();

}  // namespace
