#include "platform/kynovex/Kxcolortwistdispatcher.h"

#include "platform/ipp/IppBuilds.h"
#include "platform/quasent/QSCpu.h"

KV_IPP_DEFINE_POINTERS(KX_COLORTWIST_POINTERS)
