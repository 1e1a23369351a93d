#include "platform/kynovex/Kxbasicdispatcher.h"

#include "platform/ipp/IppBuilds.h"
#include "platform/quasent/QSCpu.h"

// The best build is what the four-build table picks: t7 for code 16, w7 for
// 6, a6 for 5, px otherwise.
KV_IPP_DEFINE_POINTERS(KX_BASIC_POINTERS)
