#pragma once

#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "threading/CRestartBackOff.h"

#include <QElapsedTimer>
#include <QHash>

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class AChannelPeer;
class CApiConfig;
class CDBAPI;

// The worker of the socket-API module, in the module's thread: it registers every ".ini" file of
// the socket-API folders in the database (which gives it a stable id), runs one server or client
// peer per configuration, and relays every peer's status, with module type SocketAPI.
class CApiModuleImpl : public QObject, public IStatusInfoProducer, public IStatusInfoConsumer
{
    Q_OBJECT

public:
    CApiModuleImpl();
    ~CApiModuleImpl() override;

    QObject *getIStatusInfoProducer() const override;
    QObject *getIStatusInfoConsumer() const override;

    bool refreshConfigs();
    CDBAPI *dataBase();
    QString getIdentifierByConfigID(unsigned int configID) const;
    bool getAllApiIDs(QList<unsigned int> &ids) const;
    bool addConfig(const QString &path);
    void initialize();
    void finalize();
    AChannelPeer *peer(quint32 configID) const { return m_Peers.value(configID); }
    bool isShuttingDown() const { return m_ShuttingDown; }

    // Where the configuration files are looked for and which database holds their table; the
    // program's own folders and database unless set (tests set both).
    void setConfigDirs(const QSet<QString> &dirs) { m_ConfigDirs = dirs; }
    void setDataBaseName(const QString &name) { m_DataBaseName = name; }
    // The same for every worker that has no folders or database of its own (set before the
    // module is made, so that the module itself is made where the program makes it).
    static void setDefaultConfigDirs(const QSet<QString> &dirs);
    static void setDefaultDataBaseName(const QString &name);

public slots:
    void onModuleStartUp();
    void onModuleShutDown();
    void onModuleShutDown(quint32 configID);
    void onModuleStartUp(quint32 configID);
    // The peer of the configuration ended while the module runs (its other end went away): it is
    // started again after a pause that grows while it keeps ending soon after its start. For the
    // file-system daemon's configuration the daemon is started first when no daemon runs (it ends
    // when its last client goes, and may have failed).
    void reconnectPeer(quint32 configID);

    void onStartingUp(quint32 type, quint32 peerID) override;
    void onStarted(quint32 type, quint32 peerID) override;
    void onShuttingDown(quint32 type, quint32 peerID) override;
    void onShutDown(quint32 type, quint32 peerID) override;
    void onReady(quint32 type, quint32 peerID) override;
    void onBusy(quint32 type, quint32 peerID) override;
    void onAbort(quint32 type, quint32 peerID) override;
    void onOverload(quint32 type, quint32 peerID) override;

signals:
    void configsRefreshed(QList<quint32> validIds);
    void startingUp(quint32 type, quint32 peerID);
    void started(quint32 type, quint32 peerID);
    void shuttingDown(quint32 type, quint32 peerID);
    void shutDown(quint32 type, quint32 peerID);
    void ready(quint32 type, quint32 peerID);
    void busy(quint32 type, quint32 peerID);
    void abort(quint32 type, quint32 peerID);
    void overload(quint32 type, quint32 peerID);

private:
    QStringList findConfigFiles() const;
    void checkType(quint32 type) const;

    QMap<quint32, AChannelPeer *> m_Peers;
    QMap<quint32, CApiConfig *> m_Configs;
    CDBAPI *m_DataBase;
    bool m_ShuttingDown;
    QSet<QString> m_ConfigDirs;
    QString m_DataBaseName;
    // The identifier look-up comes from other threads; a refresh replaces the table under it.
    mutable QMutex m_ConfigsMutex;
    // Configurations replaced while a peer still ran on them.
    QList<CApiConfig *> m_Retired;
    // Per configuration: since when its peer runs, and the pauses before it is started again.
    QHash<quint32, QElapsedTimer> m_PeerRunning;
    QHash<quint32, CRestartBackOff> m_ReconnectBackOff;
};
