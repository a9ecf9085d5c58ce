#pragma once

#include "synchronizer/ASyncPart.h"
#include "synchronizer/ISyncHandler.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class CEventFileMoved;
class CEventFileMovedAndRenamed;
class CEventFileRenamed;
class CEventFolderMoved;
class CEventFolderMovedAndRenamed;
class CEventFolderRenamed;
class CEventsFile;

// The moves and renames of files (CSyncRelocate_FileMove.cpp, CSyncRelocate_Rename.cpp) and of
// folders (CSyncRelocate_FolderMove.cpp), received or the user's own in this program's GUI.
class CSyncRelocate : public ASyncPart, public ISyncHandler
{
public:
    explicit CSyncRelocate(CSyncContext &context);

    bool apply(AEvent *event, bool gui) override;

    // The handlers (the worker's handlers of the same names call them).
    bool processRenameFileEvent(CEventFileRenamed *event);
    bool processMoveFileEvent(CEventFileMoved *event);
    bool processMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event);
    bool processRenameDirectoryEvent(CEventFolderRenamed *event);
    bool processMoveDirectoryEvent(CEventFolderMoved *event);
    bool processMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event);

private:
    // The one road of both file move handlers; `withName` when the event is a move with a new name.
    bool applyFileMove(CEventFileMoved *event, bool withName);

    // ---- Folder moves and renames (CSyncRelocate_FolderMove.cpp) ----------------------------
    enum EFolderChange
    {
        eFolderMove,
        eFolderMoveAndRename,
        eFolderRename
    };
    // What the rebuild below a folder's new place made on disk (taken back when the change is
    // rolled back) and the content it announces once the change is committed.
    struct SFolderRebuild
    {
        struct SContent
        {
            quint32 fileID = 0;
            quint32 versionID = 0;
            QString name;
            bool archived = false;
        };
        QStringList madeFolders;
        QStringList madeFiles;
        QList<SContent> content;
        // An entry was left alone because something else stands in its place.
        bool skipped = false;
    };
    // The one road of the three handlers.
    bool applyFolderChange(CEventsFile *event, EFolderChange change);
    // Makes the folders and placeholders recorded below `prefix` but not on disk; false when one
    // could not be made or marked.
    bool rebuildFolderContent(quint32 spaceID, const QString &rootPath, const QString &prefix,
        const QString &exchangeIn, SFolderRebuild &rebuild);
    void undoFolderRebuild(const SFolderRebuild &rebuild);
    // Takes back the rebuild, then the move on disk (or the folder made at the target).
    void undoFolderDiskSteps(const QString &movedFrom, const QString &movedTo, const QString &createdAt,
        const SFolderRebuild &rebuild);
};
