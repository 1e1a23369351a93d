// The basic image package's colour-twist pointers. They bind themselves, on
// first call, to the best build the processor can run.
#pragma once

#include "platform/ipp/Binding.h"
#include "platform/ipp/IppSignatures.h"

#define KX_COLORTWIST_POINTERS(X) X(ippiColorTwist32f_8u_C3IR)

#define KX_COLORTWIST_DECLARE(name)                         \
    extern ::ipp::TPrimitivePointer<::ipp::sig::name> name; \
    extern ::ipp::sig::name& SetUp_##name;
KX_COLORTWIST_POINTERS(KX_COLORTWIST_DECLARE)
#undef KX_COLORTWIST_DECLARE
