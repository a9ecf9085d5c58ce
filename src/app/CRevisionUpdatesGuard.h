#pragma once

#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <cxxabi.h>
#include <exception>

// The exception guard of the upgrade object's operations: runs `body`, logs
// whatever it throws at critical level under the operation's name and
// answers false; true when nothing was thrown. `unknownText` ends the line of
// an exception of no known kind. Nothing passes on: the start goes on, or the
// operation reports its failure through its result.
template <typename Body> bool qvRevisionGuard(const char *operation, const char *unknownText, Body body)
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
        QV_LOG_CRITICAL << "Failed to " << operation << unknownText;
    }
    return false;
}
