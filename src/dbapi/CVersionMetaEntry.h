#pragma once

#include "CFileTreeEntry.h"

#include <QDateTime>
#include <QString>

// One metadata item of a version (a comment and the like) with the name of
// the member who wrote it.
class CVersionMetaEntry : public CFileTreeEntry
{
public:
    CVersionMetaEntry() = default;
    ~CVersionMetaEntry() override;

    QString toString() const override;
    // The row id.
    unsigned int getLocID() const override;

    unsigned int getID() const { return m_ID; }
    void setID(unsigned int id) { m_ID = id; }
    // The record's own space id (hides the base's, which stays 0).
    unsigned int getSpaceID() const { return m_OwnSpaceID; }
    void setSpaceID(unsigned int spaceID) { m_OwnSpaceID = spaceID; }
    unsigned int getVersionID() const { return m_VersionID; }
    void setVersionID(unsigned int versionID) { m_VersionID = versionID; }
    QString getType() const { return m_Type; }
    void setType(QString type) { m_Type = type; }
    QString getName() const { return m_Name; }
    void setName(QString name) { m_Name = name; }
    QString getValue() const { return m_Value; }
    void setValue(QString value) { m_Value = value; }
    QDateTime getCreated() const { return m_Created; }
    void setCreated(QDateTime created) { m_Created = created; }
    QString getCreatorID() const { return m_CreatorID; }
    void setCreatorID(QString creatorID) { m_CreatorID = creatorID; }
    QString getCreatorName() const { return m_CreatorName; }
    void setCreatorName(QString creatorName) { m_CreatorName = creatorName; }
    QString getGlobalID() const { return m_GlobalID; }
    void setGlobalID(QString globalID) { m_GlobalID = globalID; }

private:
    unsigned int m_ID = 0;
    unsigned int m_OwnSpaceID = 0;
    unsigned int m_VersionID = 0;
    QString m_Type = QLatin1String("");
    QString m_Name = QLatin1String("");
    QString m_Value = QLatin1String("");
    QDateTime m_Created;
    QString m_CreatorID = QLatin1String("");
    QString m_CreatorName = QLatin1String("");
    QString m_GlobalID = QLatin1String("");
};
