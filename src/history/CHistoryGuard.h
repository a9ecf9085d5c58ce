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
// again) is logged as a warning only. Returns whether the body ran to its end.
template <typename Body, typename Retried>
bool historyGuardedOrRetried(const char *failure, Body &&body, Retried &&retried)
{
    try {
        body();
        return true;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        if (e && retried(static_cast<const CException *>(e))) {
            QV_LOG_IN("historyGuarded", QtWarningMsg) << "Failed to " << failure << "(tried again:"
                                                    << e->getSecondaryErrorCode() << ")";
            delete e;
            return false;
        }
        QV_LOG_IN("historyGuarded", QtCriticalMsg) << "Failed to " << failure;
        if (e) {
            QV_LOG_IN("historyGuarded", QtCriticalMsg) << e->what();
            delete e;
        }
    } catch (const std::exception &e) {
        QV_LOG_IN("historyGuarded", QtCriticalMsg) << "Failed to " << failure;
        QV_LOG_IN("historyGuarded", QtCriticalMsg) << e.what();
    } catch (...) {
        QV_LOG_IN("historyGuarded", QtCriticalMsg) << "Failed to " << failure << "Unkown exception.";
    }
    return false;
}
