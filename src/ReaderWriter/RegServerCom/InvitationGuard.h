#pragma once

#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <cxxabi.h>
#include <exception>

// Runs one database or registration step of an invitation job and logs what it
// throws the program's way: "Failed to " and the operation's text, then the
// exception's text. True when nothing was thrown. A thread cancellation passes.
template <class F> bool invitationGuarded(const char *operation, F &&step)
{
    try {
        step();
        return true;
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        QV_LOG_CRITICAL << "Failed to " << operation;
        QV_LOG_CRITICAL << e->what();
        delete e;
    } catch (std::exception &e) {
        QV_LOG_CRITICAL << "Failed to " << operation;
        QV_LOG_CRITICAL << e.what();
    } catch (int e) {
        QV_LOG_CRITICAL << "Failed to " << operation;
        QV_LOG_CRITICAL << "catched int:" << e;
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to " << operation << "Unkown exception.";
    }
    return false;
}
