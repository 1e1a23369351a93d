#include "platform/sonaric/Zqbasicdispatcher.h"

#include "platform/ipp/IppBuilds.h"
#include "platform/quasent/QSCpu.h"

// The best build is what the four-build table picks: t7 for code 16, w7 for
// 6, a6 for 5, px otherwise.
#define ZQ_BASIC_DEFINE(name) KV_IPP_DEFINE_POINTER(name, FourBuilds, Written, KeepFp, Global_CPU)
ZQ_BASIC_POINTERS(ZQ_BASIC_DEFINE)
#undef ZQ_BASIC_DEFINE
