// What the package requires of COM: IUnknown and ComPtr, creation through the
// class registry, task memory, variants, GUID text, monikers, property bags,
// and the test-scoped fault plan.
#pragma once

#include "platform/com/Com.h"
#include "platform/com/FaultPlan.h"
#include "required/Win.h"
