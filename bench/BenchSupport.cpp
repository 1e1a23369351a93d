#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string_view>
#include <vector>

#include "frame/KXDispatcher.h"
#include "platform/ipp/IppThreads.h"

namespace kvbench {
namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct TEntry {
    std::string name, peer;
    int width;
};

std::vector<TEntry>& Entries() {
    static std::vector<TEntry> entries;
    return entries;
}

void Time(benchmark::State& st, const TOurs& ours, const TTheirs& theirs, int width,
          int outChannels) {
    const TBenchFrame& in = InputFrame(width);
    TBenchFrame out(width, kHeight, outChannels);
    cv::Mat peerOut(kHeight, width, outChannels == 1 ? CV_8UC1 : CV_8UC3);
    // The first call binds the pointer outside the timing and shows whether
    // the primitive works at all.
    if (const IppStatus s = ours(in, out); s < ippStsNoErr) {
        st.SkipWithError(("status " + std::to_string(s)).c_str());
        return;
    }
    if (theirs) theirs(in, peerOut);
    double oursMs = 0, theirsMs = 0;
    for (auto _ : st) {
        const auto t0 = TClock::now();
        const IppStatus s = ours(in, out);
        benchmark::ClobberMemory();
        const auto t1 = TClock::now();
        if (s < ippStsNoErr) {
            st.SkipWithError(("status " + std::to_string(s)).c_str());
            return;
        }
        if (theirs) theirs(in, peerOut);
        benchmark::ClobberMemory();
        const auto t2 = TClock::now();
        oursMs += Ms(t1 - t0);
        theirsMs += Ms(t2 - t1);
    }
    const double n = static_cast<double>(st.iterations());
    st.counters["ours_ms"] = oursMs / n;
    if (theirs) {
        st.counters["opencv_ms"] = theirsMs / n;
        st.counters["ratio"] = theirsMs / oursMs;
    }
}

// Keeps the median of each comparison's counters for the closing table.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!median && !single) continue;
            auto& c = counters_[r.run_name.str()];
            for (const char* key : {"ours_ms", "opencv_ms", "ratio"})
                if (auto it = r.counters.find(key); it != r.counters.end()) c[key] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nMedians of the repetitions; ratio = OpenCV time / ours (above 1: we are faster)\n");
        std::printf("%-30s %6s %9s %9s %7s  %s\n", "primitive", "width", "ours ms", "OpenCV ms",
                    "ratio", "OpenCV peer");
        for (const TEntry& e : Entries()) {
            const auto it = counters_.find(e.name + "/" + std::to_string(e.width));
            if (it == counters_.end()) continue;
            auto value = [&](const char* key) {
                const auto v = it->second.find(key);
                return v == it->second.end() ? -1.0 : v->second;
            };
            if (value("ratio") < 0)
                std::printf("%-30s %6d %9.3f %9s %7s  (none)\n", e.name.c_str(), e.width,
                            value("ours_ms"), "-", "-");
            else
                std::printf("%-30s %6d %9.3f %9.3f %7.2f  %s\n", e.name.c_str(), e.width,
                            value("ours_ms"), value("opencv_ms"), value("ratio"), e.peer.c_str());
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> counters_;
};

}  // namespace

TBenchFrame::TBenchFrame(int width, int height, int channels)
    : full(height + 2 * kBorder, width + 2 * kBorder, channels == 1 ? CV_8UC1 : CV_8UC3),
      roi(full(cv::Rect(kBorder, kBorder, width, height))) {
    full.setTo(cv::Scalar::all(0));
}

const TBenchFrame& InputFrame(int width, unsigned seed) {
    static std::map<std::pair<int, unsigned>, TBenchFrame> frames;
    const auto key = std::make_pair(width, seed);
    if (auto it = frames.find(key); it != frames.end()) return it->second;
    TBenchFrame f(width, kHeight);
    ippiImageJaehne_8u_C3R(f.full.ptr<Ipp8u>(), f.Step(), {f.full.cols, f.full.rows});
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int y = 0; y < f.full.rows; ++y) {
        Ipp8u* p = f.full.ptr<Ipp8u>(y);
        for (int x = 0; x < f.full.cols * 3; ++x) p[x] = cv::saturate_cast<Ipp8u>(p[x] + noise(rng));
    }
    return frames.emplace(key, std::move(f)).first->second;
}

void Compare(const std::string& group, const std::string& name, TOurs ours, const std::string& peer,
             TTheirs theirs, int outChannels) {
    for (int width : kWidths) {
        const std::string full = group + "/" + name;
        Entries().push_back({full, peer, width});
        benchmark::RegisterBenchmark((full + "/" + std::to_string(width)).c_str(),
                                     [=](benchmark::State& st) {
                                         Time(st, ours, theirs, width, outChannels);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace kvbench

// One thread on both sides; five repetitions with their median, in an
// interleaved order, unless the command line says otherwise.
int main(int argc, char** argv) {
    cv::setNumThreads(1);
    ippSetNumThreads(1);
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](std::string_view flag) {
        for (int i = 1; i < argc; ++i)
            if (std::string_view(argv[i]).substr(0, flag.size()) == flag) return true;
        return false;
    };
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions")) args.push_back(repetitions);
    if (!given("--benchmark_report_aggregates_only")) args.push_back(aggregates);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    kvbench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
