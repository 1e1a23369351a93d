// Scalar types, geometry records and status codes of the imaging primitives,
// declared from the library's published definitions.
#pragma once

#include <cstdint>

using Ipp8u = std::uint8_t;
using Ipp16u = std::uint16_t;
using Ipp16s = std::int16_t;
using Ipp32u = std::uint32_t;
using Ipp32s = std::int32_t;
using Ipp32f = float;
using Ipp64f = double;

// Status of every primitive: 0 is success, negative values are errors that
// are reported before anything is written, positive values are warnings.
enum IppStatus : int {
    ippStsNotSupportedModeErr = -9999,
    ippStsHistoNofLevelsErr = -107,
    ippStsResizeNoOperationErr = -130,
    ippStsResizeFactorErr = -129,
    ippStsInterpolationErr = -128,
    ippStsMirrorFlipErr = -127,
    ippStsCoeffErr = -126,
    ippStsNoiseRangeErr = -125,
    ippStsChannelOrderErr = -60,
    ippStsZeroMaskValuesErr = -59,
    ippStsNumChannelsErr = -53,
    ippStsThresholdErr = -37,
    ippStsAnchorErr = -34,
    ippStsMaskSizeErr = -33,
    ippStsStepErr = -14,
    ippStsDivByZeroErr = -10,
    ippStsNullPtrErr = -8,
    ippStsSizeErr = -6,
    ippStsBadArgErr = -5,
    ippStsNoMemErr = -4,
    ippStsErr = -2,
    ippStsNoErr = 0,
    ippStsDivByZero = 6,  // warning: a zero divisor was met; the result is still written
    ippStsWrongIntersectROI = 29,   // warning: the source region misses the image; nothing written
    ippStsWrongIntersectQuad = 30,  // warning: the transformed region misses the destination
};

struct IppiSize {
    int width;
    int height;
};

struct IppiPoint {
    int x;
    int y;
};

// Passed by value; the signal package's TKXImageRect is this record.
struct IppiRect {
    int x;
    int y;
    int width;
    int height;
};

// The code of a predefined mask is its width and height as decimal digits.
enum IppiMaskSize : int {
    ippMskSize1x3 = 13,
    ippMskSize1x5 = 15,
    ippMskSize3x1 = 31,
    ippMskSize3x3 = 33,
    ippMskSize5x1 = 51,
    ippMskSize5x5 = 55,
};

// Interpolation codes of the geometric primitives.
enum : int {
    IPPI_INTER_NN = 1,
    IPPI_INTER_LINEAR = 2,
    IPPI_INTER_CUBIC = 4,
    IPPI_INTER_SUPER = 8,  // resize only, and only when neither factor enlarges
    // Added to an interpolation code: the edge of the transformed picture is
    // blended into what the destination held.
    IPPI_SMOOTH_EDGE = static_cast<int>(0x80000000u),
};

// The axis a mirror flips about.
enum IppiAxis : int {
    ippAxsHorizontal = 0,  // the frame is turned upside down
    ippAxsVertical = 1,    // left and right are exchanged
    ippAxsBoth = 2,        // a half turn
};

// Opaque state of the morphology primitives.
struct IppiMorphState;
