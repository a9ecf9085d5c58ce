// The poll cycle of the log poller: one space at a time, each read from its
// stored log position; the outcomes of a log request.
#include "CLogPoller.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/ALogicalProtocol.h"
#include "ReaderWriter/HostServerCom/ATransferObject.h"
#include "ReaderWriter/HostServerCom/CDAV.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CGetLog.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "fsapi/CDiskFlush.h"
#include "fsapi/CDiskFull.h"
#include "fsapi/CRoomWatch.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

constexpr quint64 cLogGateRetrySyncNow = 1000;
constexpr quint64 cLogGateRetry = 7000;

const char *logPollerBoolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

bool CLogPoller::logGateOpen()
{
    if ((!m_StatisticPollRunning && !m_InvitationPollRunning) || m_PollNow)
        return true;
    QV_LOG_DEBUG << "A task is already active! " << logPollerBoolText(m_StatisticPollRunning)
                 << logPollerBoolText(m_LogPollRunning) << logPollerBoolText(m_InvitationPollRunning);
    if (!m_LogPollRunning)
        m_LogPollPending = true;
    return false;
}

void CLogPoller::onPollLogs(bool successfullPolledWithoutData)
{
    QMutexLocker locker(&m_Mutex);
    if (m_State.loadAcquire() >= eTerminating)
        return;
    if (!logGateOpen()) {
        if (m_PollCurrentSpaceTimer == 0 && m_LogTimer == 0) {
            const bool fast = m_SyncNowRunning || m_ServerList.isSyncNowActive();
            saveStartTimer(m_LogTimer, fast ? cLogGateRetrySyncNow : cLogGateRetry, "m_LogTimer");
        }
        return;
    }
    saveKillTimer(m_LogTimer, "m_LogTimer");
    m_LogPollRunning = true;
    // The log poll that waited for another turn is this one: that turn's end must not start it again.
    m_LogPollPending = false;
    if (m_LogTransfer)
        abandonLogRequest();

    if (m_ServerList.isEmpty()) {
        QV_LOG_DEBUG << "No Spaces!";
        m_LogPollRunning = false;
        if (m_SyncNowRunning) {
            m_SyncNowRunning = false;
            emit doSyncNowDone();
        }
        return;
    }
    if (m_Online) {
        if (m_SyncNowRunning)
            pollCurrentSpace(successfullPolledWithoutData);
        else if (m_PollRound.isEmpty())
            saveStartTimer(m_PollCurrentSpaceTimer, quint64(m_ServerList.getMinimumPollInterval(now())),
                "m_PollCurrentSpaceTimer");
        else
            pollCurrentSpace(successfullPolledWithoutData);
        return;
    }
    QV_LOG_DEBUG << "QV ist offline!";
    m_LogPollRunning = false;
    if (m_SyncNowRunning) {
        m_SyncNowRunning = false;
        emit doSyncNowDone();
    }
    CSingleton<CSlotManager>::instance()->releaseSlot(CSlotManager::cLogPollerID);
}

void CLogPoller::pollCurrentSpace(bool successfullPolledWithoutData)
{
    if (m_State.loadAcquire() >= eTerminating)
        return;
    if (!logGateOpen()) {
        if (m_PollCurrentSpaceTimer == 0)
            saveStartTimer(m_PollCurrentSpaceTimer, cLogGateRetry, "m_PollCurrentSpaceTimer");
        return;
    }

    if (!m_PollRound.isEmpty()) {
        // The space polled last is finished.
        const CLogSpaceEntry front = m_PollRound.first();
        if (m_KeepSpaceActive)
            m_KeepSpaceActive = false;
        else
            m_ServerList.setSpaceActive(front.getSpaceID(), false);
        if (successfullPolledWithoutData && m_SpacesWithLogStatus.contains(front.getSpaceID()))
            clearLogStatus(front.getSpaceID());
        if (m_SyncNowRunning || (!m_SlotRetryPending && !m_PollNow)) {
            m_PollRound.removeFirst();
            m_SlotRetryPending = false;
        }
    } else {
        // A new cycle: the spaces that failed in the last one are reported
        // done, so that the transfer list drops their rows.
        for (quint32 spaceID : m_ServerList.getLastErrors())
            emit doLogFinished(spaceID);
        m_ServerList.clearErrors();
        QV_LOG_DEBUG << logPollerBoolText(m_PollNow);
        if (!m_PollNow)
            m_ServerList.setAllActive();
        m_PollRound = m_ServerList.getAllSpacesForLog(now());
        m_CycleHadSpaces = !m_PollRound.isEmpty();
        // A waiting message or statistic turn goes first. This poll goes on behind it: a turn that
        // ends at once (nothing to ask) hands back to no waiting log poll, else the cycle would start
        // again inside itself and finish its first space unread.
        if (m_InvitationPollPending || m_StatisticPollPending)
            m_LogPollPending = false;
        if (m_InvitationPollPending) {
            m_LogPollRunning = false;
            onPollForInvitations();
            m_InvitationPollPending = false;
        } else if (m_StatisticPollPending) {
            m_LogPollRunning = false;
            onPollForStatistic();
            m_StatisticPollPending = false;
        }
    }
    m_PollNow = false;

    if (m_PollRound.isEmpty()) {
        // The cycle ends. One in which every space failed, not only because depots were away,
        // shortens the next wait once; depots that are away are read on their probes' back-off
        // instead, so their absence neither hurries nor stretches the interval.
        const bool shortenedBefore = m_Pace.intervalShortened();
        const double factor = m_Pace.cycleEnded(
            m_CycleHadSpaces, m_ServerList.allSpacesFailed(), m_ServerList.getLastErrors());
        CSingleton<CSlotManager>::instance()->releaseSlot(CSlotManager::cLogPollerID);
        if (m_Pace.intervalShortened() && !shortenedBefore)
            QV_LOG_DEBUG << "Intervall auf *0.25 verkuerzen";
        m_ServerList.setPollIntervallFactor(factor);
        saveStartTimer(m_LogTimer, quint64(m_ServerList.getMinimumPollInterval(now())), "m_LogTimer");
        armDepotProbe();
        m_LogPollRunning = false;
        m_CycleHadSpaces = false;
        if (m_SyncNowRunning) {
            m_SyncNowRunning = false;
            emit doSyncNowDone();
        }
        emit doStartPolling(false);
        return;
    }

    emit doStartPolling(true);
    const CLogSpaceEntry entry = m_PollRound.first();
    if (entry.isDisabled() || isHeldBack(entry.getSpaceID())) {
        QV_LOG_DEBUG << "Space is Disabled!";
        m_SlotRetryPending = false;
        onPollLogs(false);
        return;
    }
    // Placed before it is asked: what its requests meet is kept by its depot.
    m_Pace.spells().placeSpace(entry.getSpaceID(), entry.getSpaceURL().getRequestUrl());
    // A passed entry of the space that is due is looked at first; the space's read follows. A
    // depot that is away is asked one thing a probe (the read): the looks wait until it answers,
    // whether the poller or a transfer found it away.
    const bool away = m_Pace.isAway(entry.getSpaceID())
        || CNetworkState::instance()->getDepotState(entry.getSpaceID()) == CNetworkState::eDepotSilent;
    if (!away && startRelook(entry))
        return;
    if (!startLogRequest(entry))
        onPollLogs(false);
}

bool CLogPoller::startLogRequest(const CLogSpaceEntry &entry)
{
    const quint32 spaceID = entry.getSpaceID();
    m_ServerList.setSpaceActive(spaceID, false);
    CTransferUrl2 url = entry.getSpaceURL();
    m_ServerList.touchLog(CServerList::serverKeyFor(url), now());
    CSingleton<CSlotManager>::instance()->getSlot(CSlotManager::cLogPollerID);

    QString position = entry.getLogPosition();
    std::unique_ptr<AProtocol> protocol(CProtocolFactory::getProtocol(url));
    if (!protocol) {
        QV_LOG_CRITICAL << "No Protocol-Object!";
        return false;
    }
    const int type = url.getType();
    QString page = QStringLiteral("last");
    if (position.isEmpty()) {
        position = type == CTransferUrl2::eDAV ? QStringLiteral("0") : QStringLiteral("0:0");
        m_ServerList.setLogPosition(spaceID, position);
    }
    if (type < 0) {
        QV_LOG_CRITICAL << "unsupported logical protocol type" << type;
        return false;
    }
    const auto refusePosition = [&]() {
        QV_LOG_CRITICAL << QStringLiteral("invalid logPosition: %1 for protocol %2").arg(position).arg(type);
        // The space counts as failed in this cycle; the next cycle asks again.
        m_ServerList.setError(spaceID);
    };

    const QString folder = QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn/")
        + QString::number(spaceID) + QLatin1Char('/');
    errno = 0;
    // A new folder's name is forced with it: the messages recorded in it must survive a power cut.
    if (!CDiskFlush::makeFolder(folder)) {
        const int error = errno;
        if (CDiskFull::failedForWantOfRoom(folder, error, 1)) {
            CDiskFull::instance()->report(CDiskFull::eMessages, folder);
            waitForRoom(spaceID);
        } else {
            // Not for want of room: a folder the file system refuses (its rights, its state).
            if (int held = 0; tellsOnce(QStringLiteral("folder:%1").arg(spaceID), &held))
                QV_LOG_WARNING << "Could not create the folder of received messages of space" << spaceID
                               << THeldBack {held};
            m_ServerList.setError(spaceID);
        }
        return false;
    }

    QString target = folder;
    quint64 seekOffset = 0;
    int objectID = 1;
    int logicalID = 1;
    unsigned long long pageSize = 0;
    if (type == CTransferUrl2::eDAV) {
        if (position.contains(QLatin1Char(':'))) {
            refusePosition();
            return false;
        }
        const bool pageSizeKnown = m_Options.logPageSize
            ? m_Options.logPageSize(spaceID, pageSize)
            : CNetworkSettings::instance()->getLogPageSize(spaceID, pageSize);
        if (!pageSizeKnown || pageSize == 0) {
            // The depot's access key is not here (or the space went): the space shows the error.
            if (int held = 0; tellsOnce(QStringLiteral("pagesize:%1").arg(spaceID), &held))
                QV_LOG_WARNING << "Could not get LogPageSize for Space " << spaceID << THeldBack {held};
            emit doLogFailedInternal(spaceID, AProtocol::eDepotNotFound);
            return false;
        }
        const qint64 number = CDAV::parseLogPosition(position);
        if (number < 0) {
            // Read as 0 it would fetch the whole log again.
            qvPrintAssert("ok", __FILE__, __LINE__);
            refusePosition();
            return false;
        }
        url = CDAV::messageUrl(url, quint64(number), pageSize);
        if (!url.isValid()) {
            qvPrintAssert("transferURL.isValid()", __FILE__, __LINE__);
            m_ServerList.setError(spaceID);
            return false;
        }
        target = folder + position + QLatin1Char('M');
        objectID = 2;
        logicalID = 2;
    } else {
        if (!position.contains(QLatin1Char(':'))) {
            refusePosition();
            return false;
        }
        const QStringList parts = position.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (parts.size() != 2) {
            qvPrintAssert("(l.size() == 2)", __FILE__, __LINE__);
            m_ServerList.setError(spaceID);
            return false;
        }
        bool ok = false;
        seekOffset = parts.at(1).toULongLong(&ok);
        if (!ok) {
            qvPrintAssert("ok", __FILE__, __LINE__);
            refusePosition();
            return false;
        }
        page = parts.at(0);
        bool pageOk = false;
        page.toULongLong(&pageOk);
        if (page != QLatin1String("last") && !pageOk) {
            // Refused like any other unusable position rather than thrown out
            // of the slot, which would leave the cycle without a timer.
            qvPrintAssert("(logCount == QLatin1String(\"last\")) || (logCount.toULongLong(&ok) ? ok : ok)",
                __FILE__, __LINE__);
            refusePosition();
            return false;
        }
        if (type != CTransferUrl2::eQV1) {
            unsigned long long restoreID = 0;
            if (readRestoreID(spaceID, restoreID))
                url.setRestoreID(
                    qint64(qMin<unsigned long long>(restoreID, quint64(std::numeric_limits<qint64>::max()))));
        }
        if (!url.isValid())
            qvPrintAssert("transferURL.isValid()", __FILE__, __LINE__);
        logicalID = type == CTransferUrl2::eQV1 ? 0 : 1;
    }

    std::unique_ptr<ATransferObject> object(
        CPrototypeFactory<ATransferObject, false>::instance()->make(objectID));
    std::unique_ptr<ALogicalProtocol> logical(
        CPrototypeFactory<ALogicalProtocol, false>::instance()->make(logicalID));
    if (!object)
        qvPrintAssert("transferObject", __FILE__, __LINE__);
    if (!logical)
        qvPrintAssert("logicalProtocol", __FILE__, __LINE__);
    if (!object || !logical)
        return false;
    if (type == CTransferUrl2::eDAV) {
        if (auto *dav = dynamic_cast<CDAV *>(logical.get()))
            dav->setLogPageSize(pageSize);
    }
    if (!object->init(seekOffset, target, 0)) {
        QV_LOG_CRITICAL << "Could not initialize transfer object.";
        return false;
    }
    logical->init(
        protocol.release(), object.release(), url, page, QString(), m_Blocksize, spaceID, 0, nullptr);
    // A look at one entry where it lies (one being started) reads that entry alone; a search for
    // this device's own entries reads the ids of the entries only.
    const bool look = m_Relook.spaceID == spaceID && m_Relook.serial == 0;
    logical->setFirstEntryOnly(look && !m_Relook.ownSearch);
    logical->setIdsOnly(look && m_Relook.ownSearch);

    m_LogTransfer = new CGetLog(logical.release());
    connectLogRequest(m_LogTransfer, ++m_RequestSerial);
    m_LogTransferSpaceID = spaceID;
    m_LogRequestTime = QDateTime::currentDateTime();
    m_LogPollRunning = true;
    m_LogRequestFailed = false;
    m_ReadOutcomeNoted = false;
    m_ReadHadMessage = false;
    m_ReadHadTrouble = false;
    m_ReadDepotFailed = false;
    m_ReadLostEntry.clear();
    touchRequestWatchdog();
    m_LogTransfer->processObject();
    return true;
}

void CLogPoller::connectLogRequest(CGetLog *request, quint64 serial)
{
    // Every report is queued into the poller's thread and carries the number
    // of its request: one that was abandoned (watchdog, a failed record) can
    // no longer move the cycle or a position.
    const auto current = [this, serial]() { return serial == m_RequestSerial && m_LogTransfer; };
    const auto check = [](bool connRes) {
        if (!connRes)
            qvThrowAssert("connRes", __FILE__, __LINE__);
    };
    check(bool(connect(
        request, &ITransfer::doTimeOut, this,
        [this, current](quint64 id) {
            if (current())
                onTimeOut(id);
        },
        Qt::QueuedConnection)));
    check(bool(connect(
        request, &ITransfer::doProxyAuthenticationFailed, this,
        [this, current]() {
            if (!current())
                return;
            // The proxy refused us: nothing is known of the depot.
            m_ReadOutcomeNoted = true;
            m_ReadHadTrouble = true;
            m_ReadDepotFailed = true;
            emit doProxyAuthenticationFailed();
        },
        Qt::QueuedConnection)));
    check(bool(connect(
        request, &ITransfer::doTransferProgress, this,
        [this, current](quint64 id, qint64 sent, qint64 total) {
            if (!current())
                return;
            touchRequestWatchdog();
            emit doLogProgress(id, sent, total);
        },
        Qt::QueuedConnection)));
    check(bool(connect(
        request, &ITransfer::doTransferFailedInternal, this,
        [this, current](quint64 id, AProtocol::TInternalErrorType error) {
            if (current())
                onLogFailedInternal(id, error);
        },
        Qt::QueuedConnection)));
    check(bool(connect(
        request, &ITransfer::doCorrectRestoreID, this,
        [this, current](quint64 id, quint64 restoreID, quint64 logNumber, quint64 logPosition) {
            if (current())
                onCorrectRestoreID(id, restoreID, logNumber, logPosition);
        },
        Qt::QueuedConnection)));
    check(bool(connect(
        request, &ITransfer::doTransferFinished, this,
        [this, current](quint64 id) {
            if (!current())
                return;
            noteRead(quint32(id), CLogPollerPace::eAnswered);
            CNetworkState::instance()->setDepotReachable(quint32(id), true);
            emit doLogFinished(id);
        },
        Qt::QueuedConnection)));
    check(bool(connect(
        request, &ITransfer::doTransferFailed, this,
        [this, current](quint64 id) {
            if (current())
                onLogFailed(id);
        },
        Qt::QueuedConnection)));
    check(bool(connect(
        request, &ITransfer::doShowInBrowser, this,
        [this, current](QString html) {
            if (current())
                emit doShowInBrowser(html);
        },
        Qt::QueuedConnection)));
    check(bool(connect(
        request, &ITransfer::doNextTransfer, this,
        [this, current](bool withoutData) {
            if (!current())
                return;
            saveKillTimer(m_RequestWatchdogTimer, "m_RequestWatchdogTimer");
            // Polled without news, or ended with no failure reported: the depot answered.
            if (withoutData || !m_ReadOutcomeNoted) {
                noteRead(m_LogTransferSpaceID, CLogPollerPace::eAnswered);
                CNetworkState::instance()->setDepotReachable(m_LogTransferSpaceID, true);
            }
            const quint32 spaceID = m_LogTransferSpaceID;
            if (relookRunning(spaceID)) {
                if (m_Relook.ownSearch) {
                    ownSearchEnded(spaceID, !m_ReadHadTrouble);
                    return;
                }
                // The depot answered and nothing was there (a slot not found, a page that ends
                // before the entry): the entry is missing.
                if (!m_ReadHadMessage && !m_ReadHadTrouble) {
                    relookUnread(spaceID, "holds no message");
                    return;
                }
                // A look at an own entry the depot failed is taken again on its back-off, and
                // ends the pass: the next looks would fare no better now.
                if (!m_Relook.ownGlobalID.isEmpty()) {
                    m_LookPass = SLookPass();
                    endRelook();
                    return;
                }
            }
            // This device's packages are looked for with every read that went well (at most once a
            // pause unless it reached the log's end, where they should have been read back).
            if (!relookRunning(spaceID) && !m_ReadHadTrouble && !m_LogRequestFailed)
                checkOwnEntries(spaceID, withoutData || !m_ReadHadMessage);
            onPollLogs(withoutData);
        },
        Qt::QueuedConnection)));
    check(bool(connect(
        request, &ITransfer::doEntrySentAgain, this,
        [this, current](quint32, QByteArray lostEntry) {
            if (current())
                m_ReadLostEntry = lostEntry;
        },
        Qt::QueuedConnection)));
    check(bool(connect(
        request, &ITransfer::doNewMessage, this,
        [this, current](quint32 id, QString file, quint64 size, QByteArray globalID) {
            if (!current())
                return;
            touchRequestWatchdog();
            onNewMessage(id, file, size, globalID);
        },
        Qt::QueuedConnection)));
    check(bool(connect(
        request, &ITransfer::doChangeLogPage, this,
        [this, current](quint64 id) {
            if (!current())
                return;
            touchRequestWatchdog();
            onChangeLogPage(id);
        },
        Qt::QueuedConnection)));
}

void CLogPoller::abandonLogRequest()
{
    saveKillTimer(m_RequestWatchdogTimer, "m_RequestWatchdogTimer");
    ++m_RequestSerial;
    if (!m_LogTransfer)
        return;
    disconnect(m_LogTransfer, nullptr, this, nullptr);
    m_LogTransfer->abort();
    m_LogTransfer->deleteLater();
    m_LogTransfer = nullptr;
}

void CLogPoller::touchRequestWatchdog()
{
    if (m_Options.requestWatchdogMs > 0)
        saveStartTimer(
            m_RequestWatchdogTimer, quint64(m_Options.requestWatchdogMs), "m_RequestWatchdogTimer");
}

void CLogPoller::onRequestWatchdog()
{
    if (!m_LogTransfer)
        return;
    const quint32 spaceID = m_LogTransferSpaceID;
    // A depot that stalls: the read is tried again, and told once a spell.
    if (int held = 0; tellsOnce(QStringLiteral("stalled:%1").arg(spaceID), &held))
        QV_LOG_WARNING << "Log request of space" << spaceID << "reported nothing for"
                       << m_Options.requestWatchdogMs << "ms: aborted" << THeldBack {held};
    abandonLogRequest();
    m_SlotRetryPending = false;
    m_PollNow = false;
    m_KeepSpaceActive = false;
    onTimeOut(spaceID);
    onPollLogs(false);
}

void CLogPoller::waitForRoom(quint32 spaceID)
{
    m_SlotRetryPending = false;
    if (!m_SpacesWaitingForRoom.contains(spaceID))
        QV_LOG_WARNING << "Space" << spaceID << "waits for room for its received messages";
    m_SpacesWaitingForRoom.insert(spaceID);
    m_RoomWatch->watch();
}

void CLogPoller::onRoomForMessages()
{
    QMutexLocker locker(&m_Mutex);
    QList<quint32> waiting = m_SpacesWaitingForRoom.values();
    std::sort(waiting.begin(), waiting.end());
    // Asked again at once: another full disk watches them anew.
    m_SpacesWaitingForRoom.clear();
    if (waiting.isEmpty() || m_State.loadAcquire() != ePolling)
        return;
    QV_LOG(QtInfoMsg) << "room again for received messages: polling space(s)" << waiting;
    for (quint32 spaceID : qAsConst(waiting)) {
        if (m_ServerList.containsSpace(spaceID))
            onSyncSpaceNow(spaceID);
    }
}

void CLogPoller::noteRead(quint32 spaceID, CLogPollerPace::EOutcome outcome)
{
    m_ReadOutcomeNoted = true;
    if (outcome == CLogPollerPace::eAway)
        m_ReadDepotFailed = true;
    const QUrl depot = m_ServerList.getEntryForSpaceID(spaceID).getSpaceURL().getRequestUrl();
    // The space's depot's spell, which the transfers and the depot's other spaces share: a depot
    // found away first by them goes on its back-off as it stands. A depot that asked to wait is
    // not asked before it said.
    m_Pace.spells().placeSpace(spaceID, depot);
    m_Pace.noteRead(spaceID, outcome, now(),
        outcome == CLogPollerPace::eAway ? m_Pace.spells().askedWaitLeftMs(spaceID) : 0);
    // A server that answers is asked in the cycles again at once, not only after the reset of the
    // reachability; so are the depot's other spaces taken for away, read right after this one.
    if (outcome == CLogPollerPace::eAnswered) {
        m_ServerList.setServerReachableBySpaceID(spaceID, true);
        readAnsweredBeside(spaceID);
    }
    armDepotProbe();
}

void CLogPoller::readAnsweredBeside(quint32 spaceID)
{
    QList<quint32> beside;
    for (const quint32 other : m_Pace.takeAnsweredBeside(spaceID)) {
        if (m_ServerList.containsSpace(other)) {
            m_ServerList.setServerReachableBySpaceID(other, true);
            beside << other;
        }
    }
    if (!beside.isEmpty() && m_State.loadAcquire() == ePolling && m_Online) {
        QV_LOG_DEBUG << "the depot of space" << spaceID << "answers again: space(s)" << beside
                     << "are read at once";
        readSpacesNext(beside);
    }
}

void CLogPoller::armDepotProbe()
{
    const qint64 wait = m_Pace.waitBeforeNextProbe(now());
    if (wait < 0 || !m_Online || m_State.loadAcquire() != ePolling) {
        saveKillTimer(m_DepotProbeTimer, "m_DepotProbeTimer");
        return;
    }
    saveStartTimer(m_DepotProbeTimer, quint64(qMax<qint64>(wait, 1)), "m_DepotProbeTimer");
}

void CLogPoller::onDepotProbeDue()
{
    QMutexLocker locker(&m_Mutex);
    if (m_State.loadAcquire() != ePolling || !m_Online)
        return;
    // One read a depot, of a space this poller reads.
    const QList<quint32> due = m_Pace.takeDueProbes(
        now(), [this](quint32 spaceID) { return m_ServerList.containsSpace(spaceID); });
    if (!due.isEmpty()) {
        QV_LOG_DEBUG << "asking the away depot of space(s)" << due << "again";
        readSpacesNext(due);
    }
    armDepotProbe();
}

void CLogPoller::onDepotAnswered(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    // Not taken for away (or the poller's own read found it back): its rhythm is unchanged; the
    // depot's other spaces that were are read at once.
    if (!m_Pace.noteDepotAnswered(spaceID)) {
        readAnsweredBeside(spaceID);
        armDepotProbe();
        return;
    }
    m_ServerList.setServerReachableBySpaceID(spaceID, true);
    armDepotProbe();
    if (m_State.loadAcquire() != ePolling || !m_Online || !m_ServerList.containsSpace(spaceID))
        return;
    // What changed while it was away is read now (and of every space on the depot taken for
    // away); the next regular read follows an interval later.
    QV_LOG_DEBUG << "the depot of space" << spaceID << "answers again: its log is read at once";
    readSpacesNext({spaceID});
    readAnsweredBeside(spaceID);
}

void CLogPoller::readSpacesNext(const QList<quint32> &spaceIDs)
{
    QList<CLogSpaceEntry> entries;
    for (const quint32 spaceID : spaceIDs) {
        const bool inRound = std::any_of(m_PollRound.cbegin(), m_PollRound.cend(),
            [spaceID](const CLogSpaceEntry &entry) { return entry.getSpaceID() == spaceID; });
        if (!inRound && m_ServerList.containsSpace(spaceID))
            entries << m_ServerList.getEntryForSpaceID(spaceID);
    }
    if (entries.isEmpty())
        return;
    if (!m_PollRound.isEmpty()) {
        // A cycle runs: they follow the space it reads (or read last).
        for (int i = 0; i < entries.size(); ++i)
            m_PollRound.insert(1 + i, entries.at(i));
        return;
    }
    // An aborted read is still ending: the user's cycle after it reads every space.
    if (m_LogTransfer)
        return;
    m_PollRound = entries;
    // The cycle's first step keeps the front entry to be read, instead of finishing it.
    m_PollNow = true;
    saveKillTimer(m_PollCurrentSpaceTimer, "m_PollCurrentSpaceTimer");
    onPollLogs(false);
}

void CLogPoller::holdBackSpace(quint32 spaceID)
{
    qint64 pause = m_SpaceErrorPause.value(spaceID, 0);
    pause = pause <= 0 ? m_Options.spaceErrorRetryMs : qMin(pause * 2, m_Options.spaceErrorRetryMaxMs);
    pause = qMax<qint64>(pause, 1);
    m_SpaceErrorPause.insert(spaceID, pause);
    m_HeldBackUntil.insert(spaceID, now() + pause);
    QV_LOG_WARNING << "Space" << spaceID << "is held back for" << pause << "ms";
    qint64 next = std::numeric_limits<qint64>::max();
    for (qint64 until : qAsConst(m_HeldBackUntil))
        next = qMin(next, until);
    saveStartTimer(m_SpaceErrorRetryTimer, quint64(qMax<qint64>(next - now(), 1)), "m_SpaceErrorRetryTimer");
}

bool CLogPoller::isHeldBack(quint32 spaceID) const
{
    const auto it = m_HeldBackUntil.constFind(spaceID);
    return it != m_HeldBackUntil.constEnd() && it.value() > now();
}

void CLogPoller::onSpaceErrorRetry()
{
    const qint64 at = now();
    qint64 next = std::numeric_limits<qint64>::max();
    bool due = false;
    for (auto it = m_HeldBackUntil.begin(); it != m_HeldBackUntil.end();) {
        if (it.value() <= at) {
            // Due again at once: its server gets a sync-now mark.
            m_ServerList.setSpaceActive(it.key(), true);
            m_ServerList.insertIntoPrioQueue(it.key());
            it = m_HeldBackUntil.erase(it);
            due = true;
        } else {
            next = qMin(next, it.value());
            ++it;
        }
    }
    if (!m_HeldBackUntil.isEmpty())
        saveStartTimer(m_SpaceErrorRetryTimer, quint64(qMax<qint64>(next - at, 1)), "m_SpaceErrorRetryTimer");
    if (due && !m_LogPollRunning && m_State.loadAcquire() == ePolling)
        onPollLogs(false);
}

void CLogPoller::clearLogStatus(quint32 spaceID)
{
    m_SpacesWithLogStatus.removeAll(spaceID);
    m_ServerList.setSpaceStatus(spaceID, 0);
    emit doSpaceStatusChanged(spaceID, 0);
}

void CLogPoller::onLogFailed(quint64 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onLogFailed " << spaceID;
    // A reply that could not be used says nothing of the depot either way.
    m_ReadOutcomeNoted = true;
    m_ReadHadTrouble = true;
    m_ReadDepotFailed = true;
    m_ServerList.setError(quint32(spaceID));
    emit doLogFailed(spaceID);
}

void CLogPoller::onTimeOut(quint64 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onTimeOut " << spaceID;
    m_ReadHadTrouble = true;
    noteRead(quint32(spaceID), CLogPollerPace::eAway);
    CDepotFailure::note(m_ServerList.getEntryForSpaceID(quint32(spaceID)).getSpaceURL().getRequestUrl(),
        CDepotFailure(CDepotFailure::eTimeOut));
    CNetworkState::instance()->setDepotReachable(quint32(spaceID), false);
    m_ServerList.setError(quint32(spaceID));
    m_ServerList.setServerReachableBySpaceID(quint32(spaceID), false);
    emit doLogTimeOut(spaceID);
}

void CLogPoller::onLogFailedInternal(quint64 spaceID64, AProtocol::TInternalErrorType error)
{
    QMutexLocker locker(&m_Mutex);
    const quint32 spaceID = quint32(spaceID64);
    m_ReadOutcomeNoted = true;
    m_ReadHadTrouble = true;
    if (const int answer = CDepotFailure::depotAnswerOf(error)) {
        // The cause is kept for the window's account of the lost connection or refused login.
        if (answer != CDepotFailure::eAnswered)
            CDepotFailure::note(m_ServerList.getEntryForSpaceID(spaceID).getSpaceURL().getRequestUrl(),
                CDepotFailure::fromInternalError(error));
        noteRead(spaceID, answer > 0 ? CLogPollerPace::eAnswered : CLogPollerPace::eAway);
        if (answer == CDepotFailure::eRefusesLogin)
            CNetworkState::instance()->setDepotLoginRefused(spaceID);
        else
            CNetworkState::instance()->setDepotReachable(spaceID, answer > 0);
    }
    if (relookRunning(spaceID) && m_Relook.ownSearch) {
        saveKillTimer(m_RequestWatchdogTimer, "m_RequestWatchdogTimer");
        m_SlotRetryPending = false;
        ownSearchEnded(spaceID, false);
        return;
    }
    // The first log generation tells a message file the depot does not have this way.
    if ((error == AProtocol::eDamagedLogEntry || error == AProtocol::eMessageWaitForSlot
            || error == AProtocol::eCriticalLogErrorFileNotFound)
        && relookRunning(spaceID)) {
        saveKillTimer(m_RequestWatchdogTimer, "m_RequestWatchdogTimer");
        m_SlotRetryPending = false;
        relookUnread(spaceID, error == AProtocol::eDamagedLogEntry ? "arrived damaged" : "holds no message");
        return;
    }
    if (error == AProtocol::eDamagedLogEntry) {
        // The slot holds bytes that are no message: read again a few times, then passed.
        saveKillTimer(m_RequestWatchdogTimer, "m_RequestWatchdogTimer");
        m_SlotRetryPending = false;
        if (damagedEntry(spaceID, 33, CDamagedLogEntry()))
            emit doLogFinished(spaceID64);
        return;
    }
    if (error == AProtocol::eMessageWaitForSlot) {
        // A message slot of the log is reserved but not written yet. Its
        // writer may only be slow: wait with a growing pause, and give the
        // slot up only after a long absence.
        saveKillTimer(m_RequestWatchdogTimer, "m_RequestWatchdogTimer");
        const qint64 at = now();
        if (!m_SlotWaitSince.contains(spaceID))
            m_SlotWaitSince.insert(spaceID, at);
        const qint64 waited = at - m_SlotWaitSince.value(spaceID);
        if (waited < m_Options.slotSkipAfterMs) {
            qint64 pause = m_SlotWaitPause.value(spaceID, 0);
            pause = pause <= 0 ? m_Options.slotWaitFirstMs : qMin(pause * 2, m_Options.slotWaitMaxMs);
            pause = qMax<qint64>(pause, 1);
            m_SlotWaitPause.insert(spaceID, pause);
            m_SlotRetryPending = true;
            m_ServerList.setSpaceActive(spaceID, true);
            QV_LOG_DEBUG << "Wait for Slot!" << pause << "ms";
            saveStartTimer(m_LogTimer, quint64(pause), "m_LogTimer");
            return;
        }
        // Another device reserved the slot and never wrote it: the message is given up and shown.
        QV_LOG_WARNING << "Skip Slot! The message slot of space" << spaceID << "stayed empty for" << waited
                       << "ms";
        m_SlotWaitSince.remove(spaceID);
        m_SlotWaitPause.remove(spaceID);
        m_InSlotSkip = true;
        onNewMessage(spaceID, QString(), 33, QByteArray());
        m_InSlotSkip = false;
        // Shown to the user: a message of the log was given up.
        emit doLogFailedInternal(spaceID64, AProtocol::eCriticalLogErrorFileNotFound);
        emit doLogFinished(spaceID64);
        m_SlotRetryPending = false;
        onPollLogs(false);
        return;
    }
    m_SlotRetryPending = false;
    if (error == AProtocol::eWritingDestination && CDiskFull::instance()->isFull(CDiskFull::eMessages)) {
        // The message found no room here: the depot answered, and this is no failure of the space
        // (no back-off grows from it). The person hears of the full disk, the log row says it
        // could not be written, and the space is polled again once there is room.
        waitForRoom(spaceID);
        emit doLogFailedInternal(spaceID64, error);
        return;
    }
    if (error == AProtocol::eServerPanic) {
        // The server is overloaded: this space waits, and is asked again when
        // its pause is over, without a sync now.
        m_ServerList.setError(spaceID);
        holdBackSpace(spaceID);
        return;
    }
    if (error == AProtocol::eHostNotReachable)
        m_ServerList.setServerReachableBySpaceID(spaceID, false);
    m_ServerList.setError(spaceID);
    if (error >= AProtocol::eDisabledForMaintenance && error <= AProtocol::eSpaceHasNoMoreHost) {
        if (!m_SpacesWithLogStatus.contains(spaceID)) {
            m_SpacesWithLogStatus.append(spaceID);
            if (m_ServerList.getEntryForSpaceID(spaceID).getSpaceStatus() == 0)
                m_ServerList.setSpaceStatus(spaceID, 1u << (int(error) - 2));
        }
    }
    emit doLogFailedInternal(spaceID64, error);
}
