#pragma once

#include "CFileTreeEntry.h"

#include <QList>
#include <QString>

// One version of a file as the version view shows it, with the numbers of
// its display parents and of the version it was cloned from. Times are
// database time values, kept as stored.
class CVersionEntry : public CFileTreeEntry
{
public:
    CVersionEntry() = default;
    ~CVersionEntry() override;

    QString toString() const override;
    // The row id.
    unsigned int getLocID() const override;

    unsigned int getID() const { return m_ID; }
    void setID(unsigned int id) { m_ID = id; }
    // The record's own space id (hides the base's, which stays 0).
    unsigned int getSpaceID() const { return m_OwnSpaceID; }
    void setSpaceID(unsigned int spaceID) { m_OwnSpaceID = spaceID; }
    unsigned int getFileID() const { return m_FileID; }
    void setFileID(unsigned int fileID) { m_FileID = fileID; }
    QString getCreatorID() const { return m_CreatorID; }
    void setCreatorID(QString creatorID) { m_CreatorID = creatorID; }
    QString getGlobalID() const { return m_GlobalID; }
    void setGlobalID(QString globalID) { m_GlobalID = globalID; }
    double getCreated() const { return m_Created; }
    void setCreated(double created) { m_Created = created; }
    unsigned long long getSize() const { return m_Size; }
    void setSize(unsigned long long size) { m_Size = size; }
    int getVersionNumber() const { return m_VersionNumber; }
    void setVersionNumber(int number) { m_VersionNumber = number; }
    unsigned int getFlags() const { return m_Flags; }
    void setFlags(unsigned int flags) { m_Flags = flags; }
    double getAddedToSpace() const { return m_AddedToSpace; }
    void setAddedToSpace(double addedToSpace) { m_AddedToSpace = addedToSpace; }
    QString getUserName() const { return m_UserName; }
    void setUserName(QString userName) { m_UserName = userName; }
    QList<int> getParentVersionNos() const { return m_ParentVersionNos; }
    void setParentVersionNos(QList<int> numbers) { m_ParentVersionNos = numbers; }
    int getClonedVersionNumber() const { return m_ClonedVersionNumber; }
    void setClonedVersionNumber(int number) { m_ClonedVersionNumber = number; }
    unsigned int getCurrentVersionID() const { return m_CurrentVersionID; }
    void setCurrentVersionID(unsigned int id) { m_CurrentVersionID = id; }
    unsigned int getCurrentVersionInFSID() const { return m_CurrentVersionInFSID; }
    void setCurrentVersionInFSID(unsigned int id) { m_CurrentVersionInFSID = id; }

private:
    unsigned int m_ID = 0;
    unsigned int m_OwnSpaceID = 0;
    unsigned int m_FileID = 0;
    QString m_CreatorID = QLatin1String("");
    QString m_GlobalID = QLatin1String("");
    double m_Created = 0;
    unsigned long long m_Size = 0;
    int m_VersionNumber = 0;
    unsigned int m_Flags = 0;
    double m_AddedToSpace = 0;
    QString m_UserName;
    QList<int> m_ParentVersionNos;
    int m_ClonedVersionNumber = 0;
    unsigned int m_CurrentVersionID = 0;
    unsigned int m_CurrentVersionInFSID = 0;
};
