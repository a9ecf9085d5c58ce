// Local moves into another folder of the space, with or without a new name.
// They take the road of the renames (CDBFileSystemAPI_LocalRename.cpp) with
// a target folder of their own; a move never exempts the entry's own row in
// the target, so a move into the folder the entry lies in is refused.
#include "CDBFileSystemAPI.h"

#include "threading/LogMessageTemplate.h"

bool CDBFileSystemAPI::moveFile(unsigned int spaceID, const QString &sourcePath, const QString &targetPath,
    const QString &name, const QByteArray &creatorID, QList<AEvent *> &events)
{
    return recordLocalChangeMove(__FUNCTION__, spaceID,
        SLocalChangeMove(sourcePath, name, targetPath, name, false, false, true), creatorID, events);
}

bool CDBFileSystemAPI::moveDirectory(unsigned int spaceID, const QString &sourcePath,
    const QString &targetPath, const QString &name, const QByteArray &creatorID, QList<AEvent *> &events)
{
    return recordLocalChangeMove(__FUNCTION__, spaceID,
        SLocalChangeMove(sourcePath, name, targetPath, name, true, false, true), creatorID, events);
}

bool CDBFileSystemAPI::moveAndRenameFile(unsigned int spaceID, const QString &sourcePath,
    const QString &sourceName, const QString &targetPath, const QString &targetName,
    const QByteArray &creatorID, QList<AEvent *> &events)
{
    QV_LOG_DEBUG << "SourcePath:" << sourcePath;
    QV_LOG_DEBUG << "SourceName:" << sourceName;
    QV_LOG_DEBUG << "TargetPath:" << targetPath;
    QV_LOG_DEBUG << "TargetName:" << targetName;
    return recordLocalChangeMove(__FUNCTION__, spaceID,
        SLocalChangeMove(sourcePath, sourceName, targetPath, targetName, false, true, true), creatorID,
        events);
}

bool CDBFileSystemAPI::moveAndRenameDirectory(unsigned int spaceID, const QString &sourcePath,
    const QString &sourceName, const QString &targetPath, const QString &targetName,
    const QByteArray &creatorID, QList<AEvent *> &events)
{
    return recordLocalChangeMove(__FUNCTION__, spaceID,
        SLocalChangeMove(sourcePath, sourceName, targetPath, targetName, true, true, true), creatorID,
        events);
}
