#pragma once

#include "threading/QVExceptionGuard.h"

#include <utility>

// Runs `body` and logs what escapes it as the history logs a failure: "Failed to " and the
// operation's name, then the exception's text. Nothing is passed on (a thread's forced unwind
// is); returns whether the body ran to its end.
template <typename Body> bool historyGuarded(const char *failure, Body &&body)
{
    return qvExceptionGuard("historyGuarded", failure, "Unkown exception.", std::forward<Body>(body));
}

// The same, but a program exception for which `retried` answers true (the caller does the work
// again) is logged as a warning only.
template <typename Body, typename Retried>
bool historyGuardedOrRetried(const char *failure, Body &&body, Retried &&retried)
{
    return qvExceptionGuardLevelled(
        "historyGuarded", failure, "Unkown exception.", std::forward<Body>(body), [](const CException *) {},
        std::forward<Retried>(retried));
}
