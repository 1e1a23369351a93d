// A small, dependency-free driver for fuzz targets written against the
// LLVMFuzzerTestOneInput entry point, so that every target runs under GCC and
// the sanitizer builds in CI without libFuzzer. It replays a corpus, then
// mutates corpus entries for a bounded time with a fixed seed, so a run is
// repeatable. When a sanitizer ends the process, the input being run is
// written beside the working directory as crash-<target>-<n>, and passing
// that file alone replays it.
//
//   fuzz_X [--seconds S] [--runs N] [--seed K] [--max-len L] PATH...
//
// PATH is a corpus file or a folder of them (read recursively).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

using Input = std::vector<uint8_t>;

const Input* current = nullptr;
std::string targetName = "target";

void SaveCurrentInput() {
    if (!current) return;
    static int saved = 0;
    const std::string path = "crash-" + targetName + "-" + std::to_string(saved++);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (!current->empty()) std::fwrite(current->data(), 1, current->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "fuzz: input written to %s\n", path.c_str());
    }
}

void Run(const Input& input) {
    current = &input;
    // A copy of exactly the input's length, so an over-read is caught even
    // when the vector's capacity is larger.
    auto* bytes = static_cast<uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
    if (!input.empty()) std::memcpy(bytes, input.data(), input.size());
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : bytes, input.size());
    std::free(bytes);
    current = nullptr;
}

void ReadCorpus(const std::filesystem::path& path, std::vector<Input>& corpus) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(path, ec))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());  // a repeatable order
        for (const auto& file : files) ReadCorpus(file, corpus);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fuzz: cannot read corpus %s\n", path.c_str());
        std::exit(2);
    }
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Values that often sit on a parser's edges.
constexpr uint8_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, '0', '9', '-', ' ', '\n', '=', '\'', '(', ')', '<', '>', '{', '}'};

Input Mutate(const std::vector<Input>& corpus, std::mt19937_64& rng, size_t maxLen) {
    auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
    Input out = corpus.empty() ? Input{} : corpus[pick(corpus.size())];
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 8) {
        case 0:  // flip a bit
            if (!out.empty()) out[pick(out.size())] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:  // an edge value
            if (!out.empty()) out[pick(out.size())] = kInteresting[pick(sizeof kInteresting)];
            break;
        case 2:  // a random byte
            if (!out.empty()) out[pick(out.size())] = static_cast<uint8_t>(rng());
            break;
        case 3: {  // delete a range
            if (out.empty()) break;
            const size_t at = pick(out.size());
            const size_t n = 1 + pick(std::min<size_t>(16, out.size() - at));
            out.erase(out.begin() + at, out.begin() + at + n);
            break;
        }
        case 4: {  // insert random bytes
            const size_t at = pick(out.size() + 1);
            const size_t n = 1 + pick(8);
            Input bytes(n);
            for (auto& b : bytes) b = static_cast<uint8_t>(rng());
            out.insert(out.begin() + at, bytes.begin(), bytes.end());
            break;
        }
        case 5: {  // duplicate a range
            if (out.empty()) break;
            const size_t at = pick(out.size());
            const size_t n = 1 + pick(std::min<size_t>(64, out.size() - at));
            const Input range(out.begin() + at, out.begin() + at + n);
            out.insert(out.begin() + pick(out.size() + 1), range.begin(), range.end());
            break;
        }
        case 6:  // truncate
            out.resize(pick(out.size() + 1));
            break;
        case 7: {  // splice with another entry
            if (corpus.empty()) break;
            const Input& other = corpus[pick(corpus.size())];
            const size_t keep = pick(out.size() + 1);
            const size_t from = pick(other.size() + 1);
            out.resize(keep);
            out.insert(out.end(), other.begin() + from, other.end());
            break;
        }
        }
    }
    if (out.size() > maxLen) out.resize(maxLen);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    long long runs = -1;
    uint64_t seed = 1;
    size_t maxLen = 1 << 16;
    std::vector<std::string> paths;
    targetName = std::filesystem::path(argv[0]).filename().string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fuzz: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--seconds") seconds = std::atof(value());
        else if (arg == "--runs") runs = std::atoll(value());
        else if (arg == "--seed") seed = std::strtoull(value(), nullptr, 10);
        else if (arg == "--max-len") maxLen = std::strtoull(value(), nullptr, 10);
        else paths.push_back(arg);
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(SaveCurrentInput);

    std::vector<Input> corpus;
    for (const auto& p : paths) ReadCorpus(p, corpus);

    // A single file is a replay: run it once and stop.
    if (paths.size() == 1 && !std::filesystem::is_directory(paths[0])) {
        Run(corpus[0]);
        std::printf("fuzz: replayed %s\n", paths[0].c_str());
        return 0;
    }

    const auto start = std::chrono::steady_clock::now();
    long long done = 0;
    Run(Input{});
    for (const auto& entry : corpus) Run(entry), ++done;

    std::mt19937_64 rng(seed);
    const auto deadline = start + std::chrono::duration<double>(seconds);
    while ((runs < 0 || done < runs) && std::chrono::steady_clock::now() < deadline) {
        const Input input = Mutate(corpus, rng, maxLen);
        Run(input);
        ++done;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz: %s: %lld runs over %zu corpus entries in %.1f s, no failure\n", targetName.c_str(), done,
                corpus.size(), took);
    return 0;
}
