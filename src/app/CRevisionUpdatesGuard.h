#pragma once

#include "threading/QVExceptionGuard.h"

// The exception guard of the upgrade object's operations: nothing passes on,
// the start goes on, or the operation reports its failure through its result.
// True when nothing was thrown.
template <typename Body> bool qvRevisionGuard(const char *operation, const char *unknownText, Body body)
{
    return qvExceptionGuard(__FUNCTION__, operation, unknownText, body);
}
