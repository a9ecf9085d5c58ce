// Log entries that arrive damaged: a slot that holds no message file, or a message whose
// package the reader refuses. The depot's damage, not ours: the entry is read again a few times
// with a growing pause (it may have been read while it was written), then passed as a slot given
// up, and what can be read of it is told once. It never holds back what comes after it.
#include "CLogPoller.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "ReaderWriter/DownloadTransfer/CMessagePackageReader.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QDataStream>
#include <QFile>
#include <QSqlQuery>

#include <limits>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

QString damagedKey(quint32 spaceID, const QString &position)
{
    return QStringLiteral("%1:%2").arg(spaceID).arg(position);
}

} // namespace

int CLogPoller::readPackage(quint32 spaceID, const QString &path, CDamagedLogEntry &what)
{
    QByteArray key;
    if (!CExternalSpaceController::instance()->getSpaceKeyForSpace(spaceID, key) || key.isEmpty())
        return ePackageUnchecked;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ePackageUnchecked;
    QDataStream stream(&file);
    ASerializeFactory::prepareStream(stream);
    CMessagePackageReader reader;
    QList<AClientMessage *> messages;
    QStringList includedIDs;
    CMessagePackageReader::TReadResult result
        = reader.readMessages(stream, spaceID, key, messages, includedIDs);
    what.creatorDeviceID = reader.header().creator.left(64);
    what.time = reader.readable().time;
    what.files = reader.readable().files;
    CMessagePackageReader::releaseMessages(messages);
    if (result == CMessagePackageReader::eRead) {
        QMap<QString, QByteArray> blobs;
        result = reader.readEmbeddedBlobs(stream, includedIDs, blobs);
    }
    switch (result) {
    case CMessagePackageReader::eRefused:
        return ePackageDamaged;
    case CMessagePackageReader::eRead:
    case CMessagePackageReader::eNewerVersion:
        // A newer program's package is the listener's to hold for an update.
        return ePackageSound;
    case CMessagePackageReader::eStopped:
        break;
    }
    return ePackageUnchecked;
}

void CLogPoller::holdBackSpaceFor(quint32 spaceID, qint64 pauseMs)
{
    pauseMs = qMax<qint64>(pauseMs, 1);
    m_HeldBackUntil.insert(spaceID, now() + pauseMs);
    qint64 next = std::numeric_limits<qint64>::max();
    for (qint64 until : qAsConst(m_HeldBackUntil))
        next = qMin(next, until);
    saveStartTimer(m_SpaceErrorRetryTimer, quint64(qMax<qint64>(next - now(), 1)), "m_SpaceErrorRetryTimer");
}

void CLogPoller::entryReadSound(quint32 spaceID, const QString &position)
{
    m_DamagedTries->forget(damagedKey(spaceID, position));
}

bool CLogPoller::damagedEntry(quint32 spaceID, quint64 size, const CDamagedLogEntry &what)
{
    const CLogSpaceEntry entry = m_ServerList.getEntryForSpaceID(spaceID);
    if (entry.getSpaceID() == 0) {
        // The space went while its log was read.
        stopLogRequestAfterFailure(spaceID);
        return false;
    }
    const QString position = entry.getLogPosition();
    const QString key = damagedKey(spaceID, position);
    const int reads = m_DamagedTries->fetches(key) + 1;
    qint64 pause = 0;
    if (m_DamagedTries->noteDamaged(key, now(), pause) == CDamagedObjectTries::eFetchAgain) {
        if (int held = 0; tellsOnce(QStringLiteral("damaged:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "The log entry of space" << spaceID << "at" << position
                           << "arrived damaged: it is read again in" << pause << "ms" << THeldBack {held};
        stopLogRequestAfterFailure(spaceID);
        holdBackSpaceFor(spaceID, pause);
        return false;
    }
    QV_LOG_WARNING << "The log entry of space" << spaceID << "at" << position << "arrived damaged in" << reads
                   << "reads: it is passed, and looked at again later";
    // Kept before the pass is recorded: a pass that fails leaves only a look at an entry that is
    // then read in its turn anyway.
    notePassedEntry(spaceID, position, size);
    const bool skipping = m_InSlotSkip;
    m_InSlotSkip = true;
    onNewMessage(spaceID, QString(), size, QByteArray());
    m_InSlotSkip = skipping;
    tellDamagedEntry(spaceID, position, what);
    return true;
}

void CLogPoller::tellDamagedEntry(quint32 spaceID, const QString &position, const CDamagedLogEntry &what)
{
    QString member;
    QString device;
    senderOf(spaceID, what.creatorDeviceID, member, device);
    emit doDamagedMessage(spaceID, position, member, device, what.time, what.files);
}

void CLogPoller::senderOf(quint32 spaceID, const QString &creatorDeviceID, QString &member, QString &device)
{
    if (!creatorDeviceID.isEmpty()) {
        qvExceptionGuard(
            __FUNCTION__, "reading the sender of a damaged message failed.", " Unkown exception.", [&] {
                QSqlQuery query(dataBase()->dbConnection().getConnection());
                query.prepare(QStringLiteral(
                    "SELECT u.UserName, d.DeviceName FROM tbl_device d, tbl_user u WHERE d.SpaceID = "
                    ":dSpaceID "
                    "AND d.GlobalID = :dGlobalID AND u.SpaceID = d.SpaceID AND u.ID = d.UserID LIMIT 1"));
                query.bindValue(QStringLiteral(":dSpaceID"), spaceID);
                query.bindValue(QStringLiteral(":dGlobalID"), creatorDeviceID.toLatin1());
                if (dataBase()->executeQuery(query) && query.next()) {
                    member = query.value(0).toString();
                    device = query.value(1).toString();
                }
            });
        // A sender this device does not know is named by its device id.
        if (device.isEmpty())
            device = creatorDeviceID;
    }
}
