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

    bool forceCreateDirectory(
        unsigned int spaceID, const QString &globalSpaceID, const QString &path, const QByteArray &globalID);
    bool forceParentDirInFS(
        unsigned int spaceID, unsigned int dirID, const QString &spaceRoot, const QString &pathAndName);
    bool checkFSDirContentPaths(unsigned int spaceID, const QString &spaceRoot, const QString &sourcePath,
        const QString &targetPath, QList<QPair<QString, QString>> &tooLongDirs,
        QList<QPair<QString, QString>> &tooLongFiles, QStringList &filesCreated, QStringList &filesModified);
};
