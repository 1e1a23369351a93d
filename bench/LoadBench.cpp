// Loading and saving a graph is linear in its size: form files of 1,000,
// 10,000 and 100,000 real components, each linked to the one before it (and
// every hundredth to the pattern as well, so names are looked up far back),
// written to disk and read back through the loader the host uses. The
// complexity fit at the end of each family should print "N".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "components/Package.h"
#include "required/Vcl.h"

namespace {

std::string GraphText(int components) {
    std::string text = "object Graph: TDataModule\n  object Pattern: TKXJaehneGen\n  end\n";
    text.reserve(static_cast<size_t>(components) * 96);
    for (int i = 1; i < components; ++i) {
        const std::string from =
            i == 1 || i % 100 == 0 ? std::string("Pattern") : "Box" + std::to_string(i - 1);
        text += "  object Box" + std::to_string(i) + ": TKXBoxFilter\n";
        text += "    FilterMode = bfmMedian\n    InputPin = " + from + ".OutputPin\n  end\n";
    }
    return text + "end\n";
}

std::string FormFile(int components) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kv-load-bench-" + std::to_string(components) + ".kvf"))
                                 .string();
    std::ofstream(path) << GraphText(components);
    return path;
}

void BM_LoadFormFile(benchmark::State& state) {
    const int components = static_cast<int>(state.range(0));
    const std::string path = FormFile(components);
    for (auto _ : state) {
        vcl::TOwned<vcl::TComponent> root = vcl::ReadComponentFile(path);
        state.PauseTiming();
        if (root->ComponentCount() != components) state.SkipWithError("components lost");
        root.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
    state.SetComplexityN(components);
    state.counters["components/s"] =
        benchmark::Counter(components, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SaveFormFile(benchmark::State& state) {
    const int components = static_cast<int>(state.range(0));
    const std::string path = FormFile(components);
    vcl::TOwned<vcl::TComponent> root = vcl::ReadComponentFile(path);
    for (auto _ : state) vcl::WriteComponentFile(path, *root);
    std::filesystem::remove(path);
    state.SetComplexityN(components);
    state.counters["components/s"] =
        benchmark::Counter(components, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_LoadFormFile)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oAuto);
BENCHMARK(BM_SaveFormFile)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oAuto);

}  // namespace

int main(int argc, char** argv) {
    kv::RegisterPackage();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
