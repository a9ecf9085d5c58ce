#pragma once

#include "threading/QVExceptionGuard.h"

// The model's operations go on after a failure and report it as their result:
// whatever `body` throws is logged under the operation's name and swallowed.
// Returns false when something was caught.
template <typename Body> bool qvSpaceModelGuard(const char *operation, Body body)
{
    return qvExceptionGuard(__FUNCTION__, operation, "Unkown exception.", body);
}
