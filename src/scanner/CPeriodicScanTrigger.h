#pragma once

#include "QV2Interfaces/IScanJobProducer.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <functional>

class QTimer;

// The periodic scan trigger: on every timeout of its repeating timer it makes a scan job of the
// whole space for every active space. The program builds it but does not start it: scans run on
// request (the manual trigger, the archiver, the synchroniser).
class CPeriodicScanTrigger : public QObject, public IScanJobProducer
{
    Q_OBJECT

public:
    // Lists the active spaces as three parallel lists (local IDs, root paths, global IDs); false
    // when they cannot be read.
    typedef std::function<bool(QList<unsigned int> &spaceIDs, QStringList &rootPaths, QStringList &globalIDs)>
        TSpaceLister;

    static constexpr quint32 C_DEFAULT_INTERVAL_MSECS = 60000;
    static constexpr quint32 C_DEFAULT_START_MSECS = 8000;

    // `lister` null: the active spaces of the space facade.
    explicit CPeriodicScanTrigger(QObject *parent = nullptr, const TSpaceLister &lister = TSpaceLister());
    ~CPeriodicScanTrigger() override;

    QObject *getIScanJobProducer() const override;

    quint32 getTriggerInterval() const;
    // Whether the timer runs, and its current period in milliseconds (-1 without a timer).
    bool isTriggerActive() const;
    int activeInterval() const;

public slots:
    void startTrigger(quint32 msec);
    void startTrigger();
    void stopTrigger();
    void setTriggerInterval(quint32 msec);
    void onTimeOut();

signals:
    void newFileSystemScanJob(CFileSystemScanJob *job);

private:
    void generateScanJobs();

    QTimer *m_Trigger;
    mutable QMutex m_Mutex;
    quint32 m_Interval;
    TSpaceLister m_Lister;
};
