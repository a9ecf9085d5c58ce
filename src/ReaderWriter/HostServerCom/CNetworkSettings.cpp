#include "CNetworkSettings.h"

#include "IniFile/CIniFileSettings.h"
#include "IniFile/CServerAccessKeyManager.h"
#include "threading/LogMessageTemplate.h"

#include <QNetworkProxyFactory>

CNetworkSettings::CNetworkSettings()
    : m_Proxy(QNetworkProxy::NoProxy)
    , m_AutomaticProxy(false)
    , m_Ports(0)
    , m_BlockSize(0)
    , m_UseBlocks(false)
    , m_Initialized(false)
{
    registerMetaTypes();
}

CNetworkSettings::~CNetworkSettings() = default;

void CNetworkSettings::registerMetaTypes()
{
    static const int id
        = qRegisterMetaType<CNetworkSettings::TAuthentication>("CNetworkSettings::TAuthentication");
    Q_UNUSED(id)
}

void CNetworkSettings::reinit()
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    QNetworkProxy proxy;
    const int kind = settings->readIncompleteProxySettings(proxy);
    const bool automatic = (kind == CIniFileSettings::eAutomaticProxy);
    const quint32 ports = settings->getPorts();
    const quint64 blockSize = settings->getBlocksize();
    const bool useBlocks = settings->getUseBlocks();

    if (automatic) {
        // The system's proxy per request; an application proxy would override it.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    } else {
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(proxy);
    }

    {
        QMutexLocker locker(&m_Mutex);
        m_Proxy = proxy;
        m_AutomaticProxy = automatic;
        m_Ports = ports;
        m_BlockSize = blockSize;
        m_UseBlocks = useBlocks;
        m_Initialized = true;
    }
    // Host and type only: the proxy's user and password stay out of the log.
    QV_LOG_DEBUG << "network settings: proxy" << (automatic ? "automatic" : "from settings") << proxy.type()
                 << proxy.hostName() << proxy.port() << "ports" << ports << "block size" << blockSize;

    if (!CServerAccessKeyManager::instance()->loadFiles())
        QV_LOG_WARNING << "server access key files not loaded completely";
    emit doSettingsChanged();
}

QNetworkProxy CNetworkSettings::getProxy() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Proxy;
}

bool CNetworkSettings::isAutomaticProxy() const
{
    QMutexLocker locker(&m_Mutex);
    return m_AutomaticProxy;
}

quint32 CNetworkSettings::getPorts() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Ports;
}

quint64 CNetworkSettings::getBlockSize() const
{
    QMutexLocker locker(&m_Mutex);
    return m_BlockSize;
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
