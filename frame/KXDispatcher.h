// The package's own primitive pointers (61), bound on first call by the
// selection tables and the processor code.
//
// Each entry: name, selection table, whether a body exists yet, and whether
// the binder restores the default floating-point environment. A pointer is
// called like the primitive itself, e.g.
//     ippiFilterBox_8u_C3R(src, srcStep, dst, dstStep, roi, mask, anchor);
#pragma once

#include "required/Ipp.h"

#define KX_DISPATCHER_POINTERS(X)                                     \
    X(ippiAddRandUniform_Direct_8u_C3IR, FourBuilds, Written, KeepFp) \
    X(ippiAddRandGauss_Direct_8u_C3IR, FourBuilds, Written, KeepFp)   \
    X(ippiColorTwist32f_8u_C3R, NoW7, Written, KeepFp)                \
    X(ippiImageJaehne_8u_C3R, FourBuilds, Written, KeepFp)            \
    X(ippiShear_8u_C3R, NoW7, Written, KeepFp)                        \
    X(ippiShear_8u_C1R, NoW7, Written, KeepFp)                        \
    X(ippiGammaFwd_8u_C3R, FourBuilds, Written, KeepFp)               \
    X(ippiGammaInv_8u_C3R, FourBuilds, Written, KeepFp)               \
    X(ippiGammaFwd_8u_C3IR, FourBuilds, Written, KeepFp)              \
    X(ippiGammaInv_8u_C3IR, FourBuilds, Written, KeepFp)              \
    X(ippiHistogramEven_8u_C3R, FourBuilds, Written, KeepFp)          \
    X(ippiFilterBox_8u_C3R, NoW7, Written, KeepFp)                    \
    X(ippiFilterMin_8u_C3R, FourBuilds, Written, KeepFp)              \
    X(ippiFilterMax_8u_C3R, FourBuilds, Written, KeepFp)              \
    X(ippiFilterMedian_8u_C3R, FourBuilds, Written, KeepFp)           \
    X(ippiFilterPrewittHoriz_8u_C3R, FourBuilds, Written, KeepFp)     \
    X(ippiFilterPrewittVert_8u_C3R, FourBuilds, Written, KeepFp)      \
    X(ippiRGBToHLS_8u_C3R, FourBuilds, Written, KeepFp)               \
    X(ippiRGBToHSV_8u_C3R, FourBuilds, Written, KeepFp)               \
    X(ippiRGBToLUV_8u_C3R, FourBuilds, Written, ResetFp)              \
    X(ippiRGBToYCC_8u_C3R, FourBuilds, Written, KeepFp)               \
    X(ippiRGBToYCbCr_8u_C3R, FourBuilds, Written, KeepFp)             \
    X(ippiRGBToYUV_8u_C3R, FourBuilds, Written, KeepFp)               \
    X(ippiBGRToLab_8u_C3R, FourBuilds, Written, KeepFp)               \
    X(ippiRGBToXYZ_8u_C3R, FourBuilds, Written, KeepFp)               \
    X(ippiMorphologyInitAlloc_8u_C3R, FourBuilds, Written, KeepFp)    \
    X(ippiMorphologyFree, FourBuilds, Written, KeepFp)                \
    X(ippiGetRotateShift, FourBuilds, Written, KeepFp)                \
    X(ippiRotate_8u_C3R, NoW7, Written, ResetFp)                      \
    X(ippiRotate_8u_C1R, NoW7, Written, KeepFp)                       \
    X(ippiCopy_8u_C3P3R, NoW7, Written, KeepFp)                       \
    X(ippiGetPerspectiveTransform, FourBuilds, Written, KeepFp)       \
    X(ippiFilterSobelHoriz_8u_C3R, FourBuilds, Written, KeepFp)       \
    X(ippiErode_8u_C3R, FourBuilds, Written, KeepFp)                  \
    X(ippiErode_8u_C1R, FourBuilds, Written, KeepFp)                  \
    X(ippiDilate_8u_C3R, FourBuilds, Written, KeepFp)                 \
    X(ippiDilate_8u_C1R, FourBuilds, Written, KeepFp)                 \
    X(ippiWarpPerspectiveBack_8u_C3R, FourBuilds, Written, KeepFp)    \
    X(ippiWarpPerspectiveBack_8u_C1R, FourBuilds, Written, KeepFp)    \
    X(ippiWarpPerspective_8u_C3R, FourBuilds, Written, KeepFp)        \
    X(ippiWarpPerspective_8u_C1R, FourBuilds, Written, KeepFp)        \
    X(ippiGetBilinearTransform, FourBuilds, Written, KeepFp)          \
    X(ippiWarpBilinearBack_8u_C3R, FourBuilds, Written, KeepFp)       \
    X(ippiWarpBilinearBack_8u_C1R, FourBuilds, Written, KeepFp)       \
    X(ippiWarpBilinear_8u_C3R, FourBuilds, Written, KeepFp)           \
    X(ippiWarpBilinear_8u_C1R, FourBuilds, Written, KeepFp)           \
    X(ippiFilterSobelVert_8u_C3R, FourBuilds, Written, KeepFp)        \
    X(ippiFilterRobertsDown_8u_C3R, FourBuilds, Written, KeepFp)      \
    X(ippiFilterRobertsUp_8u_C3R, FourBuilds, Written, KeepFp)        \
    X(ippiFilterLaplace_8u_C3R, FourBuilds, Written, KeepFp)          \
    X(ippiFilterGauss_8u_C3R, FourBuilds, Written, KeepFp)            \
    X(ippiFilterHipass_8u_C3R, FourBuilds, Written, KeepFp)           \
    X(ippiFilterLowpass_8u_C3R, FourBuilds, Written, KeepFp)          \
    X(ippiFilterSharpen_8u_C3R, FourBuilds, Written, KeepFp)          \
    X(ippiFilterMedianCross_8u_C3R, FourBuilds, Written, KeepFp)      \
    X(ippiFilterMedianColor_8u_C3R, FourBuilds, Written, KeepFp)      \
    X(ippsSet_8u, FourBuilds, Written, KeepFp)                        \
    X(ippiThreshold_LTValGTVal_8u_C3R, ThreeBuilds, Written, KeepFp)  \
    X(ippiThreshold_LTVal_8u_C3R, ThreeBuilds, Written, KeepFp)       \
    X(ippiThreshold_GTVal_8u_C3R, ThreeBuilds, Written, KeepFp)       \
    X(ippiHistogramEven_8u_C1R, ThreeBuilds, Written, KeepFp)

KV_IPP_DECLARE_POINTERS(KX_DISPATCHER_POINTERS)
