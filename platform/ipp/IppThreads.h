// The primitives' worker threads: a large region is cut into bands of rows
// that the pool's workers and the calling thread work on together. Every
// band gives the bytes the whole call would, so results do not depend on the
// number of threads.
#pragma once

#include "platform/ipp/IppTypes.h"

// The number of threads a primitive may use, the caller's among them; at
// least 1. Starts at the machine's processor count.
IppStatus ippSetNumThreads(int numThr);
IppStatus ippGetNumThreads(int* pNumThr);

namespace ipp {

// One band of rows [y0, y1) of a call; answers the band's status.
using TBandFn = IppStatus (*)(void* context, int y0, int y1);

// How many bands a region of `pixels` pixels in `rows` rows is cut into: 1
// when the region is too small for the hand-over to pay.
int BandsFor(long long pixels, int rows);

// Runs fn over rows [first, rows) cut into `bands` bands, on the pool's
// workers and the calling thread, and returns once every band has run. The
// caller never waits for a lock: when the pool has no free place it runs
// every band itself. Answers the first status other than ippStsNoErr that a
// band gave.
IppStatus RunInBands(int first, int rows, int bands, TBandFn fn, void* context);

}  // namespace ipp
