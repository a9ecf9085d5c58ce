#pragma once

#include "QV2Interfaces/IStatusInfoProducer.h"
#include "threading/CSingleton.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>

// The socket-API module: the least the program needs until the local socket channel and its
// protocols are built. It reports its own status and that of its channel peers, and keeps the
// table of API configurations (id to client identifier); it opens no channel and loads no
// configuration file yet, so its table stays empty unless it is given one.
class CApiModule : public QObject, public IStatusInfoProducer, public CSingleton<CApiModule>
{
    Q_OBJECT
    friend class CSingleton<CApiModule>;

public:
    ~CApiModule() override;

    QObject *getIStatusInfoProducer() const override;
    bool registerIStatusInfoConsumer(IStatusInfoConsumer *consumer) override;
    bool unregisterIStatusInfoConsumer(IStatusInfoConsumer *consumer) override;

    // The client identifier of the configuration with that id; empty when there is none.
    QString getIdentifierByConfigID(quint32 configID) const;
    // The client identifier that the file-system events daemon's channel configuration carries.
    static QString fsEventsDaemonIdentifier();

    // Replaces the configuration table and emits configsRefreshed with its ids in ascending order.
    void setConfigurations(const QHash<quint32, QString> &identifiers);
    // Peer reports, queued as the channel threads would send them: started, shut down (after
    // shutting down) or aborted, with the module type SocketAPI and the configuration id.
    void reportPeerConnected(quint32 configID);
    void reportPeerDisconnected(quint32 configID);
    void reportPeerAborted(quint32 configID);
    bool isStarted() const;

public slots:
    void onModuleStartUp();
    void onModuleShutDown();

signals:
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);

    void configsRefreshed(QList<quint32> configIDs);

private:
    CApiModule();

    mutable QMutex m_Mutex;
    bool m_Started;
    QHash<quint32, QString> m_Identifiers;
};
