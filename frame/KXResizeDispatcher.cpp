#include "frame/KXResizeDispatcher.h"

KV_IPP_DEFINE_POINTERS(KX_RESIZE_POINTERS)
