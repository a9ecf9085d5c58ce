#include "CDBExceptions.h"

namespace Exceptions {

QV_DEFINE_EXCEPTION(CDataBaseError, CException, "General or unknown database error")
QV_DEFINE_EXCEPTION(CDBAPIException, CException, "High level database API error")
QV_DEFINE_EXCEPTION(CDBFileSystemException, CException, "High level general filesystem exception")
QV_DEFINE_EXCEPTION(CDBDirectoryExists, CDBFileSystemException, "Directory already exists in Database")
QV_DEFINE_EXCEPTION(CDataBaseConnectionError, CException, "Database connection error")
QV_DEFINE_EXCEPTION(CDataBaseTransactionError, CException, "Database transaction error")
QV_DEFINE_EXCEPTION(CDataBaseStatementError, CException, "Database statement or SQL-query error")
QV_DEFINE_EXCEPTION(CDBDuplicateEntryFound, CDataBaseStatementError, "Duplicate entry found.")

CDBEarlierUnknown::CDBEarlierUnknown(const char *function, const char *file, unsigned int line,
    const char *message, const CCallStack &stack, const CException *cause, int primaryErrorCode,
    int secondaryErrorCode, const char *subException, const QByteArray &awaited)
    : CDBFileSystemException(
        function, file, line, message, stack, cause, primaryErrorCode, secondaryErrorCode, subException)
    , m_Awaited(awaited)
{
    m_ClassName = "CDBEarlierUnknown";
    CException::registerDescription(typeid(CDBEarlierUnknown), "An earlier event is not applied yet");
}

CDBEarlierUnknown::CDBEarlierUnknown(const CDBEarlierUnknown &other)
    : std::exception(other)
    , CDBFileSystemException(other)
    , m_Awaited(other.m_Awaited)
{
}

CDBEarlierUnknown *CDBEarlierUnknown::clone() const
{
    return new (std::nothrow) CDBEarlierUnknown(*this);
}

void THROW_CDBEarlierUnknown(const char *function, const char *file, const char *message,
    const char *subException, const QByteArray &awaited)
{
    CCallStack stack;
    throw new CDBEarlierUnknown(function, file, 0, message, stack, nullptr, -1, -1, subException, awaited);
}

void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDataBaseError(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause)
{
    CCallStack stack;
    throw new CDataBaseError(
        function, file, line, message, stack, cause, primaryErrorCode, secondaryErrorCode, nullptr);
}

void THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBAPIException(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause, const char *subException)
{
    CCallStack stack;
    throw new CDBAPIException(
        function, file, line, message, stack, cause, primaryErrorCode, secondaryErrorCode, subException);
}

void THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBFileSystemException(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause, const char *subException)
{
    CCallStack stack;
    throw new CDBFileSystemException(
        function, file, line, message, stack, cause, primaryErrorCode, secondaryErrorCode, subException);
}

void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDBFileSystemException(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause)
{
    THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBFileSystemException(
        function, file, line, message, primaryErrorCode, secondaryErrorCode, cause, nullptr);
}

void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDBDirectoryExists(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause)
{
    CCallStack stack;
    throw new CDBDirectoryExists(
        function, file, line, message, stack, cause, primaryErrorCode, secondaryErrorCode, nullptr);
}

} // namespace Exceptions

namespace CDBAPIErrorCodes {
const char *const cRowCountText = "Error retrieving row count.";
const char *const cUnexpectedRowsText = "Unexpected rows affected.";
const char *const cNoOrMultipleEntriesText = "No or multiple entries found.";
const char *const cMultipleEntriesText = "Multiple entries found.";
const char *const cNoEntryText = "No entry found.";
const char *const cConcurrentDuplicateText = "Concurrent duplicate insertion.";
const char *const cPrepareText = "Failed to prepare Statement.";
} // namespace CDBAPIErrorCodes
