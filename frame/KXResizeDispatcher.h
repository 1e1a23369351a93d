// The two resize pointers, bound on first call by the selection tables and
// the processor code.
//
// Each entry: name, selection table, whether a body exists yet, and whether
// the binder restores the default floating-point environment. A pointer is
// called like the primitive itself, e.g.
//     ippiFilterBox_8u_C3R(src, srcStep, dst, dstStep, roi, mask, anchor);
#pragma once

#include "required/Ipp.h"

#define KX_RESIZE_POINTERS(X)                         \
    X(ippiResize_8u_C3R, FourBuilds, Written, KeepFp) \
    X(ippiResize_8u_C1R, FourBuilds, Written, KeepFp)

KV_IPP_DECLARE_POINTERS(KX_RESIZE_POINTERS)
