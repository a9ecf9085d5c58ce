// Log entries passed unread after their bounded reads are looked at again: a depot that answered
// with something of its own for a while (a page, a proxy's "please wait") must not cost the
// message for good. A due entry is read alone from its own position before the space is read
// from its stored one; the stored position never moves back. An entry that reads sound is
// recorded as any message is (by its id, once), told as arrived after all, and forgotten. The
// looks that are due (at passed entries and at this device's own entries) go out together in a
// pass before the space's read, each kind within the ledger's budget of a pass; the own entries'
// looks also fall due on a timer of their own, whatever the reads. A slot the depot answered as
// missing is passed untold: taken in at a look it is not told either, and it is told once only when
// looks of over an hour find it still missing and its writer did not write it again.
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
// Passes of the look timer are at least this far apart (the poller's clock).
const qint64 cLookPassSpacingMs = 5000;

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

void CLogPoller::notePassedEntry(quint32 spaceID, const QString &position, quint64 size, bool untold)
{
    refreshPassedEntries(spaceID);
    const qint64 at = ledgerNow();
    CDBAPI::SLedgerRow row;
    row.spaceID = spaceID;
    row.kind = ELedgerKind::ePassedLogEntry;
    row.key = position.toLatin1();
    row.size = qint64(qMin<quint64>(size, quint64(std::numeric_limits<qint64>::max())));
    row.cause = untold ? cPassedMissingUntold : 0;
    row.nextLookMs = m_Options.passedSchedule.nextLookAt(0, at);
    qvExceptionGuard(__FUNCTION__, "keeping a passed log entry failed.", " Unkown exception.",
        [&] { dataBase()->ledgerAdd(row, at); });
}

bool CLogPoller::duePassedEntry(quint32 spaceID, QString &position, unsigned int &looks, bool &untold)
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
    untold = due.first().cause == cPassedMissingUntold;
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
    m_LookPass = SLookPass();
    m_LookPass.spaceID = spaceID;
    m_LookTimerPassAt = now();
    return nextLookOfPass(entry);
}

bool CLogPoller::nextLookOfPass(const CLogSpaceEntry &entry)
{
    const quint32 spaceID = entry.getSpaceID();
    if (spaceID != 0 && m_LookPass.spaceID == spaceID) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool own = m_LookPass.ownNext;
            m_LookPass.ownNext = !own;
            CLedgerBudget &budget = own ? m_LookPass.own : m_LookPass.passed;
            if (!budget.hasLook())
                continue;
            if (own ? startOwnCheck(entry) : startPassedLook(entry)) {
                budget.takeLook();
                return true;
            }
        }
    }
    m_LookPass = SLookPass();
    armLookTimer();
    return false;
}

bool CLogPoller::startPassedLook(const CLogSpaceEntry &entry)
{
    const quint32 spaceID = entry.getSpaceID();
    QString position;
    unsigned int looks = 0;
    bool untold = false;
    if (!duePassedEntry(spaceID, position, looks, untold))
        return false;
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
    m_Relook.untold = untold;
    m_Relook.looks = looks;
    if (!startLogRequest(at)) {
        m_Relook = SRelook();
        return false;
    }
    m_Relook.serial = m_RequestSerial;
    return true;
}

void CLogPoller::armLookTimer()
{
    if (m_State.loadAcquire() != ePolling || !m_Online) {
        saveKillTimer(m_LookTimer, "m_LookTimer");
        m_LookTimerWaitMs = -1;
        return;
    }
    // Rows written meanwhile are read at least once a first pause.
    const qint64 at = ledgerNow();
    qint64 wait = m_Options.ownLooks.firstPauseMs();
    for (const quint32 spaceID : m_OwnEntries.looks().spaces()) {
        const qint64 due = m_OwnEntries.looks().earliestLook(spaceID);
        if (due != std::numeric_limits<qint64>::max())
            wait = qMin(wait, qMax<qint64>(0, due - at));
    }
    // A pass's looks are bounded by its budget; the next pass waits its spacing.
    if (m_LookTimerPassAt >= 0)
        wait = qMax(wait, cLookPassSpacingMs - (now() - m_LookTimerPassAt));
    m_LookTimerWaitMs = qMax<qint64>(wait, 1);
    if (m_Options.lookTimer)
        saveStartTimer(m_LookTimer, quint64(m_LookTimerWaitMs), "m_LookTimer");
}

void CLogPoller::onLookTimer()
{
    if (m_State.loadAcquire() != ePolling || !m_Online)
        return;
    // The next firing waits the spacing at least, also when nothing due could go (a depot away).
    m_LookTimerPassAt = now();
    QList<quint32> spaceIDs;
    for (const CLogServerEntry &server : m_ServerList.getServers())
        spaceIDs << server.getAllSpaceIDs();
    QList<quint32> due;
    for (const quint32 spaceID : qAsConst(spaceIDs)) {
        const CLogSpaceEntry entry = m_ServerList.getEntryForSpaceID(spaceID);
        if (entry.getSpaceID() == 0 || entry.isDisabled() || isHeldBack(spaceID))
            continue;
        checkOwnEntries(spaceID, false);
        COwnEntryLooks::SLook look;
        const bool away = m_Pace.isAway(spaceID)
            || CNetworkState::instance()->getDepotState(spaceID) == CNetworkState::eDepotSilent;
        // A depot that is away is asked on its probes' back-off only.
        if (!away && m_OwnEntries.looks().due(spaceID, ledgerNow(), look))
            due << spaceID;
    }
    if (!due.isEmpty()) {
        QV_LOG_DEBUG << "own log entries of space(s)" << due << "are due to be looked at";
        // Each is read next, its pass of looks first.
        readSpacesNext(due);
    }
    armLookTimer();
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
    if (m_Relook.untold) {
        // Missing when it was passed, told to nobody: its writer was only late.
        endRelook();
        return;
    }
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
    if (m_Relook.untold && m_Relook.looks >= cTellMissingAfterLooks)
        tellMissingEntry(spaceID, m_Relook.position);
    endRelook();
}

void CLogPoller::tellMissingEntry(quint32 spaceID, const QString &position)
{
    bool marked = false;
    qvExceptionGuard(__FUNCTION__, "marking a passed log entry told failed.", " Unkown exception.", [&] {
        CDBAPI::SLedgerRow row;
        if (!dataBase()->ledgerGet(spaceID, ELedgerKind::ePassedLogEntry, position.toLatin1(), row)
            || row.cause != cPassedMissingUntold)
            return;
        row.cause = 0;
        marked = dataBase()->ledgerPut(row, ledgerNow());
    });
    // Told once: a row that could not be marked is told at a later look.
    if (!marked)
        return;
    QV_LOG_WARNING << "The log entry of space" << spaceID << "at" << position
                   << "is still missing and nobody wrote it again: it is told as lost";
    tellDamagedEntry(spaceID, position, CDamagedLogEntry());
}

void CLogPoller::endRelook()
{
    const quint32 spaceID = m_Relook.spaceID;
    // A look the depot failed ends the pass: the space's read tells what became of the depot.
    if (m_ReadDepotFailed || m_LogRequestFailed)
        m_LookPass = SLookPass();
    m_Relook = SRelook();
    abandonLogRequest();
    const quint64 serial = m_RequestSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial, spaceID]() {
            QMutexLocker locker(&m_Mutex);
            if (serial != m_RequestSerial || m_LogTransfer || m_State.loadAcquire() >= eTerminating)
                return;
            const bool front = !m_PollRound.isEmpty() && m_PollRound.first().getSpaceID() == spaceID;
            // The pass's next look, then the space itself, from its stored position.
            if (front && !isHeldBack(spaceID)
                && (nextLookOfPass(m_PollRound.first()) || startLogRequest(m_PollRound.first())))
                return;
            m_LookPass = SLookPass();
            onPollLogs(false);
        },
        Qt::QueuedConnection);
}
