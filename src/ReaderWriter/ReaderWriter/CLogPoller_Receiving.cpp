// What a running log request reports: new messages, a change of log page and
// a restore-id correction. Each message is recorded exactly once: its
// transfer-in row and the advanced position are written in one transaction,
// and the file is announced only after the commit.
#include "CLogPoller.h"

#include "fsapi/CRoomWatch.h"

#include "IniFile/CGlobalData.h"
#include "ReaderWriter/HostServerCom/ALogicalProtocol.h"
#include "ReaderWriter/HostServerCom/CDAV.h"
#include "ReaderWriter/HostServerCom/CGetLog.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBTransferInEntry.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <limits>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

// The other states of a row that still holds its file: being read, kept after a parser error.
constexpr unsigned int cTransferInReading = 3;
constexpr unsigned int cTransferInParserError = 5;
// Entry ids of the log are the message's global id and one letter.
constexpr int cLogGlobalIDLength = 32;

} // namespace

bool CLogPoller::positionAfterMessage(
    const QString &position, quint64 size, QString &next, quint64 &storedSize)
{
    if (!position.contains(QLatin1Char(':'))) {
        bool ok = false;
        const quint64 number = position.toULongLong(&ok);
        if (!ok || number == std::numeric_limits<quint64>::max())
            return false;
        next = QString::number(number + 1);
        storedSize = 0;
        return true;
    }
    const QStringList parts = position.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    bool ok = false;
    const quint64 offset = parts.at(1).toULongLong(&ok);
    // A message takes room: one of no size would be read at the same place
    // for ever.
    if (!ok || size == 0 || offset > std::numeric_limits<quint64>::max() - size)
        return false;
    next = parts.at(0) + QLatin1Char(':') + QString::number(offset + size);
    storedSize = size;
    return true;
}

bool CLogPoller::positionAfterPage(const QString &position, QString &next)
{
    if (!position.contains(QLatin1Char(':')))
        return false;
    const QStringList parts = position.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    quint64 page = 0;
    if (parts.at(0) != QLatin1String("last")) {
        bool ok = false;
        page = parts.at(0).toULongLong(&ok);
        if (!ok || page == std::numeric_limits<quint64>::max())
            return false;
    }
    next = QString::number(page + 1) + QStringLiteral(":0");
    return true;
}

void CLogPoller::storePosition(CLogSpaceEntry entry, const QString &next)
{
    m_ServerList.setLogPosition(entry.getSpaceID(), next);
    entry.setLogPosition(next);
    for (CLogSpaceEntry &polled : m_PollRound) {
        if (polled.getSpaceID() == entry.getSpaceID()) {
            polled = entry;
            break;
        }
    }
}

void CLogPoller::stopLogRequestAfterFailure(quint32 spaceID)
{
    m_LogRequestFailed = true;
    // The space is not asked again at once from a position that failed.
    m_PollNow = false;
    m_KeepSpaceActive = false;
    m_ServerList.setError(spaceID);
    if (m_InSlotSkip || !m_LogTransfer)
        return;
    abandonLogRequest();
    const quint64 serial = m_RequestSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial]() {
            QMutexLocker locker(&m_Mutex);
            if (serial == m_RequestSerial && !m_LogTransfer)
                onPollLogs(false);
        },
        Qt::QueuedConnection);
}

void CLogPoller::onNewMessage(quint32 spaceID, QString file, quint64 messageSize, QByteArray globalID)
{
    QMutexLocker locker(&m_Mutex);
    CNetworkState::instance()->setDepotReachable(spaceID, true);
    if (!file.isEmpty()) {
        // A message found room: the space waits no more, and a later full disk is watched afresh.
        m_SpacesWaitingForRoom.remove(spaceID);
        if (m_SpacesWaitingForRoom.isEmpty() && !m_RoomWatch->isWatching())
            m_RoomWatch->stop();
    }
    m_ServerList.setSpaceActive(spaceID, true);
    if (m_SpacesWithLogStatus.contains(spaceID))
        clearLogStatus(spaceID);
    m_SlotRetryPending = false;
    m_SlotWaitSince.remove(spaceID);
    m_SlotWaitPause.remove(spaceID);
    m_ReadHadMessage = true;
    // A look at a passed entry is followed by the space's own read at once, which decides these.
    const bool relook = relookRunning(spaceID);
    if (!relook) {
        m_KeepSpaceActive = true;
        m_PollNow = true;
    }
    if (m_LogRequestFailed) {
        QV_LOG_WARNING << "Ignoring newMessage!";
        return;
    }
    if (relook && m_Relook.ownSearch) {
        ownSearchRead(spaceID, file, messageSize, globalID);
        return;
    }
    if (relook && !m_Relook.ownGlobalID.isEmpty()) {
        ownCheckRead(spaceID, file, globalID);
        return;
    }
    if (relook && file.isEmpty()) {
        relookUnread(
            spaceID, globalID == ALogicalProtocol::cDamagedEntryID ? "arrived damaged" : "holds no message");
        return;
    }

    // What the request told of this message alone (a package its writer wrote again).
    const QByteArray lostEntry = m_ReadLostEntry;
    m_ReadLostEntry.clear();
    // An entry the depot answers as missing, a message behind it: passed at once, kept to be looked
    // at again, and not told as damaged (its writer mends it, or a look tells it later).
    const bool missing = file.isEmpty() && globalID == ALogicalProtocol::cMissingEntryID;
    if (missing)
        globalID.clear();
    if (file.isEmpty() && globalID == ALogicalProtocol::cDamagedEntryID && !m_InSlotSkip) {
        // An entry whose framing holds and whose content does not: read again, then passed.
        damagedEntry(spaceID, messageSize, CDamagedLogEntry());
        return;
    }
    if (globalID.size() > cLogGlobalIDLength)
        globalID.chop(1);
    // What the server sent becomes a file name and a key: only the forms the
    // program makes itself are taken.
    // The depot offers it again at every cycle: told once a spell.
    int held = 0;
    if (!file.isEmpty() && !CSpacePathGuard::isSafeName(file)) {
        if (tellsOnce(QStringLiteral("name:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "Refused message file name of space" << spaceID << THeldBack {held};
        stopLogRequestAfterFailure(spaceID);
        return;
    }
    if (!globalID.isEmpty() && !CSpacePathGuard::isSafeGlobalID(QString::fromLatin1(globalID))) {
        if (tellsOnce(QStringLiteral("id:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "Refused message global id of space" << spaceID << THeldBack {held};
        stopLogRequestAfterFailure(spaceID);
        return;
    }

    CLogSpaceEntry entry = m_ServerList.getEntryForSpaceID(spaceID);
    if (entry.getSpaceID() == 0) {
        // Nothing is recorded: a space polled again later reads the message
        // from its stored position. The space went while its log was read.
        QV_LOG_WARNING << "Space-ID " << spaceID << " not longer available!";
        return;
    }
    const QString position = relook ? m_Relook.position : entry.getLogPosition();
    CDamagedLogEntry what;
    // A package that the listener would refuse as damaged is read again first (it may have been
    // read while it was written), and passed and told once after its bounded reads. A file of our
    // own upload (its marker) was checked when it was written.
    if (!file.isEmpty() && m_Options.packageCheck && !file.endsWith(QLatin1String("_uploaded"))) {
        const CGlobalData *data = QV2GlobalData();
        const QString path = data
            ? QStringLiteral("%1%2/%3").arg(data->localTransferInFolder(true)).arg(spaceID).arg(file)
            : QString();
        if (!path.isEmpty() && m_Options.packageCheck(spaceID, path, what) == ePackageDamaged) {
            QFile::remove(path);
            if (relook)
                relookUnread(spaceID, "holds a package refused as damaged");
            else
                damagedEntry(spaceID, messageSize, what);
            return;
        }
    }
    if (relook) {
        relookSound(spaceID, file, messageSize, globalID, what);
        return;
    }
    QString next;
    quint64 storedSize = 0;
    if (!positionAfterMessage(position, messageSize, next, storedSize)) {
        // The server's size of the message is refused (none, or past any position).
        if (tellsOnce(QStringLiteral("size:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "Wrong Log-Position: " << position << "(message size" << messageSize << ")"
                           << THeldBack {held};
        stopLogRequestAfterFailure(spaceID);
        return;
    }
    QV_LOG_DEBUG << "New Log Position: " << next;
    if (missing)
        notePassedEntry(spaceID, position, messageSize, true);

    unsigned int transferInID = 0;
    bool duplicate = false;
    bool recorded = false;
    const bool noException
        = qvExceptionGuard(__FUNCTION__, "recordLogMessage failed.", " Unkown exception.", [&] {
              recorded = dataBase()->recordLogMessage(spaceID, file, cTransferInWaiting, next.toLatin1(),
                  position.toLatin1(), globalID, storedSize, transferInID, duplicate);
          });
    if (!noException || !recorded) {
        // The failure told its cause at its own level (a database outage), or the space's row went
        // meanwhile: the message is read again from the stored position.
        if (tellsOnce(QStringLiteral("record:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "Could not record the message of space" << spaceID << "at" << position
                           << THeldBack {held};
        stopLogRequestAfterFailure(spaceID);
        return;
    }

    entryReadSound(spaceID, position);
    storePosition(entry, next);
    // A WebDAV slot its reader gave up as empty (a message behind it, no writer at work) is a
    // message passed unread as well: told once, as a damaged one is.
    if (file.isEmpty() && globalID.isEmpty() && !m_InSlotSkip && !missing
        && entry.getSpaceURL().getType() == CTransferUrl2::eDAV)
        tellDamagedEntry(spaceID, position, CDamagedLogEntry());
    if (!file.isEmpty() && !duplicate)
        emit doNewMessageFile(transferInID, spaceID, file, false);
    if (!file.isEmpty() && !duplicate && !lostEntry.isEmpty() && !file.endsWith(QLatin1String("_uploaded")))
        sentAgainArrived(spaceID, position, lostEntry, globalID, what);
    if (!file.isEmpty() && duplicate)
        removeDuplicateMessageFile(spaceID, file);
}

void CLogPoller::sentAgainArrived(quint32 spaceID, const QString &position, const QByteArray &lostEntry,
    const QByteArray &entryID, const CDamagedLogEntry &what)
{
    // Only an entry this reader went past (one behind the message's own place) and gave up: passed
    // as damaged (still looked at), or a slot given up, which leaves no record of a package there.
    // The writer itself, which read its own package again, gave nothing up.
    const QString passed = QString::fromLatin1(lostEntry);
    const qint64 lost = CDAV::parseLogPosition(passed);
    if (lost < 0 || lost >= CDAV::parseLogPosition(position))
        return;
    QByteArray read;
    unsigned long long size = 0;
    bool recorded = false;
    qvExceptionGuard(__FUNCTION__, "reading the record of a passed entry failed.", " Unkown exception.", [&] {
        unsigned int resends = 0;
        if (dataBase()->ownLogEntryResends(
                spaceID, entryID.endsWith('M') ? entryID.chopped(1) : entryID, resends))
            recorded = true;
        else if (CDBAPI::SLedgerRow row;
                 dataBase()->ledgerGet(spaceID, ELedgerKind::ePassedLogEntry, lostEntry, row)) {
            // A missing entry this reader never told: its writer tells the loss it mended.
            recorded = row.cause == cPassedMissingUntold;
            dataBase()->ledgerRemove(spaceID, ELedgerKind::ePassedLogEntry, lostEntry);
        } else
            recorded
                = dataBase()->getLogPositionAtPosition(spaceID, lostEntry, read, size) && !read.isEmpty();
    });
    if (recorded)
        return;
    QV_LOG_WARNING << "The log entry of space" << spaceID << "at" << passed
                   << "that was given up arrived after all: its writer wrote it again at" << position;
    QString member;
    QString device;
    senderOf(spaceID, what.creatorDeviceID, member, device);
    emit doDamagedMessageArrived(spaceID, passed, member, device, what.time, what.files);
}

void CLogPoller::removeDuplicateMessageFile(quint32 spaceID, const QString &file)
{
    bool queued = true;
    qvExceptionGuard(__FUNCTION__, "reading the transfer-in rows failed.", " Unkown exception.", [&] {
        bool found = false;
        for (const unsigned int status : {cTransferInWaiting, cTransferInReading, cTransferInParserError}) {
            QList<CDBTransferInEntry *> rows;
            dataBase()->getNewMessagesDownload(rows, status);
            for (const CDBTransferInEntry *row : qAsConst(rows))
                found = found || (row->SpaceID == spaceID && row->File == file);
            qDeleteAll(rows);
        }
        queued = found;
    });
    if (queued)
        return;
    const CGlobalData *data = QV2GlobalData();
    if (!data || !CSpacePathGuard::isSafeName(file))
        return;
    const QString path
        = QStringLiteral("%1%2/%3").arg(data->localTransferInFolder(true)).arg(spaceID).arg(file);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return;
    if (QFile::remove(path))
        QV_LOG_WARNING << "removed the file of a message recorded before:" << path;
    else
        QV_LOG_WARNING << "could not remove the file of a message recorded before:" << path;
}

void CLogPoller::onChangeLogPage(quint64 spaceID64)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onChangeLogPage " << spaceID64 << (m_LogRequestFailed ? "true" : "false");
    const bool idFits = spaceID64 <= std::numeric_limits<quint32>::max();
    const quint32 spaceID = idFits ? quint32(spaceID64) : 0;
    if (idFits && m_SpacesWithLogStatus.contains(spaceID))
        clearLogStatus(spaceID);
    if (m_LogRequestFailed) {
        QV_LOG_WARNING << "Ignoring changeLogPage!";
        return;
    }
    if (relookRunning(spaceID) && m_Relook.ownSearch) {
        // The search goes on with the next page.
        QString next;
        if (positionAfterPage(m_Relook.at, next)) {
            m_Relook.at = next;
            m_Relook.nextPage = true;
        }
        return;
    }
    if (relookRunning(spaceID)) {
        // The look reached a page's end without a message: the space's position stays.
        relookUnread(spaceID, "holds no message");
        return;
    }
    CLogSpaceEntry entry = m_ServerList.getEntryForSpaceID(spaceID);
    if (!idFits || entry.getSpaceID() == 0) {
        // The space went while its log was read.
        QV_LOG_WARNING << "Space-ID " << spaceID64 << " not longer avaiable!";
        return;
    }
    const QString position = entry.getLogPosition();
    QString next;
    if (!positionAfterPage(position, next)) {
        // A position without a page (a WebDAV log's slot number, or a damaged row) cannot be turned to
        // the next page; messages after it would be placed on the wrong one.
        QV_LOG_CRITICAL << "Wrong Log-Position: " << position << "(the depot turned to its next page)";
        stopLogRequestAfterFailure(spaceID);
        return;
    }
    QV_LOG_DEBUG << "New Log Position: " << next;

    bool updated = false;
    const bool noException = qvExceptionGuard(__FUNCTION__, "updateLogPositionForSpace failed.",
        " Unkown exception.", [&] { updated = dataBase()->updateLogPositionForSpace(spaceID, next); });
    if (!noException || !updated) {
        // No row changed: the space went meanwhile.
        if (noException)
            QV_LOG_WARNING << "updateLogPositionForSpace failed. SpaceID:" << spaceID;
        stopLogRequestAfterFailure(spaceID);
        return;
    }
    storePosition(entry, next);
}

void CLogPoller::onCorrectRestoreID(
    quint64 spaceID, quint64 restoreID, quint64 logNumber, quint64 logPosition)
{
    m_ServerList.setError(quint32(spaceID));
    emit doLogCorrectRestoreID(spaceID, restoreID, logNumber, logPosition);
}
