#pragma once

#include "fsapi/CFSOperations.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

#include <QFileInfo>
#include <QString>

// Shared by the create, delete and move steps of the job worker.
namespace FSJobArchiverDisk {

// What stands at a path, without following a final symbolic link.
enum EDiskItem
{
    eDiskMissing,
    eDiskFile,
    eDiskFolder,
    eDiskLink
};

inline EDiskItem diskItem(const QString &fullPath)
{
    const QFileInfo info(fullPath);
    if (info.isSymLink())
        return eDiskLink;
    if (!info.exists())
        return eDiskMissing;
    return info.isDir() ? eDiskFolder : eDiskFile;
}

// Whether an item of the job's kind (folder or file) stands at `path`. The platform's checks
// refuse an item of the other kind (or a link where a folder is asked for) with an exception; for
// a deletion or a move that item is not the job's, so it counts as nothing there.
inline bool isItemOfKindOnDisk(CFSOperations &fs, const QString &path, bool isDirectory)
{
    try {
        return isDirectory ? fs.directoryExists(path) : fs.fileExists(path);
    } catch (Exceptions::FileSystemException *e) {
        QV_LOG_WARNING << "no" << (isDirectory ? "folder" : "file") << "at" << path << ":"
                       << (e ? e->what() : "");
        delete e;
        return false;
    }
}

} // namespace FSJobArchiverDisk
