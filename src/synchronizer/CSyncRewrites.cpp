// Rewrites of received events that cannot be applied as they are (a new version of a file the
// database does not know, a restore into another folder or under another name, a move that meets a
// name clash): the new event says the same thing in a form that can be applied, takes the place of
// the received event in its incoming row and is handed back to the caller, which applies it.
//
// The fields of a received event come from another member: they are copied, not interpreted, but a
// source whose paths, names or global ids could not be used safely on disk is not rewritten.
#include "synchronizer/CSyncRewrites.h"

#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/SyncEventInFlags.h"

#include "EventsAndMessages/QVEvents.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"

#include <initializer_list>
#include <memory>

namespace {

const unsigned int cEventInStatusNew = 1;
const char *const cUpdateFailed = "failed to update eventin";
using SyncEventIn::cEventOutStatusNew;
const int cForcedSpaceVersion = 1001;

// One reference of a new event, released unless handed to the caller (also when a database call
// raises on the way).
template <class T> using TEventHold = std::unique_ptr<T, IGuardedEmit::Releaser>;

// A field of a received event that the rewritten event carries on.
struct SField
{
    enum EKind
    {
        ePath, // a space-relative folder path
        eName, // a name the new event gives: must be a usable name
        eOptionalName, // a name that may be absent
        eGlobalID // a global id that may be absent
    };
    EKind kind;
    const char *what;
    QString value;
};

bool isSafeField(const SField &field)
{
    switch (field.kind) {
    case SField::ePath:
        return CSpacePathGuard::isSafeRelativePath(field.value);
    case SField::eName:
        return CSpacePathGuard::isSafeName(field.value);
    case SField::eOptionalName:
        return field.value.isEmpty() || CSpacePathGuard::isSafeName(field.value);
    case SField::eGlobalID:
        return field.value.isEmpty() || CSpacePathGuard::isSafeGlobalID(field.value);
    }
    return false;
}

// Whether every field, and the path and name of the source's file record, may be carried on;
// the first one that may not is logged.
bool isSafeSource(const char *function, AEvent *source, std::initializer_list<SField> fields)
{
    QList<SField> checked(fields);
    if (CEventFileInfo *info = source->getFileInfo()) {
        checked.append({SField::ePath, "file path", info->getFilePath()});
        checked.append({SField::eOptionalName, "file name", info->getFileName()});
    }
    for (const SField &field : checked) {
        if (!isSafeField(field)) {
            QV_LOG_IN(function, QtWarningMsg)
                << "refused to rewrite event" << source->getEventID() << "of class"
                << source->getClassTypeID() << "with unsafe" << field.what;
            return false;
        }
    }
    return true;
}

// The fields every rewrite takes from its source unchanged.
void copyCommonFields(CEventsFile *source, CEventsFile *target, bool withCreatorType)
{
    target->setSpaceID(source->getSpaceID());
    target->setEventID(source->getEventID());
    target->setEventTimeStamp(source->getEventTimeStamp());
    target->setGlobalCreatorID(source->getGlobalCreatorID());
    target->setGlobalID(source->getGlobalID());
    target->setGlobalSpaceID(source->getGlobalSpaceID());
    target->setGlobalUserID(source->getGlobalUserID());
    if (CEventFileInfo *info = source->getFileInfo())
        target->setFileInfo(new CEventFileInfo(*info));
    if (withCreatorType)
        target->setCreatorType(source->getCreatorType());
}

QString recordPath(AEvent *event)
{
    CEventFileInfo *info = event->getFileInfo();
    return info ? info->getFilePath() : QString();
}

QString recordName(AEvent *event)
{
    CEventFileInfo *info = event->getFileInfo();
    return info ? info->getFileName() : QString();
}

} // namespace

CSyncRewrites::CSyncRewrites(CSyncContext &context)
    : ASyncPart(context)
{
}

bool CSyncRewrites::storeRewrittenEvent(
    AEvent *source, AEvent *rewritten, const char *function, const char *failureText)
{
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(rewritten, bytes);
    if (dataBase()->updateEventIn(source->getSpaceID(), source->getEventID(), bytes, cEventInStatusNew))
        return true;
    QV_LOG_IN(function, QtCriticalMsg) << failureText;
    return false;
}

template <class TNew, class TSource>
TNew *CSyncRewrites::rewriteEvent(TSource *source, bool withCreatorType, const char *function,
    const char *failureText, const std::function<bool(TNew *)> &fill)
{
    TEventHold<TNew> rewritten(new TNew());
    copyCommonFields(source, rewritten.get(), withCreatorType);
    if (!fill(rewritten.get()) || !storeRewrittenEvent(source, rewritten.get(), function, failureText))
        return nullptr;
    return rewritten.release();
}

CEventFirstFileCreated *CSyncRewrites::createFirstFileCreatedEvent(CEventVersionCreated *event)
{
    if (!event)
        return nullptr;
    if (!isSafeSource(__FUNCTION__, event,
            {{SField::eGlobalID, "global id", event->getGlobalID()},
                {SField::eGlobalID, "parent global id", event->getParentGlobalID()},
                {SField::eGlobalID, "related file global id", event->getRelatedFileGlobalID()}}))
        return nullptr;

    const quint32 spaceID = event->getSpaceID();
    const char *const function = __FUNCTION__;
    return rewriteEvent<CEventFirstFileCreated>(event, false, function, cUpdateFailed,
        [this, event, spaceID, function](CEventFirstFileCreated *created) {
            created->setLocalID(event->getLocalID());
            created->setLocalParentID(event->getLocalParentID());
            created->setParentGlobalID(event->getParentGlobalID());
            created->setArchived(event->getArchived());
            created->setRelatedFileLocalID(event->getRelatedFileLocalID());
            created->setRelatedFileGlobalID(event->getRelatedFileGlobalID());
            if (event->getParentGlobalID() == event->getGlobalID()) {
                // An event that names itself as its parent: the parent is the folder the record lies in.
                QV_LOG_IN(function, QtWarningMsg) << "found buggy event with wrong parent globalID";
                const QString filePath = recordPath(created);
                QString parentPath;
                QString parentName;
                if (filePath.isEmpty()
                    || !CPathOperations::splitPath(filePath, parentPath, parentName, false, true)) {
                    QV_LOG_IN(function, QtWarningMsg) << "failed to split path" << filePath;
                    return false;
                }
                unsigned int folderID = 0;
                if (!dataBase()->directoryExists(spaceID, parentPath, parentName, folderID, false)) {
                    QV_LOG_IN(function, QtWarningMsg) << "parent directory does not exist:" << filePath;
                    return false;
                }
                QByteArray parentGlobalID;
                if (!dataBase()->getGlobalFileIDByID(spaceID, folderID, parentGlobalID)) {
                    QV_LOG_IN(function, QtCriticalMsg) << "failed to get parentGlobID for version created";
                    return false;
                }
                created->setParentGlobalID(QString::fromLatin1(parentGlobalID));
                QV_LOG_IN(function, QtWarningMsg) << "repaired buggy event to globalparent for path"
                                                  << filePath << created->getParentGlobalID();
            }
            return true;
        });
}

CEventFileMoved *CSyncRewrites::createFileMovedEvent(CEventFileUndeleted *event)
{
    if (!event)
        return nullptr;
    if (!isSafeSource(__FUNCTION__, event,
            {{SField::eGlobalID, "global id", event->getGlobalID()},
                {SField::eGlobalID, "parent global id", event->getParentGlobalID()},
                {SField::eGlobalID, "target parent global id", event->getTargetParentGlobalID()},
                {SField::ePath, "new path", event->getNewPath()}}))
        return nullptr;

    return rewriteEvent<CEventFileMoved>(
        event, true, __FUNCTION__, cUpdateFailed, [&](CEventFileMoved *moved) {
            moved->setLocalID(event->getLocalID());
            moved->setLocalParentID(event->getLocalParentID());
            moved->setParentGlobalID(event->getParentGlobalID());
            moved->setTargetLocalParentID(event->getTargetLocalParentID());
            moved->setTargetParentGlobalID(event->getTargetParentGlobalID());
            moved->setNewPath(event->getNewPath());
            return true;
        });
}

CEventFileRenamed *CSyncRewrites::createFileRenamedEvent(CEventFileUndeleted *event)
{
    if (!event)
        return nullptr;
    if (!isSafeSource(__FUNCTION__, event,
            {{SField::eGlobalID, "global id", event->getGlobalID()},
                {SField::eGlobalID, "target parent global id", event->getTargetParentGlobalID()},
                {SField::eName, "new name", event->getNewName()}}))
        return nullptr;

    return rewriteEvent<CEventFileRenamed>(
        event, true, __FUNCTION__, cUpdateFailed, [&](CEventFileRenamed *renamed) {
            renamed->setLocalID(event->getLocalID());
            renamed->setLocalParentID(event->getTargetLocalParentID());
            renamed->setParentGlobalID(event->getTargetParentGlobalID());
            renamed->setNewFileName(event->getNewName());
            return true;
        });
}

CEventFileMovedAndRenamed *CSyncRewrites::createFileMovedAndRenamedEvent(CEventFileUndeleted *event)
{
    if (!event)
        return nullptr;
    if (!isSafeSource(__FUNCTION__, event,
            {{SField::eGlobalID, "global id", event->getGlobalID()},
                {SField::eGlobalID, "target parent global id", event->getTargetParentGlobalID()},
                {SField::ePath, "new path", event->getNewPath()},
                {SField::eName, "new name", event->getNewName()}}))
        return nullptr;

    return rewriteEvent<CEventFileMovedAndRenamed>(
        event, true, __FUNCTION__, cUpdateFailed, [&](CEventFileMovedAndRenamed *moved) {
            moved->setLocalID(event->getLocalID());
            moved->setLocalParentID(event->getTargetLocalParentID());
            moved->setParentGlobalID(event->getTargetParentGlobalID());
            moved->setTargetLocalParentID(event->getTargetLocalParentID());
            moved->setTargetParentGlobalID(event->getTargetParentGlobalID());
            moved->setNewPath(event->getNewPath());
            moved->setNewName(event->getNewName());
            return true;
        });
}

namespace {

// The first target parent of a recovery; the defaults of a fresh event when the lists are empty.
struct SFirstTarget
{
    bool hasLocal = false;
    unsigned int localID = 0;
    bool hasGlobal = false;
    QString globalID;
};

SFirstTarget firstTarget(CEventFileRecoveredFromTrash *event)
{
    SFirstTarget first;
    const QList<unsigned int> &locals = event->getTargetParentLocalIDs();
    if (!locals.isEmpty()) {
        first.hasLocal = true;
        first.localID = locals.first();
    }
    const QStringList &globals = event->getTargetParentGlobalIDs();
    if (!globals.isEmpty()) {
        first.hasGlobal = true;
        first.globalID = globals.first();
    }
    return first;
}

// The source parent of a recovery rewrite: the first target parent.
void setRecoveryParent(CEventsFile *target, const SFirstTarget &first)
{
    if (first.hasLocal)
        target->setLocalParentID(first.localID);
    if (first.hasGlobal)
        target->setParentGlobalID(first.globalID);
}

// The target parent of a recovery move: the first target parent as well.
void setRecoveryTarget(CEventFileMoved *target, const SFirstTarget &first)
{
    if (first.hasLocal)
        target->setTargetLocalParentID(first.localID);
    if (first.hasGlobal)
        target->setTargetParentGlobalID(first.globalID);
}

} // namespace

CEventFileMoved *CSyncRewrites::createFileMovedEvent(CEventFileRecoveredFromTrash *event)
{
    if (!event)
        return nullptr;
    const SFirstTarget first = firstTarget(event);
    if (!isSafeSource(__FUNCTION__, event,
            {{SField::eGlobalID, "global id", event->getGlobalID()},
                {SField::eGlobalID, "target parent global id", first.globalID}}))
        return nullptr;

    return rewriteEvent<CEventFileMoved>(
        event, true, __FUNCTION__, cUpdateFailed, [&](CEventFileMoved *moved) {
            moved->setLocalID(event->getLocalID());
            setRecoveryParent(moved, first);
            setRecoveryTarget(moved, first);
            if (event->getFileInfo())
                moved->setNewPath(recordPath(event));
            return true;
        });
}

CEventFileRenamed *CSyncRewrites::createFileRenamedEvent(CEventFileRecoveredFromTrash *event)
{
    if (!event)
        return nullptr;
    const SFirstTarget first = firstTarget(event);
    if (!isSafeSource(__FUNCTION__, event,
            {{SField::eGlobalID, "global id", event->getGlobalID()},
                {SField::eGlobalID, "target parent global id", first.globalID},
                {SField::eName, "new name", recordName(event)}}))
        return nullptr;

    return rewriteEvent<CEventFileRenamed>(
        event, true, __FUNCTION__, cUpdateFailed, [&](CEventFileRenamed *renamed) {
            renamed->setLocalID(event->getLocalID());
            setRecoveryParent(renamed, first);
            renamed->setNewFileName(recordName(event));
            return true;
        });
}

CEventFileMovedAndRenamed *CSyncRewrites::createFileMovedAndRenamedEvent(CEventFileRecoveredFromTrash *event)
{
    if (!event)
        return nullptr;
    const SFirstTarget first = firstTarget(event);
    if (!isSafeSource(__FUNCTION__, event,
            {{SField::eGlobalID, "global id", event->getGlobalID()},
                {SField::eGlobalID, "target parent global id", first.globalID},
                {SField::eName, "new name", recordName(event)}}))
        return nullptr;

    return rewriteEvent<CEventFileMovedAndRenamed>(
        event, true, __FUNCTION__, cUpdateFailed, [&](CEventFileMovedAndRenamed *moved) {
            moved->setLocalID(event->getLocalID());
            setRecoveryParent(moved, first);
            setRecoveryTarget(moved, first);
            moved->setNewPath(recordPath(event));
            moved->setNewName(recordName(event));
            return true;
        });
}

CEventFileMovedAndRenamed *CSyncRewrites::createFileMovedAndRenamedEvent(
    CEventFileMoved *event, const QString &newName)
{
    if (!event)
        return nullptr;
    const char *const function = __FUNCTION__;
    QV_LOG_DEBUG;
    if (!isSafeSource(function, event,
            {{SField::eGlobalID, "global id", event->getGlobalID()},
                {SField::eGlobalID, "parent global id", event->getParentGlobalID()},
                {SField::eGlobalID, "target parent global id", event->getTargetParentGlobalID()},
                {SField::ePath, "new path", event->getNewPath()}, {SField::eName, "new name", newName}}))
        return nullptr;

    return rewriteEvent<CEventFileMovedAndRenamed>(
        event, true, function, cUpdateFailed, [&](CEventFileMovedAndRenamed *moved) {
            moved->setParentGlobalID(event->getParentGlobalID());
            moved->setTargetParentGlobalID(event->getTargetParentGlobalID());
            moved->setNewPath(event->getNewPath());
            moved->setNewName(newName);
            QV_LOG_IN(function, QtDebugMsg)
                << "converted FileMovedEvent to FileMovedAndRenamedEvent:" << moved->getEventID()
                << recordPath(moved) << moved->getNewPath() << recordName(moved) << newName;
            return true;
        });
}

CEventFolderMovedAndRenamed *CSyncRewrites::createFolderMovedAndRenamedEvent(
    CEventFolderMoved *event, const QString &newName)
{
    if (!event)
        return nullptr;
    const char *const function = __FUNCTION__;
    QV_LOG_DEBUG;
    if (!isSafeSource(function, event,
            {{SField::eGlobalID, "global id", event->getGlobalID()},
                {SField::eGlobalID, "parent global id", event->getParentGlobalID()},
                {SField::eGlobalID, "target parent global id", event->getTargetParentGlobalID()},
                {SField::ePath, "new path", event->getNewPath()}, {SField::eName, "new name", newName}}))
        return nullptr;
    for (const QString &globalID : event->getGlobalFileIDs()) {
        if (!isSafeSource(function, event, {{SField::eGlobalID, "global file id", globalID}}))
            return nullptr;
    }

    return rewriteEvent<CEventFolderMovedAndRenamed>(
        event, true, function, "failed to insert eventin", [&](CEventFolderMovedAndRenamed *moved) {
            moved->setParentGlobalID(event->getParentGlobalID());
            moved->setTargetParentGlobalID(event->getTargetParentGlobalID());
            moved->setNewPath(event->getNewPath());
            moved->setNewName(newName);
            moved->addGlobalIDs(event->getGlobalFileIDs());
            QV_LOG_IN(function, QtDebugMsg)
                << "converted FolderMovedEvent to FolderMovedAndRenamedEvent:" << moved->getEventID()
                << recordPath(moved) << moved->getNewPath() << recordName(moved) << newName;
            return true;
        });
}

bool CSyncRewrites::forceUpdateSpaceVersion(quint32 spaceID, const QString &globalSpaceID)
{
    QV_LOG_DEBUG << "generating CEventSpaceUpdateVersion ...";
    TEventHold<CEventSpaceUpdateVersion> announcement(new CEventSpaceUpdateVersion());
    announcement->setSpaceID(spaceID);
    announcement->setGlobalSpaceID(globalSpaceID);
    announcement->setNewSpaceVersion(cForcedSpaceVersion);

    QByteArray bytes;
    ASerializeFactory().writeToByteArray(announcement.get(), bytes);
    unsigned int eventID = 0;
    if (!dataBase()->insertEventOut(spaceID, bytes, eventID, cEventOutStatusNew)) {
        QV_LOG_CRITICAL << "failed to insert eventout";
        return false;
    }
    bool transferEnabled = false;
    if (CExternalSpaceController::instance()->getTransferEnabledForSpace(spaceID, transferEnabled)
        && transferEnabled)
        emit worker().eventOutStarted(announcement->getClassTypeID());
    // The announcement goes out as it was made: its event id stays 0.
    CGuardedHandOver::emitCopy(
        &worker(), &CFSJobSynchronizer::newEvent, static_cast<AEvent *>(announcement.get()));
    return true;
}
