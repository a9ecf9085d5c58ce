#pragma once

#include "CDBEntry.h"

#include <QByteArray>
#include <QDateTime>

// One row of tbl_transferload: a download job for a version's blob. GlobalID
// and FileName hold the columns' text as UTF-8; TimeStamp has no column.
class CDBDownloadEntry : public Policy::SafeCloneable<CDBDownloadEntry, CDBEntry>
{
public:
    CDBDownloadEntry() { }

    quint32 getID() const { return m_ID; }
    void setID(quint32 id) { m_ID = id; }
    quint32 getSpaceID() const { return m_SpaceID; }
    void setSpaceID(quint32 spaceID) { m_SpaceID = spaceID; }
    quint32 getPriority() const { return m_Priority; }
    void setPriority(quint32 priority) { m_Priority = priority; }
    qint64 getSize() const { return m_Size; }
    void setSize(qint64 size) { m_Size = size; }
    const QDateTime &getTimeStamp() const { return m_TimeStamp; }
    void setTimeStamp(const QDateTime &time) { m_TimeStamp = time; }
    const QByteArray &getGlobalID() const { return m_GlobalID; }
    void setGlobalID(const QByteArray &globalID) { m_GlobalID = globalID; }
    const QByteArray &getFileName() const { return m_FileName; }
    void setFileName(const QByteArray &fileName) { m_FileName = fileName; }

private:
    quint32 m_ID = 0;
    quint32 m_SpaceID = 0;
    quint32 m_Priority = 0;
    qint64 m_Size = 0;
    QDateTime m_TimeStamp;
    QByteArray m_GlobalID;
    QByteArray m_FileName;
};
