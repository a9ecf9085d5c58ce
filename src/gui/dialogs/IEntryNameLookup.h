#pragma once

#include <QString>
#include <QtGlobal>

// What the name checks of the new-folder and rename dialogs ask: the space's file table and the
// disk. The program hands in its implementation; no dialog or validator opens a connection of its
// own. Every question may throw when its source cannot be read; the callers guard them.
class IEntryNameLookup
{
public:
    virtual ~IEntryNameLookup() = default;

    // The stored folder path and name of the entry `fileID`; false when the table has none.
    virtual bool entryByID(quint32 spaceID, quint32 fileID, QString &path, QString &name) = 0;
    // Whether the table holds `name` (file or folder) in `folder`; `isDirectory` tells which.
    virtual bool storedEntry(quint32 spaceID, const QString &folder, const QString &name, bool &isDirectory)
        = 0;
    // Whether the table holds a folder, or a file, of that name in `folder`.
    virtual bool storedFolder(quint32 spaceID, const QString &folder, const QString &name) = 0;
    virtual bool storedFile(quint32 spaceID, const QString &folder, const QString &name) = 0;
    // Whether a folder, or a file, stands at the absolute path on disk.
    virtual bool folderOnDisk(const QString &path) = 0;
    virtual bool fileOnDisk(const QString &path) = 0;
};
