// Log entries passed unread after their bounded reads are looked at again: a depot that answered
// with something of its own for a while (a page, a proxy's "please wait") must not cost the
// message for good. A due entry is read alone from its own position before the space is read
// from its stored one; the stored position never moves back. An entry that reads sound is
// recorded as any message is (by its id, once), told as arrived after all, and forgotten.
#include "CLogPoller.h"

#include "ReaderWriter/HostServerCom/ALogicalProtocol.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

#include <limits>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

// The longest a space's ledger goes unasked for a due passed entry between reads.
const qint64 cPassedAskedAtMostMs = 60000;

} // namespace

void CLogPoller::refreshPassedEntries(quint32 spaceID)
{
    if (m_PassedStarted.contains(spaceID))
        return;
    const qint64 at = ledgerNow();
    int count = 0;
    bool made = false;
    qvExceptionGuard(__FUNCTION__, "reading the passed log entries failed.", " Unkown exception.", [&] {
        made = dataBase()->ledgerDueAtOnce(spaceID, ELedgerKind::ePassedLogEntry, at)
            && dataBase()->ledgerCount(spaceID, ELedgerKind::ePassedLogEntry, count);
    });
    // Not made due now: the next read tries again.
    if (!made)
        return;
    m_PassedStarted.insert(spaceID);
    m_PassedQuietUntil.remove(spaceID);
    if (count > 0)
        QV_LOG_WARNING << "Space" << spaceID << "has" << count
                       << "passed log entries: each is looked at again";
}

void CLogPoller::notePassedEntry(quint32 spaceID, const QString &position, quint64 size)
{
    refreshPassedEntries(spaceID);
    const qint64 at = ledgerNow();
    CDBAPI::SLedgerRow row;
    row.spaceID = spaceID;
    row.kind = ELedgerKind::ePassedLogEntry;
    row.key = position.toLatin1();
    row.size = qint64(qMin<quint64>(size, quint64(std::numeric_limits<qint64>::max())));
    row.nextLookMs = m_Options.passedSchedule.nextLookAt(0, at);
    qvExceptionGuard(__FUNCTION__, "keeping a passed log entry failed.", " Unkown exception.",
        [&] { dataBase()->ledgerAdd(row, at); });
}

bool CLogPoller::duePassedEntry(quint32 spaceID, QString &position, unsigned int &looks)
{
    const qint64 now = ledgerNow();
    const qint64 quiet = qMin(m_Options.passedSchedule.firstPauseMs(), cPassedAskedAtMostMs);
    const auto until = m_PassedQuietUntil.constFind(spaceID);
    // A clock set back by more than the span asks at once.
    if (until != m_PassedQuietUntil.constEnd() && now < *until && *until - now <= quiet)
        return false;
    QList<CDBAPI::SLedgerRow> due;
    bool read = false;
    qvExceptionGuard(__FUNCTION__, "reading the passed log entries failed.", " Unkown exception.",
        [&] { read = dataBase()->ledgerDue(spaceID, ELedgerKind::ePassedLogEntry, now, 1, due); });
    if (due.isEmpty()) {
        if (read && now <= std::numeric_limits<qint64>::max() - quiet)
            m_PassedQuietUntil.insert(spaceID, now + quiet);
        return false;
    }
    position = QString::fromLatin1(due.first().key);
    looks = due.first().looks;
    return true;
}

bool CLogPoller::relookRunning(quint32 spaceID) const
{
    return spaceID != 0 && m_Relook.spaceID == spaceID && m_Relook.serial == m_RequestSerial && m_LogTransfer;
}

bool CLogPoller::startRelook(const CLogSpaceEntry &entry)
{
    const quint32 spaceID = entry.getSpaceID();
    refreshPassedEntries(spaceID);
    // The own entries are looked at whatever the space's own reads meet (at most once a refresh's
    // pause): a read that keeps failing must not hide their losses.
    checkOwnEntries(spaceID, false);
    // One look a read: a look at an own entry and one at a passed entry take turns, so that
    // neither kind waits behind the other for good.
    const bool ownFirst = m_LastLookPassed.contains(spaceID);
    if (ownFirst && startOwnCheck(entry)) {
        m_LastLookPassed.remove(spaceID);
        return true;
    }
    QString position;
    unsigned int looks = 0;
    if (!duePassedEntry(spaceID, position, looks)) {
        if (ownFirst || !startOwnCheck(entry))
            return false;
        m_LastLookPassed.remove(spaceID);
        return true;
    }
    m_LastLookPassed.insert(spaceID);
    // Counted before it runs: a look that ends in any failure waits its longer pause as well.
    looks = qMin(looks + 1, 1u << 20);
    const qint64 next = m_Options.passedSchedule.nextLookAt(looks, ledgerNow());
    qvExceptionGuard(
        __FUNCTION__, "counting the looks at a passed log entry failed.", " Unkown exception.", [&] {
            dataBase()->ledgerLooked(spaceID, ELedgerKind::ePassedLogEntry, position.toLatin1(), looks, next);
        });
    QV_LOG_DEBUG << "The passed log entry of space" << spaceID << "at" << position
                 << "is looked at again (look" << looks << ")";
    CLogSpaceEntry at = entry;
    at.setLogPosition(position);
    m_Relook = SRelook();
    m_Relook.spaceID = spaceID;
    m_Relook.position = position;
    if (!startLogRequest(at)) {
        m_Relook = SRelook();
        return false;
    }
    m_Relook.serial = m_RequestSerial;
    return true;
}

void CLogPoller::relookSound(quint32 spaceID, const QString &file, quint64 size, const QByteArray &globalID,
    const CDamagedLogEntry &what)
{
    const QString position = m_Relook.position;
    QString next;
    quint64 storedSize = 0;
    if (!positionAfterMessage(position, size, next, storedSize)) {
        relookUnread(spaceID, "has a size of no use");
        return;
    }
    unsigned int transferInID = 0;
    bool duplicate = false;
    bool recorded = false;
    const bool noException
        = qvExceptionGuard(__FUNCTION__, "recordPassedLogMessage failed.", " Unkown exception.", [&] {
              recorded = dataBase()->recordPassedLogMessage(spaceID, file, cTransferInWaiting,
                  position.toLatin1(), globalID, storedSize, transferInID, duplicate);
          });
    if (!noException || !recorded) {
        relookUnread(spaceID, "could not be recorded");
        return;
    }
    if (duplicate) {
        // What stands there now was taken before: nothing is missing any more.
        QV_LOG_WARNING << "The passed log entry of space" << spaceID << "at" << position
                       << "now holds a message taken before: it is forgotten";
        removeDuplicateMessageFile(spaceID, file);
        endRelook();
        return;
    }
    QV_LOG_WARNING << "The passed log entry of space" << spaceID << "at" << position
                   << "reads sound now: its message is taken in";
    emit doNewMessageFile(transferInID, spaceID, file, false);
    QString member;
    QString device;
    senderOf(spaceID, what.creatorDeviceID, member, device);
    emit doDamagedMessageArrived(spaceID, position, member, device, what.time, what.files);
    endRelook();
}

void CLogPoller::relookUnread(quint32 spaceID, const char *why)
{
    if (m_Relook.ownSearch) {
        ownSearchEnded(spaceID, false);
        return;
    }
    if (!m_Relook.ownGlobalID.isEmpty()) {
        ownCheckUnread(spaceID, why);
        endRelook();
        return;
    }
    if (int held = 0; tellsOnce(QStringLiteral("relook:%1").arg(spaceID), &held))
        QV_LOG_WARNING << "The passed log entry of space" << spaceID << "at" << m_Relook.position << why
                       << ": it is looked at again later" << THeldBack {held};
    endRelook();
}

void CLogPoller::endRelook()
{
    const quint32 spaceID = m_Relook.spaceID;
    m_Relook = SRelook();
    abandonLogRequest();
    const quint64 serial = m_RequestSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial, spaceID]() {
            QMutexLocker locker(&m_Mutex);
            if (serial != m_RequestSerial || m_LogTransfer || m_State.loadAcquire() >= eTerminating)
                return;
            // The space itself is read next, from its stored position.
            if (!m_PollRound.isEmpty() && m_PollRound.first().getSpaceID() == spaceID && !isHeldBack(spaceID)
                && startLogRequest(m_PollRound.first()))
                return;
            onPollLogs(false);
        },
        Qt::QueuedConnection);
}
