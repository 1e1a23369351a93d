// The basic image package's colour-twist pointers. They bind themselves, on
// first call, to the best build the processor can run.
#pragma once

#include "platform/ipp/Binding.h"
#include "platform/ipp/IppBuilds.h"

#define KX_COLORTWIST_POINTERS(X) X(ippiColorTwist32f_8u_C3IR, FourBuilds, Written, KeepFp)

KV_IPP_DECLARE_POINTERS(KX_COLORTWIST_POINTERS)
