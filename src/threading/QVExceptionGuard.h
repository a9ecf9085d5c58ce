#pragma once

#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <cxxabi.h>
#include <exception>
#include <utility>

// The program's exception guard. Runs `body`; whatever it throws is logged at
// critical level (warning level for an expected condition, CException::isExpectedCondition)
// in `function`'s name as "Failed to " and `logName`, then the exception's text, and swallowed: the caller
// goes on or reports the failure through its result. `unknownText` ends the line of an exception of no known
// kind. A thread being cancelled passes through. True when nothing was thrown.
// The same, handing a caught program exception to `inspect` (const CException *) before it is
// deleted, so that a caller can tell its kind.
// The same, logging a program exception at warning level only when `quiet` (const CException *)
// answers true for it: its caller does the work again and reports a failure that stays.
template <typename Body, typename Inspect, typename Quiet>
bool qvExceptionGuardLevelled(const char *function, const char *logName, const char *unknownText, Body &&body,
    Inspect &&inspect, Quiet &&quiet)
{
    try {
        body();
        return true;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        const QtMsgType level
            = e && quiet(static_cast<const CException *>(e)) ? QtWarningMsg : CException::logLevelOf(e);
        QV_LOG_IN(function, level) << "Failed to " << logName;
        if (e) {
            inspect(static_cast<const CException *>(e));
            QV_LOG_IN(function, level) << e->what();
            delete e;
        }
    } catch (const std::exception &e) {
        QV_LOG_IN(function, QtCriticalMsg) << "Failed to " << logName;
        QV_LOG_IN(function, QtCriticalMsg) << e.what();
    } catch (int code) {
        QV_LOG_IN(function, QtCriticalMsg) << "Failed to " << logName;
        QV_LOG_IN(function, QtCriticalMsg) << "catched int:" << code;
    } catch (...) {
        QV_LOG_IN(function, QtCriticalMsg) << "Failed to " << logName << unknownText;
    }
    return false;
}

template <typename Body, typename Inspect>
bool qvExceptionGuardInspecting(
    const char *function, const char *logName, const char *unknownText, Body &&body, Inspect &&inspect)
{
    return qvExceptionGuardLevelled(function, logName, unknownText, std::forward<Body>(body),
        std::forward<Inspect>(inspect), [](const CException *) { return false; });
}

template <typename Body>
bool qvExceptionGuard(const char *function, const char *logName, const char *unknownText, Body &&body)
{
    return qvExceptionGuardInspecting(
        function, logName, unknownText, std::forward<Body>(body), [](const CException *) {});
}
