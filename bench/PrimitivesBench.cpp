// Each primitive on a 1920 x 1080 24-bit frame beside the nearest OpenCV
// operation on the same frame, one thread. After the runs a table gives both
// times and the ratio OpenCV time / our time (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "frame/KXDispatcher.h"

namespace {

constexpr int kW = 1920, kH = 1080, kBorder = 8;

// A frame with a band of border pixels around it, as the components hand
// the primitives a region inside a larger frame.
struct TFrame {
    cv::Mat full;  // (kW + 2 border) x (kH + 2 border)
    cv::Mat roi;   // the kW x kH region
    TFrame()
        : full(kH + 2 * kBorder, kW + 2 * kBorder, CV_8UC3),
          roi(full(cv::Rect(kBorder, kBorder, kW, kH))) {}
    const Ipp8u* Src() const { return roi.ptr<Ipp8u>(); }
    Ipp8u* Dst() { return roi.ptr<Ipp8u>(); }
    int Step() const { return static_cast<int>(full.step); }
};

// Smooth rings plus noise, so that neither flat nor purely random input is
// all a primitive sees.
const TFrame& Input() {
    static const TFrame frame = [] {
        TFrame f;
        ippiImageJaehne_8u_C3R(f.full.ptr<Ipp8u>(), f.Step(), {f.full.cols, f.full.rows});
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> noise(-20, 20);
        for (int y = 0; y < f.full.rows; ++y) {
            Ipp8u* p = f.full.ptr<Ipp8u>(y);
            for (int x = 0; x < f.full.cols * 3; ++x)
                p[x] = cv::saturate_cast<Ipp8u>(p[x] + noise(rng));
        }
        return f;
    }();
    return frame;
}

struct TPair {
    std::function<void(TFrame&)> ours;
    std::function<void(cv::Mat&)> theirs;  // empty when OpenCV has no such operation
    std::string peer;
};

std::map<std::string, TPair>& Pairs() {
    static std::map<std::string, TPair> pairs;
    return pairs;
}

const IppiSize kRoi{kW, kH};

void Add(const std::string& name, std::function<void(TFrame&)> ours, std::string peer,
         std::function<void(cv::Mat&)> theirs) {
    Pairs()[name] = {std::move(ours), std::move(theirs), std::move(peer)};
}

cv::Mat Kernel(std::initializer_list<float> v, int size, float divisor, bool flip) {
    cv::Mat k(size, size, CV_32F);
    auto it = v.begin();
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) k.at<float>(i, j) = *it++ / divisor;
    if (flip) cv::flip(k, k, -1);  // our kernels convolve, filter2D correlates
    return k;
}

void Register() {
    const TFrame& in = Input();
    auto neighbourhood = [&](auto& fn, int m) {
        return [&fn, &in, m](TFrame& out) {
            fn(in.Src(), in.Step(), out.Dst(), out.Step(), kRoi, {m, m}, {m / 2, m / 2});
        };
    };
    Add("Box3x3", neighbourhood(ippiFilterBox_8u_C3R, 3), "blur", [&](cv::Mat& o) {
        cv::blur(in.roi, o, {3, 3});
    });
    Add("Box5x5", neighbourhood(ippiFilterBox_8u_C3R, 5), "blur", [&](cv::Mat& o) {
        cv::blur(in.roi, o, {5, 5});
    });
    Add("Min3x3", neighbourhood(ippiFilterMin_8u_C3R, 3), "erode", [&](cv::Mat& o) {
        cv::erode(in.roi, o, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    });
    Add("Max5x5", neighbourhood(ippiFilterMax_8u_C3R, 5), "dilate", [&](cv::Mat& o) {
        cv::dilate(in.roi, o, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}));
    });
    Add("Median3x3", neighbourhood(ippiFilterMedian_8u_C3R, 3), "medianBlur",
        [&](cv::Mat& o) { cv::medianBlur(in.roi, o, 3); });
    Add("Median5x5", neighbourhood(ippiFilterMedian_8u_C3R, 5), "medianBlur",
        [&](cv::Mat& o) { cv::medianBlur(in.roi, o, 5); });

    auto fixed = [&](auto& fn) {
        return [&fn, &in](TFrame& out) { fn(in.Src(), in.Step(), out.Dst(), out.Step(), kRoi); };
    };
    auto masked = [&](auto& fn, IppiMaskSize m) {
        return
            [&fn, &in, m](TFrame& out) { fn(in.Src(), in.Step(), out.Dst(), out.Step(), kRoi, m); };
    };
    auto filter2D = [&](cv::Mat k) {
        return [&in, k](cv::Mat& o) { cv::filter2D(in.roi, o, -1, k); };
    };
    Add("PrewittHoriz", fixed(ippiFilterPrewittHoriz_8u_C3R), "filter2D",
        filter2D(Kernel({1, 1, 1, 0, 0, 0, -1, -1, -1}, 3, 1, true)));
    Add("PrewittVert", fixed(ippiFilterPrewittVert_8u_C3R), "filter2D",
        filter2D(Kernel({-1, 0, 1, -1, 0, 1, -1, 0, 1}, 3, 1, true)));
    Add("SobelHoriz", fixed(ippiFilterSobelHoriz_8u_C3R), "Sobel",
        [&](cv::Mat& o) { cv::Sobel(in.roi, o, CV_8U, 0, 1, 3); });
    Add("SobelVert", fixed(ippiFilterSobelVert_8u_C3R), "Sobel",
        [&](cv::Mat& o) { cv::Sobel(in.roi, o, CV_8U, 1, 0, 3, -1); });
    Add("RobertsDown", fixed(ippiFilterRobertsDown_8u_C3R), "filter2D",
        filter2D(Kernel({0, 0, 0, 0, 1, 0, 0, 0, -1}, 3, 1, true)));
    Add("RobertsUp", fixed(ippiFilterRobertsUp_8u_C3R), "filter2D",
        filter2D(Kernel({0, 0, 0, 0, 1, 0, -1, 0, 0}, 3, 1, true)));
    Add("Sharpen", fixed(ippiFilterSharpen_8u_C3R), "filter2D",
        filter2D(Kernel({-1, -1, -1, -1, 16, -1, -1, -1, -1}, 3, 8, true)));
    Add("Laplace3x3", masked(ippiFilterLaplace_8u_C3R, ippMskSize3x3), "Laplacian",
        [&](cv::Mat& o) { cv::Laplacian(in.roi, o, CV_8U, 3); });
    Add("Laplace5x5", masked(ippiFilterLaplace_8u_C3R, ippMskSize5x5), "Laplacian",
        [&](cv::Mat& o) { cv::Laplacian(in.roi, o, CV_8U, 5); });
    Add("Gauss3x3", masked(ippiFilterGauss_8u_C3R, ippMskSize3x3), "GaussianBlur", [&](cv::Mat& o) {
        cv::GaussianBlur(in.roi, o, {3, 3}, 0);
    });
    Add("Gauss5x5", masked(ippiFilterGauss_8u_C3R, ippMskSize5x5), "GaussianBlur", [&](cv::Mat& o) {
        cv::GaussianBlur(in.roi, o, {5, 5}, 0);
    });
    Add("Hipass3x3", masked(ippiFilterHipass_8u_C3R, ippMskSize3x3), "filter2D",
        filter2D(Kernel({-1, -1, -1, -1, 8, -1, -1, -1, -1}, 3, 1, false)));
    Add("Hipass5x5", masked(ippiFilterHipass_8u_C3R, ippMskSize5x5), "filter2D", filter2D([] {
            cv::Mat k(5, 5, CV_32F, cv::Scalar(-1));
            k.at<float>(2, 2) = 24;
            return k;
        }()));
    Add("Lowpass3x3", masked(ippiFilterLowpass_8u_C3R, ippMskSize3x3), "blur", [&](cv::Mat& o) {
        cv::blur(in.roi, o, {3, 3});
    });
    Add("Lowpass5x5", masked(ippiFilterLowpass_8u_C3R, ippMskSize5x5), "blur", [&](cv::Mat& o) {
        cv::blur(in.roi, o, {5, 5});
    });
    Add("MedianCross3x3", masked(ippiFilterMedianCross_8u_C3R, ippMskSize3x3), "medianBlur 3x3",
        [&](cv::Mat& o) { cv::medianBlur(in.roi, o, 3); });
    Add("MedianColor3x3", masked(ippiFilterMedianColor_8u_C3R, ippMskSize3x3), "medianBlur 3x3",
        [&](cv::Mat& o) { cv::medianBlur(in.roi, o, 3); });

    static std::vector<Ipp8u> wienerBuffer;
    int bytes = 0;
    ippiFilterWienerGetBufferSize(kRoi, {3, 3}, 3, &bytes);
    wienerBuffer.resize(static_cast<std::size_t>(bytes));
    Add(
        "Wiener3x3",
        [&](TFrame& out) {
            Ipp32f noise[3] = {0.01f, 0.01f, 0.01f};
            ippiFilterWiener_8u_C3R(in.Src(), in.Step(), out.Dst(), out.Step(), kRoi, {3, 3},
                                    {1, 1}, noise, wienerBuffer.data());
        },
        "blur+sqrBoxFilter (local statistics only)",
        [&](cv::Mat& o) {
            static cv::Mat sq;
            cv::blur(in.roi, o, {3, 3});
            cv::sqrBoxFilter(in.roi, sq, CV_32F, {3, 3});
        });

    static const Ipp32f twist[3][4] = {
        {0.9f, 0.1f, 0, 5}, {0.1f, 0.8f, 0.1f, -3}, {0, 0.2f, 0.9f, 1}};
    Add(
        "ColorTwist",
        [&](TFrame& out) {
            ippiColorTwist32f_8u_C3R(in.Src(), in.Step(), out.Dst(), out.Step(), kRoi, twist);
        },
        "transform",
        [&](cv::Mat& o) {
            cv::Mat m(3, 4, CV_32F, const_cast<Ipp32f*>(&twist[0][0]));
            cv::transform(in.roi, o, m);
        });
    static cv::Mat lut = [] {
        cv::Mat l(1, 256, CV_8U);
        for (int i = 0; i < 256; ++i) l.at<Ipp8u>(i) = static_cast<Ipp8u>(255 - i);
        return l;
    }();
    Add("GammaFwd", fixed(ippiGammaFwd_8u_C3R), "LUT",
        [&](cv::Mat& o) { cv::LUT(in.roi, lut, o); });
    Add("GammaInv", fixed(ippiGammaInv_8u_C3R), "LUT",
        [&](cv::Mat& o) { cv::LUT(in.roi, lut, o); });
    static const Ipp8u lo[3] = {40, 40, 40}, hi[3] = {200, 200, 200}, v0[3] = {0, 0, 0},
                       v1[3] = {255, 255, 255};
    Add(
        "ThresholdGTVal",
        [&](TFrame& out) {
            ippiThreshold_GTVal_8u_C3R(in.Src(), in.Step(), out.Dst(), out.Step(), kRoi, hi, v0);
        },
        "threshold TOZERO_INV",
        [&](cv::Mat& o) { cv::threshold(in.roi, o, 200, 0, cv::THRESH_TOZERO_INV); });
    Add(
        "ThresholdLTVal",
        [&](TFrame& out) {
            ippiThreshold_LTVal_8u_C3R(in.Src(), in.Step(), out.Dst(), out.Step(), kRoi, lo, v0);
        },
        "threshold TOZERO",
        [&](cv::Mat& o) { cv::threshold(in.roi, o, 39, 0, cv::THRESH_TOZERO); });
    Add(
        "ThresholdLTValGTVal",
        [&](TFrame& out) {
            ippiThreshold_LTValGTVal_8u_C3R(in.Src(), in.Step(), out.Dst(), out.Step(), kRoi, lo,
                                            v0, hi, v1);
        },
        "threshold x2",
        [&](cv::Mat& o) {
            cv::threshold(in.roi, o, 39, 0, cv::THRESH_TOZERO);
            cv::threshold(o, o, 200, 255, cv::THRESH_TRUNC);
        });
    static const Ipp32f grey[3] = {0.114f, 0.587f, 0.299f};
    static cv::Mat greyOut(kH, kW, CV_8UC1);
    Add(
        "ColorToGray",
        [&](TFrame&) {
            ippiColorToGray_8u_C3C1R(in.Src(), in.Step(), greyOut.ptr<Ipp8u>(),
                                     static_cast<int>(greyOut.step), kRoi, grey);
        },
        "cvtColor BGR2GRAY", [&](cv::Mat&) { cv::cvtColor(in.roi, greyOut, cv::COLOR_BGR2GRAY); });
    Add("Jaehne", [&](TFrame& out) { ippiImageJaehne_8u_C3R(out.Dst(), out.Step(), kRoi); }, "",
        {});
    Add(
        "Set",
        [&](TFrame& out) {
            ippsSet_8u(7, out.full.ptr<Ipp8u>(), static_cast<int>(out.full.total() * 3));
        },
        "Mat::setTo", [&](cv::Mat& o) { o.setTo(cv::Scalar::all(7)); });

    for (auto& entry : Pairs()) {
        const std::string& name = entry.first;
        auto& pair = entry.second;
        benchmark::RegisterBenchmark(("Ours/" + name).c_str(), [&pair](benchmark::State& st) {
            TFrame out;
            pair.ours(out);  // binds the pointer outside the timing
            for (auto _ : st) {
                pair.ours(out);
                benchmark::ClobberMemory();
            }
        })->Unit(benchmark::kMillisecond);
        if (pair.theirs)
            benchmark::RegisterBenchmark(("OpenCV/" + name).c_str(), [&pair](benchmark::State& st) {
                cv::Mat out(kH, kW, CV_8UC3);
                for (auto _ : st) {
                    pair.theirs(out);
                    benchmark::ClobberMemory();
                }
            })->Unit(benchmark::kMillisecond);
    }
}

// Keeps each run's time per iteration for the closing table.
class TRatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-22s %10s %10s %8s  %s\n", "primitive", "ours ms", "OpenCV ms", "ratio",
                    "OpenCV peer");
        for (const auto& [name, pair] : Pairs()) {
            const auto ours = times_.find("Ours/" + name);
            if (ours == times_.end()) continue;
            const auto theirs = times_.find("OpenCV/" + name);
            if (theirs == times_.end()) {
                std::printf("%-22s %10.3f %10s %8s  (none)\n", name.c_str(), ours->second, "-",
                            "-");
            } else {
                std::printf("%-22s %10.3f %10.3f %8.2f  %s\n", name.c_str(), ours->second,
                            theirs->second, theirs->second / ours->second, pair.peer.c_str());
            }
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    cv::setUseOptimized(true);
    Register();
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
