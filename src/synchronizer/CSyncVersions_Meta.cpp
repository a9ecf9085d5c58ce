#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncVersions.h"

#include "EventsAndMessages/CEventVersionNewMeta.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionMetaEntry.h"
#include "dbapi/CQDateTimeConverter.h"
#include "misc/CSpacePathGuard.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

bool CSyncVersions::processCreateVersionMeta(CEventVersionNewMeta *event)
{
    QV_LOG_DEBUG << "processing CEventVersionNewMeta ...";
    if (!event) {
        QV_LOG_DEBUG << "finished CEventVersionNewMeta ...";
        return false;
    }
    bool result = false;
    try {
        const quint32 spaceID = event->getSpaceID();
        const QString versionGlobalID = event->getGlobalID();
        const QString fileGlobalID = event->getParentGlobalID();
        const QString metaGlobalID = event->getMetaId();
        const QString creatorID = event->getGlobalCreatorID();
        const QDateTime created = event->getEventTimeStamp();
        const QString type = event->getType();
        const QString name = event->getName();
        const QString value = event->getValue();
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "GlobalVersionID:" << versionGlobalID
                     << "GlobalFileID:" << fileGlobalID;

        // The ids come from another member: only well-formed ones are looked up or stored.
        if (!CSpacePathGuard::isSafeGlobalID(versionGlobalID)
            || !CSpacePathGuard::isSafeGlobalID(metaGlobalID)) {
            QV_LOG_WARNING << "refusing version meta with a malformed global id, space:" << spaceID;
            bookkeeping().cleanUpEventIn(event, true, true);
            QV_LOG_DEBUG << "finished CEventVersionNewMeta ...";
            return false;
        }
        const QByteArray versionKey = versionGlobalID.toLatin1();
        const QByteArray metaKey = metaGlobalID.toLatin1();

        CDBFileSystemAPI *db = dataBase();
        unsigned int versionID = 0;
        if (!db->globalVersionIDExists(spaceID, versionKey, versionID, false)) {
            // The version's own event has not been applied yet: the entry waits for it, named by
            // its file where this device holds it.
            CDBFileEntry file;
            const bool fileHeld = CSpacePathGuard::isSafeGlobalID(fileGlobalID) && SyncHandler::found([&] {
                return db->getFileEntryByGlobalID(spaceID, fileGlobalID.toLatin1(), file);
            });
            if (delays().waitForEarlier(event, versionKey, fileHeld ? file.getPath() : QString(),
                    fileHeld ? file.getName() : QString())) {
                QV_LOG_DEBUG << "finished CEventVersionNewMeta ...";
                return false;
            }
            QV_LOG_WARNING << "no version entry found:" << spaceID << versionGlobalID;
            bookkeeping().cleanUpEventIn(event, true, true);
            QV_LOG_DEBUG << "finished CEventVersionNewMeta ...";
            return false;
        }
        unsigned int fileID = 0;
        QByteArray storedFileGlobalID;
        if (!db->getIDsByGlobalVersionID(spaceID, versionKey, fileID, versionID, storedFileGlobalID)) {
            QV_LOG_CRITICAL << "failed to get ids for version:" << spaceID << versionGlobalID;
            bookkeeping().cleanUpEventIn(event, true, true);
            QV_LOG_DEBUG << "finished CEventVersionNewMeta ...";
            return false;
        }
        QString path;
        QString fileName;
        QByteArray fileCreatorID;
        QDateTime fileCreated;
        QByteArray fileKey;
        unsigned int currentVersionID = 0;
        unsigned int currentVersionInFSID = 0;
        if (!db->getFileEntryInfoByID(spaceID, fileID, path, fileName, fileCreatorID, fileCreated, fileKey,
                currentVersionID, currentVersionInFSID, false)) {
            QV_LOG_CRITICAL << "failed to get file entry info:" << spaceID << fileID;
            bookkeeping().cleanUpEventIn(event, true, true);
            QV_LOG_DEBUG << "finished CEventVersionNewMeta ...";
            return false;
        }

        if (!value.isEmpty()) {
            // A second delivery of the same entry changes nothing.
            if (db->versionMetaExists(metaKey)) {
                result = true;
            } else {
                CDBVersionMetaEntry entry;
                entry.setSpaceID(spaceID);
                entry.setVersionID(versionID);
                entry.setFileID(fileID);
                entry.setType(type.toLatin1());
                entry.setName(name.toLatin1());
                entry.setValue(value);
                entry.setCreated(CQDateTimeConverter::convertQDateTimeToDouble(created));
                entry.setCreatorID(creatorID.toLatin1());
                entry.setGlobalID(metaKey);
                unsigned int metaID = 0;
                result = db->insertVersionMeta(entry, metaID);
            }
        } else if (db->versionMetaExists(metaKey)) {
            // An empty value withdraws the entry (for example a publication).
            result = db->deleteVersionMetaEntryByGlobalID(spaceID, metaKey);
        } else {
            // Withdrawn already (a second delivery): nothing is left to delete.
            result = true;
        }

        CGuardedHandOver::emitCopy<CFSJobSynchronizer, AEvent>(
            &worker(), &CFSJobSynchronizer::newHistoryEvent, event);
        emit worker().doUpdateVersionsByPath(spaceID, path);
    } catch (CException *e) {
        // A lock conflict is tried again at once, before the events behind it.
        if (bookkeeping().retriesInPlace(event, e)) {
            delete e;
            return false;
        }
        QV_LOG(SyncHandler::failureLevel(event->getSpaceID(), e))
            << (e ? e->what() : "unknown database exception");
        // A statement that failed says nothing about the entry: its row stays and its next
        // delivery is applied, rather than the entry being lost for this device.
        bookkeeping().releaseEventKeepRow(event);
        throw;
    }
    bookkeeping().cleanUpEventIn(event, true, true);
    QV_LOG_DEBUG << "finished CEventVersionNewMeta ...";
    return result;
}
