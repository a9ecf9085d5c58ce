#pragma once

#include "ipcChannel/CSocketBase.h"
#include "ipcChannel/IChannelFilterInterface.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One channel group of the daemon's channel configuration.
class CChannelConfig
{
public:
    CChannelConfig();
    // Copies every field but the name.
    CChannelConfig(const CChannelConfig &other);
    CChannelConfig &operator=(const CChannelConfig &other);

    QString m_Name;
    int m_OpenMode;
    bool m_CharMode;
    QString m_ProtocolType;
    QList<int> m_Filters;
    QStringList m_ProtocolHandlers;
};

// The daemon's channel configuration file ("api/fsevents.ini") in memory, with the messages the
// main program's reader gives for the same faults. A relative local socket name lies in the
// daemon's data folder, which is private to the user.
class CApiConfig
{
public:
    explicit CApiConfig(const QString &fileName);
    ~CApiConfig();

    // False with m_ErrorString set when the file is missing or invalid.
    bool readConfig(const QString &socketFolder);
    bool writeConfig() { return false; }
    const CChannelConfig *channelConfig(const QString &name) const { return m_ChannelConfigs.value(name); }

    QString m_FileName;
    QString m_ErrorString;
    QString m_ClientName;
    QString m_ClientVersion;
    QString m_ClientIdentifier;
    QMap<QString, CChannelConfig *> m_ChannelConfigs;
    CSocketBase::TSocketType m_SocketType;
    QString m_LocalPipeName;
    QHostAddress m_ServerHostAddress;
    quint32 m_ServerPort;
    QString m_LogLevel;
    QString m_LogPath;
    bool m_IsServer;
    QString m_ProtocolVersion;
    quint32 m_MaxPendingPings;
    quint32 m_PingInterval;
    QString m_UserName;
    QString m_Password;

private:
    bool fail(const QString &message);
};
