#pragma once

#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <cxxabi.h>
#include <exception>

// Runs `body`; whatever it throws is logged at critical level under the
// operation's name and swallowed. Returns false when something was caught.
// The model's operations go on after a failure and report it as their result.
template <typename Body> bool qvSpaceModelGuard(const char *operation, Body body)
{
    try {
        body();
        return true;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        QV_LOG_CRITICAL << "Failed to " << operation;
        if (e) {
            QV_LOG_CRITICAL << e->what();
            delete e;
        }
    } catch (const std::exception &e) {
        QV_LOG_CRITICAL << "Failed to " << operation;
        QV_LOG_CRITICAL << e.what();
    } catch (int code) {
        QV_LOG_CRITICAL << "Failed to " << operation;
        QV_LOG_CRITICAL << "catched int:" << code;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to " << operation << "Unkown exception.";
    }
    return false;
}
