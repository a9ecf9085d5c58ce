#pragma once

#include "synchronizer/ASyncPart.h"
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
};
