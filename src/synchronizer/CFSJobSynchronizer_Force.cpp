#include "synchronizer/CFSJobSynchronizer.h"

// Placeholder bodies: replaced by the real members.
#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "synchronizer/CSynchronizer.h"

bool CFSJobSynchronizer::forceCreateDirectory(unsigned int spaceID, const QString &globalSpaceID, const QString &path, const QByteArray &globalID)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(globalSpaceID);
    Q_UNUSED(path);
    Q_UNUSED(globalID);
    return false;
}

bool CFSJobSynchronizer::forceParentDirInFS(unsigned int spaceID, unsigned int dirID, const QString &spaceRoot, const QString &pathAndName)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(dirID);
    Q_UNUSED(spaceRoot);
    Q_UNUSED(pathAndName);
    return false;
}

bool CFSJobSynchronizer::checkFSDirContentPaths(unsigned int spaceID, const QString &spaceRoot, const QString &sourcePath, const QString &targetPath, QList<QPair<QString, QString>> &tooLongDirs, QList<QPair<QString, QString>> &tooLongFiles, QStringList &filesCreated, QStringList &filesModified)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(spaceRoot);
    Q_UNUSED(sourcePath);
    Q_UNUSED(targetPath);
    Q_UNUSED(tooLongDirs);
    Q_UNUSED(tooLongFiles);
    Q_UNUSED(filesCreated);
    Q_UNUSED(filesModified);
    return false;
}
