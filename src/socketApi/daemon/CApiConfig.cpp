#include "CApiConfig.h"

#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

CChannelConfig::CChannelConfig()
    : m_OpenMode(3)
    , m_CharMode(true)
{
}

CChannelConfig::CChannelConfig(const CChannelConfig &other)
    : m_OpenMode(other.m_OpenMode)
    , m_CharMode(other.m_CharMode)
    , m_ProtocolType(other.m_ProtocolType)
    , m_Filters(other.m_Filters)
    , m_ProtocolHandlers(other.m_ProtocolHandlers)
{
}

CChannelConfig &CChannelConfig::operator=(const CChannelConfig &other)
{
    if (this != &other) {
        m_OpenMode = other.m_OpenMode;
        m_CharMode = other.m_CharMode;
        m_ProtocolType = other.m_ProtocolType;
        m_Filters = other.m_Filters;
        m_ProtocolHandlers = other.m_ProtocolHandlers;
    }
    return *this;
}

CApiConfig::CApiConfig(const QString &fileName)
    : m_FileName(fileName)
    , m_SocketType(CSocketBase::eLocalSocket)
    , m_ServerPort(0)
    , m_IsServer(true)
    , m_MaxPendingPings(6)
    , m_PingInterval(0)
{
    QV_LOG_DEBUG << "reading config:" << fileName;
}

CApiConfig::~CApiConfig()
{
    qDeleteAll(m_ChannelConfigs);
}

bool CApiConfig::fail(const QString &message)
{
    m_ErrorString = message;
    return false;
}

namespace {

QString text(QSettings &settings, const QString &key, const QString &fallback = QString())
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    // A value holding "," comes back as a list.
    return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
}

bool readUInt(QSettings &settings, const QString &key, quint32 fallback, quint32 &out)
{
    const QString value = text(settings, key);
    if (value.isEmpty()) {
        out = fallback;
        return true;
    }
    bool ok = false;
    const uint number = value.trimmed().toUInt(&ok);
    if (ok)
        out = number;
    return ok;
}

} // namespace

bool CApiConfig::readConfig(const QString &socketFolder)
{
    if (m_FileName.isEmpty() || !QFileInfo(m_FileName).isFile())
        return fail(QStringLiteral("Error loading Api config file: ")
            + (m_FileName.isEmpty() ? QStringLiteral("<empty>") : m_FileName) + QStringLiteral(" not found. Exit."));
    QSettings settings(m_FileName, QSettings::IniFormat);

    m_IsServer = text(settings, QStringLiteral("quorvex"), QStringLiteral("server")).compare(QLatin1String("client"),
                     Qt::CaseInsensitive)
        != 0;
    m_ClientName = text(settings, QStringLiteral("clientName"), QStringLiteral("unnamed"));
    m_ClientVersion = text(settings, QStringLiteral("clientVersion"), QStringLiteral("0.0"));
    m_ClientIdentifier = text(settings, QStringLiteral("clientIdentifier"), QStringLiteral("com.quorvex.unnamed"));
    const QString socketType = text(settings, QStringLiteral("socketType"), QStringLiteral("<empty>"));
    if (socketType.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0)
        m_SocketType = CSocketBase::eLocalSocket;
    else if (socketType.compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0)
        m_SocketType = CSocketBase::eTcpSocket;
    else if (socketType.compare(QLatin1String("ssl"), Qt::CaseInsensitive) == 0)
        m_SocketType = CSocketBase::eSslSocket;
    else if (socketType.compare(QLatin1String("udp"), Qt::CaseInsensitive) == 0)
        m_SocketType = CSocketBase::eUdpSocket;
    else
        return fail(QStringLiteral("socketType not valid: ") + socketType + QStringLiteral(" Exit."));
    m_LocalPipeName = text(settings, QStringLiteral("localPipeName"), QStringLiteral("default"));
    if (!m_LocalPipeName.isEmpty() && !QDir::isAbsolutePath(m_LocalPipeName))
        m_LocalPipeName = QDir(socketFolder).absoluteFilePath(m_LocalPipeName);
    const QString host = text(settings, QStringLiteral("serverHostAddress")).trimmed();
    m_ServerHostAddress = host.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(host);
    if (!readUInt(settings, QStringLiteral("serverPort"), 0, m_ServerPort))
        return fail(QStringLiteral("Cannot parse to uint: serverPort. Exit."));
    m_ProtocolVersion = text(settings, QStringLiteral("protocolVersion"), QStringLiteral("1.0"));
    if (!readUInt(settings, QStringLiteral("maxPendingPings"), 6, m_MaxPendingPings))
        return fail(QStringLiteral("Cannot parse to int: maxPendingPings. Exit."));
    if (!readUInt(settings, QStringLiteral("pingInterval"), 1200, m_PingInterval))
        return fail(QStringLiteral("Cannot parse to int: pingInterval. Exit."));
    m_LogLevel = text(settings, QStringLiteral("loglevel"), QStringLiteral("warning"));
    if (m_LogLevel.compare(QLatin1String("debug"), Qt::CaseInsensitive) != 0
        && m_LogLevel.compare(QLatin1String("warning"), Qt::CaseInsensitive) != 0
        && m_LogLevel.compare(QLatin1String("error"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("Invailed loglevel not element of {debug, warning, error}. Exit."));
    m_LogPath = text(settings, QStringLiteral("logpath"));
    m_UserName = text(settings, QStringLiteral("username"));
    m_Password = text(settings, QStringLiteral("password"));

    const QStringList groups = settings.childGroups();
    if (groups.isEmpty())
        return fail(QStringLiteral("No port configurations given. Exit."));
    for (const QString &group : groups) {
        auto *channel = new CChannelConfig;
        delete m_ChannelConfigs.value(group);
        m_ChannelConfigs.insert(group, channel);
        channel->m_Name = group;
        settings.beginGroup(group);
        const QString mode = text(settings, QStringLiteral("connectionServerSideOpenMode"));
        if (mode.compare(QLatin1String("read"), Qt::CaseInsensitive) == 0) {
            channel->m_OpenMode = 1;
        } else if (mode.compare(QLatin1String("write"), Qt::CaseInsensitive) == 0) {
            channel->m_OpenMode = 2;
        } else if (mode.compare(QLatin1String("readwrite"), Qt::CaseInsensitive) == 0) {
            channel->m_OpenMode = 3;
        } else {
            channel->m_OpenMode = 1;
            settings.endGroup();
            return fail(QStringLiteral("connectionServerSideOpenMode not vailed: ") + mode + QStringLiteral(" Exit."));
        }
        channel->m_CharMode = settings.value(QStringLiteral("connectionCharMode"), true).toBool();
        channel->m_ProtocolType = text(settings, QStringLiteral("protocolType"));
        const QString filters = text(settings, QStringLiteral("filter"));
        for (const QString &part : filters.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = part.toInt(&ok);
            if (!ok) {
                settings.endGroup();
                return fail(QStringLiteral("invailed entry: filter=") + filters + QStringLiteral(". cannot parse to int: ")
                    + part + QStringLiteral(". Exit."));
            }
            if (id < 0) {
                settings.endGroup();
                return fail(QStringLiteral("invailed entry: filter=") + filters + QStringLiteral(". invailed Filter: ")
                    + part + QStringLiteral(". Exit."));
            }
            channel->m_Filters.append(id);
        }
        QString handlers = text(settings, QStringLiteral("protocolHandler"));
        if (handlers.isEmpty())
            handlers = text(settings, QStringLiteral("RequestedProvider"));
        settings.endGroup();
        if (handlers.isEmpty())
            return fail(QStringLiteral("no Protocol Handler given. Exit."));
        channel->m_ProtocolHandlers = handlers.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    const QString where = m_SocketType == CSocketBase::eLocalSocket
        ? QStringLiteral("Local Pipe/Socket ") + m_LocalPipeName
        : m_ServerHostAddress.toString() + QLatin1Char(':') + QString::number(m_ServerPort);
    QV_LOG_DEBUG << "Settings for Client" << m_ClientIdentifier << "valid." << m_ChannelConfigs.size()
                 << "Channels(s) configured." << (m_IsServer ? "Listening on:" : "Connecting to:") << where
                 << "with Username" << m_UserName;
    return true;
}
