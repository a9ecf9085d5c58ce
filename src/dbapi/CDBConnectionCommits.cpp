// The commit marks of CDBConnection: how a transaction whose COMMIT lost its answer is found
// committed or not on the reopened connection, and single writes outside a transaction, which run
// in a transaction of their own so that the same holds for them.
#include "CDBConnection.h"

#include "CDBConnectionPrivate.h"
#include "CDBExceptions.h"
#include "CDBQueryRegistry.h"
#include "threading/LogMessageTemplate.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QVector>

namespace {

// A single write runs at most twice: once, and once more after a loss that left nothing of it.
const int cSingleWritePasses = 2;
const int cMarkBytes = 16;

// The mark of a transaction: its connection's slot and a token of its own, written with the
// transaction's rows. The slot's row is overwritten by each transaction, so the table holds one
// row per slot; the lookup waits for a transaction of the old session that still holds the row.
const char *const cWriteMark = "INSERT INTO tbl_commitmark (Slot, Token) VALUES (X'%1', X'%2') "
                               "ON DUPLICATE KEY UPDATE Token = X'%2', Written = UTC_TIMESTAMP()";
const char *const cLookUpMark = "SELECT Token FROM tbl_commitmark WHERE Slot = X'%1' LOCK IN SHARE MODE";
// A transaction's own row, looked up as its mark is: the lock waits for an old session that still
// holds the row.
const char *const cLookUpOwnRow = "SELECT COUNT(*) FROM %1 WHERE %2 LOCK IN SHARE MODE";
const char *const cClearStaleMarks
    = "DELETE FROM tbl_commitmark WHERE Written < UTC_TIMESTAMP() - INTERVAL 1 DAY";

// Slots given back by released connections: a new connection takes one of them first, so the table
// holds no more rows than connections wrote at the same time.
QMutex &slotMutex()
{
    static QMutex mutex;
    return mutex;
}

QVector<QByteArray> &freeSlots()
{
    static QVector<QByteArray> kept;
    return kept;
}

QByteArray randomBytes()
{
    quint32 words[cMarkBytes / 4];
    QRandomGenerator::global()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), cMarkBytes);
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

int markErrorCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt();
}

bool isLostConnection(const QSqlError &error)
{
    return error.isValid() && error.type() != QSqlError::ConnectionError
        && CDBConnection::isConnectionLostError(markErrorCode(error));
}

} // namespace

bool CDBConnection::isDataChange(const QString &statement)
{
    const QString text = statement.trimmed();
    for (const char *verb : {"INSERT", "UPDATE", "DELETE", "REPLACE"}) {
        const QLatin1String word(verb);
        if (text.startsWith(word, Qt::CaseInsensitive)
            && (text.size() == word.size() || text.at(word.size()).isSpace()))
            return true;
    }
    return false;
}

const QByteArray &CDBConnection::commitMarkSlot() const
{
    if (m_MarkSlot.isEmpty()) {
        QMutexLocker lock(&slotMutex());
        m_MarkSlot = freeSlots().isEmpty() ? randomBytes() : freeSlots().takeLast();
    }
    return m_MarkSlot;
}

void CDBConnection::releaseCommitMarkSlot()
{
    if (m_MarkSlot.isEmpty())
        return;
    QMutexLocker lock(&slotMutex());
    freeSlots().append(m_MarkSlot);
    m_MarkSlot.clear();
}

bool CDBConnection::writeCommitMark(QByteArray &token, QSqlError &lost) const
{
    token.clear();
    const QByteArray candidate = randomBytes();
    QSqlQuery mark(m_Private->connection());
    if (mark.exec(QString::fromLatin1(cWriteMark).arg(hex(commitMarkSlot()), hex(candidate)))) {
        token = candidate;
        return true;
    }
    const QSqlError error = mark.lastError();
    if (isLostConnection(error)) {
        lost = error;
        return false;
    }
    // A database without the table (an older schema before its upkeep, another database): the
    // transaction commits without a mark, and a loss of its answer cannot be looked up.
    QV_LOG_DEBUG << "commit mark not written:" << m_ConnectionName << error.text();
    return true;
}

void CDBConnection::markByOwnRow(
    const char *table, const QString &where, const QVariantList &values, bool present)
{
    if (!m_TransactionOpen || m_DatabaseType != eMySQL)
        return;
    m_OwnRowMark.lookUp = QString::fromLatin1(cLookUpOwnRow).arg(QLatin1String(table), where);
    m_OwnRowMark.values = values;
    m_OwnRowMark.present = present;
}

CDBConnection::ECommitOutcome CDBConnection::settleLostCommit(const QSqlError &lost, const QByteArray &token,
    bool wrote, const QSqlQuery *kept, const SOwnRowMark *ownRow) const
{
    noteServerDiskFull(lost);
    QV_LOG_WARNING << "Connection:" << m_ConnectionName << "lost at a commit:" << markErrorCode(lost)
                   << lost.text();
    m_Queries->active.clear();
    m_ConnectionLost = true;
    const bool reopened = tryReopen();
    if (reopened)
        reprepareRegisteredQueries(nullptr, kept);
    // Nothing written, nothing to lose: the reads were answered.
    if (!wrote)
        return ECommitOutcome::eCommitted;
    const bool byOwnRow = token.isEmpty() && ownRow && ownRow->isSet();
    if (token.isEmpty() && !byOwnRow) {
        QV_LOG_WARNING << "the transaction had no commit mark: whether it was committed is not known";
        return ECommitOutcome::eUnknown;
    }
    if (!reopened) {
        QV_LOG_WARNING << "no server answers: whether the transaction was committed is not known";
        return ECommitOutcome::eUnknown;
    }
    QSqlDatabase &conn = m_Private->connection();
    QSqlQuery lookUp(conn);
    bool looked = false;
    if (byOwnRow) {
        looked = lookUp.prepare(ownRow->lookUp);
        for (const QVariant &value : ownRow->values)
            lookUp.addBindValue(value);
        looked = looked && lookUp.exec();
    } else {
        looked = lookUp.exec(QString::fromLatin1(cLookUpMark).arg(hex(commitMarkSlot())));
    }
    if (!looked) {
        const QSqlError error = lookUp.lastError();
        QV_LOG_WARNING << "the commit mark could not be looked up:" << m_ConnectionName << error.text();
        if (isLostConnection(error)) {
            m_Queries->active.clear();
            m_ConnectionLost = true;
            conn.close();
        }
        return ECommitOutcome::eUnknown;
    }
    const bool found = byOwnRow ? lookUp.next() && (lookUp.value(0).toLongLong() > 0) == ownRow->present
                                : lookUp.next() && lookUp.value(0).toByteArray() == token;
    QV_LOG_WARNING << "the commit's mark was looked up:" << m_ConnectionName
                   << (found ? "committed, the work is done" : "not committed, the work is not done");
    return found ? ECommitOutcome::eCommitted : ECommitOutcome::eNotCommitted;
}

bool CDBConnection::reopenForRepeat(QSqlQuery &query, const QString *text, const QSqlError &lost) const
{
    noteServerDiskFull(lost);
    QV_LOG_WARNING << "Connection:" << m_ConnectionName << "lost:" << markErrorCode(lost) << lost.text()
                   << "- nothing of the write was committed; it runs again once the connection is reopened";
    return reopenKeeping(query, text);
}

void CDBConnection::endSingleWrite() const
{
    QSqlDatabase &conn = m_Private->connection();
    if (conn.rollback())
        return;
    // A transaction left open would take the next statements in: the session is replaced, and the
    // server rolls the old one back.
    QV_LOG_WARNING << "rollback of a single write failed, the session is replaced:" << m_ConnectionName
                   << conn.lastError().text();
    m_Queries->active.clear();
    m_ConnectionLost = true;
    if (tryReopen())
        reprepareRegisteredQueries(nullptr);
}

bool CDBConnection::runSingleWrite(QSqlQuery &query, const QString *text, QSqlError &error) const
{
    QSqlDatabase &conn = m_Private->connection();
    for (int pass = 1;; ++pass) {
        const bool last = pass >= cSingleWritePasses;
        if (!conn.transaction()) {
            error = conn.lastError();
            // Nothing ran: a session lost while idle starts again on a reopened one.
            if (!last && isLostConnection(error) && reopenForRepeat(query, text, error))
                continue;
            return false;
        }
        QSqlError lost;
        const bool ran = text ? query.exec(*text) : (query.exec() || retryIfStale(query));
        if (!ran) {
            error = query.lastError();
            if (!isLostConnection(error)) {
                // The statement's own failure (a duplicate key, a deadlock): undone with its
                // transaction, and told as it was.
                endSingleWrite();
                return false;
            }
            lost = error;
        } else {
            lost = lostAnswer(m_LastQuery);
            if (lost.isValid() && !isLostConnection(lost)) {
                // The server's answer is a refusal: the write is undone with its transaction.
                error = lost;
                endSingleWrite();
                return false;
            }
        }
        if (!lost.isValid()) {
            QByteArray token;
            QSqlError commitLost;
            if (!writeCommitMark(token, lost)) {
                // Lost with the mark: nothing is committed (below).
            } else if (conn.commit()) {
                commitLost = lostAnswer(QStringLiteral("COMMIT"));
                if (!commitLost.isValid())
                    return true;
            } else {
                commitLost = conn.lastError();
                if (!isLostConnection(commitLost)) {
                    error = commitLost;
                    endSingleWrite();
                    return false;
                }
            }
            if (commitLost.isValid()) {
                switch (settleLostCommit(commitLost, token, true, &query)) {
                case ECommitOutcome::eCommitted:
                    return true;
                case ECommitOutcome::eUnknown:
                    throwOutcomeUnknown(__FUNCTION__, __LINE__, commitLost);
                case ECommitOutcome::eNotCommitted:
                    break;
                }
                if (last) {
                    throw new Exceptions::CDataBaseTransactionError(__FUNCTION__, __FILE__, __LINE__,
                        QStringLiteral("TransactionError caused by %1 - %2")
                            .arg(m_ConnectionName, commitLost.text())
                            .toLatin1()
                            .constData(),
                        CCallStack(), nullptr, 3, markErrorCode(commitLost), nullptr);
                }
                QV_LOG_WARNING << "the write runs again on the reopened connection:" << m_ConnectionName;
                if (!text)
                    reprepareRegisteredQueries(&query);
                if (m_Queries->registered.contains(&query))
                    m_Queries->active.insert(&query);
                continue;
            }
        }
        // Lost before its commit: nothing of the write is committed, and it runs again on a new
        // session (the old one, should it still be there, rolls back when it is closed).
        if (last || !reopenForRepeat(query, text, lost)) {
            error = lost;
            return false;
        }
    }
}

void CDBConnection::throwOutcomeUnknown(const char *function, unsigned int line, const QSqlError &lost) const
{
    const QString message = QStringLiteral("TransactionError caused by %1 - %2")
                                .arg(m_ConnectionName,
                                    QStringLiteral("connection lost before the answer, whether the work "
                                                   "was done is not known: ")
                                        + lost.text());
    throw new Exceptions::CDataBaseTransactionError(function, __FILE__, line, message.toLatin1().constData(),
        CCallStack(), nullptr, 3, cOutcomeUnknown, nullptr);
}

bool CDBConnection::clearStaleCommitMarks()
{
    if (m_DatabaseType != eMySQL)
        return true;
    QSqlDatabase &conn = getConnection();
    if (!conn.isOpen())
        return false;
    QSqlQuery clear(conn);
    if (clear.exec(QString::fromLatin1(cClearStaleMarks)))
        return true;
    QV_LOG_WARNING << "old commit marks were not cleared:" << clear.lastError().text();
    return false;
}

bool CDBConnection::isOutcomeUnknown(const CException *exception)
{
    const auto *transaction = dynamic_cast<const Exceptions::CDataBaseTransactionError *>(exception);
    return transaction && transaction->getPrimaryErrorCode() == 3
        && transaction->getSecondaryErrorCode() == cOutcomeUnknown;
}
