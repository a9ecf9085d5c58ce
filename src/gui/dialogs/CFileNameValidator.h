#pragma once

#include <QString>
#include <QValidator>

class IEntryNameLookup;

// Whether a name may be given to a file or folder inside a space folder: emptiness, the path-length
// rule, the name rules, the space's file table and the disk, in that order. The table and the disk
// are asked through the lookup given, which stays the caller's and outlives the validator.
class CFileNameValidator : public QValidator
{
    Q_OBJECT

public:
    enum _TMode_
    {
        eFileName = 0,
        eDirectoryName = 1,
        eCreateDirectory = 2,
        eRenameDirectory = 3,
        eCreateFile = 4,
        eRenameFile = 5
    };

    CFileNameValidator(quint32 spaceID, const QString &spacePath, const QString &targetPath, _TMode_ mode,
        const QString &oldName, IEntryNameLookup &names, QObject *parent);
    CFileNameValidator(quint32 spaceID, const QString &spacePath, const QString &targetPath, _TMode_ mode,
        IEntryNameLookup &names, QObject *parent);
    ~CFileNameValidator() override;

    State validate(QString &input, int &pos) const override;
    State validateImpl(QString &name, int &pos) const;
    QString getLastError() const;

    static bool checkCreateFolder(quint32 spaceID, const QString &spacePath, const QString &targetPath,
        QString name, QString &error, IEntryNameLookup &names);
    static bool checkRename(quint32 spaceID, const QString &spacePath, const QString &targetPath,
        const QString &newName, const QString &oldName, QString &error, bool isDirectory,
        IEntryNameLookup &names);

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
    IEntryNameLookup &m_Names;
};
