#include "platform/quasent/Qssignaldispatcher.h"

#include "platform/ipp/IppBuilds.h"
#include "platform/quasent/QSCpu.h"

KV_IPP_DEFINE_POINTERS(QS_SIGNAL_POINTERS)
