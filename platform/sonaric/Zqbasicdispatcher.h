// The audio package's own primitive pointers. They bind themselves, on
// first call, to the best build the processor can run.
#pragma once

#include "platform/ipp/Binding.h"
#include "platform/ipp/IppSignatures.h"

#define ZQ_BASIC_POINTERS(X) X(ippiCopy_8u_C1R)

#define ZQ_BASIC_DECLARE(name)                              \
    extern ::ipp::TPrimitivePointer<::ipp::sig::name> name; \
    extern ::ipp::sig::name& SetUp_##name;
ZQ_BASIC_POINTERS(ZQ_BASIC_DECLARE)
#undef ZQ_BASIC_DECLARE
