// The colour-space conversions beside cv::cvtColor on the same frame. The
// hue models are set beside OpenCV's _FULL codes, which spread the hue over
// 0..255 as ours do. PhotoYCC has no OpenCV peer.
#include <opencv2/imgproc.hpp>

#include "bench/BenchSupport.h"
#include "frame/KXConvDispatcher.h"
#include "frame/KXDispatcher.h"

namespace {

using kvbench::TBenchFrame;
using TConv = ipp::TPrimitivePointer<ipp::sig::ippiColorConvert_8u_C3R>;

void Conversion(const char* name, TConv& ours, int code, const char* peer) {
    kvbench::Compare(
        "Color", name,
        [&ours](const TBenchFrame& in, TBenchFrame& out) {
            return ours(in.Src(), in.Step(), out.Dst(), out.Step(), in.Size());
        },
        peer,
        code < 0
            ? kvbench::TTheirs()
            : [code](const TBenchFrame& in, cv::Mat& out) { cv::cvtColor(in.roi, out, code); });
}

const int kRegistered = [] {
    Conversion("RGBToHSV", ippiRGBToHSV_8u_C3R, cv::COLOR_RGB2HSV_FULL, "cvtColor RGB2HSV_FULL");
    Conversion("HSVToRGB", ippiHSVToRGB_8u_C3R, cv::COLOR_HSV2RGB_FULL, "cvtColor HSV2RGB_FULL");
    Conversion("RGBToHLS", ippiRGBToHLS_8u_C3R, cv::COLOR_RGB2HLS_FULL, "cvtColor RGB2HLS_FULL");
    Conversion("HLSToRGB", ippiHLSToRGB_8u_C3R, cv::COLOR_HLS2RGB_FULL, "cvtColor HLS2RGB_FULL");
    Conversion("BGRToLab", ippiBGRToLab_8u_C3R, cv::COLOR_BGR2Lab, "cvtColor BGR2Lab");
    Conversion("LabToBGR", ippiLabToBGR_8u_C3R, cv::COLOR_Lab2BGR, "cvtColor Lab2BGR");
    Conversion("RGBToLUV", ippiRGBToLUV_8u_C3R, cv::COLOR_RGB2Luv, "cvtColor RGB2Luv");
    Conversion("LUVToRGB", ippiLUVToRGB_8u_C3R, cv::COLOR_Luv2RGB, "cvtColor Luv2RGB");
    Conversion("RGBToXYZ", ippiRGBToXYZ_8u_C3R, cv::COLOR_RGB2XYZ, "cvtColor RGB2XYZ");
    Conversion("XYZToRGB", ippiXYZToRGB_8u_C3R, cv::COLOR_XYZ2RGB, "cvtColor XYZ2RGB");
    Conversion("RGBToYCbCr", ippiRGBToYCbCr_8u_C3R, cv::COLOR_RGB2YCrCb, "cvtColor RGB2YCrCb");
    Conversion("YCbCrToRGB", ippiYCbCrToRGB_8u_C3R, cv::COLOR_YCrCb2RGB, "cvtColor YCrCb2RGB");
    Conversion("RGBToYUV", ippiRGBToYUV_8u_C3R, cv::COLOR_RGB2YUV, "cvtColor RGB2YUV");
    Conversion("YUVToRGB", ippiYUVToRGB_8u_C3R, cv::COLOR_YUV2RGB, "cvtColor YUV2RGB");
    Conversion("RGBToYCC", ippiRGBToYCC_8u_C3R, -1, "");
    Conversion("YCCToRGB", ippiYCCToRGB_8u_C3R, -1, "");
    return 0;
}();

}  // namespace
