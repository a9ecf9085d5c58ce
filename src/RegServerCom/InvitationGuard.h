#pragma once

#include "threading/QVExceptionGuard.h"

#include <utility>

// Runs one database or registration step of an invitation job: what it throws is logged
// the program's way and ends only that step; true when nothing was thrown.
template <class F> bool invitationGuarded(const char *operation, F &&step)
{
    return qvExceptionGuard("invitationGuarded", operation, "Unkown exception.", std::forward<F>(step));
}
