// The two-image arithmetic and logic primitives, the copy and the fill on
// 1920 x 1080 24-bit frames beside OpenCV's operation on the same frames,
// one thread; and one compositing frame beside the combine operation alone
// and a frame copy. Each benchmark times both sides in the same run and
// reports ours_ms, opencv_ms and ratio = OpenCV time / our time (above 1: we
// are faster); the compositing one reports its cost beyond the combine
// operation in frame copies.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <opencv2/core.hpp>
#include <random>
#include <string>

#include "bench/BenchSupport.h"
#include "frame/KXCommonCombine.h"
#include "required/Ipp.h"

namespace {

using namespace kv;
using TClock = std::chrono::steady_clock;

constexpr int kW = 1920, kH = 1080;
const IppiSize kRoi{kW, kH};

cv::Mat RandomImage(unsigned seed) {
    cv::Mat m(kH, kW, CV_8UC3);
    std::mt19937 rng(seed);
    for (int y = 0; y < kH; ++y) {
        uint8_t* p = m.ptr<uint8_t>(y);
        for (int x = 0; x < kW * 3; ++x) p[x] = uint8_t(rng() % 256);
    }
    return m;
}

struct TImages {
    cv::Mat a = RandomImage(1), b = RandomImage(2), out = cv::Mat(kH, kW, CV_8UC3);
    int Step(const cv::Mat& m) const { return int(m.step); }
};

TImages& Images() {
    static TImages images;
    return images;
}

double Ms(TClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

using kvbench::TBenchFrame;
using TScaledFn = ipp::TPrimitivePointer<ipp::sig::ippiAdd_8u_C3RSfs>;
using TBinaryFn = ipp::TPrimitivePointer<ipp::sig::ippiAnd_8u_C3R>;

// The second operand: the same width, other noise.
const TBenchFrame& Second(const TBenchFrame& in) {
    return kvbench::InputFrame(in.roi.cols, 2);
}

kvbench::TOurs Scaled(TScaledFn& fn) {
    return [&fn](const TBenchFrame& in, TBenchFrame& out) {
        const TBenchFrame& b = Second(in);
        return fn(in.Src(), in.Step(), b.Src(), b.Step(), out.Dst(), out.Step(), in.Size(), 0);
    };
}

kvbench::TOurs Binary(TBinaryFn& fn, int channels = 3) {
    return [&fn, channels](const TBenchFrame& in, TBenchFrame& out) {
        const TBenchFrame& b = Second(in);
        return fn(in.Src(), in.Step(), b.Src(), b.Step(), out.Dst(), out.Step(),
                  {in.roi.cols * 3 / channels, in.roi.rows});
    };
}

// An OpenCV operation on the two operands.
template <class Op>
kvbench::TTheirs Peer(Op op) {
    return [op](const TBenchFrame& in, cv::Mat& o) { op(in.roi, Second(in).roi, o); };
}

// A compositing component whose overlap is the combine's addition.
class TAddCombine : public TKXCommonCombine {
public:
    TAddCombine() : TKXCommonCombine(nullptr) {
        pins_ = new TNXPinList(this, true);
        for (int i = 0; i < 2; ++i) {
            auto* pin = new TKXNXQueuedImageSinkPin(
                this, NXDispatch<TKXMultiInput>(this, &TKXMultiInput::SinkDispatch));
            pins_->Add(pin);
            Inputs()->Add(pin);
        }
    }
    ~TAddCombine() override {
        Inputs()->Clear();
        TObject::Free(pins_);
    }
    TKXNXQueuedImageSinkPin* Pin(int i) const { return Input(i); }

protected:
    void DoCombineOp(const uint8_t* src1, int src1Step, const uint8_t* src2, int src2Step,
                     uint8_t* dst, int dstStep, const IppiSize& roi, int) override {
        ippiAdd_8u_C3RSfs(src1, src1Step, src2, src2Step, dst, dstStep, roi, 0);
    }

private:
    TNXPinList* pins_;
};

// One output frame of two 1920 x 1080 inputs with image 1 at (ox, oy) (the
// output is the rectangle that bounds both), beside the addition of the
// overlap alone and a copy of one input frame.
void Composite(benchmark::State& st, int ox, int oy) {
    TOwned<TAddCombine> combine(new TAddCombine);
    TOwned<TComponent> owner(new TComponent(nullptr));
    TOwned<TKXNXImageSourcePin> src1(new TKXNXImageSourcePin(owner.get(), {}));
    TOwned<TKXNXImageSourcePin> src2(new TKXNXImageSourcePin(owner.get(), {}));
    TOwned<TKXNXImageSinkPin> sink(new TKXNXImageSinkPin(owner.get(), {}));
    combine->Pin(0)->Link(src1.get());
    combine->Pin(1)->Link(src2.get());
    sink->Link(combine->OutputPin());
    combine->GetOffset()->SetHorizontal(ox);
    combine->GetOffset()->SetVertical(oy);
    src1->Notify(MakeOperation<TNXStartFrameOperation>(kW, kH, 400000, vfRGB24));
    src2->Notify(MakeOperation<TNXStartFrameOperation>(kW, kH, 400000, vfRGB24));
    TImages& m = Images();
    const IKXImageBuffer a = TKXImageBuffer::CreateFromRaw(m.a.data, kW, kH, vfRGB24, m.Step(m.a));
    const IKXImageBuffer b = TKXImageBuffer::CreateFromRaw(m.b.data, kW, kH, vfRGB24, m.Step(m.b));
    const IppiSize overlap{kW - ox, kH - oy};
    double frameMs = 0, opMs = 0, copyMs = 0;
    for (auto _ : st) {
        const auto t0 = TClock::now();
        src1->SubmitBuffer(a);
        src2->SubmitBuffer(b);
        const auto t1 = TClock::now();
        ippiAdd_8u_C3RSfs(a->ReadPixels(), a->LineStep(), b->ReadPixels(), b->LineStep(),
                          m.out.ptr<Ipp8u>(), m.Step(m.out), overlap, 0);
        benchmark::ClobberMemory();
        const auto t2 = TClock::now();
        ippiCopy_8u_C3R(a->ReadPixels(), a->LineStep(), m.out.ptr<Ipp8u>(), m.Step(m.out), kRoi);
        benchmark::ClobberMemory();
        const auto t3 = TClock::now();
        frameMs += Ms(t1 - t0);
        opMs += Ms(t2 - t1);
        copyMs += Ms(t3 - t2);
    }
    const double n = double(st.iterations());
    st.counters["frame_ms"] = frameMs / n;
    st.counters["op_ms"] = opMs / n;
    st.counters["copy_ms"] = copyMs / n;
    st.counters["copies_beyond_op"] = (frameMs - opMs) / copyMs;
    sink->Link(nullptr);
    combine.reset();  // before the pins it is linked to
}

const bool kRegistered = [] {
    using M = const cv::Mat&;
    const std::string g = "Arithmetic";
    kvbench::Compare(g, "Add", Scaled(ippiAdd_8u_C3RSfs), "add",
                     Peer([](M a, M b, cv::Mat& o) { cv::add(a, b, o); }));
    kvbench::Compare(g, "Subtract", Scaled(ippiSub_8u_C3RSfs), "subtract",
                     Peer([](M a, M b, cv::Mat& o) { cv::subtract(b, a, o); }));
    kvbench::Compare(g, "Multiply", Scaled(ippiMul_8u_C3RSfs), "multiply",
                     Peer([](M a, M b, cv::Mat& o) { cv::multiply(a, b, o); }));
    kvbench::Compare(g, "Divide", Scaled(ippiDiv_8u_C3RSfs), "divide",
                     Peer([](M a, M b, cv::Mat& o) { cv::divide(b, a, o); }));
    kvbench::Compare(g, "And", Binary(ippiAnd_8u_C3R), "bitwise_and",
                     Peer([](M a, M b, cv::Mat& o) { cv::bitwise_and(a, b, o); }));
    kvbench::Compare(g, "Or", Binary(ippiOr_8u_C3R), "bitwise_or",
                     Peer([](M a, M b, cv::Mat& o) { cv::bitwise_or(a, b, o); }));
    kvbench::Compare(g, "Xor", Binary(ippiXor_8u_C3R), "bitwise_xor",
                     Peer([](M a, M b, cv::Mat& o) { cv::bitwise_xor(a, b, o); }));
    kvbench::Compare(g, "AbsDiff", Binary(ippiAbsDiff_8u_C1R, 1), "absdiff",
                     Peer([](M a, M b, cv::Mat& o) { cv::absdiff(a, b, o); }));
    kvbench::Compare(
        g, "Copy",
        [](const TBenchFrame& in, TBenchFrame& out) {
            return ippiCopy_8u_C3R(in.Src(), in.Step(), out.Dst(), out.Step(), in.Size());
        },
        "copyTo", [](const TBenchFrame& in, cv::Mat& o) { in.roi.copyTo(o); });
    static const Ipp8u value[3] = {1, 2, 3};
    kvbench::Compare(
        g, "Set",
        [](const TBenchFrame& in, TBenchFrame& out) {
            return ippiSet_8u_C3R(value, out.Dst(), out.Step(), in.Size());
        },
        "setTo", [](const TBenchFrame&, cv::Mat& o) { o.setTo(cv::Scalar(1, 2, 3)); });
    benchmark::RegisterBenchmark("Arithmetic/CompositeFrameOverlapOnly", [](benchmark::State& st) {
        Composite(st, 0, 0);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Arithmetic/CompositeFrameWithPanes", [](benchmark::State& st) {
        Composite(st, 480, 270);
    })->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
