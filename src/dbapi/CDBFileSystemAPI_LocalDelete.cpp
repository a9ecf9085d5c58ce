// Local deletions: the entry (a folder with its live subtree, in one
// statement) goes into the trash, and the deletion event is queued. The
// entry's own change is recorded like for a rename: its read-back from the
// space's log is then told from an older own change read back later.
#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFolderDeleted.h"

#include <QVariant>

bool CDBFileSystemAPI::recordLocalChangeTrash(const char *function, unsigned int spaceID, const QString &path,
    const QString &name, bool isDirectory, const QDateTime &deleteTime, const QByteArray &creatorID,
    QList<AEvent *> &events)
{
    return inFileTreeFrame(events, [&]() {
        const unsigned int parentID = requireLocalChangeFolder(function, spaceID, path);
        const unsigned int entryID = requireLocalChangeEntry(function, spaceID, path, name, isDirectory);
        // The event's time stamp tells its read-back (tbl_ownchange).
        const QDateTime eventTime = QDateTime::currentDateTimeUtc();
        recordOwnChange(spaceID, entryID, eventTime);

        if (!isDirectory) {
            trashFileEntry(entryID, deleteTime);
            CEventFileDeleted *event = new CEventFileDeleted();
            event->setEventTimeStamp(eventTime);
            event->setDeleteTimeStamp(deleteTime);
            return queueLocalChangeEvent(event, spaceID, entryID, parentID, path, name, creatorID, events);
        }

        // Rows already in the trash are no content: they keep their time.
        QList<unsigned int> contentIDs;
        getExistingDirContentIDs(spaceID, localChangeContentPath(path, name), contentIDs, false);
        if (contentIDs.isEmpty()) {
            trashFileEntry(entryID, deleteTime);
        } else {
            QList<QVariant> trashed {QVariant(entryID)};
            for (unsigned int id : contentIDs)
                trashed.append(QVariant(id));
            // A list the statement could not take is a failure, never a
            // folder left live beside its queued deletion.
            if (!trashFileEntries(trashed, deleteTime))
                throwRowRule(function, CDBAPIErrorCodes::ePrimaryUnexpectedRows,
                    CDBAPIErrorCodes::eSecondaryUnexpectedRowsAffected,
                    CDBAPIErrorCodes::cUnexpectedRowsText);
        }
        CEventFolderDeleted *event = new CEventFolderDeleted();
        event->setEventTimeStamp(eventTime);
        event->setDeleteTimeStamp(deleteTime);
        for (unsigned int id : contentIDs)
            event->addLocalID(id);
        return queueLocalChangeEvent(event, spaceID, entryID, parentID, path, name, creatorID, events);
    });
}

bool CDBFileSystemAPI::trashFile(unsigned int spaceID, const QString &path, const QString &name,
    const QDateTime &deleteTime, const QByteArray &creatorID, QList<AEvent *> &events)
{
    return recordLocalChangeTrash(__FUNCTION__, spaceID, path, name, false, deleteTime, creatorID, events);
}

bool CDBFileSystemAPI::trashDirectory(unsigned int spaceID, const QString &path, const QString &name,
    const QDateTime &deleteTime, const QByteArray &creatorID, QList<AEvent *> &events)
{
    return recordLocalChangeTrash(__FUNCTION__, spaceID, path, name, true, deleteTime, creatorID, events);
}
