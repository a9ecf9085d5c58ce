#pragma once

#include "CDBConnection.h"
#include "CDBExceptions.h"
#include "misc/CRetryCounter.h"

#include <QString>

// The shape every database operation runs in: a retry counter (two passes by
// default) around a body that runs inside a transaction. The operation owns
// the transaction unless its caller has one open already; then the caller's
// transaction is used and left to the caller.
//
// An owned transaction is committed after the body, or rolled back when an
// exception passes through it. A lock wait time-out, a deadlock or a lost
// connection (see CDBConnection::checkErrorForRetry) repeats the whole body in
// a new transaction while passes are left; the last such error, and every
// other exception, goes on to the caller. A commit whose answer was lost is
// looked up by the connection first: one found committed ends the loop as done,
// one whose outcome is not known (cOutcomeUnknown) goes on to the caller. The
// body may also ask for another pass itself through the counter it is given.
class CDBOperationLoop
{
public:
    // `body` is called as body(CRetryCounter &).
    template <typename Body>
    static void run(CDBConnection &connection, const char *operationName, Body &&body, qint32 passes = 2)
    {
        CRetryCounter retry(passes, 1, false);
        do {
            retry.clearRetry();
            const bool owner = !connection.isInTransaction();
            try {
                if (owner)
                    connection.startTransaction();
                body(retry);
                if (owner)
                    connection.commitTransaction();
            } catch (Exceptions::CDataBaseTransactionError *e) {
                if (!owner)
                    throw;
                rollbackAfterFailure(connection, operationName);
                if (!connection.checkErrorForRetry(e))
                    throw;
                retry.requestRetry();
                if (!retry)
                    throw;
                logRetry(operationName, e);
                delete e;
            } catch (...) {
                if (owner)
                    rollbackAfterFailure(connection, operationName);
                throw;
            }
        } while (retry);
    }

    // Runs `body` (which owns its transaction) again while it throws an error that `repeatable`
    // (const CException *) accepts, at most `passes` times in all; each such error is logged at
    // warning level with `what` and deleted. The last one, and any other, goes on to the caller.
    template <typename Body, typename Repeatable>
    static auto repeatWhile(int passes, const char *what, Repeatable &&repeatable, Body &&body)
        -> decltype(body())
    {
        for (int pass = 1;; ++pass) {
            try {
                return body();
            } catch (CException *e) {
                if (pass >= passes || !repeatable(static_cast<const CException *>(e)))
                    throw;
                logRepeat(what, e, pass + 1, passes);
                delete e;
            }
        }
    }

private:
    static void logRepeat(const char *what, const CException *e, int pass, int passes);
    // Rolls back an owned transaction; a failure of the rollback itself is
    // logged (the session is ended then), the original exception goes on.
    static void rollbackAfterFailure(CDBConnection &connection, const char *operationName);
    static void logRetry(const char *operationName, const Exceptions::CDataBaseTransactionError *e);
};
