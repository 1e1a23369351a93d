#include "platform/kynovex/Kxcolortwistdispatcher.h"

#include "platform/ipp/IppBuilds.h"
#include "platform/quasent/QSCpu.h"

#define KX_COLORTWIST_DEFINE(name) \
    KV_IPP_DEFINE_POINTER(name, FourBuilds, Written, KeepFp, Global_CPU)
KX_COLORTWIST_POINTERS(KX_COLORTWIST_DEFINE)
#undef KX_COLORTWIST_DEFINE
