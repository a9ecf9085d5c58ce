#pragma once

#include "synchronizer/ASyncPart.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Forced folders: a folder the database does not know yet is made known through a folder-creation
// event of this device (applied at once by the create handler), a folder the database knows but
// the disk lacks is created on disk, and a folder about to be moved is walked for entries whose
// path would be too long at the target.
class CSyncForcedFolders : public ASyncPart
{
public:
    explicit CSyncForcedFolders(CSyncContext &context);

    // What became of a folder forced for a received event.
    enum EForced
    {
        // Known now (made, or known already).
        eForcedMade,
        // Its own event waits for a cause that passes (no room, its folder not made yet) and the
        // space is stopped: the space's events wait with it. Its row is not kept: the event that
        // needed the folder forces it again when it is applied again, so a try in vain queues
        // nothing.
        eForcedWaits,
        // Nothing could be made or recorded now for a cause that passes, and the space goes on (a
        // lost connection, a server away, a skip where the space could not be stopped).
        eForcedLater,
        // Nothing could be made or recorded for a cause that need not pass by waiting (a state of
        // the database such as a parent without its global id, a fault of this program): the event
        // is tried again a bounded number of times, then given up.
        eForcedFault,
        // Refused: unsafe input, a folder this platform can never hold.
        eForcedRefused,
        // Its own folder is not known here either: only one missing level is made here, and the
        // event that needed the folder waits for the folder's own event (which names its place).
        eForcedAwaitsFolder
    };
    bool forceCreateDirectory(unsigned int spaceID, const QString &globalSpaceID, const QString &path,
        const QByteArray &globalID, EForced *outcome = nullptr);
    bool forceParentDirInFS(
        unsigned int spaceID, unsigned int dirID, const QString &spaceRoot, const QString &pathAndName);
    bool checkFSDirContentPaths(unsigned int spaceID, const QString &spaceRoot, const QString &sourcePath,
        const QString &targetPath, QList<QPair<QString, QString>> &tooLongDirs,
        QList<QPair<QString, QString>> &tooLongFiles, QStringList &filesCreated, QStringList &filesModified);
};
