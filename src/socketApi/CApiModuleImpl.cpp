#include "CApiModuleImpl.h"

#include "AChannelPeer.h"
#include "CApiModule.h"
#include "CChannelClient.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/IWatcherControl.h"
#include "dbapi/CDBAPI.h"
#include "ipcChannel/CApiConfig.h"
#include "socketApi/CChannelServer.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

namespace {
// The file-system events daemon's own server configuration lies in the installation's folder
// too; the main program connects to that server and never serves it.
const char cDaemonServerFile[] = "fsevents.ini";

QMutex s_DefaultsMutex;
QSet<QString> s_DefaultConfigDirs;
QString s_DefaultDataBaseName;
} // namespace

void CApiModuleImpl::setDefaultConfigDirs(const QSet<QString> &dirs)
{
    QMutexLocker locker(&s_DefaultsMutex);
    s_DefaultConfigDirs = dirs;
}

void CApiModuleImpl::setDefaultDataBaseName(const QString &name)
{
    QMutexLocker locker(&s_DefaultsMutex);
    s_DefaultDataBaseName = name;
}

CApiModuleImpl::CApiModuleImpl()
    : QObject(nullptr)
    , m_DataBase(nullptr)
    , m_ShuttingDown(false)
{
    qRegisterMetaType<QList<quint32>>("QList<quint32>");
}

CApiModuleImpl::~CApiModuleImpl()
{
    if (!m_ShuttingDown && !m_Peers.isEmpty())
        QV_LOG_WARNING << "";
    // The peers go before the configurations they run on.
    const QList<AChannelPeer *> peers = findChildren<AChannelPeer *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(peers);
    m_Peers.clear();
    qDeleteAll(m_Configs);
    m_Configs.clear();
    qDeleteAll(m_Retired);
    m_Retired.clear();
    delete m_DataBase;
}

QObject *CApiModuleImpl::getIStatusInfoProducer() const
{
    return const_cast<CApiModuleImpl *>(this);
}

QObject *CApiModuleImpl::getIStatusInfoConsumer() const
{
    return const_cast<CApiModuleImpl *>(this);
}

CDBAPI *CApiModuleImpl::dataBase()
{
    if (!m_DataBase) {
        QString name = m_DataBaseName;
        if (name.isEmpty()) {
            QMutexLocker locker(&s_DefaultsMutex);
            name = s_DefaultDataBaseName;
        }
        m_DataBase = new CDBAPI(QStringLiteral("SocketApi"), name);
    }
    return m_DataBase;
}

void CApiModuleImpl::initialize()
{
    refreshConfigs();
}

void CApiModuleImpl::finalize()
{
    delete m_DataBase;
    m_DataBase = nullptr;
}

QString CApiModuleImpl::getIdentifierByConfigID(unsigned int configID) const
{
    QMutexLocker locker(&m_ConfigsMutex);
    const CApiConfig *config = m_Configs.value(configID);
    return config ? config->m_ClientIdentifier : QString();
}

bool CApiModuleImpl::getAllApiIDs(QList<unsigned int> &ids) const
{
    QMutexLocker locker(&m_ConfigsMutex);
    ids = m_Configs.keys();
    return true;
}

bool CApiModuleImpl::addConfig(const QString &path)
{
    QV_LOG_WARNING << "config file already registed" << path << "as id" << 0;
    return false;
}

QStringList CApiModuleImpl::findConfigFiles() const
{
    QSet<QString> dirs = m_ConfigDirs;
    if (dirs.isEmpty()) {
        QMutexLocker locker(&s_DefaultsMutex);
        dirs = s_DefaultConfigDirs;
    }
    if (dirs.isEmpty())
        dirs = QV2GlobalData()->getSocketApiConfigDirs();
    QStringList found;
    for (const QString &dir : dirs) {
        const QDir folder(dir);
        if (!folder.exists())
            continue;
        const QFileInfoList entries = folder.entryInfoList(
            {QStringLiteral("*.ini")}, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            // Only plain files: a link could name any file of the machine.
            if (entry.isSymLink() || !entry.isFile())
                continue;
            if (entry.fileName() == QLatin1String(cDaemonServerFile)) {
                QV_LOG_DEBUG << "skipping the daemon's own configuration" << entry.canonicalFilePath();
                continue;
            }
            QV_LOG_DEBUG << "found Api Configfile:" << entry.canonicalFilePath();
            found.append(entry.canonicalFilePath());
        }
    }
    QV_LOG_DEBUG << "config paths = " << QStringList(dirs.values());
    return found;
}

bool CApiModuleImpl::refreshConfigs()
{
    QStringList found = findConfigFiles();
    QList<CDBApiConfigEntry> rows;
    const bool ok = qvExceptionGuard(__FUNCTION__, "getAllApiConfigs", "! Unkown exception.", [&] {
        CDBAPI *db = dataBase();
        if (!db) {
            QV_LOG_CRITICAL << "no Database";
            throw 0;
        }
        QList<CDBApiConfigEntry> all;
        if (!db->getAllApiConfigs(all)) {
            QV_LOG_CRITICAL << "getAllApiConfigs statment failed";
            all.clear();
        }
        for (const CDBApiConfigEntry &row : qAsConst(all)) {
            const QString file = row.getConfigFile();
            if (found.contains(file)) {
                found.removeAll(file);
                rows.append(row);
                continue;
            }
            QV_LOG_DEBUG << "config entry in database, but not in fs. removing" << file;
            if (!db->deleteApiConfigEntryByID(row.getID()))
                QV_LOG_CRITICAL << "...failed";
        }
        for (const QString &file : qAsConst(found)) {
            QV_LOG_DEBUG << "adding new config file to db" << file;
            CDBApiConfigEntry entry;
            entry.setConfigFile(file);
            unsigned int id = 0;
            if (db->insertApiConfigEntry(entry, id) && id != 0) {
                entry.setID(id);
                rows.append(entry);
            } else {
                QV_LOG_CRITICAL << "...failed";
            }
        }
        QMap<quint32, CApiConfig *> configs;
        for (const CDBApiConfigEntry &row : qAsConst(rows)) {
            auto *config = new CApiConfig(row.getConfigFile());
            config->readConfig();
            delete configs.value(row.getID());
            configs.insert(row.getID(), config);
        }
        // The running peers keep the configuration they were started with.
        QMutexLocker locker(&m_ConfigsMutex);
        for (CApiConfig *old : qAsConst(m_Configs)) {
            bool inUse = false;
            for (AChannelPeer *peer : qAsConst(m_Peers))
                inUse = inUse || peer->getConfiguration() == old;
            if (inUse)
                m_Retired.append(old);
            else
                delete old;
        }
        m_Configs = configs;
        if (rows.isEmpty() && !found.isEmpty()) {
            QV_LOG_CRITICAL << "configs found, but no configs in db";
            for (const QString &file : qAsConst(found))
                QV_LOG_CRITICAL << QFileInfo(file).absoluteFilePath() << "failed";
        }
    });
    if (!ok)
        return false;
    QList<quint32> ids;
    getAllApiIDs(ids);
    emit configsRefreshed(ids);
    return true;
}

void CApiModuleImpl::onModuleStartUp()
{
    m_ShuttingDown = false;
    refreshConfigs();
    emit startingUp(CModuleTypes::eSocketApi, 0);
    if (m_Configs.isEmpty())
        QV_LOG_DEBUG << "Nothing to do";
    for (quint32 id : m_Configs.keys())
        onModuleStartUp(id);
    emit started(CModuleTypes::eSocketApi, 0);
}

void CApiModuleImpl::onModuleStartUp(quint32 configID)
{
    CApiConfig *config = m_Configs.value(configID);
    if (!config || m_Peers.contains(configID))
        return;
    if (!config->readConfig()) {
        QV_LOG_WARNING << "cannot read config" << config->m_FileName << config->getLastError();
        return;
    }
    AChannelPeer *peer = nullptr;
    if (config->m_IsServer) {
        peer = new CChannelServer(configID, config, this);
    } else {
        // The daemon's socket appears a moment after the daemon is started: its link keeps
        // trying for about half a minute instead of ending at once; a daemon not up by then is
        // started again through the end of the link (see reconnectPeer).
        CChannelClient::Options options;
        options.retryUntilUp = getIdentifierByConfigID(configID) == CApiModule::fsEventsDaemonIdentifier();
        options.firstPauseMs = 100;
        options.lastPauseMs = 5000;
        options.maxRetries = 12;
        if (options.retryUntilUp) {
            // The daemon writes its pid file before it listens: its channels connect only once
            // its socket stands.
            const QString socket
                = config->m_SocketType == CSocketBase::eLocalSocket ? config->m_LocalPipeName : QString();
            // Without a supervisor (a test of the socket API alone) nothing tells: every try goes.
            options.serverUp = [socket] {
                IWatcherControl *control = IWatcherControl::current();
                return !control || control->isDaemonListening(socket);
            };
        }
        peer = new CChannelClient(configID, config, this, options);
    }
    peer->registerIStatusInfoConsumer(this);
    m_Peers.insert(configID, peer);
    m_PeerRunning[configID].start();
    peer->onStartUp();
}

void CApiModuleImpl::reconnectPeer(quint32 configID)
{
    if (m_ShuttingDown)
        return;
    const auto running = m_PeerRunning.constFind(configID);
    const qint64 ranForMs
        = running != m_PeerRunning.constEnd() && running->isValid() ? running->elapsed() : -1;
    const int pauseMs = m_ReconnectBackOff[configID].pauseAfterRun(ranForMs);
    QV_LOG_WARNING << "the channel of configuration" << configID << "is gone; opening it again in" << pauseMs
                   << "ms";
    QTimer::singleShot(pauseMs, this, [this, configID] {
        if (m_ShuttingDown || m_Peers.contains(configID))
            return;
        if (getIdentifierByConfigID(configID) == CApiModule::fsEventsDaemonIdentifier()) {
            // The daemon's channel went, perhaps with the daemon: the supervisor brings it up.
            if (IWatcherControl *control = IWatcherControl::current())
                control->startDaemonIfDown();
        }
        onModuleStartUp(configID);
    });
}

void CApiModuleImpl::onModuleShutDown()
{
    // The module thread's end asks again after the module has already shut its peers down.
    if (m_ShuttingDown && m_Peers.isEmpty())
        return;
    m_ShuttingDown = true;
    emit shuttingDown(CModuleTypes::eSocketApi, 0);
    if (m_Peers.isEmpty()) {
        QV_LOG_DEBUG << "nothing to shut down.";
        emit shutDown(CModuleTypes::eSocketApi, 0);
        return;
    }
    for (quint32 id : m_Peers.keys())
        onModuleShutDown(id);
}

void CApiModuleImpl::onModuleShutDown(quint32 configID)
{
    QV_LOG_DEBUG << configID;
    if (!m_Peers.contains(configID))
        return;
    AChannelPeer *peer = m_Peers.value(configID);
    if (!peer) {
        qvPrintAssert("peer != 0", __FILE__, __LINE__);
        return;
    }
    peer->onShutDown();
}

void CApiModuleImpl::checkType(quint32 type) const
{
    if (type != quint32(CModuleTypes::eSocketApi))
        qvThrowAssert("type == CModuleTypes::eSocketApi", __FILE__, __LINE__);
}

void CApiModuleImpl::onStartingUp(quint32 type, quint32 peerID)
{
    checkType(type);
    emit startingUp(type, peerID);
}

void CApiModuleImpl::onStarted(quint32 type, quint32 peerID)
{
    checkType(type);
    emit started(type, peerID);
}

void CApiModuleImpl::onShuttingDown(quint32 type, quint32 peerID)
{
    checkType(type);
    emit shuttingDown(type, peerID);
}

void CApiModuleImpl::onShutDown(quint32 type, quint32 peerID)
{
    checkType(type);
    AChannelPeer *peer = m_Peers.value(peerID);
    if (peer) {
        QV_LOG_DEBUG << "emit shut down for peer" << peerID;
        peer->unregisterIStatusInfoConsumer(this);
        emit shutDown(type, peerID);
        peer->deleteLater();
    }
    m_Peers.remove(peerID);
    QV_LOG_DEBUG << "peer" << peerID << (m_Peers.isEmpty() ? "true" : "false")
                 << (m_ShuttingDown ? "true" : "false");
    if (m_Peers.isEmpty() && m_ShuttingDown) {
        emit shutDown(CModuleTypes::eSocketApi, 0);
        finalize();
    }
}

void CApiModuleImpl::onReady(quint32 type, quint32 peerID)
{
    checkType(type);
    emit ready(type, peerID);
}

void CApiModuleImpl::onBusy(quint32 type, quint32 peerID)
{
    checkType(type);
    emit busy(type, peerID);
}

void CApiModuleImpl::onAbort(quint32 type, quint32 peerID)
{
    checkType(type);
    if (AChannelPeer *peer = m_Peers.value(peerID))
        peer->onShutDown();
    emit abort(type, peerID);
}

void CApiModuleImpl::onOverload(quint32 type, quint32 peerID)
{
    checkType(type);
    emit overload(type, peerID);
}
