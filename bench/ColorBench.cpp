// The colour-space conversions on a 1920 x 1080 frame beside cv::cvtColor on
// the same frame, one thread. Each benchmark times both sides in the same
// run and reports ours_ms, opencv_ms and ratio = OpenCV time / our time
// (above 1: we are faster). Hue models are set beside OpenCV's _FULL codes,
// which spread the hue over 0..255 as ours do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "frame/KXConvDispatcher.h"
#include "frame/KXDispatcher.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr int kW = 1920, kH = 1080;

// Smooth gradients with noise: every hue and lightness, no flat areas.
const cv::Mat& Input() {
    static const cv::Mat m = [] {
        cv::Mat img(kH, kW, CV_8UC3);
        std::mt19937 rng(7);
        for (int y = 0; y < kH; ++y) {
            uint8_t* p = img.ptr<uint8_t>(y);
            for (int x = 0; x < kW; ++x) {
                p[3 * x] = uint8_t(x * 255 / kW);
                p[3 * x + 1] = uint8_t(y * 255 / kH);
                p[3 * x + 2] = uint8_t((x + y + rng() % 32) & 255);
            }
        }
        return img;
    }();
    return m;
}

using TConv = ipp::TPrimitivePointer<ipp::sig::ippiColorConvert_8u_C3R>;

void Pair(benchmark::State& st, TConv& ours, int code) {
    const cv::Mat& in = Input();
    cv::Mat out(kH, kW, CV_8UC3), theirs(kH, kW, CV_8UC3);
    auto runOurs = [&] {
        ours(in.ptr<Ipp8u>(), int(in.step), out.ptr<Ipp8u>(), int(out.step), {kW, kH});
    };
    auto runTheirs = [&] { cv::cvtColor(in, theirs, code); };
    runOurs();  // binds the pointer outside the timing
    runTheirs();
    double oursMs = 0, theirsMs = 0;
    for (auto _ : st) {
        const auto t0 = TClock::now();
        runOurs();
        benchmark::ClobberMemory();
        const auto t1 = TClock::now();
        runTheirs();
        benchmark::ClobberMemory();
        const auto t2 = TClock::now();
        oursMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirsMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(st.iterations());
    st.counters["ours_ms"] = oursMs / n;
    st.counters["opencv_ms"] = theirsMs / n;
    st.counters["ratio"] = theirsMs / oursMs;
}

void Register(const char* name, TConv& ours, int code) {
    benchmark::RegisterBenchmark((std::string("Color/") + name).c_str(), [&ours, code](
                                                                             benchmark::State& st) {
        Pair(st, ours, code);
    })->Unit(benchmark::kMillisecond);
}

const int kRegistered = [] {
    Register("RGBToHSV", ippiRGBToHSV_8u_C3R, cv::COLOR_RGB2HSV_FULL);
    Register("HSVToRGB", ippiHSVToRGB_8u_C3R, cv::COLOR_HSV2RGB_FULL);
    Register("RGBToHLS", ippiRGBToHLS_8u_C3R, cv::COLOR_RGB2HLS_FULL);
    Register("HLSToRGB", ippiHLSToRGB_8u_C3R, cv::COLOR_HLS2RGB_FULL);
    Register("BGRToLab", ippiBGRToLab_8u_C3R, cv::COLOR_BGR2Lab);
    Register("LabToBGR", ippiLabToBGR_8u_C3R, cv::COLOR_Lab2BGR);
    Register("RGBToLUV", ippiRGBToLUV_8u_C3R, cv::COLOR_RGB2Luv);
    Register("LUVToRGB", ippiLUVToRGB_8u_C3R, cv::COLOR_Luv2RGB);
    Register("RGBToXYZ", ippiRGBToXYZ_8u_C3R, cv::COLOR_RGB2XYZ);
    Register("XYZToRGB", ippiXYZToRGB_8u_C3R, cv::COLOR_XYZ2RGB);
    Register("RGBToYCbCr", ippiRGBToYCbCr_8u_C3R, cv::COLOR_RGB2YCrCb);
    Register("YCbCrToRGB", ippiYCbCrToRGB_8u_C3R, cv::COLOR_YCrCb2RGB);
    Register("RGBToYUV", ippiRGBToYUV_8u_C3R, cv::COLOR_RGB2YUV);
    Register("YUVToRGB", ippiYUVToRGB_8u_C3R, cv::COLOR_YUV2RGB);
    return 0;
}();

}  // namespace
