#pragma once

#include <QString>
#include <QValidator>

#include <memory>

class CFSOperations;

// Whether a folder may become, stay or be relinked as the local folder of a space: its name, the
// path rule, whether it exists, whether it meets the folders of the active spaces, and its volume.
class CSpaceNameValidator : public QValidator
{
    Q_OBJECT

public:
    enum _TMode_
    {
        eSpaceName = 0,
        eParentPath = 1,
        eExistingSpacePath = 2,
        eNonExistingSpacePath = 3,
        eNonExistingSpacePathNoNameCheck = 4,
        eRelinkSpacePath = 5
    };

    CSpaceNameValidator(const QString &basePath, _TMode_ mode, QObject *parent);
    ~CSpaceNameValidator() override;

    State validate(QString &input, int &pos) const override;
    State validateImpl(QString &name, int &pos) const;
    QString getLastError() const;

    bool isSpaceInSpace(const QString &name) const;
    bool isValidFilesystem(const QString &name) const;
    bool isDefaultSpaceFolder(const QString &name) const;

    CFSOperations *fileSystem() const;
    // Puts another file-operation object behind the directory test (taken over).
    void setFileSystem(CFSOperations *fileSystem);

    static bool checkParentPath(const QString &path, QString &error);
    static bool checkExistingSpacePath(const QString &path, QString &error);
    static bool checkNonExistingSpacePath(const QString &path, QString &error, bool checkName);
    static bool relinkSpacePath(const QString &path, QString &error);

private:
    bool pathTooLong(const QString &name) const;

    QString m_BasePath;
    mutable QString m_LastError;
    _TMode_ m_Mode;
    mutable std::unique_ptr<CFSOperations> m_FileSystem;
};
