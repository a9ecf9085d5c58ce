/*
 * Gathers the network settings from the settings store and the server access keys and hands them
 * out to any thread. reinit reads and bounds the values, publishes them together under m_Mutex,
 * then loads the key files and emits doSettingsChanged. The getters lock the same mutex and return
 * copies. The depot look-ups take only the key manager pointer under the lock and search the keys
 * after releasing it; the work itself sits in depotURLFromKey and logPageSize, which use only what
 * they are passed.
 */
#include "CNetworkSettings.h"
#include "CTransferUrl2.h"

#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "IniFile/CServerAccessKeyManager.h"
#include "misc/CServerAddress.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QUrl>

namespace {

// The space facade of the program behind the depot look-ups.
class CSpaceFacadeDepotLookup : public ISpaceDepotLookup
{
public:
    // The adapter fetches the controller anew for each question and holds no pointer, so it can
    // live on the stack for a single look-up.
    bool isWebDAV(unsigned int spaceID) const override
    {
        return CExternalSpaceController::instance()->isWebDAV(spaceID);
    }
    bool getGlobalDepotIDForSpace(unsigned int spaceID, QString &globalDepotID) const override
    {
        return CExternalSpaceController::instance()->getGlobalDepotIDForSpace(spaceID, globalDepotID);
    }
    bool getGlobalIDForSpace(unsigned int spaceID, QString &globalID) const override
    {
        return CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalID);
    }
};

const char *networkSettingsProxyTypeName(QNetworkProxy::ProxyType type)
{
    switch (type) {
    case QNetworkProxy::DefaultProxy:
        return "DefaultProxy";
    case QNetworkProxy::Socks5Proxy:
        return "Socks5Proxy";
    case QNetworkProxy::NoProxy:
        return "NoProxy";
    case QNetworkProxy::HttpProxy:
        return "HttpProxy";
    case QNetworkProxy::HttpCachingProxy:
        return "HttpCachingProxy";
    case QNetworkProxy::FtpCachingProxy:
        return "FtpCachingProxy";
    }
    return "ERROR UNKNOWN TYPE";
}

} // namespace

CNetworkSettings::CNetworkSettings()
    : m_Reader(nullptr)
    , m_Ports(0)
    , m_Blocksize(0)
    , m_ServerAccessKeyManager(nullptr)
    , m_AutomaticProxy(false)
    , m_UseBlocks(false)
    , m_Initialized(false)
{
    registerMetaTypes();
    // The host tables first, then the proxy and the keys.
    reload();
    reloadUserSettings();
    // The result is dropped: a failed load of the key files does not stop the construction, and
    // proxy, ports and block size are set by then.
    reinit();
}

CNetworkSettings::~CNetworkSettings() = default;

void CNetworkSettings::registerMetaTypes()
{
    // A local static is initialised once even when several threads arrive together, so repeated
    // calls cost nothing more.
    static const int id
        = qRegisterMetaType<CNetworkSettings::TAuthentication>("CNetworkSettings::TAuthentication");
    Q_UNUSED(id)
}

// ---- proxy, connections, block size ------------------------------------------------

bool CNetworkSettings::reinit()
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    QNetworkProxy proxy;
    const int kind = settings->readIncompleteProxySettings(proxy);
    const bool automatic = (kind == CIniFileSettings::eAutomaticProxy);
    if (automatic) {
        const QNetworkProxy system = findSystemProxy();
        // Only a system proxy that differs from the stored one is written back, so an unchanged
        // environment causes no write to the settings.
        if (!(system == proxy)) {
            QV_LOG_DEBUG << "automatic updating Proxy";
            proxy = system;
            // The settings store keeps the password encrypted.
            settings->writeProxySettings(proxy, CIniFileSettings::eAutomaticProxy);
        }
        QV_LOG_DEBUG << automaticProxyNote();
    }
    // Host and port only: the proxy's user and password stay out of the log.
    QV_LOG_DEBUG << "Proxy-Settings: ";
    QV_LOG_DEBUG << "Type: " << int(proxy.type());
    QV_LOG_DEBUG << "Host: " << proxy.hostName();
    QV_LOG_DEBUG << "Port: " << proxy.port();
    QNetworkProxy::setApplicationProxy(proxy);

    const quint32 storedPorts = settings->getPorts();
    const int ports = boundedPorts(storedPorts);
    // Both sides are widened to the same unsigned type; they differ only when the bound changed
    // the value, for example 0 raised to 1 or 200 cut to 64.
    if (quint64(ports) != quint64(storedPorts))
        QV_LOG_WARNING << "connection count" << storedPorts << "out of range, using" << ports;
    QV_LOG_DEBUG << "Ports: " << ports;

    const quint64 storedBlocksize = settings->getBlocksize();
    // A stored 1000 becomes 256000, and anything above 16777216 is cut to that.
    const quint64 blocksize = boundedBlocksize(storedBlocksize);
    if (blocksize != storedBlocksize)
        QV_LOG_WARNING << "block size" << storedBlocksize << "out of range, using" << blocksize;
    QV_LOG_DEBUG << "Blocksize: " << blocksize;
    const bool useBlocks = settings->getUseBlocks();

    CServerAccessKeyManager *keys = CServerAccessKeyManager::instance();
    {
        // The values change as one group, but each getter locks for itself, so two getter calls in
        // a row may still fall on either side of a reinit().
        QMutexLocker locker(&m_Mutex);
        m_Proxy = proxy;
        m_AutomaticProxy = automatic;
        m_Ports = ports;
        m_Blocksize = blocksize;
        m_UseBlocks = useBlocks;
        m_ServerAccessKeyManager = keys;
        m_Initialized = true;
    }
    // Runs after the lock is released, so other threads can read the settings while the files
    // load. The signal follows even when loading failed, because the values above have changed
    // regardless, and directly connected slots already see the new ones.
    const bool loaded = keys->loadFiles();
    emit doSettingsChanged();
    return loaded;
}

QNetworkProxy CNetworkSettings::firstUsableHttpProxy(const QList<QNetworkProxy> &proxies)
{
    for (const QNetworkProxy &proxy : proxies) {
        // The type must match exactly, so HttpCachingProxy and SOCKS entries are passed over. In a
        // list of a SOCKS proxy, an HTTP proxy without host and an HTTP proxy on port 3128 with a
        // host, the third is taken.
        if (proxy.type() == QNetworkProxy::HttpProxy && !proxy.hostName().isEmpty() && proxy.port() > 1)
            return proxy;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

QNetworkProxy CNetworkSettings::findSystemProxy()
{
    // The address matters to the answer: its scheme and host decide which proxy applies and
    // whether an exception covers it.
    const QUrl ping(CServerAddress::parse(CIniFileSettings::instance()->getPingURL()).toUrl());
    return firstUsableHttpProxy(
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(ping, QNetworkProxyQuery::UrlRequest)));
}

QString CNetworkSettings::automaticProxyNote()
{
    return QCoreApplication::translate("CNetworkSettings",
        "Automatic proxy: taken from the environment variables http_proxy (https_proxy for https "
        "addresses, falling back to http_proxy) and no_proxy, in lower case, for the address of the "
        "ping service; all_proxy, upper-case names and the desktop's proxy settings are not read, and "
        "only an HTTP proxy is used. A proxy password found there is stored encrypted.");
}

QNetworkProxy CNetworkSettings::getProxy() const
{
    QMutexLocker locker(&m_Mutex);
    // DefaultProxy only points back to the application proxy and names no real one. A
    // default-constructed QNetworkProxy has this type, so it also shows a read before m_Proxy was
    // filled.
    if (!(m_Proxy.type() != QNetworkProxy::DefaultProxy))
        qvPrintAssert("m_Proxy.type() != QNetworkProxy::DefaultProxy", __FILE__, __LINE__);
    return m_Proxy;
}

void CNetworkSettings::setProxy(const QNetworkProxy &proxy)
{
    // Held over both steps, so that two concurrent calls cannot leave Qt with one proxy and
    // m_Proxy with the other. No doSettingsChanged is emitted here.
    QMutexLocker locker(&m_Mutex);
    QNetworkProxy::setApplicationProxy(proxy);
    m_Proxy = proxy;
    // Given by hand: no longer the system's.
    m_AutomaticProxy = false;
}

QString CNetworkSettings::getCurrentProxySettings() const
{
    QNetworkProxy proxy;
    bool automatic = false;
    {
        // Proxy and flag are copied under one lock so that they belong together; the text is built
        // after it is released.
        QMutexLocker locker(&m_Mutex);
        proxy = m_Proxy;
        automatic = m_AutomaticProxy;
    }
    // The multi-argument arg() fills the distinct place markers in rising order, so %1, %4 and %5
    // take host, port and type despite the gap. It replaces them in one pass, so a "%4" inside a
    // host name is not expanded.
    QString text = QStringLiteral("host: %1 port: %4 type: %5\n")
                       .arg(proxy.hostName(), QString::number(proxy.port()),
                           QLatin1String(networkSettingsProxyTypeName(proxy.type())));
    if (automatic)
        text += automaticProxyNote() + QLatin1Char('\n');
    return text;
}

bool CNetworkSettings::isAutomaticProxy() const
{
    QMutexLocker locker(&m_Mutex);
    return m_AutomaticProxy;
}

int CNetworkSettings::getPorts() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Ports;
}

quint64 CNetworkSettings::getBlocksize() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Blocksize;
}

bool CNetworkSettings::useBlocks() const
{
    QMutexLocker locker(&m_Mutex);
    return m_UseBlocks;
}

bool CNetworkSettings::isInitialized() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Initialized;
}

int CNetworkSettings::boundedPorts(qint64 ports)
{
    // Bounded in 64 bits before narrowing: a stored 4294967295 gives 64, where casting first would
    // give a negative int.
    return int(qBound(qint64(1), ports, qint64(cMaximumPorts)));
}

quint64 CNetworkSettings::boundedBlocksize(quint64 bytes)
{
    return qBound(cMinimumBlocksize, bytes, cMaximumBlocksize);
}

quint64 CNetworkSettings::boundedLogPageSize(quint64 pageSize)
{
    // The lower limit is 1 and not 0 because the page size is used as a divisor.
    return qBound(quint64(1), pageSize, cMaximumLogPageSize);
}

// ---- depots --------------------------------------------------------------------------

bool CNetworkSettings::getDepotURL(const QByteArray &globalDepotID, QString &url)
{
    CServerAccessKeyManager *keys = nullptr;
    {
        QMutexLocker locker(&m_Mutex);
        keys = m_ServerAccessKeyManager;
    }
    CServerAccessKeyFile key;
    // On false url is left untouched; the same holds when the key's type is not one of those
    // handled in depotURLFromKey.
    if (!keys || !keys->getLocalFileByGlobalDepotID(globalDepotID, key))
        return false;
    return depotURLFromKey(key, url);
}

bool CNetworkSettings::depotURLFromKey(const CServerAccessKeyFile &key, QString &url)
{
    switch (key.getType()) {
    case CServerAccessKeyFile::eQVP: {
        QString hostUrl = key.getHostUrl();
        hostUrl.replace(QLatin1String("http://"), QLatin1String("qvp://"), Qt::CaseInsensitive);
        // The own protocol over verified https keeps its TLS.
        hostUrl.replace(QLatin1String("https://"), QLatin1String("qvps://"), Qt::CaseInsensitive);
        url = hostUrl;
        return true;
    }
    case CServerAccessKeyFile::eWebDav:
    case CServerAccessKeyFile::eWebDavs: {
        QString path = key.getHostUrl() + key.getStartDir() + QLatin1Char('/');
        QString scheme;
        if (path.startsWith(QLatin1String("http://"))) {
            scheme = QStringLiteral("dav://");
            path.remove(QLatin1String("http://"), Qt::CaseInsensitive);
        }
        if (path.startsWith(QLatin1String("https://"))) {
            scheme = QStringLiteral("davs://");
            path.remove(QLatin1String("https://"), Qt::CaseInsensitive);
        }
        // Keys may already carry a dav scheme; it is taken off and put back in the same way, so
        // both spellings give the same URL.
        if (path.startsWith(QLatin1String("dav://"))) {
            scheme = QStringLiteral("dav://");
            path.remove(QLatin1String("dav://"));
        }
        if (path.startsWith(QLatin1String("davs://"))) {
            scheme = QStringLiteral("davs://");
            path.remove(QLatin1String("davs://"));
        }
        // Encoded, so that a password holding "@" or "/" still gives a readable address.
        url = scheme + CTransferUrl2::encodedCredential(key.getUserName()) + QLatin1Char(':')
            + CTransferUrl2::encodedCredential(key.getPassword()) + QLatin1Char('@') + path;
        return true;
    }
    default:
        return false;
    }
}

bool CNetworkSettings::getLogPageSize(unsigned int spaceID, unsigned long long &pageSize)
{
    CServerAccessKeyManager *keys = nullptr;
    {
        QMutexLocker locker(&m_Mutex);
        keys = m_ServerAccessKeyManager;
    }
    const CSpaceFacadeDepotLookup spaces;
    return logPageSize(spaceID, pageSize, spaces, keys);
}

bool CNetworkSettings::logPageSize(unsigned int spaceID, unsigned long long &pageSize,
    const ISpaceDepotLookup &spaces, CServerAccessKeyManager *keys)
{
    pageSize = cDefaultLogPageSize;
    // Answered before keys is looked at, so a space on the own protocol succeeds even with a null
    // key manager.
    if (!spaces.isWebDAV(spaceID))
        return true;
    QString globalDepotID;
    if (!keys || !spaces.getGlobalDepotIDForSpace(spaceID, globalDepotID))
        return false;

    CServerAccessKeyFile key;
    // An empty ID from a successful look-up is not an error: it selects the search by global space
    // ID below, while a failed look-up has already returned false.
    if (!globalDepotID.isEmpty()) {
        if (!keys->getLocalFileByGlobalDepotID(globalDepotID.toLatin1(), key))
            return false;
    } else {
        // A space on another member's depot: the key received for the space.
        QString globalSpaceID;
        if (!spaces.getGlobalIDForSpace(spaceID, globalSpaceID))
            return false;
        // With both IDs empty there is nothing left to find a key by.
        if (globalSpaceID.isEmpty()) {
            qvPrintAssert("!globalSpaceID.isEmpty()", __FILE__, __LINE__);
            return false;
        }
        if (!keys->getRemoteFileByGlobalSpaceID(globalSpaceID.toLatin1(), key))
            return false;
    }
    // A key may come from another member: a page size of 0 would divide by zero
    // in the log poller, a huge one make unbounded log folders.
    pageSize = boundedLogPageSize(key.getLogPageSize());
    // An out-of-range page size is corrected and logged but still counts as success: 0 becomes 1,
    // and 250000 becomes 100000.
    if (pageSize != key.getLogPageSize())
        QV_LOG_WARNING << "log page size" << key.getLogPageSize() << "of space" << spaceID
                       << "out of range, using" << pageSize;
    return true;
}
