#pragma once

#include "threading/QVExceptionGuard.h"

// Runs `work` and keeps every exception from passing on: logged under the
// operation's name, the answer is then `onFailure`.
template <typename Result, typename Work>
Result qvStartUpGuard(const char *operation, const char *unknownText, Result onFailure, Work work)
{
    Result result = onFailure;
    if (!qvExceptionGuard(__FUNCTION__, operation, unknownText, [&] { result = work(); }))
        return onFailure;
    return result;
}
