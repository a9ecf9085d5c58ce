// The error side of CDBConnection: resetting queries after a failure, mapping
// driver errors to the database exceptions, lost connections and the retry
// predicates.
#include "CDBConnection.h"

#include "CDBConnectionPrivate.h"
#include "CDBExceptions.h"
#include "CDBQueryRegistry.h"
#include "CDBServerState.h"
#include "IniFile/CGlobalData.h"
#include "fsapi/CDiskFull.h"
#include "threading/LogMessageTemplate.h"

#include <QMap>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QVector>

#include <atomic>

namespace {

// MySQL server and client error numbers.
enum : int
{
    eDuplicateEntry = 1062,
    eNotAllowedInTransaction = 1179,
    eErrorDuringCommit = 1180,
    eErrorDuringRollback = 1181,
    eLockedOrActiveTransaction = 1192,
    eNonTransactionalNotRolledBack = 1196,
    eLockWaitTimeout = 1205,
    eDeadlock = 1213,
    eUnknownStatementHandler = 1243,
    eConnectionKilled = 1927,
    eCannotConnectLocally = 2002,
    eCannotConnectToHost = 2003,
    eServerGoneError = 2006,
    eServerLost = 2013,
    eServerLostExtended = 2055,
    eDiskFull = 1021,
    eTableFull = 1114,
};

// Set while the server's disk is known full: the next write that goes through ends that state.
std::atomic<bool> s_ServerDiskFull {false};

// The server's own "no room" answers: its disk-full and table-full errors, and any error that
// carries the system's ENOSPC (28) as its cause ("Errcode: 28", "errno: 28", "error 28").
bool isServerDiskFull(int code, const QString &text)
{
    if (code == eDiskFull || code == eTableFull)
        return true;
    static const QRegularExpression noRoom(
        QStringLiteral("(No space left on device|\\b(Errcode|errno|error)[:]? 28\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return noRoom.match(text).hasMatch();
}

// Less room than this in the server's data folder and it can neither extend a table nor start: a
// server lost meanwhile died of the full disk (it may not even have room to log why).
const qint64 cServerRoom = 16 * 1024 * 1024;

bool serverFolderFull()
{
    const CGlobalData *data = QV2GlobalData();
    return data && CDiskFull::lacksRoomFor(data->getMysqlDataPathUser(true), cServerRoom);
}

const char *const cConnectionErrorText = "ConnectionError caused by %1 - %2";
const char *const cStatementErrorText = "StatementError caused by %1 - %2";
const char *const cTransactionErrorText = "TransactionError caused by %1 - %2";
const char *const cUnknownErrorText = "UnknownError caused by %1 - %2";

template <typename Exception>
[[noreturn]] void throwMapped(
    const char *function, unsigned int line, const QByteArray &message, int primary, int secondary)
{
    throw new Exception(
        function, __FILE__, line, message.constData(), CCallStack(), nullptr, primary, secondary, nullptr);
}

int nativeCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt();
}

bool statementNeverRan(int code);
bool onlyReads(const QString &statement);

bool holdsResultBeingRead(const QSqlQuery *query)
{
    return query->isActive() && query->isSelect();
}

// A statement prepared again with its text and bound values. Named values are
// bound by name (a name used twice covers every place), positional ones in order.
bool prepareAgain(QSqlQuery &query)
{
    const QString text = query.lastQuery();
    if (text.isEmpty())
        return false;
    const QMap<QString, QVariant> bound = query.boundValues();
    QVector<QVariant> positional;
    bool named = !bound.isEmpty();
    for (int i = 0; i < bound.size(); ++i)
        positional.append(query.boundValue(i));
    for (auto it = bound.constBegin(); it != bound.constEnd(); ++it) {
        if (!text.contains(it.key()))
            named = false;
    }
    if (!query.prepare(text)) {
        query.clear();
        return false;
    }
    if (named) {
        for (auto it = bound.constBegin(); it != bound.constEnd(); ++it)
            query.bindValue(it.key(), it.value());
    } else {
        for (int i = 0; i < positional.size(); ++i)
            query.bindValue(i, positional.at(i));
    }
    return true;
}

} // namespace

bool CDBConnection::isConnectionLostError(int nativeErrorCode)
{
    // MariaDB's 4031 is no lost connection (a trigger named as another's neighbour is missing).
    switch (nativeErrorCode) {
    case eServerGoneError:
    case eServerLost:
    case eServerLostExtended:
    case eUnknownStatementHandler:
    case eConnectionKilled:
    case cReconnectMarker:
        return true;
    default:
        return false;
    }
}

bool CDBConnection::isServerUnreachableError(int nativeErrorCode)
{
    return nativeErrorCode == eCannotConnectLocally || nativeErrorCode == eCannotConnectToHost
        || isConnectionLostError(nativeErrorCode);
}

QByteArray CDBConnection::errorMessage(const char *kind, const QSqlError &error) const
{
    return QString::fromLatin1(kind).arg(m_ConnectionName, error.text()).toLatin1();
}

QString CDBConnection::describeBoundValues(const QSqlQuery &query) const
{
    // Numbers are shown; text and bytes only by type and length, since a
    // statement may carry a space key, a password or key data.
    QString text = QStringLiteral("bound values: (");
    const QMap<QString, QVariant> bound = query.boundValues();
    bool first = true;
    for (auto it = bound.constBegin(); it != bound.constEnd(); ++it) {
        if (!first)
            text += QLatin1String(", ");
        first = false;
        const QVariant &value = it.value();
        text += it.key() + QLatin1Char('=');
        if (!value.isValid() || value.isNull()) {
            text += QLatin1String("NULL");
            continue;
        }
        switch (value.type()) {
        case QVariant::Bool:
        case QVariant::Int:
        case QVariant::UInt:
        case QVariant::LongLong:
        case QVariant::ULongLong:
        case QVariant::Double:
            text += value.toString();
            break;
        case QVariant::String:
            text += QStringLiteral("<QString, %1 characters>").arg(value.toString().size());
            break;
        case QVariant::ByteArray:
            text += QStringLiteral("<QByteArray, %1 bytes>").arg(value.toByteArray().size());
            break;
        default:
            text += QStringLiteral("<%1>").arg(QString::fromLatin1(value.typeName()));
            break;
        }
    }
    text += QLatin1Char(')');
    return text;
}

// ---- entry points --------------------------------------------------------------------

void CDBConnection::noteWritten()
{
    if (s_ServerDiskFull.load(std::memory_order_relaxed) && s_ServerDiskFull.exchange(false))
        CDiskFull::instance()->wrote(CDiskFull::eDatabase);
}

bool CDBConnection::checkLastError(const QSqlQuery &query) const
{
    failQuery(query, query.lastError());
}

void CDBConnection::failQuery(const QSqlQuery &query, const QSqlError &error) const
{
    if (nativeCode(error) == cReconnectMarker) {
        // The driver reconnected behind our back: the statement did not run on
        // the session it was meant for, and a transaction open on it is gone.
        QV_LOG_DEBUG << "found reconnect... need to clear all active queries";
        handleLostConnection(error, &query);
    }
    raise(error, &query);
}

void CDBConnection::checkError(const QSqlError &error) const
{
    raise(error, nullptr);
}

void CDBConnection::noteServerDiskFull(const QSqlError &error) const
{
    const int code = nativeCode(error);
    // A full disk of the server is the machine's state, not an empty or broken database: the person
    // is told, and the road that wrote tries again as its failures do.
    if (m_DatabaseType == eMySQL && error.isValid()
        && (isServerDiskFull(code, error.text()) || (isConnectionLostError(code) && serverFolderFull()))) {
        // The machine's state, told once a spell: the spell ends with the next write that goes through.
        if (!s_ServerDiskFull.exchange(true))
            QV_LOG_WARNING << "the database server's disk is full:" << m_ConnectionName << error.text();
        // Where the server writes: its file system's spell, as at a start that found it full.
        const CGlobalData *data = QV2GlobalData();
        CDiskFull::instance()->report(
            CDiskFull::eDatabase, data ? data->getMysqlDataPathUser(true) : QString());
    }
}

void CDBConnection::raise(const QSqlError &error, const QSqlQuery *failing) const
{
    const int code = nativeCode(error);
    noteServerDiskFull(error);
    // A statement made on the handle of a lost connection, closed while no server answers, fails
    // before it reaches a server, whatever the driver makes of it (often no error at all): it is
    // the retryable error, and a transaction that was open went with the session.
    if (m_ConnectionLost && m_Private && m_Private->connection().isValid()
        && !m_Private->connection().isOpen()) {
        if (m_TransactionOpen) {
            m_TransactionLost = true;
            if (!isConnectionLostError(m_LostErrorCode))
                m_LostErrorCode = eServerGoneError;
        }
        // The statements keep their texts: they are prepared again once the connection reopens.
        m_Queries->active.clear();
        throwUnreachable(__FUNCTION__, __LINE__);
    }
    if (!error.isValid()) {
        QV_LOG_CRITICAL << "invalid sqlerror";
        Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDataBaseError(__FUNCTION__, __FILE__, __LINE__,
            errorMessage(cUnknownErrorText, error).constData(), 4, code, nullptr);
    }
    // An open error is a connection error even when the handshake was cut off.
    if (m_DatabaseType == eMySQL && error.type() != QSqlError::ConnectionError && isConnectionLostError(code)
        && m_Private) {
        // A write outside a transaction that is no insert, update or delete (those run in a
        // transaction with a commit mark) may have been done when its answer was lost.
        const QString statement = failing ? failing->lastQuery() : QString();
        const bool outcomeUnknown = failing && !m_TransactionOpen && code != cReconnectMarker
            && !statementNeverRan(code) && !onlyReads(statement) && !isDataChange(statement);
        handleLostConnection(error, failing, outcomeUnknown);
    }
    resetActiveQueries(failing);
    // A deadlock rolls the whole transaction back on the server: what follows
    // must not run outside it.
    if (m_DatabaseType == eMySQL && code == eDeadlock && m_TransactionOpen) {
        m_TransactionLost = true;
        m_LostErrorCode = code;
    }
    if (m_DatabaseType == eMySQL)
        checkLastErrorMySQL(error);
    else
        checkLastErrorDefault(error);
    Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDataBaseError(__FUNCTION__, __FILE__, __LINE__,
        errorMessage(cUnknownErrorText, error).constData(), 4, code, nullptr);
}

// ---- resets --------------------------------------------------------------------------

void CDBConnection::resetActiveQueries(const QSqlQuery *failing) const
{
    QSet<QSqlQuery *> queries = m_Queries->active;
    m_Queries->active.clear();
    for (QSqlQuery *query : queries) {
        // Another caller may still be reading this result: ending it here would
        // look to that caller like the end of its rows.
        if (query != failing && holdsResultBeingRead(query))
            continue;
        QV_LOG_DEBUG;
        query->clear();
    }
    if (failing && !queries.contains(const_cast<QSqlQuery *>(failing))) {
        QV_LOG_DEBUG;
        const_cast<QSqlQuery *>(failing)->clear();
    }
}

void CDBConnection::reprepareRegisteredQueries(const QSqlQuery *failing, const QSqlQuery *kept) const
{
    const QSet<QSqlQuery *> queries = m_Queries->registered;
    for (QSqlQuery *query : queries) {
        if (query == kept || (query != failing && holdsResultBeingRead(query)))
            continue;
        if (!query->lastQuery().isEmpty() && !prepareAgain(*query)) {
            QV_LOG_WARNING << "statement could not be prepared again:" << query->lastQuery();
        }
    }
    if (failing && !queries.contains(const_cast<QSqlQuery *>(failing)))
        prepareAgain(*const_cast<QSqlQuery *>(failing));
}

// ---- lost connections ----------------------------------------------------------------

bool CDBConnection::reopen() const
{
    if (!m_Private)
        return false;
    QSqlDatabase &conn = m_Private->connection();
    if (!conn.isValid())
        return false;
    conn.close();
    if (conn.open() && setUpSession(conn)) {
        ++m_ReconnectCount;
        QV_LOG_WARNING << "Connection:" << m_ConnectionName << "reopened.";
        return true;
    }
    // A server that does not answer is an outage, told once a spell: the back-off's later tries
    // are the same story.
    QV_LOG(m_FailedReopens == 0 ? QtWarningMsg : QtDebugMsg)
        << "Error opening connection:" << m_ConnectionName << conn.lastError().text();
    conn.close();
    return false;
}

bool CDBConnection::tryReopen() const
{
    if (!m_Private || !m_Private->connection().isValid())
        return false;
    CDBServerState *server = CDBServerState::instance();
    if (m_FailedReopens > 0 && m_SinceFailedReopen.isValid()
        && m_SinceFailedReopen.elapsed() < m_ReopenBackOffMs
        && server->answerCount() == m_AnswersAtFailedReopen)
        return false;
    if (reopen()) {
        // Reopened after failed tries: the statements kept on the old session are prepared anew
        // (right after the loss, handleLostConnection does that itself).
        const bool deferred = m_FailedReopens > 0;
        m_ConnectionLost = false;
        m_FailedReopens = 0;
        m_ReopenBackOffMs = 0;
        if (deferred)
            reprepareRegisteredQueries(nullptr);
        server->noteAnswering();
        return true;
    }
    m_ConnectionLost = true;
    ++m_FailedReopens;
    m_ReopenBackOffMs
        = qMin<qint64>(cMaxReopenBackOffMs, qint64(cFirstReopenBackOffMs) << qMin(m_FailedReopens - 1, 16));
    m_SinceFailedReopen.start();
    m_AnswersAtFailedReopen = server->answerCount();
    server->noteUnreachable(m_ConnectionName, m_Private->connection().lastError().text());
    return false;
}

void CDBConnection::throwUnreachable(const char *function, unsigned int line) const
{
    const QString message = QString::fromLatin1(cTransactionErrorText)
                                .arg(m_ConnectionName, QStringLiteral("the database server does not answer"));
    throwMapped<Exceptions::CDataBaseTransactionError>(
        function, line, message.toLatin1(), 3, eServerGoneError);
}

bool CDBConnection::isAlive() const
{
    if (!m_Private || !m_Private->connection().isOpen())
        return false;
    QSqlQuery probe(m_Private->connection());
    return probe.exec(QStringLiteral("SELECT 1"));
}

void CDBConnection::handleLostConnection(
    const QSqlError &error, const QSqlQuery *failing, bool outcomeUnknown) const
{
    const int code = nativeCode(error);
    QV_LOG_WARNING << "Connection:" << m_ConnectionName << "lost:" << code << error.text();
    const bool inTransaction = m_TransactionOpen;
    m_Queries->active.clear();
    m_ConnectionLost = true;
    const bool reopened = tryReopen();
    if (inTransaction) {
        m_TransactionLost = true;
        m_LostErrorCode = code;
    }
    if (reopened)
        reprepareRegisteredQueries(failing);
    if (outcomeUnknown)
        throwOutcomeUnknown(__FUNCTION__, __LINE__, error);
    throwMapped<Exceptions::CDataBaseTransactionError>(
        __FUNCTION__, __LINE__, errorMessage(cTransactionErrorText, error), 3, code);
}

void CDBConnection::throwTransactionLost(const char *function, unsigned int line) const
{
    // Lost with its connection or to another connection's locks: the loss was told where it
    // happened, and its caller does the work again after the rollback.
    const bool expected = isConnectionLostError(m_LostErrorCode) || m_LostErrorCode == eLockWaitTimeout
        || m_LostErrorCode == eDeadlock || m_LostErrorCode == cOutcomeUnknown;
    QV_LOG(expected ? QtWarningMsg : QtCriticalMsg)
        << "Connection:" << m_ConnectionName
        << "transaction was lost; nothing runs until it is rolled back. Last query:" << m_LastQuery;
    const QString message = QString::fromLatin1(cTransactionErrorText)
                                .arg(m_ConnectionName, QStringLiteral("transaction lost, roll back first"));
    throwMapped<Exceptions::CDataBaseTransactionError>(
        function, line, message.toLatin1(), 3, m_LostErrorCode);
}

void CDBConnection::ensureOpen() const
{
    if (!m_Private || !m_Private->connection().isValid() || m_Private->connection().isOpen())
        return;
    // Closed (after a failed reopen, or by closeConnection): a transaction
    // that was open went with the session.
    if (m_TransactionOpen) {
        m_TransactionLost = true;
        if (!isConnectionLostError(m_LostErrorCode))
            m_LostErrorCode = eServerGoneError;
        throwTransactionLost(__FUNCTION__, __LINE__);
    }
    // Lost and not reopened yet: the statement fails with the retryable error while the server
    // does not answer.
    if (!tryReopen())
        throwUnreachable(__FUNCTION__, __LINE__);
}

bool CDBConnection::retryIfStale(QSqlQuery &query) const
{
    const int code = nativeCode(query.lastError());
    if (m_DatabaseType != eMySQL || query.lastError().type() == QSqlError::ConnectionError
        || !isConnectionLostError(code) || code == cReconnectMarker || !isAlive())
        return false;
    // The connection answers, so the statement belonged to a session that has
    // since been replaced: it never reached the server. Prepare it on this one.
    QV_LOG_WARNING << "statement prepared again on the reopened connection:" << query.lastQuery();
    return prepareAgain(query) && query.exec();
}

namespace {

// Whether a statement that met a lost connection cannot have taken effect: the client could not
// send it, the session being gone (2006: the client library reports it only before or while it
// sends), or the server refused to run it, not knowing the prepared statement (1243). Any other
// loss may follow a statement that ran: the answer did not come back (2013, 2055), or the session
// was killed while it ran (1927). A session the server closed while idle reaches the client as one
// of these; MariaDB has no error of its own for it.
bool statementNeverRan(int code)
{
    return code == eServerGoneError || code == eUnknownStatementHandler;
}

// A statement that only reads: run twice, it changes nothing.
bool onlyReads(const QString &statement)
{
    const QString text = statement.trimmed();
    return text.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("SHOW"), Qt::CaseInsensitive);
}

} // namespace

bool CDBConnection::repeatOnReopened(QSqlQuery &query, const QString *text, const QSqlError &error) const
{
    const int code = nativeCode(error);
    if (m_DatabaseType != eMySQL || !m_Private || m_TransactionOpen || m_TransactionLost
        || error.type() == QSqlError::ConnectionError || !isConnectionLostError(code)
        || code == cReconnectMarker)
        return false;
    const QString statement = text ? *text : query.lastQuery();
    // An idempotent write leaves the same rows when it ran already.
    const bool idempotent = &query == m_IdempotentQuery;
    if (!statementNeverRan(code) && !onlyReads(statement) && !idempotent)
        return false;
    QV_LOG_WARNING << "Connection:" << m_ConnectionName << "lost:" << code << error.text()
                   << "- the statement runs again once it is reopened";
    if (!reopenKeeping(query, text))
        return false;
    const bool ran = text ? query.exec(*text) : query.exec();
    if (ran && idempotent)
        m_RepeatedIdempotent = &query;
    return ran;
}

bool CDBConnection::reopenKeeping(QSqlQuery &query, const QString *text) const
{
    m_Queries->active.clear();
    m_ConnectionLost = true;
    if (!tryReopen())
        return false;
    // Every statement kept on the old session is prepared on the new one, this one too.
    reprepareRegisteredQueries(text ? nullptr : &query);
    if (m_Queries->registered.contains(&query))
        m_Queries->active.insert(&query);
    return true;
}

// ---- mapping ---------------------------------------------------------------------------

void CDBConnection::checkLastErrorMySQL(const QSqlError &error) const
{
    if (!error.isValid())
        return;
    QV_LOG(failureLogLevel(error)) << error.text();
    throwForErrorType(__FUNCTION__, __LINE__, error, true);
}

void CDBConnection::checkLastErrorDefault(const QSqlError &error) const
{
    if (!error.isValid())
        return;
    throwForErrorType(__FUNCTION__, __LINE__, error, false);
}

void CDBConnection::throwForErrorType(
    const char *function, unsigned int line, const QSqlError &error, bool byServerCode) const
{
    const int code = nativeCode(error);
    switch (error.type()) {
    case QSqlError::NoError:
        return;
    case QSqlError::ConnectionError:
        throwMapped<Exceptions::CDataBaseConnectionError>(
            function, line, errorMessage(cConnectionErrorText, error), 1, code);
    case QSqlError::StatementError:
        if (byServerCode) {
            switch (code) {
            case eDuplicateEntry:
                throwMapped<Exceptions::CDBDuplicateEntryFound>(
                    function, line, errorMessage(cStatementErrorText, error), 206, code);
            case eNotAllowedInTransaction:
            case eErrorDuringCommit:
            case eErrorDuringRollback:
            case eLockedOrActiveTransaction:
            case eNonTransactionalNotRolledBack:
            case eLockWaitTimeout:
            case eDeadlock:
                throwMapped<Exceptions::CDataBaseTransactionError>(
                    function, line, errorMessage(cTransactionErrorText, error), 3, code);
            default:
                break;
            }
        }
        throwMapped<Exceptions::CDataBaseStatementError>(
            function, line, errorMessage(cStatementErrorText, error), 2, code);
    case QSqlError::TransactionError:
        throwMapped<Exceptions::CDataBaseTransactionError>(
            function, line, errorMessage(cTransactionErrorText, error), 3, code);
    case QSqlError::UnknownError:
        throwMapped<Exceptions::CDataBaseError>(
            function, line, errorMessage(cUnknownErrorText, error), 4, code);
    }
    throwMapped<Exceptions::CDataBaseError>(function, line, errorMessage(cUnknownErrorText, error), -1, code);
}

// The other drivers' mappings only look at the error; nothing calls them.
void CDBConnection::checkLastErrorPostgreSQL(const QSqlError &error) const
{
    (void)error.isValid();
}
void CDBConnection::checkLastErrorOCI(const QSqlError &error) const
{
    (void)error.isValid();
}
void CDBConnection::checkLastErrorODBC(const QSqlError &error) const
{
    (void)error.isValid();
}
void CDBConnection::checkLastErrorDB2(const QSqlError &error) const
{
    (void)error.isValid();
}
void CDBConnection::checkLastErrorTDS(const QSqlError &error) const
{
    (void)error.isValid();
}
void CDBConnection::checkLastErrorSQLITE(const QSqlError &error) const
{
    (void)error.isValid();
}
void CDBConnection::checkLastErrorIBASE(const QSqlError &error) const
{
    (void)error.isValid();
}

// ---- retry predicates ----------------------------------------------------------------

bool CDBConnection::checkErrorForRetry(const Exceptions::CDBAPIException *exception) const
{
    return exception && exception->getPrimaryErrorCode() == CDBAPIErrorCodes::ePrimaryConcurrentDuplicate;
}

bool CDBConnection::checkErrorForRetry(const Exceptions::CDataBaseTransactionError *exception) const
{
    if (m_DatabaseType != eMySQL)
        return false;
    return checkErrorForRetryMySQL(exception);
}

QtMsgType CDBConnection::failureLogLevel(const QSqlError &error)
{
    const int code = nativeCode(error);
    // A duplicate key is an answer too: it becomes CDBDuplicateEntryFound, which its callers
    // expect (a history item or message stored again after a restart) or log as their fault. A
    // lost connection is reported once where it is handled; the statement it cut short is done
    // again by its caller. A full disk of the server is the machine's state, told where it is met.
    return code == eLockWaitTimeout || code == eDeadlock || code == eDuplicateEntry
            || isConnectionLostError(code) || isServerDiskFull(code, error.text())
        ? QtWarningMsg
        : QtCriticalMsg;
}

bool CDBConnection::isRetryableError(const CException *exception)
{
    const auto *transaction = dynamic_cast<const Exceptions::CDataBaseTransactionError *>(exception);
    if (!transaction || transaction->getPrimaryErrorCode() != 3)
        return false;
    const int code = transaction->getSecondaryErrorCode();
    return code == eLockWaitTimeout || code == eDeadlock || isConnectionLostError(code);
}

bool CDBConnection::isLockConflict(const CException *exception)
{
    const auto *transaction = dynamic_cast<const Exceptions::CDataBaseTransactionError *>(exception);
    if (!transaction || transaction->getPrimaryErrorCode() != 3)
        return false;
    const int code = transaction->getSecondaryErrorCode();
    return code == eLockWaitTimeout || code == eDeadlock;
}

bool CDBConnection::checkErrorForRetryMySQL(const Exceptions::CDataBaseTransactionError *exception) const
{
    if (!exception || exception->getPrimaryErrorCode() != 3)
        return false;
    const int code = exception->getSecondaryErrorCode();
    // Lock time-out and deadlock, and a lost connection: the work did not happen (a commit whose
    // answer was lost was looked up first) and may simply be done again.
    return code == eLockWaitTimeout || code == eDeadlock || isConnectionLostError(code);
}

namespace {

// A server that does not answer, a connection lost with it, or a lock conflict the work is done
// again after: what a running program must expect of its database, logged as a Warning wherever a
// failure carries it. Any database error while the server is known to be unreachable, or while its
// disk is known full, is one too.
bool isDatabaseOutage(const CException &exception)
{
    const bool databaseError = dynamic_cast<const Exceptions::CDataBaseError *>(&exception)
        || dynamic_cast<const Exceptions::CDataBaseTransactionError *>(&exception)
        || dynamic_cast<const Exceptions::CDataBaseConnectionError *>(&exception)
        || dynamic_cast<const Exceptions::CDataBaseStatementError *>(&exception);
    if (!databaseError)
        return false;
    if (CDBConnection::isRetryableError(&exception) || CDBConnection::isOutcomeUnknown(&exception)
        || CDBConnection::isServerUnreachableError(exception.getSecondaryErrorCode()))
        return true;
    if (s_ServerDiskFull.load(std::memory_order_relaxed))
        return true;
    const CDBServerState *state = CDBServerState::instance();
    return state && (state->isUnreachable() || state->isDown());
}

const bool cOutageClassifierRegistered = (CException::registerExpectedClassifier(&isDatabaseOutage), true);

} // namespace
