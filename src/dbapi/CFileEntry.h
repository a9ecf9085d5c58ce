#pragma once

#include "CFileTreeEntry.h"

#include <QString>

// One file row of a space, as the file views show it. Times are database
// time values (milliseconds since 1970 UTC), kept as stored.
class CFileEntry : public CFileTreeEntry
{
public:
    CFileEntry() = default;
    ~CFileEntry() override;

    QString toString() const override;
    // The row id.
    unsigned int getLocID() const override;

    unsigned int getID() const { return m_ID; }
    void setID(unsigned int id) { m_ID = id; }
    // The record's own space id (hides the base's, which stays 0).
    unsigned int getSpaceID() const { return m_OwnSpaceID; }
    void setSpaceID(unsigned int spaceID) { m_OwnSpaceID = spaceID; }
    QString getCreatorID() const { return m_CreatorID; }
    void setCreatorID(QString creatorID) { m_CreatorID = creatorID; }
    unsigned int getCurrentVersionID() const { return m_CurrentVersionID; }
    void setCurrentVersionID(unsigned int id) { m_CurrentVersionID = id; }
    QString getName() const { return m_Name; }
    void setName(QString name) { m_Name = name; }
    QString getPath() const { return m_Path; }
    void setPath(QString path) { m_Path = path; }
    QString getGlobalID() const { return m_GlobalID; }
    void setGlobalID(QString globalID) { m_GlobalID = globalID; }
    double getCreated() const { return m_Created; }
    void setCreated(double created) { m_Created = created; }
    double getTrashTime() const { return m_TrashTime; }
    void setTrashTime(double trashTime) { m_TrashTime = trashTime; }
    unsigned int getFlags() const { return m_Flags; }
    void setFlags(unsigned int flags) { m_Flags = flags; }

private:
    unsigned int m_ID = 0;
    unsigned int m_OwnSpaceID = 0;
    QString m_CreatorID = QLatin1String("");
    unsigned int m_CurrentVersionID = 0;
    QString m_Name = QLatin1String("");
    QString m_Path = QLatin1String("");
    QString m_GlobalID = QLatin1String("");
    double m_Created = 0;
    double m_TrashTime = 0;
    unsigned int m_Flags = 0;
};
