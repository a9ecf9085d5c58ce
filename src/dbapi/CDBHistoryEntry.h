#pragma once

#include "CDBEntry.h"
#include "CDBHistoryMetaEntry.h"

#include <QDateTime>
#include <QList>

// One entry of the activity history: a row of tbl_history with its message
// text (the tbl_historymeta row "MsgTxt"), the space's local name and the
// name of the member owning the creator device. CreationTime is UTC.
class CDBHistoryEntry : public Policy::SafeCloneable<CDBHistoryEntry, CDBEntry>
{
public:
    CDBHistoryEntry() { }

    uint getID() const { return m_ID; }
    void setID(uint id) { m_ID = id; }
    uint getSpaceID() const { return m_SpaceID; }
    void setSpaceID(uint spaceID) { m_SpaceID = spaceID; }
    const QString &getCreatorID() const { return m_CreatorID; }
    void setCreatorID(const QString &creatorID) { m_CreatorID = creatorID; }
    uint getType() const { return m_Type; }
    void setType(uint type) { m_Type = type; }
    const QDateTime &getCreationTime() const { return m_CreationTime; }
    // Kept in UTC whatever zone the value comes in.
    void setCreationTime(const QDateTime &time)
    {
        m_CreationTime = time.isValid() ? time.toUTC() : QDateTime();
    }
    uint getFlags() const { return m_Flags; }
    void setFlags(uint flags) { m_Flags = flags; }
    uint getFileID() const { return m_FileID; }
    void setFileID(uint fileID) { m_FileID = fileID; }
    uint getVersionID() const { return m_VersionID; }
    void setVersionID(uint versionID) { m_VersionID = versionID; }
    const QString &getMsgTxt() const { return m_MsgTxt; }
    void setMsgTxt(const QString &text) { m_MsgTxt = text; }
    const QList<CDBHistoryMetaEntry> &getMetaEntries() const { return m_MetaEntries; }
    void setMetaEntries(const QList<CDBHistoryMetaEntry> &entries) { m_MetaEntries = entries; }
    void appendMetaEntry(const CDBHistoryMetaEntry &entry) { m_MetaEntries.append(entry); }
    const QString &getLocalName() const { return m_LocalName; }
    void setLocalName(const QString &name) { m_LocalName = name; }
    const QString &getUserName() const { return m_UserName; }
    void setUserName(const QString &name) { m_UserName = name; }
    const QString &getSpareText() const { return m_SpareText; }
    void setSpareText(const QString &text) { m_SpareText = text; }

private:
    uint m_ID = 0;
    uint m_SpaceID = 0;
    QString m_CreatorID;
    uint m_Type = 0;
    QDateTime m_CreationTime;
    uint m_Flags = 0;
    uint m_FileID = 0;
    uint m_VersionID = 0;
    QString m_MsgTxt;
    QList<CDBHistoryMetaEntry> m_MetaEntries;
    QString m_LocalName;
    QString m_UserName;
    QString m_SpareText;
};
