#pragma once

#include "CDBEntry.h"

#include <QByteArray>
#include <QDateTime>

// One row of tbl_transferdelete: a blob to delete on the hosting server.
// GlobalID holds the column as bytes; Created is UTC. Bit 0 of Flags marks the
// blob of a published version.
class CDBTransferDeleteEntry : public Policy::SafeCloneable<CDBTransferDeleteEntry, CDBEntry>
{
public:
    CDBTransferDeleteEntry() { }

    quint32 getID() const { return m_ID; }
    void setID(quint32 id) { m_ID = id; }
    quint32 getSpaceID() const { return m_SpaceID; }
    void setSpaceID(quint32 spaceID) { m_SpaceID = spaceID; }
    const QDateTime &getCreated() const { return m_Created; }
    void setCreated(const QDateTime &created)
    {
        m_Created = created.isValid() ? created.toUTC() : QDateTime();
    }
    const QByteArray &getGlobalID() const { return m_GlobalID; }
    void setGlobalID(const QByteArray &globalID) { m_GlobalID = globalID; }
    quint32 getStatus() const { return m_Status; }
    void setStatus(quint32 status) { m_Status = status; }
    quint32 getFlags() const { return m_Flags; }
    void setFlags(quint32 flags) { m_Flags = flags; }

private:
    quint32 m_ID = 0;
    quint32 m_SpaceID = 0;
    QDateTime m_Created;
    QByteArray m_GlobalID;
    quint32 m_Status = 0;
    quint32 m_Flags = 0;
};
