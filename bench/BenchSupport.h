// Side-by-side timing of a primitive and its OpenCV peer, shared by the
// primitive benchmarks. Every comparison runs at 1920 wide and at the widths
// components pass on (1917, 1916 and an odd 1279), so row tails count; each
// iteration times ours and the peer's in turn, so both see the same machine;
// our status is checked on every call, so a failing call cannot time as
// fast; and the closing table gives the medians of the repetitions.
#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <string>

#include "required/Ipp.h"

namespace kvbench {

constexpr int kHeight = 1080;
constexpr int kWidths[] = {1920, 1917, 1916, 1279};

// A 24-bit frame (or `channels` bytes a pixel) with a band of border pixels
// around it, as components hand primitives a region inside a larger frame.
struct TBenchFrame {
    static constexpr int kBorder = 8;
    cv::Mat full, roi;
    TBenchFrame(int width, int height, int channels = 3);
    const Ipp8u* Src() const { return roi.ptr<Ipp8u>(); }
    Ipp8u* Dst() { return roi.ptr<Ipp8u>(); }
    int Step() const { return static_cast<int>(full.step); }
    IppiSize Size() const { return {roi.cols, roi.rows}; }
};

// Smooth rings plus noise at this width (seed picks another noise), made
// once: neither flat nor purely random input is all a primitive sees.
const TBenchFrame& InputFrame(int width, unsigned seed = 1);

using TOurs = std::function<IppStatus(const TBenchFrame& in, TBenchFrame& out)>;
using TTheirs = std::function<void(const TBenchFrame& in, cv::Mat& out)>;

// Registers group/name/width for every width. `theirs` may be empty where
// OpenCV has no such operation; `outChannels` sizes the output frames.
void Compare(const std::string& group, const std::string& name, TOurs ours, const std::string& peer,
             TTheirs theirs, int outChannels = 3);

}  // namespace kvbench
