/*
 * Turns an INI file into the public fields of CApiConfig and a map of channel settings keyed by
 * group name. readConfig() works through the top-level keys, then the file's permissions, then the
 * channel groups, and stops at the first bad value through fail(), which keeps the reason for
 * getLastError(). Fields are assigned while the file is being read, so the object is fit for use
 * only after readConfig() has returned true. The path and host methods work out their fallbacks
 * when called and store nothing.
 */
#include "CApiConfig.h"

#include "IniFile/CGlobalData.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char cDefaultClientIdentifier[] = "net.quorvex.unnamed";
// Bounds of the safety settings; a file cannot switch them off.
const quint32 cDefaultMaxUnauthenticated = 8;
const quint32 cMaxUnauthenticatedLimit = 256;
const quint32 cDefaultAuthenticationTimeout = 5;
const quint32 cMaxAuthenticationTimeout = 60;

// An INI value as text; values holding "," come back from the reader as a list.
QString text(const QSettings &settings, const QString &key, const QString &fallback = QString())
{
    // The fallback stands in for a missing key only; a key with nothing after it gives an empty
    // text. With username=a,b the reader returns a list of two, joined again to "a,b".
    const QVariant value = settings.value(key, fallback);
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Parses through 64 bits so that a number too large for 32 is noticed, not cut: 4294967295 passes,
// 4294967296 and -1 fail. On failure `out` keeps its former value. A key that is present but blank
// fails too.
bool readUInt(const QSettings &settings, const QString &key, quint32 fallback, quint32 &out)
{
    const QString value = text(settings, key, QString::number(fallback)).trimmed();
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok);
    if (!ok || number > 0xFFFFFFFFull)
        return false;
    out = quint32(number);
    return true;
}

bool isTrue(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes");
}

} // namespace

CChannelConfig::CChannelConfig()
    : m_OpenMode(3)
    , m_CharMode(true)
{
}

// m_Name is absent from the list and so starts empty; a field added to the class has to be added
// here and in operator= by hand.
CChannelConfig::CChannelConfig(const CChannelConfig &other)
    : m_OpenMode(other.m_OpenMode)
    , m_CharMode(other.m_CharMode)
    , m_ProtocolType(other.m_ProtocolType)
    , m_Filters(other.m_Filters)
    , m_ProtocolHandlers(other.m_ProtocolHandlers)
{
}

// The target keeps the name it had, so settings can be copied onto a channel already entered under
// its own name.
CChannelConfig &CChannelConfig::operator=(const CChannelConfig &other)
{
    if (this == &other)
        return *this;
    m_OpenMode = other.m_OpenMode;
    m_CharMode = other.m_CharMode;
    m_ProtocolType = other.m_ProtocolType;
    m_Filters = other.m_Filters;
    m_ProtocolHandlers = other.m_ProtocolHandlers;
    return *this;
}

// Does not open the file; these values hold until readConfig() runs. The ping interval is 0 here,
// while a file without that key gives 1200.
CApiConfig::CApiConfig(const QString &fileName)
    : m_FileName(fileName)
    , m_SocketType(CSocketBase::eLocalSocket)
    , m_ServerPort(0)
    , m_IsServer(true)
    , m_MaxPendingPings(6)
    , m_PingInterval(0)
    , m_ListenBeyondLoopback(false)
    , m_MaxUnauthenticatedChannels(cDefaultMaxUnauthenticated)
    , m_AuthenticationTimeout(cDefaultAuthenticationTimeout)
{
    QV_LOG_DEBUG << "reading config:" << fileName;
}

CApiConfig::~CApiConfig()
{
    clearChannels();
}

// The map owns its channels, so pointers handed out by channelConfig() dangle after this.
void CApiConfig::clearChannels()
{
    qDeleteAll(m_ChannelConfigs);
    m_ChannelConfigs.clear();
}

bool CApiConfig::fail(const QString &message)
{
    m_ErrorString = message;
    return false;
}

bool CApiConfig::writeConfig()
{
    return false;
}

QString CApiConfig::defaultSocketFolder()
{
    return QV2GlobalData()->getQuorvexApplicationSupportFolder();
}

namespace {
// A configured path is returned as written, even a relative one. Nothing here checks that the file
// exists.
QString sslFile(const QString &configured, const char *name)
{
    if (!configured.isEmpty())
        return configured;
    return QDir(QV2GlobalData()->getUserAppPath())
        .absoluteFilePath(QStringLiteral("api/ssl/") + QLatin1String(name));
}
} // namespace

QString CApiConfig::sslCertificatePath() const
{
    return sslFile(m_SslCertificateFile, "server.crt");
}

QString CApiConfig::sslKeyPath() const
{
    return sslFile(m_SslKeyFile, "server.key");
}

// Falls back to the same server.crt as sslCertificatePath(), so both ends of one installation
// agree without settings. Naming another server certificate does not move the pin, which has its
// own key.
QString CApiConfig::sslPinnedCertificatePath() const
{
    return sslFile(m_SslPinnedCertificateFile, "server.crt");
}

QString CApiConfig::clientHostAddress() const
{
    if (m_ServerHostAddress.isNull() || m_ServerHostAddress == QHostAddress(QHostAddress::AnyIPv4)
        || m_ServerHostAddress == QHostAddress(QHostAddress::AnyIPv6)
        || m_ServerHostAddress == QHostAddress(QHostAddress::Any))
        return QStringLiteral("127.0.0.1");
    return m_ServerHostAddress.toString();
}

bool CApiConfig::readConfig()
{
    return readConfig(QString());
}

bool CApiConfig::readConfig(const QString &socketFolder)
{
    const QFileInfo info(m_FileName);
    // QSettings opens a missing file as an empty one without complaint, so this check has to come
    // first.
    if (m_FileName.isEmpty() || !info.exists())
        return fail(QStringLiteral("Error loading Api config file: ")
            + (m_FileName.isEmpty() ? QStringLiteral("<empty>") : m_FileName)
            + QStringLiteral(" not found. Exit."));

    QSettings settings(m_FileName, QSettings::IniFormat);
    m_IsServer = text(settings, QStringLiteral("quorvex"), QStringLiteral("server"))
                     .compare(QLatin1String("client"), Qt::CaseInsensitive)
        != 0;
    m_ClientName = text(settings, QStringLiteral("clientName"), QStringLiteral("unnamed"));
    m_ClientVersion = text(settings, QStringLiteral("clientVersion"), QStringLiteral("0.0"));
    m_ClientIdentifier
        = text(settings, QStringLiteral("clientIdentifier"), QString::fromLatin1(cDefaultClientIdentifier));

    const QString socketType = text(settings, QStringLiteral("socketType"), QStringLiteral("<empty>"));
    // The position in this list is cast to TSocketType below, so the order has to follow that
    // enum. A missing key gives "<empty>", which is not in the list and shows up in the error
    // text.
    static const QStringList types {
        QStringLiteral("local"), QStringLiteral("tcp"), QStringLiteral("ssl"), QStringLiteral("udp")};
    const int type = types.indexOf(socketType.trimmed().toLower());
    if (type < 0)
        return fail(QStringLiteral("socketType not valid: ") + socketType + QStringLiteral(" Exit."));
    m_SocketType = CSocketBase::TSocketType(type);

    // With the folder "/run/x", the name "api" becomes "/run/x/api" and a missing key gives
    // "/run/x/default"; "/tmp/api" stays as it is.
    m_LocalPipeName = text(settings, QStringLiteral("localPipeName"), QStringLiteral("default"));
    // A bare name lives in our private runtime folder; a local server refuses any other place
    // that is not private to us.
    if (!m_LocalPipeName.isEmpty() && !QDir::isAbsolutePath(m_LocalPipeName))
        m_LocalPipeName = QDir(socketFolder.isEmpty() ? defaultSocketFolder() : socketFolder)
                              .absoluteFilePath(m_LocalPipeName);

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
    static const QStringList levels {
        QStringLiteral("debug"), QStringLiteral("warning"), QStringLiteral("error")};
    // The check ignores case, but m_LogLevel keeps the file's spelling, so code that reads the
    // field has to fold the case as well.
    if (!levels.contains(m_LogLevel.trimmed().toLower()))
        return fail(QStringLiteral("Invailed loglevel not element of {debug, warning, error}. Exit."));
    m_LogPath = text(settings, QStringLiteral("logpath"));
    m_UserName = text(settings, QStringLiteral("username"));
    m_Password = text(settings, QStringLiteral("password"));

    // A channel without a login would let any program reach the user's spaces.
    if (isTrue(text(settings, QStringLiteral("waiveAuthentication"), QStringLiteral("false"))))
        return fail(
            QStringLiteral("waiveAuthentication is refused: every channel of the socket API logs in. Exit."));
    m_ListenBeyondLoopback
        = isTrue(text(settings, QStringLiteral("listenBeyondLoopback"), QStringLiteral("false")));
    if (!readUInt(settings, QStringLiteral("maxUnauthenticatedChannels"), cDefaultMaxUnauthenticated,
            m_MaxUnauthenticatedChannels))
        return fail(QStringLiteral("Cannot parse to uint: maxUnauthenticatedChannels. Exit."));
    // Numbers out of range are pulled in, not refused: 0 becomes 1 and 1000 becomes 256, so 0
    // cannot stand for "no limit". The timeout below is treated alike, 600 becoming 60.
    m_MaxUnauthenticatedChannels = qBound(1u, m_MaxUnauthenticatedChannels, cMaxUnauthenticatedLimit);
    if (!readUInt(settings, QStringLiteral("authenticationTimeout"), cDefaultAuthenticationTimeout,
            m_AuthenticationTimeout))
        return fail(QStringLiteral("Cannot parse to uint: authenticationTimeout. Exit."));
    m_AuthenticationTimeout = qBound(1u, m_AuthenticationTimeout, cMaxAuthenticationTimeout);
    m_SslCertificateFile = text(settings, QStringLiteral("sslCertificateFile"));
    m_SslKeyFile = text(settings, QStringLiteral("sslKeyFile"));
    m_SslPinnedCertificateFile = text(settings, QStringLiteral("sslPinnedCertificateFile"));

    // A login in a file that others can read, or that is not ours, is not used.
    if (!m_Password.isEmpty()) {
        // The mask 077 covers the group and other permission bits: 0600 and 0400 pass, while 0640
        // leaves 040 and is refused. stat follows a symbolic link, so the owner and mode are those
        // of the file it points to. A failed stat counts as a refusal.
        struct stat st;
        const QByteArray path = QFile::encodeName(m_FileName);
        if (::stat(path.constData(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
            return fail(
                QStringLiteral("Api config file with a password must be private to its owner (0600): ")
                + m_FileName + QStringLiteral(". Exit."));
    }

    const QStringList groups = settings.childGroups();
    if (groups.isEmpty())
        return fail(QStringLiteral("No port configurations given. Exit."));

    for (const QString &group : groups) {
        // On a repeated read this frees the former entry of the same name, so pointers from
        // channelConfig() must not be kept across readConfig().
        delete m_ChannelConfigs.take(group);
        auto *channel = new CChannelConfig;
        // Entered before its values are checked, so the map already owns the channel when one of
        // the early returns below is taken.
        m_ChannelConfigs.insert(group, channel);
        channel->m_Name = group;
        // From here to endGroup() keys are looked up inside this section; the early returns below
        // close the group first.
        settings.beginGroup(group);
        const QString rawOpenMode = text(settings, QStringLiteral("connectionServerSideOpenMode"));
        const QString openMode = rawOpenMode.trimmed().toLower();
        if (openMode == QLatin1String("read"))
            channel->m_OpenMode = 1;
        else if (openMode == QLatin1String("write"))
            channel->m_OpenMode = 2;
        else if (openMode == QLatin1String("readwrite"))
            channel->m_OpenMode = 3;
        else {
            channel->m_OpenMode = 1;
            settings.endGroup();
            return fail(QStringLiteral("connectionServerSideOpenMode not vailed: ") + rawOpenMode
                + QStringLiteral(" Exit."));
        }
        // Follows QVariant's rule, not isTrue(): an empty text, "0" and "false" give false, other
        // text gives true.
        channel->m_CharMode = settings.value(QStringLiteral("connectionCharMode"), true).toBool();
        channel->m_ProtocolType = text(settings, QStringLiteral("protocolType"));
        // "1 3" gives the filters 1 and 3 in that order, and no entry gives an empty list. Only
        // spaces separate: "1,3" comes back from text() as one part and fails to parse.
        const QString filters = text(settings, QStringLiteral("filter"));
        channel->m_Filters.clear();
        for (const QString &part : filters.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int id = part.toInt(&ok);
            if (!ok) {
                settings.endGroup();
                return fail(QStringLiteral("invailed entry: filter=") + filters
                    + QStringLiteral(". cannot parse to int: ") + part + QStringLiteral(". Exit."));
            }
            if (id < 0) {
                settings.endGroup();
                return fail(QStringLiteral("invailed entry: filter=") + filters
                    + QStringLiteral(". invailed Filter: ") + part + QStringLiteral(". Exit."));
            }
            channel->m_Filters.append(id);
        }
        // The second key is consulted only when the first is missing or blank. Unlike filters, at
        // least one handler is required.
        QString providers = text(settings, QStringLiteral("protocolHandler"));
        if (providers.trimmed().isEmpty())
            providers = text(settings, QStringLiteral("RequestedProvider"));
        if (providers.trimmed().isEmpty()) {
            settings.endGroup();
            return fail(QStringLiteral("no Protocol Handler given. Exit."));
        }
        channel->m_ProtocolHandlers = providers.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        settings.endGroup();
    }

    const QString target = m_SocketType == CSocketBase::eLocalSocket
        ? QStringLiteral("Local Pipe/Socket ") + m_LocalPipeName
        : m_ServerHostAddress.toString() + QLatin1Char(':') + QString::number(m_ServerPort);
    QV_LOG_DEBUG << "Settings for Client" << m_ClientIdentifier << "valid." << m_ChannelConfigs.size()
                 << "Channels(s) configured." << (m_IsServer ? "Listening on:" : "Connecting to:") << target
                 << "with Username" << m_UserName;
    // An error left by an earlier failed read is dropped only once the whole file has passed.
    m_ErrorString.clear();
    return true;
}
