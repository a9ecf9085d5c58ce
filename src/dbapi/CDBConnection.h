#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <QSharedPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <functional>

class CException;
class CDBConnectionPrivate;
class QSqlDriver;
class QThread;

namespace Exceptions {
class CDBAPIException;
class CDataBaseTransactionError;
} // namespace Exceptions

// The one connection to the program's database server that a database access
// object owns, for the thread that built it. Statements are QSqlQuery objects
// created on getConnection(); they run, and transactions start and end,
// through this object, which turns every server or driver error into an
// exception of the database family (see CDBExceptions.h) and throws it by
// pointer.
//
// The connection is opened without the client library's automatic reconnect:
// a reconnect inside a transaction would drop the transaction's earlier
// statements and let the rest commit on their own. A lost connection (server
// errors 2006, 2013, 1243 and the like) is reopened here instead, prepared
// statements are prepared again, and the running operation fails with a
// retryable CDataBaseTransactionError. A transaction that was open is then
// lost: until rollbackTransaction() every statement and commit on this
// connection raises that error without running, so nothing of it is ever
// committed.
//
// A statement that fails with a lost connection outside a transaction, and
// cannot have taken effect (it never reached the server, or it only reads), runs
// once more on the reopened connection: an idle connection whose server was
// started again meanwhile goes on without its caller seeing the loss.
//
// A lost connection never makes work done look undone. Every transaction that
// wrote commits a mark of its own with its rows (a row of the "tbl_commitmark"
// table, keyed by this connection's slot, holding a random token per
// transaction); when the answer of its COMMIT is lost, the mark is looked up on
// the reopened connection: found, the commit is reported done; not found, the
// transaction is lost and fails with the retryable error. A transaction that
// names a row of its own instead (markByOwnRow: a row only it makes, changes or
// deletes) writes no mark, and that row is looked up the same way. A single insert,
// update or delete outside a transaction runs in a transaction of its own with
// such a mark, and is done once: a loss before its commit repeats it on the
// reopened connection, a loss of its commit's answer is looked up. When the mark
// cannot be looked up (no server answers, or a transaction without one) the
// operation fails with cOutcomeUnknown, which is not retryable: the work may
// have been done, and its caller must not do it again from what it holds.
//
// A lost connection whose reopen fails (the server is down or starting again)
// stays lost: its rollback still ends the transaction (the server drops it with
// the session), and every later use tries the reopen again, after a bounded
// back-off that ends early once the server is seen answering (CDBServerState);
// until then a use fails at once with the retryable error. Whatever failed in
// between, the connection is rolled back and reopened once the server answers.
//
// Queries the connection may reset after an error are those registered with
// it (CDBQuery does that for its own lifetime, or registerQuery/forgetQuery).
// A query that holds a result being read is never reset by an error of
// another statement; a prepared statement left over from a lost connection is
// prepared again when it next runs.
//
// Failed statements are logged with their text and their bound values by
// name, numbers as they are and text or bytes only by type and length: a
// statement may carry a space key, a password or key data.
class CDBConnection
{
public:
    enum _DatabaseType_
    {
        eNoDatabaseType = -1,
        ePostgreSQL = 0,
        eMySQL = 1,
        eOCI = 2,
        eODBC = 3,
        eDB2 = 4,
        eTDS = 5,
        eSQLITE = 6,
        eIBASE = 7
    };
    enum _ExpectedRowCount_
    {
        eNoRow = 0,
        eExactlyOneRow = 1,
        eAtLeastOneRow = 2
    };

    // Qt driver names by database type.
    static const char *const cDatabaseTypeString[8];
    // The driver's error number that marks a connection it re-established.
    static const int cReconnectMarker = -5180;
    // The client library's "server has gone away".
    static const int cServerGoneError = 2006;
    // The error number of a transaction error whose work may or may not have been done: the
    // connection was lost before the answer came, and what the server did could not be looked up.
    static const int cOutcomeUnknown = -5181;

    // A test hook: asked before each statement, transaction start and commit
    // with the statement's text (or "START TRANSACTION"/"COMMIT") and its
    // number since the last transaction start (0 for the start itself). A valid
    // error returned is handled as if the server had reported it, and the
    // statement does not run.
    typedef std::function<QSqlError(const QString &statement, int number)> FaultHook;
    // The same kind of hook asked after a statement or commit has run on the
    // server (the lost-answer hook): a valid error returned is what the client
    // sees when the answer is lost on the way back. What ran stays done there, and
    // the statement is repeated where a loss the driver reports would repeat it.
    // A single write outside a transaction runs in a transaction of its own: the
    // fault hook sees only its statement, the lost-answer hook its statement and
    // then its commit (as "COMMIT"). The commit mark is seen by neither.

    // A connection for the calling thread, named after the owner tag
    // ("CDBConnection" for a null tag), on `dataBaseName` (the configured
    // database when empty). Settings come from the global data; nothing opens yet.
    CDBConnection(const QString &ownerTag, const QString &dataBaseName);
    explicit CDBConnection(const QString &ownerTag);
    // Every setting from the arguments; the global data is not read.
    CDBConnection(_DatabaseType_ type, const QString &dataBaseName, const QString &userName,
        const QString &password, const QString &ownerTag, const QString &hostName,
        const QString &connectOptions, int port);
    virtual ~CDBConnection();

    CDBConnection(const CDBConnection &) = delete;
    CDBConnection &operator=(const CDBConnection &) = delete;

    // Reads the connection settings from the global data.
    void initialize();
    // Adds driver options (";"-separated, as the driver takes them) to the
    // ones set; they count from the next open.
    void addConnectOptions(const QString &options) { m_ConnectOptions += QLatin1Char(';') + options; }

    // ---- lifecycle --------------------------------------------------------------
    bool createConnection();
    bool openConnection();
    bool aquireConnection();
    // The handle, acquired on first use; an invalid handle when that fails.
    QSqlDatabase &getConnection();
    QSqlDriver *getDriver();
    bool isValid() const;
    bool isOpen();
    bool closeConnection();
    void releaseConnection();
    void finalize();
    bool checkDriverFeatures(bool verbose);

    // ---- transactions (true, or an exception) ----------------------------------
    bool startTransaction();
    bool commitTransaction();
    // Ends the transaction: true when it is rolled back, also when the server
    // rolled it back with a lost session (the reopen is then retried later).
    bool rollbackTransaction();
    // Ends the transaction whatever it takes: rolls it back, and when even that
    // fails, ends the session, which the server rolls back. Never throws; the
    // connection reopens at its next use.
    void abandonTransaction();
    // The open transaction's commit is known by a row of its own instead of a commit mark: a row it
    // inserted or changed that no other transaction makes (`present`: found exactly when it
    // committed), or one it deleted (`!present`: gone exactly when it committed). `where` names the
    // row in `table` with `?` placeholders for `values`, never with values written in. The commit
    // then writes no mark; when its answer is lost the row is looked up instead, under the same
    // lock wait the mark's look-up has. Cleared by the transaction's end.
    void markByOwnRow(const char *table, const QString &where, const QVariantList &values, bool present);

    // ---- statements ----------------------------------------------------------------
    bool executeQuery(QSqlQuery &query) const;
    // A write that leaves the same rows however often it runs, on `rows` rows its caller holds (a
    // status set by key, a row deleted by key): outside a transaction it runs alone, without a
    // transaction or a commit mark of its own, as its loss needs no mark to be settled. When its
    // answer is lost it runs once more on the reopened connection, and counts as `rows` rows
    // affected when the repeat finds its work done already. Inside a transaction it runs as any
    // statement does.
    bool executeIdempotent(QSqlQuery &query, int rows) const;
    // Runs `text` (its values written in as literals) in one round trip, without a server-side
    // prepare: an insert's RETURNING rows come back only this way. `shown` stands for it in the
    // fault hooks, the last query and the log (the statement with its placeholders, no values).
    bool executeText(QSqlQuery &query, const QString &text, const QString &shown) const;
    bool batchExecuteQuery(QSqlQuery &query, QSqlQuery::BatchExecutionMode mode) const;
    bool getLastInsertID(const QSqlQuery &query, unsigned int &id) const;
    int getRowsAffected(const QSqlQuery &query) const;
    bool checkRowsAffected(const QSqlQuery &query, _ExpectedRowCount_ expected) const;
    int getRowCount(QSqlQuery &query) const;
    bool checkRowCount(QSqlQuery &query, _ExpectedRowCount_ expected) const;

    // ---- error mapping ----------------------------------------------------------
    // For a failed query; raises the exception its error maps to. It never
    // returns: also the driver's reconnect marker, which means the statement
    // did not run, raises a retryable transaction error.
    [[noreturn]] bool checkLastError(const QSqlQuery &query) const;
    // For an error of the handle or of a query; never returns.
    [[noreturn]] void checkError(const QSqlError &error) const;
    void checkLastErrorMySQL(const QSqlError &error) const;
    void checkLastErrorDefault(const QSqlError &error) const;
    void checkLastErrorPostgreSQL(const QSqlError &error) const;
    void checkLastErrorOCI(const QSqlError &error) const;
    void checkLastErrorODBC(const QSqlError &error) const;
    void checkLastErrorDB2(const QSqlError &error) const;
    void checkLastErrorTDS(const QSqlError &error) const;
    void checkLastErrorSQLITE(const QSqlError &error) const;
    void checkLastErrorIBASE(const QSqlError &error) const;
    // Whether an operation that failed with the exception is worth repeating.
    bool checkErrorForRetry(const Exceptions::CDBAPIException *exception) const;
    bool checkErrorForRetry(const Exceptions::CDataBaseTransactionError *exception) const;
    bool checkErrorForRetryMySQL(const Exceptions::CDataBaseTransactionError *exception) const;
    // Server and client error numbers that mean the connection is gone.
    static bool isConnectionLostError(int nativeErrorCode);
    // Those, and the client's "cannot connect" (no server listens on the socket or port).
    static bool isServerUnreachableError(int nativeErrorCode);
    // A write went through: ends a full-disk state of the server that an earlier failure reported.
    static void noteWritten();
    // Statements (and commits) of any connection of the process that succeeded so far: a failure
    // told once for its spell is told again after the count moved on.
    static quint64 succeededStatements();
    // Whether a thrown error is a lock time-out, a deadlock or a lost connection of a MySQL
    // server: the work is known not done (a commit whose answer was lost was looked up first), and
    // its caller does it again.
    static bool isRetryableError(const CException *exception);
    // Whether a thrown error is cOutcomeUnknown: the connection was lost, and whether the work was
    // done is not known. Not retryable; the state the database holds tells later.
    static bool isOutcomeUnknown(const CException *exception);
    // Whether a thrown error is a lock wait time-out or a deadlock with another connection: the
    // server rolled the work back, and the same work done again gets past it. (Unlike a lost
    // connection, whose commit may have gone through.)
    static bool isLockConflict(const CException *exception);
    // The level a failed statement is logged at: a lock time-out, a deadlock or a lost connection
    // is work that its caller does again (and logs at Critical when it gives up; the loss itself is
    // logged at Critical once), a duplicate key an answer its caller handles; anything else is
    // Critical.
    static QtMsgType failureLogLevel(const QSqlError &error);

    // ---- queries the connection may reset ------------------------------------------
    // The owner keeps the query alive until it calls forgetQuery (or releases
    // the connection).
    void registerQuery(QSqlQuery *query);
    void forgetQuery(const QSqlQuery *query);
    bool isRegisteredQuery(const QSqlQuery *query) const;
    // Registered queries executed since the set was last emptied.
    bool isActiveQuery(const QSqlQuery *query) const;
    int activeQueryCount() const;

    // ---- state ------------------------------------------------------------------------
    const QString &getConnectionName() const { return m_ConnectionName; }
    const QString &getLastQuery() const { return m_LastQuery; }
    bool isInTransaction() const { return m_TransactionOpen; }
    // Whether the open transaction was lost (rolled back by the server or
    // with the connection); only rollbackTransaction() clears it.
    bool isTransactionLost() const { return m_TransactionLost; }
    _DatabaseType_ getDatabaseType() const { return m_DatabaseType; }
    const QString &getHostName() const { return m_HostName; }
    const QString &getDataBaseName() const { return m_DataBaseName; }
    const QString &getUserName() const { return m_UserName; }
    const QString &getConnectOptions() const { return m_ConnectOptions; }
    int getPort() const { return m_Port; }
    const QString &getCreatorThreadName() const { return m_CreatorThreadName; }
    bool sizeQueriesSupported() const { return m_SizeQueriesSupported; }
    bool batchOperationsSupported() const { return m_BatchOperationsSupported; }
    // How often the connection was reopened after it was lost.
    int reconnectCount() const { return m_ReconnectCount; }
    // Whether the connection was lost and is not reopened yet (its reopen failed).
    bool isConnectionLost() const { return m_ConnectionLost; }
    // Reopens tried since the connection was lost, that failed; and how long the
    // next one waits after the last failure (milliseconds).
    int failedReopenCount() const { return m_FailedReopens; }
    qint64 reopenBackOffMs() const { return m_ReopenBackOffMs; }
    // The back-off of the reopen: the first wait, and the cap the doubling stops at.
    static const int cFirstReopenBackOffMs = 200;
    static const int cMaxReopenBackOffMs = 5000;
    // Writes that went through on this connection (statements other than reads, commits): an
    // answer read earlier still holds while it is unchanged and nobody else writes the rows.
    quint64 writeCount() const { return m_WriteCount; }

    // Deletes the commit marks that no connection can still look up: rows last written more than
    // a day ago (a connection's slot is reused while the program runs). True when that ran.
    bool clearStaleCommitMarks();

    void setFaultHook(const FaultHook &hook) { m_FaultHook = hook; }
    const FaultHook &faultHook() const { return m_FaultHook; }
    void setLostAnswerHook(const FaultHook &hook) { m_LostAnswerHook = hook; }

private:
    struct SQueryRegistry;
    friend class CDBQuery;

    void init(_DatabaseType_ type, const QString &ownerTag, const QString &dataBaseName);
    void logWrongThread() const;
    // Opens the established handle and sets the feature flags.
    bool openAcquired();
    void assertUsable(QSqlDatabase &conn);
    // Runs the session settings every connection needs after opening.
    bool setUpSession(QSqlDatabase &conn) const;
    // Whether the hook (if any) fails this step; returns its error.
    QSqlError injectedFault(const QString &statement) const;
    // Whether the lost-answer hook (if any) takes the answer of the step that just ran.
    QSqlError lostAnswer(const QString &statement) const;
    // After the lost-answer hook took the answer of a statement that ran (`lost`): what
    // repeatOnReopened makes of it. The error the caller sees, none when the repeat went through.
    QSqlError repeatAfterLostAnswer(QSqlQuery &query, const QString *text, const QSqlError &lost) const;
    // The error path of a failed query.
    [[noreturn]] void failQuery(const QSqlQuery &query, const QSqlError &error) const;
    // The error path of a query (null for the handle's own errors).
    [[noreturn]] void raise(const QSqlError &error, const QSqlQuery *failing) const;
    // After a lost connection: reopen, prepare again, then throw (cOutcomeUnknown when
    // `outcomeUnknown`: a write outside a transaction whose answer was lost).
    [[noreturn]] void handleLostConnection(
        const QSqlError &error, const QSqlQuery *failing, bool outcomeUnknown = false) const;
    bool reopen() const;
    // reopen() within the back-off: false without trying while the last failed
    // reopen's wait runs (unless the server was seen answering since).
    bool tryReopen() const;
    // A use of a lost connection whose reopen failed: the retryable error.
    [[noreturn]] void throwUnreachable(const char *function, unsigned int line) const;
    // Before a statement: reopens a closed handle, or raises the lost
    // transaction when one was open.
    void ensureOpen() const;
    void resetActiveQueries(const QSqlQuery *failing) const;
    // `kept` (may be null) is left as it is: its result is still read (it is prepared again when it
    // next runs).
    void reprepareRegisteredQueries(const QSqlQuery *failing, const QSqlQuery *kept = nullptr) const;
    // Whether the open handle still answers.
    bool isAlive() const;
    // After a "connection lost" error on a connection that answers: the
    // statement was prepared on a session since replaced and never ran; it is
    // prepared again and run once more. True when that run succeeded.
    bool retryIfStale(QSqlQuery &query) const;
    // After a "connection lost" `error` outside a transaction: when the statement
    // cannot have taken effect (it never reached a server, or it only reads), the
    // connection is reopened and the statement runs once more on the new session
    // (`text` for one run as text, null for a prepared one). True when that run
    // succeeded; false leaves the error path to the caller (the connection stays
    // lost while no server answers).
    bool repeatOnReopened(QSqlQuery &query, const QString *text, const QSqlError &error) const;
    [[noreturn]] void throwTransactionLost(const char *function, unsigned int line) const;

    // ---- commit marks (CDBConnectionCommits.cpp) ----------------------------------------------
    enum class ECommitOutcome
    {
        eCommitted,
        eNotCommitted,
        eUnknown
    };
    // Whether `statement` is an insert, update or delete: outside a transaction it runs in one of
    // its own, with a commit mark.
    static bool isDataChange(const QString &statement);
    // Whether `statement`, run now, runs in a transaction of its own (runSingleWrite).
    bool runsAsOwnTransaction(const QSqlQuery &query, const QString &statement) const
    {
        return m_DatabaseType == eMySQL && m_Private && !m_TransactionOpen && &query != m_IdempotentQuery
            && isDataChange(statement);
    }
    // The rows a write affected, as its caller counts them (see executeIdempotent).
    int rowsAffectedOf(const QSqlQuery &query) const;
    // Writes the open transaction's commit mark: true with `token` set (empty when the mark table
    // cannot be written here, as in a database without it); false when the connection was lost
    // (`lost` holds the error; nothing of the transaction is committed).
    bool writeCommitMark(QByteArray &token, QSqlError &lost) const;
    // After `lost` met a COMMIT (its answer lost, or the connection with it): reopens the connection
    // and looks the mark `token` up on the new session. `wrote`: whether the transaction wrote
    // anything (one that did not has nothing to lose).
    // `kept` (may be null): a single write whose result its caller reads once it is done; the other
    // statements are prepared again on the new session.
    // `ownRow` (may be null): the transaction's own row that stands for its mark (markByOwnRow).
    struct SOwnRowMark
    {
        QString lookUp;
        QVariantList values;
        bool present = true;
        bool isSet() const { return !lookUp.isEmpty(); }
    };
    ECommitOutcome settleLostCommit(const QSqlError &lost, const QByteArray &token, bool wrote,
        const QSqlQuery *kept, const SOwnRowMark *ownRow = nullptr) const;
    // A single data change outside a transaction, run in a transaction of its own (see the class
    // comment). True when it is done; false with `error` for the caller's error path (a statement
    // error, or a loss before its commit: nothing of it is committed). A lost commit that was not
    // made is repeated once, and raises the retryable error after that; one that cannot be looked
    // up raises cOutcomeUnknown.
    bool runSingleWrite(QSqlQuery &query, const QString *text, QSqlError &error) const;
    // Reopens a connection lost before a single write's commit so that the write runs again; false
    // when no server answers.
    bool reopenForRepeat(QSqlQuery &query, const QString *text, const QSqlError &lost) const;
    // Reopens a lost session and prepares on the new one every statement kept on the old, `query`
    // too (kept running where it was); false when no server answers.
    bool reopenKeeping(QSqlQuery &query, const QString *text) const;
    // Ends a single write's own transaction after its statement failed.
    void endSingleWrite() const;
    [[noreturn]] void throwOutcomeUnknown(
        const char *function, unsigned int line, const QSqlError &lost) const;
    // The server's full disk, as raise() reports it, for a loss handled without raise().
    void noteServerDiskFull(const QSqlError &error) const;
    // The slot of this connection's marks: taken from the process's free slots when the
    // connection first writes one, given back when it is released.
    const QByteArray &commitMarkSlot() const;
    void releaseCommitMarkSlot();
    // Raises the exception an error of the driver maps to, in the name of the
    // calling mapping; `byServerCode` also maps statement errors by the
    // server's error number. Returns only for no error.
    void throwForErrorType(
        const char *function, unsigned int line, const QSqlError &error, bool byServerCode) const;
    QByteArray errorMessage(const char *kind, const QSqlError &error) const;
    QString describeBoundValues(const QSqlQuery &query) const;

    CDBConnectionPrivate *m_Private;
    _DatabaseType_ m_DatabaseType;
    QString m_ConnectionName;
    QString m_HostName;
    QString m_DataBaseName;
    QString m_UserName;
    QString m_Password;
    QString m_ConnectOptions;
    int m_Port;
    bool m_SizeQueriesSupported;
    bool m_BatchOperationsSupported;
    mutable bool m_TransactionOpen;
    mutable QString m_LastQuery;
    QSharedPointer<SQueryRegistry> m_Queries;
    QString m_CreatorThreadName;
    QThread *m_CreatorThread;

    mutable bool m_TransactionLost;
    mutable int m_LostErrorCode;
    mutable int m_StatementNumber;
    mutable int m_ReconnectCount;
    mutable quint64 m_WriteCount = 0;
    mutable bool m_ConnectionLost = false;
    mutable int m_FailedReopens = 0;
    mutable qint64 m_ReopenBackOffMs = 0;
    mutable QElapsedTimer m_SinceFailedReopen;
    mutable quint64 m_AnswersAtFailedReopen = 0;
    bool m_OpenFailed;
    // Whether the open transaction wrote anything (it then commits with a mark).
    mutable bool m_TransactionWrote = false;
    mutable QByteArray m_MarkSlot;
    // The open transaction's own row that stands for its mark (markByOwnRow).
    SOwnRowMark m_OwnRowMark;
    // The idempotent write running now (executeIdempotent), its rows, and the one whose last run
    // was a repeat after a lost answer.
    mutable const QSqlQuery *m_IdempotentQuery = nullptr;
    mutable int m_IdempotentRows = 0;
    mutable const QSqlQuery *m_RepeatedIdempotent = nullptr;
    FaultHook m_FaultHook;
    FaultHook m_LostAnswerHook;
};
