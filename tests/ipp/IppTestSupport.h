// Images with padded rows and a guard band, and the builds this processor
// can run, for the primitive tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/ipp/IppBuilds.h"
#include "platform/quasent/QSCpu.h"

namespace ipptest {

// A region of width x height pixels inside a band of `border` pixels on every
// side, rows padded by `pad` bytes. Primitives read the band as the border
// pixels they need; anything they write outside the region shows up in it.
struct TImage {
    int width, height, channels, border, step;
    std::vector<Ipp8u> bytes;

    TImage(int w, int h, int ch = 3, int b = 12, int pad = 5)
        : width(w),
          height(h),
          channels(ch),
          border(b),
          step((w + 2 * b) * ch + pad),
          bytes(static_cast<std::size_t>(step) * (h + 2 * b), 0) {}

    Ipp8u* Roi() {
        return bytes.data() + static_cast<std::ptrdiff_t>(border) * step + border * channels;
    }
    const Ipp8u* Roi() const {
        return bytes.data() + static_cast<std::ptrdiff_t>(border) * step + border * channels;
    }
    IppiSize Size() const { return {width, height}; }
    // Pixel (x, y) of the region, channel c; x and y may reach into the band.
    Ipp8u& At(int x, int y, int c = 0) {
        return Roi()[static_cast<std::ptrdiff_t>(y) * step + x * channels + c];
    }

    void Fill(Ipp8u v) { bytes.assign(bytes.size(), v); }
    void Randomise(std::uint32_t seed) {
        std::mt19937 rng(seed);
        for (auto& b : bytes) b = static_cast<Ipp8u>(rng());
    }
};

// Builds whose instructions this processor has.
inline std::vector<int> RunnableBuilds() {
    const std::uint8_t code = Global_CPU();
    std::vector<int> builds{0};
    if (code == 5 || code == 6 || code == 16) builds.push_back(1);
    if (code == 6 || code == 16) builds.push_back(2);
    if (code == 16) builds.push_back(3);
    return builds;
}

inline const char* BuildName(int b) {
    static const char* names[] = {"px", "a6", "w7", "t7"};
    return names[b];
}

struct TRun {
    IppStatus status;
    std::vector<Ipp8u> bytes;
};

// Runs `call` for the reference and each runnable build on fresh copies of
// the same source and destination, and compares everything.
template <class Sig, class Call>
void ExpectBuildsAgree(const char* name, Sig* ref, const std::array<Sig*, 4>& builds, int w, int h,
                       int srcCh, int dstCh, std::uint32_t seed, Call call) {
    TImage src(w, h, srcCh);
    src.Randomise(seed);
    auto run = [&](Sig* fn) {
        TImage s = src;
        TImage d(w, h, dstCh);
        d.Randomise(seed + 1);
        const IppStatus st = call(fn, s, d);
        EXPECT_EQ(s.bytes, src.bytes) << name << ": the source was changed";
        return TRun{st, d.bytes};
    };
    const TRun expected = run(ref);
    for (int b : ipptest::RunnableBuilds()) {
        const TRun got = run(builds[b]);
        EXPECT_EQ(got.status, expected.status) << name << " build " << ipptest::BuildName(b);
        EXPECT_TRUE(got.bytes == expected.bytes)
            << name << " build " << ipptest::BuildName(b) << " differs on " << w << "x" << h
            << " seed " << seed;
    }
}

#define KV_REF_AND_BUILDS(name) \
#name, &::ipp::px::ref::name, std::array < ::ipp::sig::name*, 4> KV_IPP_BUILDS_OF(name)

}  // namespace ipptest
