// Colour-space conversions back to RGB or BGR (8 pointers), bound on first
// call by the selection tables and the processor code.
//
// Each entry: name, selection table, whether a body exists yet, and whether
// the binder restores the default floating-point environment. A pointer is
// called like the primitive itself, e.g.
//     ippiFilterBox_8u_C3R(src, srcStep, dst, dstStep, roi, mask, anchor);
#pragma once

#include "required/Ipp.h"

#define KX_CONV_POINTERS(X)                               \
    X(ippiHLSToRGB_8u_C3R, FourBuilds, Written, KeepFp)   \
    X(ippiXYZToRGB_8u_C3R, FourBuilds, Written, KeepFp)   \
    X(ippiYCCToRGB_8u_C3R, FourBuilds, Written, KeepFp)   \
    X(ippiLUVToRGB_8u_C3R, FourBuilds, Written, KeepFp)   \
    X(ippiLabToBGR_8u_C3R, FourBuilds, Written, KeepFp)   \
    X(ippiYCbCrToRGB_8u_C3R, FourBuilds, Written, KeepFp) \
    X(ippiYUVToRGB_8u_C3R, FourBuilds, Written, KeepFp)   \
    X(ippiHSVToRGB_8u_C3R, FourBuilds, Written, KeepFp)

KV_IPP_DECLARE_POINTERS(KX_CONV_POINTERS)
