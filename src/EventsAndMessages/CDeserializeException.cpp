#include "CDeserializeException.h"

namespace Exceptions {

QV_DEFINE_EXCEPTION(CDeserializeException, CException, "Unable to parse Stream")

void THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDeserializeException(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause, const char *subException)
{
    CCallStack stack;
    throw new CDeserializeException(
        function, file, line, message, stack, cause, primaryErrorCode, secondaryErrorCode, subException);
}

} // namespace Exceptions

namespace {

// Bytes that do not parse came from outside (a depot, another member, a peer): refusing them is
// what the program does with bad input, not a fault of its own.
bool isRefusedInput(const CException &exception)
{
    return dynamic_cast<const Exceptions::CDeserializeException *>(&exception) != nullptr;
}

const bool cRefusedInputClassifierRegistered
    = (CException::registerExpectedClassifier(&isRefusedInput), true);

} // namespace
