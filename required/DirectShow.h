// What the package requires of DirectShow: the filter graph and capture-graph
// builder, pins, media types and samples, the reference clock, graph events,
// device categories through monikers, and the bases our filters are built on.
#pragma once

#include "platform/directshow/DSAsfWriter.h"
#include "platform/directshow/DSBase.h"
#include "platform/directshow/DSClock.h"
#include "platform/directshow/DSDVControl.h"
#include "platform/directshow/DSDevices.h"
#include "platform/directshow/DSFilters.h"
#include "platform/directshow/DSSampleGrabber.h"
#include "platform/directshow/DSVideoCompressors.h"
#include "platform/directshow/DShow.h"
#include "required/Com.h"
