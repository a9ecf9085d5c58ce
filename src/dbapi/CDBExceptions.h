#pragma once

#include "threading/CException.h"

#include <QByteArray>

// The exceptions of the database layer. All are thrown and caught by pointer;
// the catcher owns the object.
//
// Primary codes of the connection layer: 1 connection, 2 statement,
// 3 transaction, 4 unknown, -1 other type, 206 duplicate entry; the secondary
// code is the server's (or client library's) error number. The database API
// uses CDBAPIException with its own code pairs (see CDBAPIException codes).
namespace Exceptions {

// Driver errors of no recognised kind, and a few database operations.
QV_DECLARE_EXCEPTION(CDataBaseError, CException)
// Failures of the database access object and its subclasses.
QV_DECLARE_EXCEPTION(CDBAPIException, CException)
// Failures of the file-tree database API.
QV_DECLARE_EXCEPTION(CDBFileSystemException, CException)
// A folder that the file-tree database API was asked to create already exists.
QV_DECLARE_EXCEPTION(CDBDirectoryExists, CDBFileSystemException)

// A received event names what the database does not hold yet (its previous version, the version it
// clones or acts on): the event that makes it has not been applied. `awaited()` is its global id.
class CDBEarlierUnknown : public CDBFileSystemException
{
public:
    CDBEarlierUnknown(const char *function, const char *file, unsigned int line, const char *message,
        const CCallStack &stack, const CException *cause, int primaryErrorCode, int secondaryErrorCode,
        const char *subException, const QByteArray &awaited);
    CDBEarlierUnknown(const CDBEarlierUnknown &other);
    CDBEarlierUnknown *clone() const override;
    const QByteArray &awaited() const { return m_Awaited; }

private:
    QByteArray m_Awaited;
};

// Errors of the connection itself (opening, server gone at open).
QV_DECLARE_EXCEPTION(CDataBaseConnectionError, CException)
// Transaction errors: failed start, commit or rollback, lock wait time-outs,
// deadlocks and lost connections inside work (see isRetryableTransactionError).
QV_DECLARE_EXCEPTION(CDataBaseTransactionError, CException)
// Statements the server refused.
QV_DECLARE_EXCEPTION(CDataBaseStatementError, CException)
// A unique key refused an insert or update (server error 1062).
QV_DECLARE_EXCEPTION(CDBDuplicateEntryFound, CDataBaseStatementError)

[[noreturn]] void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDataBaseError(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause);
[[noreturn]] void THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBAPIException(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause, const char *subException);
[[noreturn]] void THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_CDBFileSystemException(const char *function,
    const char *file, unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause, const char *subException);
[[noreturn]] void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDBFileSystemException(const char *function,
    const char *file, unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause);
[[noreturn]] void THROW_CDBEarlierUnknown(const char *function, const char *file, const char *message,
    const char *subException, const QByteArray &awaited);
[[noreturn]] void THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDBDirectoryExists(const char *function, const char *file,
    unsigned int line, const char *message, int primaryErrorCode, int secondaryErrorCode,
    const CException *cause);

} // namespace Exceptions

// Code pairs and texts the database API reports with CDBAPIException.
namespace CDBAPIErrorCodes {
enum : int
{
    ePrimaryRowCount = 10,
    eSecondaryRowCount = 104,
    ePrimaryUnexpectedRows = 20,
    eSecondaryUnexpectedRowsAffected = 202,
    eSecondaryNoOrMultipleEntries = 203,
    eSecondaryNoOrMultipleEntriesMember = 205,
    ePrimaryConcurrentDuplicate = 30,
    eSecondaryConcurrentDuplicate = 301,
    ePrimaryPrepare = 40,
    eSecondaryPrepare = 401,
};
extern const char *const cRowCountText; // "Error retrieving row count."
extern const char *const cUnexpectedRowsText; // "Unexpected rows affected."
extern const char *const cNoOrMultipleEntriesText; // "No or multiple entries found."
extern const char *const cMultipleEntriesText; // "Multiple entries found."
extern const char *const cNoEntryText; // "No entry found."
extern const char *const cConcurrentDuplicateText; // "Concurrent duplicate insertion."
extern const char *const cPrepareText; // "Failed to prepare Statement."
} // namespace CDBAPIErrorCodes
