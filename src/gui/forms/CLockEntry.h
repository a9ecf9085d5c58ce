#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One file whose archiving waits because another program holds it locked: where it lies and in
// which space. A plain value, so that the controller's list can be copied to the tip window.
class CLockEntry
{
public:
    CLockEntry() = default;
    CLockEntry(const QString &fileName, const QString &path, const QString &spaceName, quint32 spaceID,
        quint32 fileID = 0)
        : m_FileName(fileName)
        , m_Path(path)
        , m_SpaceName(spaceName)
        , m_SpaceID(spaceID)
        , m_FileID(fileID)
    {
    }

    const QString &getFileName() const { return m_FileName; }
    // The folder of the file inside its space.
    const QString &getPath() const { return m_Path; }
    const QString &getSpaceName() const { return m_SpaceName; }
    quint32 getSpaceID() const { return m_SpaceID; }
    // 0 while the file has no id yet.
    quint32 getFileID() const { return m_FileID; }
    void setFileID(quint32 fileID) { m_FileID = fileID; }

    // The same file: name, folder, space name and space; the file id does not count.
    bool operator==(const CLockEntry &other) const
    {
        return m_FileName == other.m_FileName && m_Path == other.m_Path && m_SpaceName == other.m_SpaceName
            && m_SpaceID == other.m_SpaceID;
    }
    bool operator!=(const CLockEntry &other) const { return !(*this == other); }

private:
    QString m_FileName;
    QString m_Path;
    QString m_SpaceName;
    quint32 m_SpaceID = 0;
    quint32 m_FileID = 0;
};

Q_DECLARE_METATYPE(CLockEntry)
