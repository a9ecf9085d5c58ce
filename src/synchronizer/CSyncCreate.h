#pragma once

#include "synchronizer/ASyncPart.h"
#include "synchronizer/CSyncForcedFolders.h"
#include "synchronizer/ISyncHandler.h"

class CEventFirstFileCreated;
class CEventFolderCreated;

// The creations: a file created by another member (CSyncCreate_File.cpp) and a folder created by
// another member or by the user in this program's GUI (CSyncCreate_Folder.cpp).
class CSyncCreate : public ASyncPart, public ISyncHandler
{
public:
    explicit CSyncCreate(CSyncContext &context);

    bool apply(AEvent *event, bool gui) override;

    // The received file and folder (the worker's handlers of the same names call them).
    bool processCreateFileEvent(CEventFirstFileCreated *event);
    bool processCreateDirectoryEvent(CEventFolderCreated *event);

    // The level of the line that tells a folder of the space at `rootPath` not forced: a folder
    // that waits for room on that file system was told by the full disk's own line, once per
    // spell, however many of its files try it.
    static QtMsgType forcedFailureLevel(CSyncForcedFolders::EForced forced, const QString &rootPath);

private:
    // Gives a received event up for good (a path this platform can never hold): its row goes and
    // the person is told which file, once (the history's entry of a skipped event).
    void giveUp(AEvent *event);
    // The end of a received event whose folder (`parentGlobalID`, at `path`) could not be forced
    // (`forced` tells why): it waits with the folder for a cause that passes, or for the folder's
    // own event, and is given up, with the person told which file, only when the folder is
    // refused for good.
    void endWithoutForcedParent(AEvent *event, CSyncForcedFolders::EForced forced,
        const QByteArray &parentGlobalID, const QString &path, const QString &name);
};
