// The two resize pointers, bound on first call by the selection tables and
// the processor code.
//
// Each entry: name, selection table, whether a body exists yet, and whether
// the binder restores the default floating-point environment. A pointer is
// called like the primitive itself, e.g.
//     ippiFilterBox_8u_C3R(src, srcStep, dst, dstStep, roi, mask, anchor);
#pragma once

#include "required/Ipp.h"

#define KX_RESIZE_POINTERS(X)                            \
    X(ippiResize_8u_C3R, FourBuilds, Written, KeepFp) \
    X(ippiResize_8u_C1R, FourBuilds, Written, KeepFp)

#define KX_DECLARE_POINTER(name, table, written, fp)        \
    extern ::ipp::TPrimitivePointer<::ipp::sig::name> name; \
    extern ::ipp::sig::name& SetUp_##name;
KX_RESIZE_POINTERS(KX_DECLARE_POINTER)
#undef KX_DECLARE_POINTER
