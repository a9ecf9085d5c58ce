/*
 * Holds one named database connection for its owner, opened at the first getConnection and opened
 * again after a loss, and runs transactions and statements on it. The constructors fix the
 * settings, createConnection makes the handle and openConnection passes the settings to it.
 * Starting, executing, committing and rolling back share flags that tell whether a transaction is
 * open, whether it was lost with its session and whether it wrote. Once it is marked lost,
 * statements and commits are refused until rollbackTransaction or abandonTransaction clears the
 * mark. A commit whose answer is lost is settled by what the transaction itself left in the
 * database.
 */
#include "CDBConnection.h"

#include "CDBConnectionPrivate.h"
#include "CDBExceptions.h"
#include "CDBQueryRegistry.h"
#include "CDBServerState.h"
#include "IniFile/CGlobalData.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <utility>

// createConnection uses the enum value as the index, so the order must be that of _DatabaseType_.
// The value for no type is turned away there before the look-up.
const char *const CDBConnection::cDatabaseTypeString[8]
    = {"QPSQL", "QMYSQL", "QOCI", "QODBC", "QDB2", "QTDS", "QSQLITE", "QIBASE"};

namespace {

const char *const cDefaultOwnerTag = "CDBConnection";
const char *const cSocketOption = ";UNIX_SOCKET=";
const char *const cReconnectOption = "MYSQL_OPT_RECONNECT";

// Statements of any connection that the server answered without error.
std::atomic<quint64> s_SucceededStatements {0};

QString currentThreadName()
{
    return QString::fromLatin1(CBasicThread::getCurrentThreadName());
}

QString orEmpty(const QString &text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// The client library's own reconnect must stay off (see the class comment):
// an option that asks for it is dropped.
QString withoutReconnectOption(const QString &options)
{
    // Empty parts go too, which matters because initialize appends the socket option with a
    // leading semicolon: empty settings give ";UNIX_SOCKET=/d/s", which leaves here as
    // "UNIX_SOCKET=/d/s". The dropped option is recognised by its prefix, so its value plays no
    // part: "MYSQL_OPT_RECONNECT=0" goes as well.
    QStringList kept;
    bool dropped = false;
    const QStringList parts = options.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.trimmed().startsWith(QLatin1String(cReconnectOption))) {
            dropped = true;
            continue;
        }
        kept << part;
    }
    if (dropped) {
        QV_LOG_WARNING << "connection option dropped:" << QString::fromLatin1(cReconnectOption);
    }
    return kept.join(QLatin1Char(';'));
}

} // namespace

CDBConnection::CDBConnection(const QString &ownerTag, const QString &dataBaseName)
{
    init(eNoDatabaseType, ownerTag, dataBaseName);
    initialize();
}

CDBConnection::CDBConnection(const QString &ownerTag)
{
    init(eNoDatabaseType, ownerTag, QString());
    initialize();
}

CDBConnection::CDBConnection(_DatabaseType_ type, const QString &dataBaseName, const QString &userName,
    const QString &password, const QString &ownerTag, const QString &hostName, const QString &connectOptions,
    int port)
{
    init(type, ownerTag, dataBaseName);
    m_UserName = orEmpty(userName);
    m_Password = orEmpty(password);
    m_HostName = orEmpty(hostName);
    m_ConnectOptions = orEmpty(connectOptions);
    m_Port = port;
}

void CDBConnection::init(_DatabaseType_ type, const QString &ownerTag, const QString &dataBaseName)
{
    m_Private = nullptr;
    // A number outside the enum range becomes eNoDatabaseType, which createConnection refuses;
    // unchecked, it would index past the end of the driver table.
    m_DatabaseType = (type >= ePostgreSQL && type <= eIBASE) ? type : eNoDatabaseType;
    m_ConnectionName = ownerTag.isNull() ? QString::fromLatin1(cDefaultOwnerTag) : ownerTag;
    m_DataBaseName = orEmpty(dataBaseName);
    m_Port = -1;
    m_SizeQueriesSupported = false;
    m_BatchOperationsSupported = false;
    m_TransactionOpen = false;
    m_Queries = QSharedPointer<SQueryRegistry>::create();
    m_CreatorThreadName = currentThreadName();
    m_CreatorThread = QThread::currentThread();
    m_TransactionLost = false;
    m_LostErrorCode = 0;
    m_StatementNumber = 0;
    m_ReconnectCount = 0;
    m_OpenFailed = false;
}

CDBConnection::~CDBConnection()
{
    finalize();
}

void CDBConnection::initialize()
{
    CGlobalData *data = QV2GlobalData();
    if (!data) {
        QV_LOG_CRITICAL << "Unable to retrieve global settings.";
        return;
    }
    const int type = data->DBType();
    m_DatabaseType = (type >= ePostgreSQL && type <= eIBASE) ? _DatabaseType_(type) : eNoDatabaseType;
    m_HostName = data->DBHostName();
    if (m_DataBaseName.isEmpty())
        m_DataBaseName = data->DBDataBaseName();
    m_UserName = data->DBUserName();
    m_Password = data->DBPassword();
    m_ConnectOptions = data->DBConnectOptions();
    m_Port = data->DBPort();
    m_ConnectOptions
        += QLatin1String(cSocketOption) + data->getMysqlDataPathUser(true) + data->getMysqlSocketName();
    QV_LOG_DEBUG << m_ConnectOptions;
}

// ---- lifecycle ----------------------------------------------------------------------

bool CDBConnection::createConnection()
{
    if (!m_Private) {
        m_Private = new (std::nothrow) CDBConnectionPrivate();
        if (!m_Private)
            return false;
    }
    if (m_DatabaseType == eNoDatabaseType) {
        QV_LOG_CRITICAL << "No database type specified for requested connection."
                        << "\n"
                        << "Available database drivers:" << QSqlDatabase::drivers();
        return false;
    }
    const QString driverName = QString::fromLatin1(cDatabaseTypeString[m_DatabaseType]);
    if (!m_Private->establishConnection(driverName, m_ConnectionName)) {
        QV_LOG_CRITICAL << "Error establishing connection" << cDatabaseTypeString[m_DatabaseType]
                        << m_ConnectionName;
        return false;
    }
    return m_Private->connection().isValid();
}

// Opens the handle with the stored settings, creating it first if needed. A failed open raises an
// error when the driver reports an open error; false is left for a handle that could not be
// created, a failed session set-up, or an open that failed without such an error.
bool CDBConnection::openConnection()
{
    if (!m_Private && !createConnection())
        return false;
    QSqlDatabase &conn = m_Private->connection();
    if (!conn.isValid())
        qvThrowAssert("conn.isValid()", __FILE__, __LINE__);
    if (conn.isOpen()) {
        QV_LOG_WARNING << "Connection:" << m_ConnectionName << "already is open.";
    }
    // Settings that are empty, and a port of 0 or less such as the initial -1, are not passed on,
    // so the handle keeps what it has, at first the driver's defaults.
    if (!m_HostName.isEmpty())
        conn.setHostName(m_HostName);
    if (m_Port > 0)
        conn.setPort(m_Port);
    if (!m_DataBaseName.isEmpty())
        conn.setDatabaseName(m_DataBaseName);
    if (!m_UserName.isEmpty())
        conn.setUserName(m_UserName);
    if (!m_Password.isEmpty())
        conn.setPassword(m_Password);
    if (!m_ConnectOptions.isEmpty())
        conn.setConnectOptions(
            m_DatabaseType == eMySQL ? withoutReconnectOption(m_ConnectOptions) : m_ConnectOptions);
    if (conn.open()) {
        if (setUpSession(conn))
            return true;
        conn.close();
        QV_LOG_CRITICAL << "Error opening connection:" << m_ConnectionName;
        return false;
    }
    if (conn.isOpenError()) {
        const QSqlError error = conn.lastError();
        // No server to answer (gone, or not started again yet): the operation fails with the
        // retryable error, and the open is tried again at the next use.
        if (m_DatabaseType == eMySQL && isServerUnreachableError(error.nativeErrorCode().toInt())) {
            QV_LOG_WARNING << "Error opening connection:" << m_ConnectionName << error.text();
            CDBServerState::instance()->noteUnreachable(m_ConnectionName, error.text());
            throwUnreachable(__FUNCTION__, __LINE__);
        }
        raise(error, nullptr);
    }
    QV_LOG_CRITICAL << "Error opening connection:" << m_ConnectionName;
    return false;
}

// These settings belong to the server session and end with it, so openConnection runs this after
// each successful open and before it reports success. Databases other than MySQL pass with nothing
// sent.
bool CDBConnection::setUpSession(QSqlDatabase &conn) const
{
    if (m_DatabaseType != eMySQL)
        return true;
    // Text travels as utf8mb4 (every Unicode character, emoji included), and
    // each connection reads committed data: the "look up, then insert" pattern
    // of the workers deadlocks under the gap locks of the default level.
    static const char *const cSessionStatements[] = {
        "SET NAMES utf8mb4",
        "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED",
    };
    for (const char *statement : cSessionStatements) {
        QSqlQuery query(conn);
        if (!query.exec(QString::fromLatin1(statement))) {
            QV_LOG_CRITICAL << "session set-up failed:" << QString::fromLatin1(statement)
                            << query.lastError().text();
            return false;
        }
    }
    return true;
}

bool CDBConnection::aquireConnection()
{
    if (!createConnection()) {
        QV_LOG_CRITICAL << "Error creating connection:" << m_ConnectionName;
        return false;
    }
    return openAcquired();
}

bool CDBConnection::openAcquired()
{
    // Stays set when the open fails or raises, so the next getConnection
    // tries again.
    m_OpenFailed = true;
    if (!openConnection()) {
        QV_LOG_CRITICAL << "Error opening connection:" << m_ConnectionName;
        return false;
    }
    m_OpenFailed = false;
    // Starting assumptions, not answers of the driver: checkDriverFeatures replaces both. Until it
    // has found batch support, batchExecuteQuery fails its assertion.
    m_SizeQueriesSupported = true;
    m_BatchOperationsSupported = false;
    return true;
}

// Qt allows a connection to be used only in the thread that created it. A call from another thread
// is logged, not stopped: the caller carries on.
void CDBConnection::logWrongThread() const
{
    if (QThread::currentThread() == m_CreatorThread)
        return;
    QV_LOG_CRITICAL << QStringLiteral("DBConnection initialized on: \"%1\" - use for: \"%2\"")
                           .arg(m_CreatorThreadName, currentThreadName());
}

// Creates and opens the connection at first use and hands out the shared handle. The result can be
// closed or, after a failed acquisition, invalid, so callers test it, as startTransaction does
// through assertUsable. An open that finds no MySQL server raises from here.
QSqlDatabase &CDBConnection::getConnection()
{
    logWrongThread();
    // A handle lost inside a transaction is not reopened as a lost one here: on a new session,
    // later statements would run outside the transaction whose earlier rows the server has rolled
    // back.
    if (m_Private) {
        // A failed acquisition keeps the established handle closed; each
        // later call tries to open it again (the server may be up by now).
        if (m_OpenFailed && m_Private->connection().isValid())
            openAcquired();
        // A connection lost outside a transaction reopens before a statement is made on it: one
        // prepared on the closed handle would hold no text to prepare again.
        else if (m_ConnectionLost && !m_TransactionOpen && m_Private->connection().isValid()
            && !m_Private->connection().isOpen())
            tryReopen();
        return m_Private->connection();
    }
    if (aquireConnection())
        return m_Private->connection();
    static QSqlDatabase invalidConnection;
    return invalidConnection;
}

QSqlDriver *CDBConnection::getDriver()
{
    if (m_Private)
        return m_Private->connection().driver();
    return getConnection().driver();
}

bool CDBConnection::isValid() const
{
    return m_Private && m_Private->connection().isValid();
}

bool CDBConnection::isOpen()
{
    if (!m_Private)
        return false;
    QSqlDatabase &conn = m_Private->connection();
    if (!conn.isValid())
        qvThrowAssert("conn.isValid()", __FILE__, __LINE__);
    return conn.isOpen();
}

bool CDBConnection::closeConnection()
{
    if (!m_Private) {
        QV_LOG_CRITICAL << "Error attempting to close non existing connection!";
        return false;
    }
    QSqlDatabase &conn = m_Private->connection();
    if (conn.isOpen()) {
        if (m_TransactionOpen) {
            // Closing ends the session: the server rolls the transaction back,
            // and nothing may run as if it were still open.
            QV_LOG_CRITICAL << "Uncommited transaction while closing connection ...\n";
            QV_LOG_CRITICAL << "Last query:" << m_LastQuery;
            // m_TransactionOpen stays set beside the lost mark, so the execute methods,
            // startTransaction and commitTransaction throw until rollbackTransaction or
            // abandonTransaction clears both.
            m_TransactionLost = true;
            m_LostErrorCode = cServerGoneError;
        }
        conn.close();
        return !conn.isOpen();
    }
    QV_LOG_WARNING << "Connection:" << m_ConnectionName
                   << "already is closed or still has not been opened yet.";
    return false;
}

void CDBConnection::releaseConnection()
{
    if (!m_Private)
        return;
    m_Queries->active.clear();
    closeConnection();
    releaseCommitMarkSlot();
    m_OpenFailed = false;
    // The order matters: the handle is closed while it still exists, then the private object that
    // gives access to it is deleted, and only then is the name removed. Qt warns of a connection
    // still in use if a copy of the handle is alive at removeDatabase.
    delete m_Private;
    m_Private = nullptr;
    if (!QSqlDatabase::contains(m_ConnectionName)) {
        QV_LOG_CRITICAL << "connection name not found in QSqlDatabase";
    }
    QSqlDatabase::removeDatabase(m_ConnectionName);
}

void CDBConnection::finalize()
{
    releaseConnection();
}

// True needs transactions, Unicode and the last insert id together; the other features are only
// stored or listed. A missing one is logged and does not close the connection. A closed connection
// is opened first, so this can raise whatever openConnection raises.
bool CDBConnection::checkDriverFeatures(bool verbose)
{
    if (!m_Private) {
        QV_LOG_CRITICAL << "No connection established ...";
        return false;
    }
    QSqlDatabase &conn = m_Private->connection();
    if (!conn.isValid())
        qvThrowAssert("conn.isValid()", __FILE__, __LINE__);
    if (!conn.isOpen() && !openConnection()) {
        QV_LOG_CRITICAL << "Driver features can not be determined for" << int(m_DatabaseType)
                        << m_ConnectionName;
        return false;
    }
    if (!conn.isOpen())
        qvThrowAssert("conn.isOpen()", __FILE__, __LINE__);
    const QSqlDriver *driver = conn.driver();
    if (!driver)
        qvThrowAssert("driver", __FILE__, __LINE__);

    const bool transactions = driver->hasFeature(QSqlDriver::Transactions);
    const bool unicode = driver->hasFeature(QSqlDriver::Unicode);
    const bool lastInsertId = driver->hasFeature(QSqlDriver::LastInsertId);
    m_SizeQueriesSupported = driver->hasFeature(QSqlDriver::QuerySize);
    m_BatchOperationsSupported = driver->hasFeature(QSqlDriver::BatchOperations);

    if (verbose) {
        static const struct
        {
            const char *label;
            QSqlDriver::DriverFeature feature;
        } cFeatures[] = {
            {"Transactions", QSqlDriver::Transactions},
            {"Size queries", QSqlDriver::QuerySize},
            {"Blobs", QSqlDriver::BLOB},
            {"Unicode", QSqlDriver::Unicode},
            {"Prepared queries", QSqlDriver::PreparedQueries},
            {"Named placeholders", QSqlDriver::NamedPlaceholders},
            {"Positional placeholders", QSqlDriver::PositionalPlaceholders},
            {"Last ID retrieval", QSqlDriver::LastInsertId},
            {"Batch operations", QSqlDriver::BatchOperations},
            {"Simple locking", QSqlDriver::SimpleLocking},
            {"Low precision numbers", QSqlDriver::LowPrecisionNumbers},
        };
        QString report = QStringLiteral("checking database driver features ...\n");
        for (const auto &entry : cFeatures) {
            report += QString::fromLatin1(entry.label).leftJustified(24, QLatin1Char(' '));
            report += driver->hasFeature(entry.feature) ? QLatin1String(": supported\n")
                                                        : QLatin1String(": not supported\n");
        }
        QV_LOG_DEBUG << report;
    }
    if (!transactions) {
        QV_LOG_CRITICAL << "Requested database:" << int(m_DatabaseType) << "does not support transactions.";
    }
    if (!lastInsertId) {
        QV_LOG_CRITICAL << "Requested database:" << int(m_DatabaseType)
                        << "does not support retrieval of last insterted id.";
    }
    if (!unicode) {
        QV_LOG_CRITICAL << "Requested database:" << int(m_DatabaseType) << "does not support unicode.";
    }
    return transactions && unicode && lastInsertId;
}

// ---- transactions -------------------------------------------------------------------

void CDBConnection::assertUsable(QSqlDatabase &conn)
{
    if (!(conn.isValid() && conn.isOpen()))
        qvThrowAssert("(conn.isValid()) && (conn.isOpen())", __FILE__, __LINE__);
}

// Returns true or throws, and reopens a closed connection first where it can. A transaction still
// marked lost has to be rolled back before a new one can start.
bool CDBConnection::startTransaction()
{
    QSqlDatabase &conn = getConnection();
    if (m_TransactionLost)
        throwTransactionLost(__FUNCTION__, __LINE__);
    // A server that does not answer yet fails the start with the retryable error: the caller
    // tries again later, and so does this connection.
    if (conn.isValid() && !conn.isOpen() && !tryReopen())
        throwUnreachable(__FUNCTION__, __LINE__);
    assertUsable(conn);
    // Numbering restarts with the transaction, so the fault hooks see a statement's place in it:
    // START TRANSACTION is number 0 and the first statement after it number 1.
    m_StatementNumber = 0;
    m_TransactionWrote = false;
    m_OwnRowMark = SOwnRowMark();
    const QSqlError fault = injectedFault(QStringLiteral("START TRANSACTION"));
    m_TransactionOpen = true;
    if (!fault.isValid() && conn.transaction())
        return true;
    m_TransactionOpen = false;
    const QSqlError error = fault.isValid() ? fault : conn.lastError();
    // Nothing has run in the transaction yet: on a connection lost while idle
    // it simply starts again on a reopened one.
    if (!fault.isValid() && m_DatabaseType == eMySQL && isConnectionLostError(error.nativeErrorCode().toInt())
        && tryReopen()) {
        m_TransactionOpen = true;
        if (conn.transaction())
            return true;
        m_TransactionOpen = false;
        raise(conn.lastError(), nullptr);
    }
    raise(error, nullptr);
}

// A commit that is sent ends in one of four ways: committed, lost and not committed, outcome
// unknown, or failed with the transaction perhaps still open. The first returns true; the other
// three throw with m_TransactionOpen set, so a rollback still finds something to end.
bool CDBConnection::commitTransaction()
{
    QSqlDatabase &conn = getConnection();
    if (m_TransactionLost)
        throwTransactionLost(__FUNCTION__, __LINE__);
    if (conn.isValid() && !conn.isOpen() && m_TransactionOpen) {
        // The session that held the transaction is gone: nothing of it can be committed.
        m_TransactionLost = true;
        if (!isConnectionLostError(m_LostErrorCode))
            m_LostErrorCode = cServerGoneError;
        throwTransactionLost(__FUNCTION__, __LINE__);
    }
    assertUsable(conn);
    // The mark goes in with the transaction's rows, before anything may fail the commit: a commit
    // whose answer is lost is looked up by it.
    const bool wrote = m_TransactionWrote && m_DatabaseType == eMySQL;
    const SOwnRowMark ownRow = std::exchange(m_OwnRowMark, SOwnRowMark());
    QByteArray token;
    // A transaction whose own row tells its commit needs no mark.
    if (wrote && !ownRow.isSet()) {
        QSqlError lost;
        if (!writeCommitMark(token, lost)) {
            // Lost with the transaction: nothing of it is committed.
            const QtMsgType level = failureLogLevel(lost);
            QV_LOG(level) << "commit mark:" << m_ConnectionName << lost.text();
            raise(lost, nullptr);
        }
    }
    const QSqlError fault = injectedFault(QStringLiteral("COMMIT"));
    // Off while the commit runs and set again before each throw below. abandonTransaction returns
    // at once when neither the open nor the lost flag is set, so a throw without this would leave
    // a transaction that nobody ends.
    m_TransactionOpen = false;
    QSqlError error = fault;
    if (!fault.isValid() && conn.commit()) {
        error = lostAnswer(QStringLiteral("COMMIT"));
        if (!error.isValid()) {
            m_TransactionWrote = false;
            noteWritten();
            ++m_WriteCount;
            s_SucceededStatements.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    } else if (!error.isValid()) {
        error = conn.lastError();
    }
    const int code = error.nativeErrorCode().toInt();
    if (m_DatabaseType == eMySQL && error.type() != QSqlError::ConnectionError
        && isConnectionLostError(code)) {
        // The commit may have gone through before the connection went: the mark tells.
        switch (settleLostCommit(error, token, m_TransactionWrote, nullptr, &ownRow)) {
        case ECommitOutcome::eCommitted:
            m_TransactionLost = false;
            m_TransactionWrote = false;
            noteWritten();
            ++m_WriteCount;
            s_SucceededStatements.fetch_add(1, std::memory_order_relaxed);
            return true;
        case ECommitOutcome::eNotCommitted:
            // Lost with its session: the caller rolls back and does the work again.
            m_TransactionOpen = true;
            m_TransactionLost = true;
            m_LostErrorCode = code;
            throw new Exceptions::CDataBaseTransactionError(__FUNCTION__, __FILE__, __LINE__,
                errorMessage("TransactionError caused by %1 - %2", error).constData(), CCallStack(), nullptr,
                3, code, nullptr);
        case ECommitOutcome::eUnknown:
            // Nothing more runs in it: the caller rolls back, and must not do the work again.
            m_TransactionOpen = true;
            m_TransactionLost = true;
            // This code differs from the one kept for a known loss, so the lost state still tells
            // the two cases apart after the throw.
            m_LostErrorCode = cOutcomeUnknown;
            throwOutcomeUnknown(__FUNCTION__, __LINE__, error);
        }
    }
    // As the client sees it the transaction may still be open.
    m_TransactionOpen = true;
    raise(error, nullptr);
}

bool CDBConnection::rollbackTransaction()
{
    // Runs while m_TransactionOpen is still set, so getConnection does not take a handle lost in
    // the transaction for one lost while idle. The closed handle then reaches the check below,
    // where the rollback counts as done because the session took the transaction with it.
    QSqlDatabase &conn = getConnection();
    if (!conn.isValid())
        qvThrowAssert("conn.isValid()", __FILE__, __LINE__);
    const bool lost = m_TransactionLost;
    m_TransactionOpen = false;
    m_TransactionLost = false;
    m_TransactionWrote = false;
    m_OwnRowMark = SOwnRowMark();
    // What the transaction wrote is undone: rows read inside it no longer stand.
    ++m_WriteCount;
    if (!conn.isOpen()) {
        // The session that held the transaction is gone, and the server rolled it back with it.
        // The connection stays lost while the server does not answer: its next use tries again.
        if (lost)
            QV_LOG_WARNING << "rollback of a transaction lost with its connection:" << m_ConnectionName;
        tryReopen();
        return true;
    }
    if (conn.rollback())
        return true;
    const QSqlError error = conn.lastError();
    // A transaction dies with its connection: the server has rolled it back.
    if (lost || (m_DatabaseType == eMySQL && isConnectionLostError(error.nativeErrorCode().toInt()))) {
        QV_LOG_WARNING << "rollback on a lost connection:" << m_ConnectionName << error.text();
        m_ConnectionLost = true;
        // The handle can still report itself as open after the server has gone, and getConnection
        // reopens a lost connection only if it is closed. Whether the reopen works does not change
        // the result: the transaction is gone either way.
        conn.close();
        tryReopen();
        return true;
    }
    // Any other failure may leave the transaction open on the server, so the flag goes back up and
    // abandonTransaction can still act on it.
    m_TransactionOpen = true;
    raise(error, nullptr);
}

// Ends a transaction without passing on a failed rollback: what rollbackTransaction throws is
// caught and logged, and the session is closed in its place. Returns at once if no transaction is
// open or lost.
void CDBConnection::abandonTransaction()
{
    if (!m_TransactionOpen && !m_TransactionLost)
        return;
    try {
        if (rollbackTransaction())
            return;
    } catch (CException *e) {
        QV_LOG(CException::logLevelOf(e))
            << "rollback failed, the session is ended instead:" << m_ConnectionName << e->what();
        // Exceptions of this type are thrown as pointers made with new, as in commitTransaction,
        // so the handler that stops one has to delete it.
        delete e;
    } catch (...) {
        QV_LOG_CRITICAL << "rollback failed, the session is ended instead:" << m_ConnectionName;
    }
    // Ending the session makes the server roll the transaction back; nothing of it stays open here.
    m_Queries->active.clear();
    if (m_Private && m_Private->connection().isOpen())
        m_Private->connection().close();
    // rollbackTransaction sets m_TransactionOpen again before it raises, so the flags must be
    // cleared here a second time. m_ConnectionLost makes the next getConnection reopen the handle.
    m_TransactionOpen = false;
    m_TransactionLost = false;
    m_TransactionWrote = false;
    m_OwnRowMark = SOwnRowMark();
    m_ConnectionLost = true;
    ++m_WriteCount;
}

// ---- statements ------------------------------------------------------------------------

quint64 CDBConnection::succeededStatements()
{
    return s_SucceededStatements.load(std::memory_order_relaxed);
}

// Runs a prepared statement and returns true, or ends in failQuery. A statement picked by
// runsAsOwnTransaction goes through runSingleWrite; any other is executed directly and, on
// failure, tried again by retryIfStale and then by repeatOnReopened. The lost mark is checked
// before ensureOpen, so nothing runs on a new session in place of a lost transaction.
bool CDBConnection::executeQuery(QSqlQuery &query) const
{
    logWrongThread();
    if (m_TransactionLost)
        throwTransactionLost(__FUNCTION__, __LINE__);
    ensureOpen();
    if (m_Queries->registered.contains(&query))
        m_Queries->active.insert(&query);
    m_LastQuery = query.lastQuery();

    // Cleared for each statement: a mark from an earlier run of the same query object could make
    // rowsAffectedOf report the earlier row count for this one.
    m_RepeatedIdempotent = nullptr;
    QSqlError fault = injectedFault(m_LastQuery);
    if (!fault.isValid() && runsAsOwnTransaction(query, m_LastQuery)) {
        if (runSingleWrite(query, nullptr, fault)) {
            noteWritten();
            ++m_WriteCount;
            s_SucceededStatements.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    } else if (!fault.isValid()) {
        bool repeated = false;
        bool ran = query.exec() || retryIfStale(query);
        // If the statement ran only in this repeat, repeated keeps the lost-answer branch below
        // from running it a further time.
        if (!ran)
            ran = repeated = repeatOnReopened(query, nullptr, query.lastError());
        if (ran) {
            fault = lostAnswer(m_LastQuery);
            if (fault.isValid() && !repeated)
                fault = repeatAfterLostAnswer(query, nullptr, fault);
            if (!fault.isValid()) {
                if (!query.isSelect()) {
                    noteWritten();
                    ++m_WriteCount;
                    // commitTransaction writes its mark only when this flag is set, so a write
                    // missed here could leave a lost commit with nothing to look up.
                    if (m_TransactionOpen)
                        m_TransactionWrote = true;
                }
                s_SucceededStatements.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
        }
    }
    const QSqlError error = fault.isValid() ? fault : query.lastError();
    // Bound values are described, not written: text and bytes may be keys or
    // passwords.
    const QtMsgType level = failureLogLevel(error);
    QV_LOG(level) << query.lastQuery();
    QV_LOG(level) << describeBoundValues(query);
    QV_LOG(level) << error.text();
    failQuery(query, error);
}

// Like executeQuery, but sends text as it is and uses shown for the log, the fault hooks and the
// choice of path. Nothing is prepared, retryIfStale is not tried, and the query is not entered as
// active.
bool CDBConnection::executeText(QSqlQuery &query, const QString &text, const QString &shown) const
{
    logWrongThread();
    if (m_TransactionLost)
        throwTransactionLost(__FUNCTION__, __LINE__);
    ensureOpen();
    m_LastQuery = shown;

    m_RepeatedIdempotent = nullptr;
    QSqlError fault = injectedFault(m_LastQuery);
    bool repeated = false;
    bool ran = false;
    if (!fault.isValid() && runsAsOwnTransaction(query, shown)) {
        if (runSingleWrite(query, &text, fault)) {
            noteWritten();
            ++m_WriteCount;
            s_SucceededStatements.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    } else if (!fault.isValid()) {
        ran = query.exec(text);
        if (!ran)
            ran = repeated = repeatOnReopened(query, &text, query.lastError());
    }
    if (ran) {
        fault = lostAnswer(m_LastQuery);
        if (fault.isValid() && !repeated)
            fault = repeatAfterLostAnswer(query, &text, fault);
        if (!fault.isValid()) {
            // An insert that returns its keys has rows to read and still wrote.
            if (!query.isSelect() || isDataChange(shown)) {
                noteWritten();
                ++m_WriteCount;
                if (m_TransactionOpen)
                    m_TransactionWrote = true;
            }
            s_SucceededStatements.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    }
    const QSqlError error = fault.isValid() ? fault : query.lastError();
    // The values stay out of the log: text and bytes may be keys or passwords.
    const QtMsgType level = failureLogLevel(error);
    QV_LOG(level) << shown;
    QV_LOG(level) << error.text();
    failQuery(query, error);
}

// Needs checkDriverFeatures to have found batch support since the connection was last acquired.
// Unlike the other execute methods it has no repeat: an error goes straight to checkLastError.
bool CDBConnection::batchExecuteQuery(QSqlQuery &query, QSqlQuery::BatchExecutionMode mode) const
{
    if (!m_BatchOperationsSupported)
        qvThrowAssert("m_BatchOperationsSupported", __FILE__, __LINE__);
    if (m_TransactionLost)
        throwTransactionLost(__FUNCTION__, __LINE__);
    m_LastQuery = query.lastQuery();
    const bool ok = query.execBatch(mode);
    if (!ok)
        checkLastError(query);
    ++m_WriteCount;
    if (m_TransactionOpen)
        m_TransactionWrote = true;
    s_SucceededStatements.fetch_add(1, std::memory_order_relaxed);
    return ok;
}

// On false, id is left untouched. The query must be the insert itself and still active; an
// inactive one, or a driver that gives no id, is passed to checkLastError first.
bool CDBConnection::getLastInsertID(const QSqlQuery &query, unsigned int &id) const
{
    if (query.isSelect())
        qvThrowAssert("!query.isSelect()", __FILE__, __LINE__);
    const QVariant vid = query.isActive() ? query.lastInsertId() : QVariant();
    if (!query.isActive() || !vid.isValid()) {
        checkLastError(query);
        return false;
    }
    if (!vid.canConvert(QVariant::UInt))
        qvThrowAssert("vid.canConvert(QVariant::UInt)", __FILE__, __LINE__);
    id = vid.toUInt();
    return true;
}

// For a statement that can run twice with the same end result; rows is the number to report if a
// repeat finds the work done. Example: a delete of 3 rows whose answer was lost affects 0 rows
// when repeated, and rowsAffectedOf then returns 3 for the query marked in m_RepeatedIdempotent.
bool CDBConnection::executeIdempotent(QSqlQuery &query, int rows) const
{
    struct SRunning
    {
        const CDBConnection *connection;
        // A destructor does this because executeQuery may throw: m_IdempotentQuery points to the
        // caller's query and must not outlast the call. m_IdempotentRows stays, since the row
        // count is read afterwards.
        ~SRunning() { connection->m_IdempotentQuery = nullptr; }
    } running {this};
    m_IdempotentQuery = &query;
    m_IdempotentRows = rows;
    return executeQuery(query);
}

int CDBConnection::rowsAffectedOf(const QSqlQuery &query) const
{
    const int rows = query.numRowsAffected();
    // The run whose answer was lost did the work the repeat found done.
    if (&query == m_RepeatedIdempotent && rows == 0)
        return m_IdempotentRows;
    return rows;
}

int CDBConnection::getRowsAffected(const QSqlQuery &query) const
{
    if (query.isSelect())
        qvThrowAssert("!query.isSelect()", __FILE__, __LINE__);
    if (!query.isActive()) {
        checkLastError(query);
        return -1;
    }
    return rowsAffectedOf(query);
}

bool CDBConnection::checkRowsAffected(const QSqlQuery &query, _ExpectedRowCount_ expected) const
{
    if (query.isSelect())
        qvThrowAssert("!query.isSelect()", __FILE__, __LINE__);
    if (!query.isActive()) {
        checkLastError(query);
        return false;
    }
    const int rows = rowsAffectedOf(query);
    // A count of -1, which Qt gives when the number is not known, meets none of the three
    // expectations, eNoRow included.
    switch (expected) {
    case eNoRow:
        return rows == 0;
    case eExactlyOneRow:
        return rows == 1;
    case eAtLeastOneRow:
        return rows > 0;
    }
    return false;
}

// Moves the cursor: when there are rows it ends on the first one, so a loop that starts with
// next() would skip that row.
int CDBConnection::getRowCount(QSqlQuery &query) const
{
    if (!query.isSelect())
        qvThrowAssert("query.isSelect()", __FILE__, __LINE__);
    if (!query.isActive()) {
        checkLastError(query);
        return -1;
    }
    int count = 0;
    if (m_SizeQueriesSupported) {
        count = query.size();
    } else if (query.last()) {
        // at() counts from 0: with 3 rows last() stops at 2 and the count is 3. On an empty result
        // last() fails and the count stays 0.
        count = query.at() + 1;
    }
    if (count > 0) {
        query.first();
        if (!query.isValid())
            qvThrowAssert("query.isValid()", __FILE__, __LINE__);
    }
    return count;
}

bool CDBConnection::checkRowCount(QSqlQuery &query, _ExpectedRowCount_ expected) const
{
    if (!query.isSelect())
        qvThrowAssert("query.isSelect()", __FILE__, __LINE__);
    if (!query.isActive()) {
        checkLastError(query);
        return false;
    }
    switch (expected) {
    case eExactlyOneRow:
        if (!query.first())
            return false;
        // A second row is looked for instead of counted, so this works without size support. With
        // one row, next() fails and leaves the cursor past the end, which is why first() is called
        // again below. With two rows, next() succeeds and the result is false, with the cursor
        // back on the first row.
        if (query.next()) {
            query.first();
            return false;
        }
        query.first();
        if (!query.isValid())
            qvThrowAssert("query.isValid()", __FILE__, __LINE__);
        return true;
    case eAtLeastOneRow:
        if (!query.first())
            return false;
        if (!query.isValid())
            qvThrowAssert("query.isValid()", __FILE__, __LINE__);
        return true;
    case eNoRow:
        return !query.first();
    }
    return false;
}

// ---- registered queries -------------------------------------------------------------

void CDBConnection::registerQuery(QSqlQuery *query)
{
    // The set holds bare addresses and owns nothing. A query that goes away without forgetQuery
    // would leave its address behind, and a new query at the same place would count as registered.
    if (query)
        m_Queries->registered.insert(query);
}

void CDBConnection::forgetQuery(const QSqlQuery *query)
{
    m_Queries->forget(query);
}

bool CDBConnection::isRegisteredQuery(const QSqlQuery *query) const
{
    return m_Queries->registered.contains(const_cast<QSqlQuery *>(query));
}

bool CDBConnection::isActiveQuery(const QSqlQuery *query) const
{
    return m_Queries->active.contains(const_cast<QSqlQuery *>(query));
}

int CDBConnection::activeQueryCount() const
{
    return m_Queries->active.size();
}

QSqlError CDBConnection::injectedFault(const QString &statement) const
{
    // The counter moves even without a hook, so setting one does not shift the numbers. lostAnswer
    // subtracts 1 to name the same statement: number 4 here leaves the counter at 5, and 5 - 1
    // gives 4 again.
    const int number = m_StatementNumber++;
    if (!m_FaultHook)
        return QSqlError();
    return m_FaultHook(statement, number);
}

QSqlError CDBConnection::lostAnswer(const QString &statement) const
{
    if (!m_LostAnswerHook)
        return QSqlError();
    return m_LostAnswerHook(statement, m_StatementNumber - 1);
}

// The returned error is invalid when the repeat worked. If the repeat fails and the query holds no
// error of its own, the original loss is returned, so the caller cannot take the failure for
// success. The repeat's answer can be declared lost too; that is then reported and not repeated
// again.
QSqlError CDBConnection::repeatAfterLostAnswer(
    QSqlQuery &query, const QString *text, const QSqlError &lost) const
{
    // The same decision as for a loss the driver reports: the statement ran on the server.
    if (!repeatOnReopened(query, text, lost))
        return query.lastError().isValid() ? query.lastError() : lost;
    return lostAnswer(m_LastQuery);
}
