#pragma once

#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <cxxabi.h>
#include <exception>

// Runs `body` and logs what escapes it as the history logs a failure: "Failed to " and the
// operation's name, then the exception's text. Nothing is passed on (a thread's forced unwind
// is); returns whether the body ran to its end.
template <typename Body> bool historyGuarded(const char *failure, Body &&body)
{
    try {
        body();
        return true;
    } catch (CException *e) {
        QV_LOG_CRITICAL << "Failed to " << failure;
        if (e) {
            QV_LOG_CRITICAL << e->what();
            delete e;
        }
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to " << failure;
        QV_LOG_CRITICAL << e.what();
    } catch (int code) {
        QV_LOG_CRITICAL << "Failed to " << failure;
        QV_LOG_CRITICAL << "catched int:" << code;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to " << failure << "Unkown exception.";
    }
    return false;
}
