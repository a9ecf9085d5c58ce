#pragma once

#include <QObject>
#include <QString>

class CDBSpaceModelAPI;

// Restores one version of a file from the local archive into a folder outside the space: the
// archived blob is decrypted with the space's key into a copy that is, on request, read-only and
// named after its version number. One object per restore, in the thread that owns the database
// object handed in.
class CFileVersionControler : public QObject
{
    Q_OBJECT

public:
    // dataBase stays the caller's.
    explicit CFileVersionControler(CDBSpaceModelAPI *dataBase, QObject *parent = nullptr);

    // An empty targetFolder means the restored-versions folder, an empty fileName the file's
    // name in the database. With versionedName the copy is named "base[N].suffix" (base up to
    // the first dot); an older copy of that name is replaced. restoredPath gets the final path.
    // False on any failure (logged); nothing is written outside the target folder.
    bool restoreFileVersionFromArchive(quint32 spaceID, quint32 versionID, quint32 fileID,
        const QString &globalSpaceID, QString &restoredPath, const QString &targetFolder,
        const QString &fileName, bool setReadOnly, bool versionedName);

    // "base[N].suffix" for name and version number N, the base up to the first dot; a name without
    // a dot gives "name[N].".
    static QString versionedFileName(const QString &name, int versionNumber);

private:
    CDBSpaceModelAPI *m_DataBase;
};
