// The signal package's own primitive pointers. They bind themselves, on
// first call, to the best build the processor can run.
#pragma once

#include "platform/ipp/Binding.h"
#include "platform/ipp/IppBuilds.h"

#define QS_SIGNAL_POINTERS(X) X(ippsConvert_32s64f, FourBuilds, Written, KeepFp)

KV_IPP_DECLARE_POINTERS(QS_SIGNAL_POINTERS)
