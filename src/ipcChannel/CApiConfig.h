#pragma once

#include "ipcChannel/CSocketBase.h"
#include "ipcChannel/IChannelFilterInterface.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One channel group of a socket-API configuration file: a named channel with its server-side
// open mode, character mode, filters and protocol provider.
class CChannelConfig
{
public:
    CChannelConfig();
    // Copies take every field but the name: a copy is a new, unnamed channel of the same kind.
    CChannelConfig(const CChannelConfig &other);
    CChannelConfig &operator=(const CChannelConfig &other);

    QString m_Name;
    qint32 m_OpenMode;
    bool m_CharMode;
    QString m_ProtocolType;
    QList<IChannelFilterInterface::TChannelFilterType> m_Filters;
    QStringList m_ProtocolHandlers;
};

// One socket-API configuration file (INI): whether the peer serves or connects, over which
// socket, how it identifies itself and pings, and its channel groups. Files that carry a login
// must be private to the user (0600); a local socket name that is not a path lies in the
// program's private runtime folder.
class CApiConfig
{
public:
    explicit CApiConfig(const QString &fileName);
    ~CApiConfig();
    CApiConfig(const CApiConfig &) = delete;
    CApiConfig &operator=(const CApiConfig &) = delete;

    bool readConfig();
    // The same with a local socket name without a path placed in `socketFolder` (the daemon's
    // data folder); an empty folder means defaultSocketFolder().
    bool readConfig(const QString &socketFolder);
    bool writeConfig();

    const QString &getLastError() const { return m_ErrorString; }
    const CChannelConfig *channelConfig(const QString &name) const { return m_ChannelConfigs.value(name); }
    // The host a client connects to: the any-address stands for this machine.
    QString clientHostAddress() const;
    // The folder a local socket name without a path is placed in.
    static QString defaultSocketFolder();
    // This installation's SSL identity files unless the file names others; a client pins the
    // certificate file.
    QString sslCertificatePath() const;
    QString sslKeyPath() const;
    QString sslPinnedCertificatePath() const;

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

    // Safety settings of this system (all optional in the file). Every channel logs in: a file
    // that asks to waive that ("waiveAuthentication") is refused.
    // A TCP or SSL server listens beyond the loopback interface only when the file says so.
    bool m_ListenBeyondLoopback;
    quint32 m_MaxUnauthenticatedChannels;
    quint32 m_AuthenticationTimeout;
    // SSL: the server's certificate and key files, the certificate a client pins.
    QString m_SslCertificateFile;
    QString m_SslKeyFile;
    QString m_SslPinnedCertificateFile;

private:
    bool fail(const QString &message);
    void clearChannels();
};
