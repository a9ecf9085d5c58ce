#include "CDownLoadMessageListener.h"

#include "CMessagePackageReader.h"
#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "IniFile/CGlobalData.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDataStream>
#include <QFile>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

// Releases the messages of one package whatever way the extraction leaves.
class CDownLoadMessageList
{
public:
    ~CDownLoadMessageList() { CMessagePackageReader::releaseMessages(messages); }
    QList<AClientMessage *> messages;
};

} // namespace

int CDownLoadMessageListener::extractVersionFromMessage(
    const QString &restoreID, const QString &fileName, quint32 spaceID, quint32 msgID)
{
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    QString globalSpaceID;
    if (!spaces->getGlobalIDForSpace(spaceID, globalSpaceID) || globalSpaceID.isEmpty()) {
        // The space went meanwhile: its packages go with it.
        if (int held = 0; m_SpellLog.admit(QStringLiteral("gone:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "Could not get getGlobalIDForSpace " << spaceID << THeldBack {held};
        return eDropped;
    }
    QByteArray key;
    if (!spaces->getSpaceKeyForSpace(spaceID, key) || key.isEmpty()) {
        // The space is known, its key may still come: the package waits for it.
        if (int held = 0; m_SpellLog.admit(QStringLiteral("key:%1").arg(spaceID), &held))
            QV_LOG_WARNING << "Could not get getSpaceKeyForSpace " << spaceID << THeldBack {held};
        return eKept;
    }
    const bool restoring = !restoreID.isEmpty();
    if (!restoring) {
        if (!createSpaceEntryBuffer(spaceID)) {
            // The space went meanwhile, or its member was removed: told by the gate.
            QV_LOG_WARNING << "failed to create spaceEntryBuffer";
            return eDropped;
        }
    }

    const QString path = QStringLiteral("%1%2/%3")
                             .arg(QV2GlobalData()->localTransferInFolder(true))
                             .arg(spaceID)
                             .arg(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A space removed or being deleted takes its downloaded messages with it: expected then.
        unsigned int deleted = 0;
        const bool spaceGoing
            = !CExternalSpaceController::instance()->getDeletedForSpace(spaceID, deleted) || deleted != 0;
        if (spaceGoing && !file.exists())
            QV_LOG_WARNING << "message file of a space that is going is gone:" << path;
        else
            QV_LOG_CRITICAL << "unable to open file" << path
                            << (file.exists() ? "file exists" : "file does not exist");
        return eDropped;
    }
    QDataStream stream(&file);
    ASerializeFactory::prepareStream(stream);
    CMessagePackageReader reader([]() { return !CBasicThread::selfRunning(); });
    CDownLoadMessageList list;
    QStringList includedIDs;
    switch (reader.readMessages(stream, spaceID, key, list.messages, includedIDs)) {
    case CMessagePackageReader::eRead:
        break;
    case CMessagePackageReader::eStopped:
        return eKept;
    case CMessagePackageReader::eNewerVersion:
        // Only a newer program can read it: the space waits for an update.
        QV_LOG_WARNING << "invalid DataStream. cryptVersion:" << reader.header().cryptVersion.left(32)
                       << "creator:" << reader.header().creator.left(64)
                       << "msgCount:" << reader.header().messageCount << "spaceID:" << spaceID;
        setParserError(spaceID);
        QV_LOG_WARNING << "unble to restore messages from file" << path << spaceID;
        return eRefused;
    default:
        // A damaged or foreign package: refused, the reader told why.
        QV_LOG_WARNING << "unble to restore messages from file" << path << spaceID << reader.lastError();
        m_LastRefused = SRefusedPackage {
            reader.header().creator.left(64), reader.readable().time, reader.readable().files};
        return eRefused;
    }
    QMap<QString, QByteArray> blobs;
    switch (reader.readEmbeddedBlobs(stream, includedIDs, blobs)) {
    case CMessagePackageReader::eRead:
        break;
    case CMessagePackageReader::eStopped:
        return eKept;
    default:
        // A damaged blob section refuses the package alone; the file stays for a look.
        QV_LOG_WARNING << "Different filecount in Message or corrupt stream! removing msgDBEntry: "
                       << fileName << msgID << reader.lastError();
        m_ProcessedMessageFiles.remove(fileName);
        m_LastRefused = SRefusedPackage {
            reader.header().creator.left(64), reader.readable().time, reader.readable().files};
        return eRefused;
    }
    file.close();

    if (restoring)
        return extractRestoreRoad(list.messages, blobs, restoreID, spaceID);
    return extractNormalRoad(list.messages, blobs, fileName, spaceID, msgID);
}

int CDownLoadMessageListener::extractRestoreRoad(const QList<AClientMessage *> &messages,
    QMap<QString, QByteArray> &blobs, const QString &restoreID, quint32 spaceID)
{
    QByteArray key;
    CExternalSpaceController::instance()->getSpaceKeyForSpace(spaceID, key);
    for (AClientMessage *message : messages) {
        if (!CBasicThread::selfRunning())
            return eKept;
        if (message->getBlobFlag() != C_FLAG_BLOB_INCLUDED)
            continue;
        if (blobs.isEmpty()) {
            QV_LOG_WARNING << "no blob left";
            continue;
        }
        const QString extendedID = message->getExtendedGlobalID();
        if (!blobs.contains(extendedID))
            qvThrowAssert("blobs.contains(message->getExtendedGlobalID())", __FILE__, __LINE__);
        const QByteArray blob = blobs.take(extendedID);
        const QString place
            = CSpacePathGuard::isSafeGlobalID(extendedID) ? archivePlace(spaceID, extendedID) : QString();
        if (place.isEmpty()) {
            QV_LOG_WARNING << "refused blob id of space" << spaceID << ":" << extendedID.left(80);
            continue;
        }
        if (!embeddedBlobMatches(message->getRelatedEvent(), key, blob)) {
            QV_LOG_WARNING << "embedded blob does not match its version:" << extendedID;
            continue;
        }
        if (!writeBlobToArchive(QFileInfo(place), blob))
            continue;
        if (extendedID == restoreID && !createDownladFinishedEventAndEmit(restoreID, spaceID))
            QV_LOG_WARNING << "createDownladFinishedEventAndEmitToSyncer failed";
    }
    if (!blobs.isEmpty())
        QV_LOG_WARNING << "more blobs than expected!" << blobs.size() << "blobs left!";
    return eHandled;
}

int CDownLoadMessageListener::extractNormalRoad(const QList<AClientMessage *> &messages,
    QMap<QString, QByteArray> &blobs, const QString &fileName, quint32 spaceID, quint32 msgID)
{
    // One transaction per package: all of its new events and the records of their message ids,
    // or nothing.
    if (!beginPackage(spaceID))
        return eKept;
    // Which messages were unpacked before, in one read for the package (a failed read leaves
    // each message to its own look-up).
    bool read = false;
    qvExceptionGuard(__FUNCTION__, "readProcessedMessages failed.", "Unkown exception.",
        [&]() { read = readProcessedMessages(spaceID, messages); });
    if (!read && dataBase()->dbConnection().isTransactionLost()) {
        rollbackPackage(spaceID);
        return eKept;
    }
    int seen = 0;
    int step = 0;
    for (AClientMessage *message : messages) {
        if (step++ > 0)
            packageStep(spaceID, fileName, step - 1, messages.size());
        if (!CBasicThread::selfRunning()) {
            rollbackPackage(spaceID);
            return eKept;
        }
        const QString messageID = message->getExtendedGlobalID();
        EMessageClaim claim = eMessageClaimFailed;
        qvExceptionGuard(__FUNCTION__, "claimMessage failed.", "Unkown exception.",
            [&]() { claim = claimMessage(spaceID, messageID); });
        if (claim == eMessageClaimFailed || m_PackageFailed) {
            rollbackPackage(spaceID);
            return eKept;
        }
        if (claim != eMessageNew) {
            // Unpacked before (a replay, a re-delivery, a package that repeats some of an
            // earlier one's messages), or without an id to recognise it by: nothing of it
            // is taken, its embedded blob neither.
            if (claim == eMessageWithoutID)
                QV_LOG_WARNING << "refused received message of space" << spaceID
                               << ": it carries no usable id";
            else
                ++seen;
            blobs.remove(messageID);
            continue;
        }
        if (!handleMessage(message, spaceID, blobs, msgID)) {
            // Its failure was told (a database outage keeps the package for another try).
            QV_LOG_WARNING << "failed to handle Message";
            rollbackPackage(spaceID);
            return eKept;
        }
        if (m_PackageFailed) {
            rollbackPackage(spaceID);
            return eKept;
        }
    }
    if (!messages.isEmpty())
        packageStep(spaceID, fileName, messages.size(), messages.size());
    if (!blobs.isEmpty())
        QV_LOG_WARNING << "more blobs than expected!" << blobs.size() << "blobs left!";
    if (seen == messages.size())
        QV_LOG_WARNING << "package already unpacked, nothing added:" << fileName << "space" << spaceID;
    else if (seen > 0)
        QV_LOG_WARNING << "package" << fileName << "of space" << spaceID << ":" << seen << "of"
                       << messages.size() << "messages were unpacked before, skipped";
    bool committed = false;
    const bool ok = qvExceptionGuard(__FUNCTION__, "commitPackage failed.", "Unkown exception.",
        [&]() { committed = commitPackage(spaceID); });
    if (!ok || !committed) {
        rollbackPackage(spaceID);
        return eKept;
    }
    return eHandled;
}
