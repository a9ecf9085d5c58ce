#pragma once

#include "QV2Interfaces/IStatusInfoConsumer.h"

#include <QMutex>
#include <QObject>
#include <QStringList>

// A module's status consumer for tests: records every status report as "<signal> <type> <space>",
// from any thread.
class CStatusRecorder : public QObject, public IStatusInfoConsumer
{
    Q_OBJECT

public:
    QObject *getIStatusInfoConsumer() const override { return const_cast<CStatusRecorder *>(this); }

    QStringList reports() const;
    void clear();

public slots:
    void onStartingUp(quint32 type, quint32 spaceID) override { record("startingUp", type, spaceID); }
    void onStarted(quint32 type, quint32 spaceID) override { record("started", type, spaceID); }
    void onShuttingDown(quint32 type, quint32 spaceID) override { record("shuttingDown", type, spaceID); }
    void onShutDown(quint32 type, quint32 spaceID) override { record("shutDown", type, spaceID); }
    void onReady(quint32 type, quint32 spaceID) override { record("ready", type, spaceID); }
    void onBusy(quint32 type, quint32 spaceID) override { record("busy", type, spaceID); }
    void onAbort(quint32 type, quint32 spaceID) override { record("abort", type, spaceID); }
    void onOverload(quint32 type, quint32 spaceID) override { record("overload", type, spaceID); }

protected:
    // Called after each report is recorded, without the recorder's lock: a test may call back
    // into the module from here.
    virtual void afterReport() { }

private:
    void record(const char *what, quint32 type, quint32 spaceID);

    mutable QMutex m_Mutex;
    QStringList m_Reports;
};
