#pragma once

#include "synchronizer/ASyncPart.h"
#include "synchronizer/ISyncHandler.h"

class CEventDownloadFinished;

// A blob downloaded into the archive: the version's record, its content put into the space folder
// when it is the current one, a corrupt or missing blob fetched again.
class CSyncDownload : public ASyncPart, public ISyncHandler
{
public:
    explicit CSyncDownload(CSyncContext &context);

    bool apply(AEvent *event, bool gui) override;

    // The worker's handler of the same name calls it.
    bool processDownloadFinishedEvent(CEventDownloadFinished *event);
};
