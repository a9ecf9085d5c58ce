#pragma once

#include "ReaderWriter/HostServerCom/CTransferUrl2.h"

#include <QString>

// What the job manager keeps of a space it has looked up: its depot URL, its
// global id and whether its transfers are enabled.
class CTransferSpaceEntry
{
public:
    CTransferSpaceEntry() { }
    CTransferSpaceEntry(quint32 spaceID, const CTransferUrl2 &url, const QString &globalSpaceID, bool online)
        : m_SpaceID(spaceID)
        , m_SpaceURL(url)
        , m_Online(online)
        , m_GlobalSpaceID(globalSpaceID)
    {
    }

    quint32 getSpaceID() const { return m_SpaceID; }
    CTransferUrl2 getSpaceURL() const { return m_SpaceURL; }
    bool isOnline() const { return m_Online; }
    void setOnline(bool online) { m_Online = online; }
    QString getGlobalSpaceID() const { return m_GlobalSpaceID; }

private:
    quint32 m_SpaceID = 0;
    CTransferUrl2 m_SpaceURL;
    bool m_Online = false;
    QString m_GlobalSpaceID;
};
