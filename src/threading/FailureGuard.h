#pragma once

#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <cxxabi.h>
#include <exception>

// Runs one step and logs what escapes it the program's way: "Failed to " and the
// operation's text, then the exception's text ("catched int:" and the number for an
// integer, "Unkown exception." for anything else). Nothing is passed on but a thread's
// forced unwind; answers whether the step ran to its end.
template <typename Body> bool failureGuarded(const char *operation, Body &&body)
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
    } catch (std::exception &e) {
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
