#pragma once

#include "threading/CException.h"

namespace Exceptions {

// Raised by the binary reader and writer of events and messages ("Unable to parse Stream").
QV_DECLARE_EXCEPTION(CDeserializeException, CException)

// Captures the call stack, creates the exception with these values and throws the pointer.
[[noreturn]] void THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDeserializeException(const char *function,
    const char *file, unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause, const char *subException);

} // namespace Exceptions
