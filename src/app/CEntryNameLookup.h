#pragma once

#include "gui/dialogs/IEntryNameLookup.h"

#include <memory>

class CDBFileSystemAPI;
class CFSOperations;

// The name checks' answers from the space's file table and the disk. Without a database object
// of the caller's it opens its own connection on first need, named after the asking thread.
class CEntryNameLookup : public IEntryNameLookup
{
public:
    // The database its own connection opens (empty: the program's).
    explicit CEntryNameLookup(const QString &dataBaseName = QString());
    // Asks the caller's database object (kept by the caller) and file operations (taken over;
    // null: the standard ones).
    CEntryNameLookup(CDBFileSystemAPI *dataBase, std::unique_ptr<CFSOperations> fileSystem);
    ~CEntryNameLookup() override;

    bool entryByID(quint32 spaceID, quint32 fileID, QString &path, QString &name) override;
    bool storedEntry(quint32 spaceID, const QString &folder, const QString &name, bool &isDirectory) override;
    bool storedFolder(quint32 spaceID, const QString &folder, const QString &name) override;
    bool storedFile(quint32 spaceID, const QString &folder, const QString &name) override;
    bool folderOnDisk(const QString &path) override;
    bool fileOnDisk(const QString &path) override;

private:
    CDBFileSystemAPI *dataBase();
    CFSOperations *fileSystem();

    QString m_DataBaseName;
    CDBFileSystemAPI *m_DataBase = nullptr;
    std::unique_ptr<CDBFileSystemAPI> m_OwnDataBase;
    std::unique_ptr<CFSOperations> m_FileSystem;
};
