#pragma once

#include <QString>
#include <QValidator>

#include <memory>

class CDBFileSystemAPI;
class CFSOperations;

// Whether a name may be given to a file or folder inside a space folder: emptiness, the path-length
// rule, the name rules, the space's file table and the disk, in that order.
class CFileNameValidator : public QValidator
{
    Q_OBJECT

public:
    enum _TMode_ {
        eFileName = 0,
        eDirectoryName = 1,
        eCreateDirectory = 2,
        eRenameDirectory = 3,
        eCreateFile = 4,
        eRenameFile = 5
    };

    CFileNameValidator(quint32 spaceID, const QString &spacePath, const QString &targetPath, _TMode_ mode,
        const QString &oldName, CDBFileSystemAPI *dataBase, QObject *parent);
    CFileNameValidator(quint32 spaceID, const QString &spacePath, const QString &targetPath, _TMode_ mode,
        CDBFileSystemAPI *dataBase, QObject *parent);
    ~CFileNameValidator() override;

    State validate(QString &input, int &pos) const override;
    State validateImpl(QString &name, int &pos) const;
    QString getLastError() const;

    CDBFileSystemAPI *dataBase() const;
    CFSOperations *fileSystem() const;
    // Puts another file-operation object behind the disk checks (taken over).
    void setFileSystem(CFSOperations *fileSystem);

    static bool checkCreateFolder(quint32 spaceID, const QString &spacePath, const QString &targetPath, QString name,
        QString &error, CDBFileSystemAPI *dataBase);
    static bool checkRename(quint32 spaceID, const QString &spacePath, const QString &targetPath,
        const QString &newName, const QString &oldName, QString &error, bool isDirectory, CDBFileSystemAPI *dataBase);

private:
    bool directoryMode() const;
    bool exemptFromPathLength(const QString &name) const;

    quint32 m_SpaceID;
    QString m_SpacePath;
    QString m_TargetPath;
    QString m_AbsolutePath;
    QString m_OldName;
    mutable QString m_LastError;
    _TMode_ m_Mode;
    bool m_ExternalDataBase;
    mutable CDBFileSystemAPI *m_DataBase;
    mutable std::unique_ptr<CFSOperations> m_FileSystem;
};
