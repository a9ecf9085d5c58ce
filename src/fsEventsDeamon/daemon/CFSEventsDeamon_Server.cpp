#include "CFSEventsDeamon.h"

#include "fsEventsDeamon/daemon/channel/CChannelServer.h"
#include "ipcChannel/CApiConfig.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
// A daemon that no main program reaches ends by itself.
const int cFirstClientTimeoutMs = 60000;
} // namespace

QString CFSEventsDeamon::configFile()
{
    // Not in the resources' "api" folder: the main program reads every file there as one of its
    // own configurations, and this one would make it serve the daemon's socket.
    return resourcesFolder() + QStringLiteral("fsEventsDaemon/api/fsevents.ini");
}

void CFSEventsDeamon::setDataFolder(const QString &folder)
{
    m_DataFolder = folder;
}

bool CFSEventsDeamon::initDeamon()
{
    if (m_Server)
        return false;
    const QString path = configFile();
    if (!QFileInfo::exists(path)) {
        QV_LOG_CRITICAL << "no api config found" << path;
        return false;
    }
    auto *config = new CApiConfig(path);
    if (!config->readConfig(m_DataFolder)) {
        QV_LOG_CRITICAL << "cannot read config" << config->m_ErrorString;
        delete config;
        return false;
    }
    delete m_ApiConfig;
    m_ApiConfig = config;
    m_Server = new Daemon::CChannelServer(1, m_ApiConfig, this);
    bool result = m_Server->registerIStatusInfoConsumer(this);
    QV_THROW_ASSERT(result);
    result = bool(connect(m_Server, &Daemon::CChannelServer::allClientsDisconnected, this,
        &CFSEventsDeamon::onQuorvexDisconnected));
    QV_THROW_ASSERT(result);
    return true;
}

QString CFSEventsDeamon::configuredLogLevel() const
{
    return m_ApiConfig ? m_ApiConfig->m_LogLevel : QString();
}

void CFSEventsDeamon::start()
{
    if (!m_Server)
        return;
    m_Server->onStartUp();
    QTimer::singleShot(cFirstClientTimeoutMs, this, [this] {
        if (m_Server && m_Server->channelCount() == 0 && !m_HadClient) {
            QV_LOG_WARNING << "no main program connected; ending";
            QCoreApplication::quit();
        }
    });
}

void CFSEventsDeamon::stop()
{
    stopListener();
    if (m_Server) {
        m_Server->onShutDown();
        m_Server->deleteLater();
        m_Server = nullptr;
    }
}
