#pragma once

#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <cxxabi.h>
#include <exception>

// Runs `work` and keeps every exception from passing on: logs "Failed to "
// with the operation's name at critical level, then what is known of the
// exception, and answers `onFailure`. A thread being cancelled is let through.
template <typename Result, typename Work>
Result qvStartUpGuard(const char *operation, const char *unknownText, Result onFailure, Work work)
{
    try {
        return work();
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        QV_LOG_CRITICAL << "Failed to " << operation;
        QV_LOG_CRITICAL << e->what();
        delete e;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to " << operation;
        QV_LOG_CRITICAL << e.what();
    } catch (int code) {
        QV_LOG_CRITICAL << "Failed to " << operation;
        QV_LOG_CRITICAL << "catched int:" << code;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to " << operation << unknownText;
    }
    return onFailure;
}
