#pragma once

// Receivers that stand where the supervisor and the archiver's job consumer stand when the
// archiver's facade and job generator are tested: they record what reaches them.

#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class CArchiveJob;

namespace FacadeTest {

// Records every status report as "<signal> <type> <space>".
class CStatusRecorder : public QObject, public IStatusInfoConsumer
{
    Q_OBJECT

public:
    QObject *getIStatusInfoConsumer() const override { return const_cast<CStatusRecorder *>(this); }

    QStringList reports;
    // The reports of one signal only.
    QStringList only(const QString &signal) const;

public slots:
    void onStartingUp(quint32 type, quint32 spaceID) override { record("startingUp", type, spaceID); }
    void onStarted(quint32 type, quint32 spaceID) override { record("started", type, spaceID); }
    void onShuttingDown(quint32 type, quint32 spaceID) override { record("shuttingDown", type, spaceID); }
    void onShutDown(quint32 type, quint32 spaceID) override { record("shutDown", type, spaceID); }
    void onReady(quint32 type, quint32 spaceID) override { record("ready", type, spaceID); }
    void onBusy(quint32 type, quint32 spaceID) override { record("busy", type, spaceID); }
    void onAbort(quint32 type, quint32 spaceID) override { record("abort", type, spaceID); }
    void onOverload(quint32 type, quint32 spaceID) override { record("overload", type, spaceID); }

private:
    void record(const char *what, quint32 type, quint32 spaceID);
};

// What a received job carried, read before the job is released.
struct SJob
{
    int type = 0;
    int creator = 0;
    quint32 spaceID = 0;
    QString sourcePath;
    QString sourceName;
    QString targetPath;
    QString targetName;
    quint64 sourceFSID = 0;
    quint64 targetFSID = 0;
    bool force = false;
    bool scanAfterFailure = false;
    qint64 size = 0;
    QDateTime created;
    QDateTime timeStamp;
    QString text;
};

// Takes archive jobs like the archiver does, keeps what they carried and releases each at once.
class CJobRecorder : public QObject, public IArchiveJobConsumer
{
    Q_OBJECT

public:
    QObject *getIArchiveJobConsumer() const override { return const_cast<CJobRecorder *>(this); }

    QList<SJob> jobs;

public slots:
    void onNewArchiveJob(CArchiveJob *job) override;
};

} // namespace FacadeTest
