#pragma once

#include "QV2Interfaces/ISpaceObserverNotificationProducer.h"
#include "threading/CSingleton.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

class ISpaceObserverNotificationConsumer;

// The least the program needs of the space observer until the archiver is built: it keeps the
// observed root folders and reports one that is gone or is no longer a folder.
class CFSSpaceObserver : public QObject,
                         public ISpaceObserverNotificationProducer,
                         public CSingleton<CFSSpaceObserver>
{
    Q_OBJECT
    friend class CSingleton<CFSSpaceObserver>;

public:
    ~CFSSpaceObserver() override;

    QObject *getISpaceObserverNotificationProducer() const override;
    bool registerSpaceObserverNotificationConsumer(ISpaceObserverNotificationConsumer *consumer);
    bool unregisterSpaceObserverNotificationConsumer(ISpaceObserverNotificationConsumer *consumer);

    // Starts observing the space's root folder; false when the folder does not exist or the
    // space is observed already.
    bool addSpace(quint32 spaceID, const QString &rootPath);
    // Stops observing the space; false when it was not observed.
    bool removeSpace(quint32 spaceID);
    bool isObserved(quint32 spaceID) const;
    QString observedPath(quint32 spaceID) const;

    // How often the observed root folders are checked.
    static const int cCheckIntervalMs = 5000;

public slots:
    // Checks every observed root folder once: a missing one is reported lost, one that is no
    // longer a folder invalid; either way the space is no longer observed.
    void checkSpaces();

signals:
    void spaceRootPathChanged(quint32 spaceID, const QString &newRootPath, const QString &oldRootPath);
    void spaceRootPathLost(quint32 spaceID, const QString &lostSpaceRootPath);
    void invalidSpaceRootPath(quint32 spaceID, const QString &spaceRootPath);

private:
    CFSSpaceObserver();

    mutable QMutex m_Mutex;
    QHash<quint32, QString> m_Spaces;
    QTimer m_CheckTimer;
};
