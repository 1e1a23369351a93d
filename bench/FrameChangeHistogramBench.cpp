// The frame change's and the histogram's per-frame work, components and
// all (without the filter base's copy of the frame), beside OpenCV's
// nearest operation on the same frames: the absolute difference and the
// saturated difference of two frames, and the histogram of each channel.
// Grey cases read the 24-bit frame's bytes as a grey frame three times as
// wide, on both sides.
#include <map>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "bench/BenchSupport.h"
#include "combiners/KXFrameChange.h"
#include "combiners/KXHistogram.h"

namespace {

using kvbench::TBenchFrame;
using namespace kv;

class TFrameChange : public TKXFrameChange {
public:
    TFrameChange() : TKXFrameChange(nullptr) {}
    using TKXFrameChange::FilterInternalOperation;
};

class THistogram : public TKXHistogram {
public:
    THistogram() : TKXHistogram(nullptr) {}
    using TKXHistogram::IntStart;
    using TKXHistogram::ProcessImage;
};

// The bench frame's pixels as a frame of the component layer: 24-bit, or
// grey three times as wide. Made once per width and kind, outside the timing.
IKXImageBuffer AsFrame(const TBenchFrame& in, bool grey) {
    static std::map<std::pair<const TBenchFrame*, bool>, IKXImageBuffer> frames;
    IKXImageBuffer& f = frames[{&in, grey}];
    if (!f) {
        const int width = grey ? 3 * in.roi.cols : in.roi.cols;
        f = TKXImageBuffer::Create(width, in.roi.rows, grey ? vfGray8 : vfRGB24);
        f->LoadFromRaw(in.Src(), in.Step());
    }
    return f;
}

cv::Mat AsMat(const TBenchFrame& in, bool grey) {
    return grey ? in.roi.reshape(1) : in.roi;
}

// Frames alternate between two inputs of other noise, so each call combines
// two different frames, as a live stream does.
void FrameChange(const char* name, TKXFrameChangeOperation op, bool grey, const char* peer,
                 void (*theirs)(const cv::Mat& current, const cv::Mat& previous, cv::Mat& out)) {
    kvbench::Compare(
        "FrameChange", name,
        [op, grey](const TBenchFrame& in, TBenchFrame&) {
            static std::map<std::pair<int, bool>, TFrameChange*> changes;
            static std::map<std::pair<int, bool>, IKXImageBuffer> outs;
            static bool odd = false;
            const auto key = std::make_pair(in.roi.cols, grey);
            TFrameChange*& change = changes[key];
            IKXImageBuffer& out = outs[key];
            const IKXImageBuffer a = AsFrame(in, grey);
            const IKXImageBuffer b = AsFrame(kvbench::InputFrame(in.roi.cols, 2), grey);
            if (!change) {
                change = new TFrameChange;  // lives for the whole run
                out = TKXImageBuffer::CreateCopy(*a);
                out->WritePixels();
                change->FilterInternalOperation(b, out);  // the first frame of the stream
            }
            change->SetFrameChangeOperation(op);
            odd = !odd;
            change->FilterInternalOperation(odd ? a : b, out);
            return ippStsNoErr;
        },
        peer,
        [grey, theirs](const TBenchFrame& in, cv::Mat& out) {
            static bool odd = false;
            odd = !odd;
            const cv::Mat a = AsMat(in, grey);
            const cv::Mat b = AsMat(kvbench::InputFrame(in.roi.cols, 2), grey);
            cv::Mat o = grey ? out.reshape(1) : out;
            theirs(odd ? a : b, odd ? b : a, o);
        });
}

void Histogram(const char* name, bool grey) {
    kvbench::Compare(
        "Histogram", name,
        [grey](const TBenchFrame& in, TBenchFrame&) {
            static std::map<std::pair<int, bool>, THistogram*> histograms;
            THistogram*& h = histograms[{in.roi.cols, grey}];
            const IKXImageBuffer frame = AsFrame(in, grey);
            if (!h) {
                h = new THistogram;  // lives for the whole run
                h->IntStart(frame->Width(), frame->Height());
            }
            h->ProcessImage(frame);
            return ippStsNoErr;
        },
        grey ? "calcHist" : "calcHist x3",
        [grey](const TBenchFrame& in, cv::Mat&) {
            const cv::Mat m = AsMat(in, grey);
            cv::Mat hist;
            const int bins[] = {256};
            const float range[] = {0, 256};
            const float* ranges[] = {range};
            for (int c = 0; c < (grey ? 1 : 3); ++c) {
                const int channels[] = {c};
                cv::calcHist(&m, 1, channels, cv::Mat(), hist, 1, bins, ranges);
            }
        });
}

const int kRegistered = [] {
    using M = const cv::Mat&;
    FrameChange("AbsDiff", fcoAbsDiff, false, "absdiff",
                [](M c, M p, cv::Mat& o) { cv::absdiff(c, p, o); });
    FrameChange("SubtractNew", fcoSubtractNew, false, "subtract",
                [](M c, M p, cv::Mat& o) { cv::subtract(c, p, o); });
    FrameChange("AbsDiffGrey", fcoAbsDiff, true, "absdiff",
                [](M c, M p, cv::Mat& o) { cv::absdiff(c, p, o); });
    FrameChange("SubtractNewGrey", fcoSubtractNew, true, "subtract",
                [](M c, M p, cv::Mat& o) { cv::subtract(c, p, o); });
    Histogram("Colour", false);
    Histogram("Grey", true);
    return 0;
}();

}  // namespace
