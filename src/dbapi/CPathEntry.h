#pragma once

#include "CFileTreeEntry.h"

#include <QDateTime>
#include <QString>

// One row of a folder or trash listing: a file or folder with the data of
// its current version.
class CPathEntry : public CFileTreeEntry
{
public:
    CPathEntry() = default;
    ~CPathEntry() override;

    QString toString() const override;
    // The file row id of the entry.
    unsigned int getLocID() const override { return m_LocID; }
    void setLocID(unsigned int locID) { m_LocID = locID; }
    // The space the record belongs to; the listings leave it 0 for their reader to set.
    void setSpaceID(unsigned int spaceID) { m_SpaceID = spaceID; }

    // Takes every own field of `other` (its id through its getLocID); the
    // inherited space id stays.
    void updateEntry(const CPathEntry &other);

    QString getName() const { return m_Name; }
    void setName(QString name) { m_Name = name; }
    unsigned long long getSize() const { return m_Size; }
    void setSize(unsigned long long size) { m_Size = size; }
    QString getPath() const { return m_Path; }
    void setPath(QString path) { m_Path = path; }
    QString getCreatorName() const { return m_CreatorName; }
    void setCreatorName(QString creatorName) { m_CreatorName = creatorName; }
    QDateTime getModificationDate() const { return m_ModificationDate; }
    void setModificationDate(QDateTime date) { m_ModificationDate = date; }
    bool getConflicted() const { return m_Conflicted; }
    void setConflicted(bool conflicted) { m_Conflicted = conflicted; }
    bool isFile() const { return m_IsFile; }
    void setIsFile(bool isFile) { m_IsFile = isFile; }
    int getVersionNr() const { return m_VersionNr; }
    void setVersionNr(int versionNr) { m_VersionNr = versionNr; }
    bool isArchived() const { return m_Archived; }
    void setArchived(bool archived) { m_Archived = archived; }
    unsigned int getCurrentVID() const { return m_CurrentVID; }
    void setCurrentVID(unsigned int id) { m_CurrentVID = id; }
    unsigned int getCurrentInFSVID() const { return m_CurrentInFSVID; }
    void setCurrentInFSVID(unsigned int id) { m_CurrentInFSVID = id; }

private:
    QString m_Name = QLatin1String("");
    unsigned long long m_Size = 0;
    QString m_Path = QLatin1String("");
    QString m_CreatorName = QLatin1String("");
    QDateTime m_ModificationDate;
    bool m_Conflicted = false;
    unsigned int m_LocID = 0;
    bool m_IsFile = false;
    int m_VersionNr = 0;
    bool m_Archived = false;
    unsigned int m_CurrentVID = 0;
    unsigned int m_CurrentInFSVID = 0;
};
