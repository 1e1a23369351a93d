// Morphology, histograms, equalisation and noise beside OpenCV's nearest
// operation on the same frames. Grey cases read the 24-bit frame's bytes as
// a grey frame three times as wide, on both sides.
#include <map>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/BenchSupport.h"
#include "filters/KXHistogramEqualize.h"
#include "frame/KXDispatcher.h"

namespace {

using kvbench::TBenchFrame;
using namespace kv;

IppiSize GreySize(const TBenchFrame& f) {
    return {3 * f.roi.cols, f.roi.rows};
}

// The equalisation's own per-frame work, without the filter base's copy.
class TEqualize : public TKXHistogramEqualize {
public:
    TEqualize() : TKXHistogramEqualize(nullptr) {}
    using TKXHistogramEqualize::GrayScaleOperation;
};

void Morphology(const char* name, bool erode, int side) {
    kvbench::Compare(
        "ImageFilters", name,
        [erode, side](const TBenchFrame& in, TBenchFrame& out) {
            const std::vector<Ipp8u> cells(size_t(side * side), 1);
            return (erode ? ippiErode_8u_C3R : ippiDilate_8u_C3R)(
                in.Src(), in.Step(), out.Dst(), out.Step(), in.Size(), cells.data(), {side, side},
                {side / 2, side / 2});
        },
        erode ? "erode rect" : "dilate rect",
        [erode, side](const TBenchFrame& in, cv::Mat& out) {
            const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, {side, side});
            if (erode)
                cv::erode(in.roi, out, k);
            else
                cv::dilate(in.roi, out, k);
        });
}

const int kRegistered = [] {
    Morphology("Erode3x3", true, 3);
    Morphology("Dilate3x3", false, 3);
    Morphology("Erode5x5", true, 5);
    Morphology("Dilate5x5", false, 5);
    kvbench::Compare(
        "ImageFilters", "HistogramGrey",
        [](const TBenchFrame& in, TBenchFrame&) {
            Ipp32s hist[256], levels[257];
            return ippiHistogramEven_8u_C1R(in.Src(), in.Step(), GreySize(in), hist, levels, 257, 0,
                                            256);
        },
        "calcHist",
        [](const TBenchFrame& in, cv::Mat&) {
            cv::Mat hist;
            const cv::Mat grey = in.roi.reshape(1);
            const int channels[] = {0}, bins[] = {256};
            const float range[] = {0, 256};
            const float* ranges[] = {range};
            cv::calcHist(&grey, 1, channels, cv::Mat(), hist, 1, bins, ranges);
        });
    kvbench::Compare(
        "ImageFilters", "HistogramColour",
        [](const TBenchFrame& in, TBenchFrame&) {
            Ipp32s h[3][256], l[3][257];
            Ipp32s* hist[3] = {h[0], h[1], h[2]};
            Ipp32s* levels[3] = {l[0], l[1], l[2]};
            int n[3] = {257, 257, 257};
            Ipp32s lo[3] = {0, 0, 0}, hi[3] = {256, 256, 256};
            return ippiHistogramEven_8u_C3R(in.Src(), in.Step(), in.Size(), hist, levels, n, lo, hi);
        },
        "calcHist x3",
        [](const TBenchFrame& in, cv::Mat&) {
            cv::Mat hist;
            const int bins[] = {256};
            const float range[] = {0, 256};
            const float* ranges[] = {range};
            for (int c = 0; c < 3; ++c) {
                const int channels[] = {c};
                cv::calcHist(&in.roi, 1, channels, cv::Mat(), hist, 1, bins, ranges);
            }
        });
    kvbench::Compare(
        "ImageFilters", "EqualizeGrey",
        [](const TBenchFrame& in, TBenchFrame&) {
            // The frames are made once per width, outside the timing.
            static std::map<int, std::pair<IKXImageBuffer, IKXImageBuffer>> frames;
            static TEqualize equalize;
            auto& f = frames[in.roi.cols];
            if (!f.first) {
                const IppiSize size = GreySize(in);
                f.first = TKXImageBuffer::Create(size.width, size.height, vfGray8);
                f.first->LoadFromRaw(in.Src(), in.Step());
                f.second = TKXImageBuffer::CreateCopy(*f.first);
            }
            equalize.GrayScaleOperation(f.first, f.second);
            return ippStsNoErr;
        },
        "equalizeHist",
        [](const TBenchFrame& in, cv::Mat& out) {
            cv::Mat grey = out.reshape(1);
            cv::equalizeHist(in.roi.reshape(1), grey);
        });
    kvbench::Compare(
        "ImageFilters", "GaussNoise",
        [](const TBenchFrame&, TBenchFrame& out) {
            static unsigned seed = 31192;
            return ippiAddRandGauss_Direct_8u_C3IR(out.Dst(), out.Step(), out.Size(), 0, 20, &seed);
        },
        "randn + add",
        [](const TBenchFrame& in, cv::Mat& out) {
            static cv::RNG rng(31192);
            static cv::Mat noise;
            noise.create(in.roi.size(), CV_16SC3);
            rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(20));
            cv::add(in.roi, noise, out, cv::noArray(), CV_8UC3);
        });
    kvbench::Compare(
        "ImageFilters", "UniformNoise",
        [](const TBenchFrame&, TBenchFrame& out) {
            static unsigned seed = 31192;
            return ippiAddRandUniform_Direct_8u_C3IR(out.Dst(), out.Step(), out.Size(), 0, 40, &seed);
        },
        "randu + add",
        [](const TBenchFrame& in, cv::Mat& out) {
            static cv::RNG rng(31192);
            static cv::Mat noise;
            noise.create(in.roi.size(), CV_8UC3);
            rng.fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(41));
            cv::add(in.roi, noise, out);
        });
    return 0;
}();

}  // namespace
