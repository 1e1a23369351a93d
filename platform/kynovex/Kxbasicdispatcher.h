// The basic image package's own primitive pointers. They bind themselves, on
// first call, to the best build the processor can run.
#pragma once

#include "platform/ipp/Binding.h"
#include "platform/ipp/IppSignatures.h"

#define KX_BASIC_POINTERS(X)         \
    X(ippiFilterWienerGetBufferSize) \
    X(ippiFilterWiener_8u_C1R)       \
    X(ippiFilterWiener_8u_C3R)       \
    X(ippiColorToGray_8u_C3C1R)      \
    X(ippiAdd_8u_C3RSfs)             \
    X(ippiSub_8u_C3RSfs)             \
    X(ippiMul_8u_C3RSfs)             \
    X(ippiDiv_8u_C3RSfs)             \
    X(ippiAnd_8u_C3R)                \
    X(ippiOr_8u_C3R)                 \
    X(ippiXor_8u_C3R)                \
    X(ippiAbsDiff_8u_C1R)            \
    X(ippiCopy_8u_C3R)               \
    X(ippiSet_8u_C3R)                \
    X(ippiSwapChannels_8u_C3IR)      \
    X(ippiCopy_8u_C1C3R)             \
    X(ippiSwapChannels_8u_C3R)       \
    X(ippiAnd_8u_C3IR)               \
    X(ippiOr_8u_C3IR)                \
    X(ippiNot_8u_C3IR)               \
    X(ippiMirror_8u_C3R)             \
    X(ippiMirror_8u_C1R)             \
    X(ippiCopy_8u_C3AC4R)            \
    X(ippiCopy_8u_AC4C3R)

#define KX_BASIC_DECLARE(name)                              \
    extern ::ipp::TPrimitivePointer<::ipp::sig::name> name; \
    extern ::ipp::sig::name& SetUp_##name;
KX_BASIC_POINTERS(KX_BASIC_DECLARE)
#undef KX_BASIC_DECLARE
