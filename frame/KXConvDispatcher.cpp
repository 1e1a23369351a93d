#include "frame/KXConvDispatcher.h"

KV_IPP_DEFINE_POINTERS(KX_CONV_POINTERS)
