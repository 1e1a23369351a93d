// The audio package's own primitive pointers. They bind themselves, on
// first call, to the best build the processor can run.
#pragma once

#include "platform/ipp/Binding.h"
#include "platform/ipp/IppBuilds.h"

#define ZQ_BASIC_POINTERS(X) X(ippiCopy_8u_C1R, FourBuilds, Written, KeepFp)

KV_IPP_DECLARE_POINTERS(ZQ_BASIC_POINTERS)
