#pragma once

// The daemon's side of the watcher module as a test sees it: a notification producer standing
// where the socket channel's "fsnotification" handler stands, a control-command consumer standing
// where its control-command handler stands, and receivers standing where the supervisor, the rule
// engine and the scanner stand. Each records what reached it and releases every guarded payload
// once, as the real receivers do.

#include "QV2Interfaces/CFSJobTypes.h"
#include "QV2Interfaces/IFSEventControlCommandConsumer.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/IFSNotificationProducer.h"
#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include "StatusRecorder.h"

class CFSEventControlCommand;
class CFSNotification;
class CFileSystemScanJob;

namespace WatcherTest {

using ::CStatusRecorder;

// The daemon's end of the control-command channel: records each command as
// "<type name> <space> <value>" and releases it.
class CFakeCommandConsumer : public QObject, public IFSEventControlCommandConsumer
{
    Q_OBJECT

public:
    QObject *getIFSEventControlCommandConsumer() const override
    {
        return const_cast<CFakeCommandConsumer *>(this);
    }

    QStringList commands() const;
    void clear();

public slots:
    void onControlCommand(CFSEventControlCommand *command) override;

private:
    mutable QMutex m_Mutex;
    QStringList m_Commands;
};

// The daemon's end of the notification channel: sends notifications the way the channel's
// handler does (a guarded copy to every receiver, its own reference released).
class CFakeNotificationProducer : public QObject, public IFSNotificationProducer
{
    Q_OBJECT

public:
    QObject *getIFSNotificationProducer() const override
    {
        return const_cast<CFakeNotificationProducer *>(this);
    }

    // A notification of the given space and type for the item `name` in the folder `path`.
    static CFSNotification *make(
        quint32 spaceID, CFSJobTypes::TFSJobType type, const QString &path, const QString &name);
    // Hands `notification` over: the caller's reference goes with it.
    void send(CFSNotification *notification);

signals:
    void newFSNotification(CFSNotification *notification);
};

// Stands where the rule engine stands: records each notification as "<space> <type name> <path><name>".
class CNotificationRecorder : public QObject, public IFSNotificationConsumer
{
    Q_OBJECT

public:
    QObject *getIFSNotificationConsumer() const override { return const_cast<CNotificationRecorder *>(this); }

    QStringList notifications() const;

public slots:
    void onNewFSNotification(CFSNotification *notification) override;

private:
    mutable QMutex m_Mutex;
    QStringList m_Notifications;
};

// Stands where the scanner stands: records each scan job as "<space> <folder>".
class CScanJobRecorder : public QObject, public IScanJobConsumer
{
    Q_OBJECT

public:
    QObject *getIScanJobConsumer() const override { return const_cast<CScanJobRecorder *>(this); }

    QStringList jobs() const;
    void clear();

public slots:
    void onNewFileSystemScanJob(CFileSystemScanJob *job) override;

private:
    mutable QMutex m_Mutex;
    QStringList m_Jobs;
};

} // namespace WatcherTest
