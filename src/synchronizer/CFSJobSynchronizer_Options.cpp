#include "synchronizer/CFSJobSynchronizer.h"

// Placeholder bodies: replaced by the real members.
#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "synchronizer/CSynchronizer.h"

bool CFSJobSynchronizer::checkFileMoveAndRenameOptions(quint32 spaceID, quint32 currentVersionInFSID, int pathLengthOrder, bool isSourcePlaceholderTooLong, bool isTargetPlaceholderTooLong, bool &isSourcePathTooLong, bool &isTargetPathTooLong, bool isSourceDeleted, bool isTargetDeleted, bool &moveInFS, bool &createPlaceholder, bool &deleteInFS, bool &exchangeInFS, bool &resetCurrentVersionInFS, bool &useSafeOperation)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(currentVersionInFSID);
    Q_UNUSED(pathLengthOrder);
    Q_UNUSED(isSourcePlaceholderTooLong);
    Q_UNUSED(isTargetPlaceholderTooLong);
    Q_UNUSED(isSourcePathTooLong);
    Q_UNUSED(isTargetPathTooLong);
    Q_UNUSED(isSourceDeleted);
    Q_UNUSED(isTargetDeleted);
    Q_UNUSED(moveInFS);
    Q_UNUSED(createPlaceholder);
    Q_UNUSED(deleteInFS);
    Q_UNUSED(exchangeInFS);
    Q_UNUSED(resetCurrentVersionInFS);
    Q_UNUSED(useSafeOperation);
    return false;
}

bool CFSJobSynchronizer::checkDirMoveAndRenameOptions(quint32 spaceID, quint32 currentVersionInFSID, bool isSourceDeleted, bool isTargetDeleted, int pathLengthOrder, bool &isSourcePathTooLong, bool &isTargetPathTooLong, bool &moveInFS, bool &createInFS, bool &deleteInFS, bool &resetCurrentVersionInFS, bool &changeInFS)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(currentVersionInFSID);
    Q_UNUSED(isSourceDeleted);
    Q_UNUSED(isTargetDeleted);
    Q_UNUSED(pathLengthOrder);
    Q_UNUSED(isSourcePathTooLong);
    Q_UNUSED(isTargetPathTooLong);
    Q_UNUSED(moveInFS);
    Q_UNUSED(createInFS);
    Q_UNUSED(deleteInFS);
    Q_UNUSED(resetCurrentVersionInFS);
    Q_UNUSED(changeInFS);
    return false;
}

bool CFSJobSynchronizer::checkAndHandleNameClash(quint32 spaceID, const QString &spaceRoot, const QString &creatorID, const QDateTime &time, const QString &path, QString &name, bool &nameClashFound, bool isGuiEvent)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(spaceRoot);
    Q_UNUSED(creatorID);
    Q_UNUSED(time);
    Q_UNUSED(path);
    Q_UNUSED(name);
    Q_UNUSED(nameClashFound);
    Q_UNUSED(isGuiEvent);
    return false;
}
