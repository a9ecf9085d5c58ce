#pragma once

// Producing and consuming test classes for every interface pair, and a harness that reaches a
// pair's register and unregister operations from either side.

#include "QV2Interfaces/CInterfaceWiring.h"
#include "QV2Interfaces/IArchiveCacheProgressInfoConsumer.h"
#include "QV2Interfaces/IArchiveCacheProgressInfoProducer.h"
#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IArchiveJobProducer.h"
#include "QV2Interfaces/IArchiveManagerStatusConsumer.h"
#include "QV2Interfaces/IArchiveManagerStatusProducer.h"
#include "QV2Interfaces/IDelayedFileEventInfoConsumer.h"
#include "QV2Interfaces/IDelayedFileEventInfoProducer.h"
#include "QV2Interfaces/IDelayedFileInfoConsumer.h"
#include "QV2Interfaces/IDelayedFileInfoProducer.h"
#include "QV2Interfaces/IEventConsumer.h"
#include "QV2Interfaces/IEventProducer.h"
#include "QV2Interfaces/IFSFilterInfoConsumer.h"
#include "QV2Interfaces/IFSFilterInfoProducer.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/IFSNotificationProducer.h"
#include "QV2Interfaces/IFSRuleEngineJobConsumer.h"
#include "QV2Interfaces/IFSRuleEngineJobProducer.h"
#include "QV2Interfaces/IGuiNotificationConsumer.h"
#include "QV2Interfaces/IGuiNotificationProducer.h"
#include "QV2Interfaces/IHistoryEventConsumer.h"
#include "QV2Interfaces/IHistoryEventProducer.h"
#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/IScanJobProducer.h"
#include "QV2Interfaces/ISpaceObserverNotificationConsumer.h"
#include "QV2Interfaces/ISpaceObserverNotificationProducer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"

#include <QObject>
#include <QStringList>
#include <memory>

// The texts both sides of a call agree on: the emitter builds them from the values it sends, the
// receiving slot from the values it gets.
inline QString text(quint32 value)
{
    return QString::number(value);
}
inline QString text(quint8 value)
{
    return QString::number(value);
}
inline QString text(int value)
{
    return QString::number(value);
}
inline QString text(qint64 value)
{
    return QString::number(value);
}
inline QString text(quint64 value)
{
    return QString::number(value);
}
inline QString text(const QString &value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}
inline QString text(CBlobConverter::TConvertError value)
{
    return QStringLiteral("error:%1").arg(static_cast<qint32>(value));
}
template <typename T> inline QString text(T *pointer)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(pointer), 0, 16);
}

inline QString callText(const QByteArray &slot, const QStringList &args)
{
    return QString::fromLatin1(slot) + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Base of the test's producing and consuming classes: writes every slot call into a shared log and
// can fall back to the interface's default getter.
class CTestObject : public QObject
{
    Q_OBJECT

public:
    void setLog(QStringList *log) { m_Log = log; }
    void setHidden(bool hidden) { m_Hidden = hidden; }

protected:
    bool hidden() const { return m_Hidden; }
    QObject *self() const { return const_cast<CTestObject *>(this); }
    void record(const char *slot, const QStringList &args)
    {
        if (m_Log)
            m_Log->append(callText(QByteArray(slot), args));
    }

private:
    QStringList *m_Log = nullptr;
    bool m_Hidden = false;
};

class TestArchiveCacheProgressInfoProducer : public CTestObject, public IArchiveCacheProgressInfoProducer
{
    Q_OBJECT
public:
    QObject *getIArchiveCacheProgressInfoProducer() const override
    {
        return hidden() ? IArchiveCacheProgressInfoProducer::getIArchiveCacheProgressInfoProducer() : self();
    }
    QList<IArchiveCacheProgressInfoConsumer *> peers() const { return m_ArchiveCacheProgressInfoConsumers; }
signals:
    void archiveProcessingStarted();
    void archiveProcessingFinished();
    void checkArchiveStarted();
    void checkArchiveFinished();
    void cleanUpFragmentsStarted();
    void cleanUpFragmentsFinished();
    void checkArchiveProgress(quint32 total, quint32 actual, qint64 bytes);
    void cleanUpArchiveCacheStarted(qint64 archiveSize);
    void cleanUpArchiveCacheFinished(qint64 archiveSize);
    void cleanUpArchiveCacheProgress(quint32 total, quint32 actual, qint64 bytes);
    void scanArchiveStarted(quint32 type);
    void scanArchiveFinished(quint32 type);
    void moveArchiveStarted(quint32 type, qint64 size);
    void moveArchiveFinished(quint32 type, qint64 size);
    void moveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void safeMoveArchiveStarted(quint32 type, qint64 size);
    void safeMoveArchiveFinished(quint32 type, qint64 size);
    void safeMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void exportArchiveStarted(quint32 type, qint64 size);
    void exportArchiveFinished(quint32 type, qint64 size);
    void exportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void importArchiveStarted(quint32 type, qint64 size);
    void importArchiveFinished(quint32 type, qint64 size);
    void importArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
    void deleteArchiveStarted(quint32 type, qint64 size);
    void deleteArchiveFinished(quint32 type, qint64 size);
    void deleteArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes);
};

class TestArchiveCacheProgressInfoConsumer : public CTestObject, public IArchiveCacheProgressInfoConsumer
{
    Q_OBJECT
public:
    QObject *getIArchiveCacheProgressInfoConsumer() const override
    {
        return hidden() ? IArchiveCacheProgressInfoConsumer::getIArchiveCacheProgressInfoConsumer() : self();
    }
    QList<IArchiveCacheProgressInfoProducer *> peers() const { return m_ArchiveCacheProgressInfoProducers; }
public slots:
    void onArchiveProcessingStarted() override { record("onArchiveProcessingStarted", {}); }
    void onArchiveProcessingFinished() override { record("onArchiveProcessingFinished", {}); }
    void onCheckArchiveStarted() override { record("onCheckArchiveStarted", {}); }
    void onCheckArchiveFinished() override { record("onCheckArchiveFinished", {}); }
    void onCleanUpFragmentsStarted() override { record("onCleanUpFragmentsStarted", {}); }
    void onCleanUpFragmentsFinished() override { record("onCleanUpFragmentsFinished", {}); }
    void onCheckArchiveProgress(quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onCheckArchiveProgress", {text(total), text(actual), text(bytes)});
    }
    void onCleanUpArchiveCacheStarted(qint64 archiveSize) override
    {
        record("onCleanUpArchiveCacheStarted", {text(archiveSize)});
    }
    void onCleanUpArchiveCacheFinished(qint64 archiveSize) override
    {
        record("onCleanUpArchiveCacheFinished", {text(archiveSize)});
    }
    void onCleanUpArchiveCacheProgress(quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onCleanUpArchiveCacheProgress", {text(total), text(actual), text(bytes)});
    }
    void onScanArchiveStarted(quint32 type) override { record("onScanArchiveStarted", {text(type)}); }
    void onScanArchiveFinished(quint32 type) override { record("onScanArchiveFinished", {text(type)}); }
    void onMoveArchiveStarted(quint32 type, qint64 size) override
    {
        record("onMoveArchiveStarted", {text(type), text(size)});
    }
    void onMoveArchiveFinished(quint32 type, qint64 size) override
    {
        record("onMoveArchiveFinished", {text(type), text(size)});
    }
    void onMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onMoveArchiveProgress", {text(type), text(total), text(actual), text(bytes)});
    }
    void onSafeMoveArchiveStarted(quint32 type, qint64 size) override
    {
        record("onSafeMoveArchiveStarted", {text(type), text(size)});
    }
    void onSafeMoveArchiveFinished(quint32 type, qint64 size) override
    {
        record("onSafeMoveArchiveFinished", {text(type), text(size)});
    }
    void onSafeMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onSafeMoveArchiveProgress", {text(type), text(total), text(actual), text(bytes)});
    }
    void onExportArchiveStarted(quint32 type, qint64 size) override
    {
        record("onExportArchiveStarted", {text(type), text(size)});
    }
    void onExportArchiveFinished(quint32 type, qint64 size) override
    {
        record("onExportArchiveFinished", {text(type), text(size)});
    }
    void onExportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onExportArchiveProgress", {text(type), text(total), text(actual), text(bytes)});
    }
    void onImportArchiveStarted(quint32 type, qint64 size) override
    {
        record("onImportArchiveStarted", {text(type), text(size)});
    }
    void onImportArchiveFinished(quint32 type, qint64 size) override
    {
        record("onImportArchiveFinished", {text(type), text(size)});
    }
    void onImportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onImportArchiveProgress", {text(type), text(total), text(actual), text(bytes)});
    }
    void onDeleteArchiveStarted(quint32 type, qint64 size) override
    {
        record("onDeleteArchiveStarted", {text(type), text(size)});
    }
    void onDeleteArchiveFinished(quint32 type, qint64 size) override
    {
        record("onDeleteArchiveFinished", {text(type), text(size)});
    }
    void onDeleteArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) override
    {
        record("onDeleteArchiveProgress", {text(type), text(total), text(actual), text(bytes)});
    }
};

class TestArchiveJobProducer : public CTestObject, public IArchiveJobProducer
{
    Q_OBJECT
public:
    QObject *getIArchiveJobProducer() const override
    {
        return hidden() ? IArchiveJobProducer::getIArchiveJobProducer() : self();
    }
    QList<IArchiveJobConsumer *> peers() const { return m_ArchiveJobConsumers; }
signals:
    void newArchiveJob(CArchiveJob *job);
};

class TestArchiveJobConsumer : public CTestObject, public IArchiveJobConsumer
{
    Q_OBJECT
public:
    QObject *getIArchiveJobConsumer() const override
    {
        return hidden() ? IArchiveJobConsumer::getIArchiveJobConsumer() : self();
    }
    QList<IArchiveJobProducer *> peers() const { return m_ArchiveJobProducers; }
public slots:
    void onNewArchiveJob(CArchiveJob *job) override { record("onNewArchiveJob", {text(job)}); }
};

class TestArchiveManagerStatusProducer : public CTestObject, public IArchiveManagerStatusProducer
{
    Q_OBJECT
public:
    QObject *getIArchiveManagerStatusProducer() const override
    {
        return hidden() ? IArchiveManagerStatusProducer::getIArchiveManagerStatusProducer() : self();
    }
    QList<IArchiveManagerStatusConsumer *> peers() const { return m_ArchiveManagerStatusConsumers; }
public slots:
    void onStoppedArchiveAccess() override { record("onStoppedArchiveAccess", {}); }
signals:
    void doStopArchiveAccess();
    void doStartArchiveAccess();
    void doAbortStopArchiveAccess();
};

class TestArchiveManagerStatusConsumer : public CTestObject, public IArchiveManagerStatusConsumer
{
    Q_OBJECT
public:
    QObject *getIArchiveManagerStatusConsumer() const override
    {
        return hidden() ? IArchiveManagerStatusConsumer::getIArchiveManagerStatusConsumer() : self();
    }
    QList<IArchiveManagerStatusProducer *> peers() const { return m_ArchiveManagerStatusProducers; }
public slots:
    void onStopArchiveAccess() override { record("onStopArchiveAccess", {}); }
    void onStartArchiveAccess() override { record("onStartArchiveAccess", {}); }
    void onStopArchiveAccessAborted() override { record("onStopArchiveAccessAborted", {}); }
signals:
    void doStoppedArchiveAccess();
};

class TestDelayedFileEventInfoProducer : public CTestObject, public IDelayedFileEventInfoProducer
{
    Q_OBJECT
public:
    QObject *getIDelayedFileEventInfoProducer() const override
    {
        return hidden() ? IDelayedFileEventInfoProducer::getIDelayedFileEventInfoProducer() : self();
    }
    QList<IDelayedFileEventInfoConsumer *> peers() const { return m_DelayedFileEventInfoConsumers; }
signals:
    void fileEventDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);
    void blobExchangeDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);
    void fileEventSkipped(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error);
};

class TestDelayedFileEventInfoConsumer : public CTestObject, public IDelayedFileEventInfoConsumer
{
    Q_OBJECT
public:
    QObject *getIDelayedFileEventInfoConsumer() const override
    {
        return hidden() ? IDelayedFileEventInfoConsumer::getIDelayedFileEventInfoConsumer() : self();
    }
    QList<IDelayedFileEventInfoProducer *> peers() const { return m_DelayedFileEventInfoProducers; }
public slots:
    void onFileEventDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error) override
    {
        record("onFileEventDelayed",
            {text(spaceID), text(eventID), text(eventType), text(path), text(name), text(error)});
    }
    void onBlobExchangeDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error) override
    {
        record("onBlobExchangeDelayed",
            {text(spaceID), text(eventID), text(eventType), text(path), text(name), text(error)});
    }
    void onFileEventSkipped(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error) override
    {
        record("onFileEventSkipped",
            {text(spaceID), text(eventID), text(eventType), text(path), text(name), text(error)});
    }
};

class TestDelayedFileInfoProducer : public CTestObject, public IDelayedFileInfoProducer
{
    Q_OBJECT
public:
    QObject *getIDelayedFileInfoProducer() const override
    {
        return hidden() ? IDelayedFileInfoProducer::getIDelayedFileInfoProducer() : self();
    }
    QList<IDelayedFileInfoConsumer *> peers() const { return m_DelayedFileInfoConsumers; }
signals:
    void fileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID);
    void fileUnDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID);
};

class TestDelayedFileInfoConsumer : public CTestObject, public IDelayedFileInfoConsumer
{
    Q_OBJECT
public:
    QObject *getIDelayedFileInfoConsumer() const override
    {
        return hidden() ? IDelayedFileInfoConsumer::getIDelayedFileInfoConsumer() : self();
    }
    QList<IDelayedFileInfoProducer *> peers() const { return m_DelayedFileInfoProducers; }
public slots:
    void onFileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID) override
    {
        record("onFileDelayed", {text(spaceID), text(path), text(name), text(fileID)});
    }
    void onFileUnDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID) override
    {
        record("onFileUnDelayed", {text(spaceID), text(path), text(name), text(fileID)});
    }
};

class TestEventProducer : public CTestObject, public IEventProducer
{
    Q_OBJECT
public:
    QObject *getIEventProducer() const override
    {
        return hidden() ? IEventProducer::getIEventProducer() : self();
    }
    QList<IEventConsumer *> peers() const { return m_EventConsumers; }
signals:
    void doActivateSpace(quint32 spaceID);
    void newEvent(AEvent *event);
    void doDeleteFileFinally(quint32 spaceID, const QString &globalVersionID);
    void doReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName);
};

class TestEventConsumer : public CTestObject, public IEventConsumer
{
    Q_OBJECT
public:
    QObject *getIEventConsumer() const override
    {
        return hidden() ? IEventConsumer::getIEventConsumer() : self();
    }
    QList<IEventProducer *> peers() const { return m_EventProducers; }
public slots:
    void onActivateSpace(quint32 spaceID) override { record("onActivateSpace", {text(spaceID)}); }
    void onNewEvent(AEvent *event) override { record("onNewEvent", {text(event)}); }
    void onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID) override
    {
        record("onDeleteFileFinally", {text(spaceID), text(globalVersionID)});
    }
    void onReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName) override
    {
        record("onReDownloadBlob", {text(spaceID), text(globalVersionID), text(fileName)});
    }
};

class TestFSFilterInfoProducer : public CTestObject, public IFSFilterInfoProducer
{
    Q_OBJECT
public:
    QObject *getIFSFilterInfoProducer() const override
    {
        return hidden() ? IFSFilterInfoProducer::getIFSFilterInfoProducer() : self();
    }
    QList<IFSFilterInfoConsumer *> peers() const { return m_FSFilterInfoConsumers; }
signals:
    void pathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type);
    void pathInvalid(quint32 spaceID, const QString &path, const QString &name);
};

class TestFSFilterInfoConsumer : public CTestObject, public IFSFilterInfoConsumer
{
    Q_OBJECT
public:
    QObject *getIFSFilterInfoConsumer() const override
    {
        return hidden() ? IFSFilterInfoConsumer::getIFSFilterInfoConsumer() : self();
    }
    QList<IFSFilterInfoProducer *> peers() const { return m_FSFilterInfoProducers; }
public slots:
    void onPathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type) override
    {
        record("onPathFiltered", {text(spaceID), text(path), text(name), text(type)});
    }
    void onPathInvalid(quint32 spaceID, const QString &path, const QString &name) override
    {
        record("onPathInvalid", {text(spaceID), text(path), text(name)});
    }
};

class TestFSNotificationProducer : public CTestObject, public IFSNotificationProducer
{
    Q_OBJECT
public:
    QObject *getIFSNotificationProducer() const override
    {
        return hidden() ? IFSNotificationProducer::getIFSNotificationProducer() : self();
    }
    QList<IFSNotificationConsumer *> peers() const { return m_FSNotificationConsumers; }
signals:
    void newFSNotification(CFSNotification *notification);
};

class TestFSNotificationConsumer : public CTestObject, public IFSNotificationConsumer
{
    Q_OBJECT
public:
    QObject *getIFSNotificationConsumer() const override
    {
        return hidden() ? IFSNotificationConsumer::getIFSNotificationConsumer() : self();
    }
    QList<IFSNotificationProducer *> peers() const { return m_FSNotificationProducers; }
public slots:
    void onNewFSNotification(CFSNotification *notification) override
    {
        record("onNewFSNotification", {text(notification)});
    }
};

class TestFSRuleEngineJobProducer : public CTestObject, public IFSRuleEngineJobProducer
{
    Q_OBJECT
public:
    QObject *getIFSRuleEngineJobProducer() const override
    {
        return hidden() ? IFSRuleEngineJobProducer::getIFSRuleEngineJobProducer() : self();
    }
    QList<IFSRuleEngineJobConsumer *> peers() const { return m_FSRuleEngineJobConsumers; }
signals:
    void newFSRuleEngineJob(CFSRuleEngineJob *job);
};

class TestFSRuleEngineJobConsumer : public CTestObject, public IFSRuleEngineJobConsumer
{
    Q_OBJECT
public:
    QObject *getIFSRuleEngineJobConsumer() const override
    {
        return hidden() ? IFSRuleEngineJobConsumer::getIFSRuleEngineJobConsumer() : self();
    }
    QList<IFSRuleEngineJobProducer *> peers() const { return m_FSRuleEngineJobProducers; }
public slots:
    void onNewFSRuleEngineJob(CFSRuleEngineJob *job) override { record("onNewFSRuleEngineJob", {text(job)}); }
};

class TestGuiNotificationProducer : public CTestObject, public IGuiNotificationProducer
{
    Q_OBJECT
public:
    QObject *getIGuiNotificationProducer() const override
    {
        return hidden() ? IGuiNotificationProducer::getIGuiNotificationProducer() : self();
    }
    QList<IGuiNotificationConsumer *> peers() const { return m_GuiNotificationConsumers; }
signals:
    void refreshDBPathInfo(quint32 spaceID, const QString &path);
    void doUpdateVersionsByPath(quint32 spaceID, const QString &path);
    void refreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize);
    void conflictDetected(quint32 spaceID, const QString &path, const QString &name);
    void nameCollisionDetected(quint32 spaceID, const QString &path, const QString &name);
    void eventInStarted(quint32 eventType);
    void eventInFinished(quint32 eventType);
    void eventOutStarted(quint32 eventType);
    void eventOutFinished(quint32 eventType);
};

class TestGuiNotificationConsumer : public CTestObject, public IGuiNotificationConsumer
{
    Q_OBJECT
public:
    QObject *getIGuiNotificationConsumer() const override
    {
        return hidden() ? IGuiNotificationConsumer::getIGuiNotificationConsumer() : self();
    }
    QList<IGuiNotificationProducer *> peers() const { return m_GuiNotificationProducers; }
public slots:
    void onRefreshDBPathInfo(quint32 spaceID, const QString &path) override
    {
        record("onRefreshDBPathInfo", {text(spaceID), text(path)});
    }
    void onUpdateVersionsByPath(quint32 spaceID, const QString &path) override
    {
        record("onUpdateVersionsByPath", {text(spaceID), text(path)});
    }
    void onRefreshTrash(quint32 spaceID, int trashedFiles, quint64 trashedFileSize) override
    {
        record("onRefreshTrash", {text(spaceID), text(trashedFiles), text(trashedFileSize)});
    }
    void onConflictDetected(quint32 spaceID, const QString &path, const QString &name) override
    {
        record("onConflictDetected", {text(spaceID), text(path), text(name)});
    }
    void onNameCollisionDetected(quint32 spaceID, const QString &path, const QString &name) override
    {
        record("onNameCollisionDetected", {text(spaceID), text(path), text(name)});
    }
    void onEventInStarted(quint32 eventType) override { record("onEventInStarted", {text(eventType)}); }
    void onEventInFinished(quint32 eventType) override { record("onEventInFinished", {text(eventType)}); }
    void onEventOutStarted(quint32 eventType) override { record("onEventOutStarted", {text(eventType)}); }
    void onEventOutFinished(quint32 eventType) override { record("onEventOutFinished", {text(eventType)}); }
};

class TestHistoryEventProducer : public CTestObject, public IHistoryEventProducer
{
    Q_OBJECT
public:
    QObject *getIHistoryEventProducer() const override
    {
        return hidden() ? IHistoryEventProducer::getIHistoryEventProducer() : self();
    }
    QList<IHistoryEventConsumer *> peers() const { return m_HistoryEventConsumers; }
signals:
    void newHistoryEvent(AEvent *event);
};

class TestHistoryEventConsumer : public CTestObject, public IHistoryEventConsumer
{
    Q_OBJECT
public:
    QObject *getIHistoryEventConsumer() const override
    {
        return hidden() ? IHistoryEventConsumer::getIHistoryEventConsumer() : self();
    }
    QList<IHistoryEventProducer *> peers() const { return m_HistoryEventProducers; }
public slots:
    void onNewHistoryEvent(AEvent *event) override { record("onNewHistoryEvent", {text(event)}); }
};

class TestScanJobProducer : public CTestObject, public IScanJobProducer
{
    Q_OBJECT
public:
    QObject *getIScanJobProducer() const override
    {
        return hidden() ? IScanJobProducer::getIScanJobProducer() : self();
    }
    QList<IScanJobConsumer *> peers() const { return m_ScanJobConsumers; }
signals:
    void newFileSystemScanJob(CFileSystemScanJob *job);
};

class TestScanJobConsumer : public CTestObject, public IScanJobConsumer
{
    Q_OBJECT
public:
    QObject *getIScanJobConsumer() const override
    {
        return hidden() ? IScanJobConsumer::getIScanJobConsumer() : self();
    }
    QList<IScanJobProducer *> peers() const { return m_ScanJobProducers; }
public slots:
    void onNewFileSystemScanJob(CFileSystemScanJob *job) override
    {
        record("onNewFileSystemScanJob", {text(job)});
    }
};

class TestSpaceObserverNotificationProducer : public CTestObject, public ISpaceObserverNotificationProducer
{
    Q_OBJECT
public:
    QObject *getISpaceObserverNotificationProducer() const override
    {
        return hidden() ? ISpaceObserverNotificationProducer::getISpaceObserverNotificationProducer()
                        : self();
    }
    QList<ISpaceObserverNotificationConsumer *> peers() const { return m_SpaceObserverNotificationConsumers; }
signals:
    void spaceRootPathChanged(
        quint32 spaceID, const QString &newSpaceRootPath, const QString &oldSpaceRootPath);
    void spaceRootPathLost(quint32 spaceID, const QString &lostSpaceRootPath);
    void invalidSpaceRootPath(quint32 spaceID, const QString &spaceRootPath);
};

class TestSpaceObserverNotificationConsumer : public CTestObject, public ISpaceObserverNotificationConsumer
{
    Q_OBJECT
public:
    QObject *getISpaceObserverNotificationConsumer() const override
    {
        return hidden() ? ISpaceObserverNotificationConsumer::getISpaceObserverNotificationConsumer()
                        : self();
    }
    QList<ISpaceObserverNotificationProducer *> peers() const { return m_SpaceObserverNotificationProducers; }
public slots:
    void onSpaceRootPathChanged(
        quint32 spaceID, const QString &newSpaceRootPath, const QString &oldSpaceRootPath) override
    {
        record("onSpaceRootPathChanged", {text(spaceID), text(newSpaceRootPath), text(oldSpaceRootPath)});
    }
    void onSpaceRootPathLost(quint32 spaceID, const QString &lostSpaceRootPath) override
    {
        record("onSpaceRootPathLost", {text(spaceID), text(lostSpaceRootPath)});
    }
    void onInvalidSpaceRootPath(quint32 spaceID, const QString &spaceRootPath) override
    {
        record("onInvalidSpaceRootPath", {text(spaceID), text(spaceRootPath)});
    }
};

class TestStatusInfoProducer : public CTestObject, public IStatusInfoProducer
{
    Q_OBJECT
public:
    QObject *getIStatusInfoProducer() const override
    {
        return hidden() ? IStatusInfoProducer::getIStatusInfoProducer() : self();
    }
    QList<IStatusInfoConsumer *> peers() const { return m_StatusInfoConsumers; }
signals:
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);
};

class TestStatusInfoConsumer : public CTestObject, public IStatusInfoConsumer
{
    Q_OBJECT
public:
    QObject *getIStatusInfoConsumer() const override
    {
        return hidden() ? IStatusInfoConsumer::getIStatusInfoConsumer() : self();
    }
    QList<IStatusInfoProducer *> peers() const { return m_StatusInfoProducers; }
public slots:
    void onStartingUp(quint32 type, quint32 spaceID) override
    {
        record("onStartingUp", {text(type), text(spaceID)});
    }
    void onStarted(quint32 type, quint32 spaceID) override
    {
        record("onStarted", {text(type), text(spaceID)});
    }
    void onShuttingDown(quint32 type, quint32 spaceID) override
    {
        record("onShuttingDown", {text(type), text(spaceID)});
    }
    void onShutDown(quint32 type, quint32 spaceID) override
    {
        record("onShutDown", {text(type), text(spaceID)});
    }
    void onReady(quint32 type, quint32 spaceID) override { record("onReady", {text(type), text(spaceID)}); }
    void onBusy(quint32 type, quint32 spaceID) override { record("onBusy", {text(type), text(spaceID)}); }
    void onAbort(quint32 type, quint32 spaceID) override { record("onAbort", {text(type), text(spaceID)}); }
    void onOverload(quint32 type, quint32 spaceID) override
    {
        record("onOverload", {text(type), text(spaceID)});
    }
};

// A status consumer whose onBusy is a plain function, not a slot: the sixth connection is refused.
class TestStatusInfoConsumerWithoutBusySlot : public CTestObject, public IStatusInfoConsumer
{
    Q_OBJECT
public:
    QObject *getIStatusInfoConsumer() const override { return self(); }
    QList<IStatusInfoProducer *> peers() const { return m_StatusInfoProducers; }
    void onBusy(quint32 type, quint32 spaceID) override { record("onBusy", {text(type), text(spaceID)}); }
public slots:
    void onStartingUp(quint32 type, quint32 spaceID) override
    {
        record("onStartingUp", {text(type), text(spaceID)});
    }
    void onStarted(quint32 type, quint32 spaceID) override
    {
        record("onStarted", {text(type), text(spaceID)});
    }
    void onShuttingDown(quint32 type, quint32 spaceID) override
    {
        record("onShuttingDown", {text(type), text(spaceID)});
    }
    void onShutDown(quint32 type, quint32 spaceID) override
    {
        record("onShutDown", {text(type), text(spaceID)});
    }
    void onReady(quint32 type, quint32 spaceID) override { record("onReady", {text(type), text(spaceID)}); }
    void onAbort(quint32 type, quint32 spaceID) override { record("onAbort", {text(type), text(spaceID)}); }
    void onOverload(quint32 type, quint32 spaceID) override
    {
        record("onOverload", {text(type), text(spaceID)});
    }
};

// One pair's producing and consuming objects, with the pair's register and unregister operations
// reachable from either side.
class CPairHarness
{
public:
    virtual ~CPairHarness() = default;
    virtual CTestObject *producer() = 0;
    virtual CTestObject *consumer() = 0;
    virtual bool registerAtProducer(bool nullPeer = false) = 0;
    virtual bool unregisterAtProducer(bool nullPeer = false) = 0;
    virtual bool registerAtConsumer(bool nullPeer = false) = 0;
    virtual bool unregisterAtConsumer(bool nullPeer = false) = 0;
    // "consumer" / "producer" when the side lists exactly its peer, "" when it lists nothing.
    virtual QString producerList() const = 0;
    virtual QString consumerList() const = 0;

    QStringList log;
};

template <typename T> QString listText(const QList<T *> &list, T *peer, const char *name)
{
    if (list.isEmpty())
        return QString();
    return list == QList<T *> {peer} ? QString::fromLatin1(name) : QStringLiteral("unexpected list");
}

template <class TP, class TC, class PI, class CI> class THarness : public CPairHarness
{
public:
    typedef bool (PI::*TProducerOperation)(CI *);
    typedef bool (CI::*TConsumerOperation)(PI *);

    THarness(
        TProducerOperation reg, TProducerOperation unreg, TConsumerOperation regC, TConsumerOperation unregC)
        : m_Register(reg)
        , m_Unregister(unreg)
        , m_RegisterC(regC)
        , m_UnregisterC(unregC)
    {
        m_Producer.setLog(&log);
        m_Consumer.setLog(&log);
    }

    CTestObject *producer() override { return &m_Producer; }
    CTestObject *consumer() override { return &m_Consumer; }
    bool registerAtProducer(bool nullPeer) override
    {
        return (asProducer().*m_Register)(consumerPeer(nullPeer));
    }
    bool unregisterAtProducer(bool nullPeer) override
    {
        return (asProducer().*m_Unregister)(consumerPeer(nullPeer));
    }
    bool registerAtConsumer(bool nullPeer) override
    {
        return (asConsumer().*m_RegisterC)(producerPeer(nullPeer));
    }
    bool unregisterAtConsumer(bool nullPeer) override
    {
        return (asConsumer().*m_UnregisterC)(producerPeer(nullPeer));
    }
    QString producerList() const override
    {
        return listText<CI>(m_Producer.peers(), const_cast<TC *>(&m_Consumer), "consumer");
    }
    QString consumerList() const override
    {
        return listText<PI>(m_Consumer.peers(), const_cast<TP *>(&m_Producer), "producer");
    }

private:
    PI &asProducer() { return m_Producer; }
    CI &asConsumer() { return m_Consumer; }
    CI *consumerPeer(bool nullPeer) { return nullPeer ? nullptr : &m_Consumer; }
    PI *producerPeer(bool nullPeer) { return nullPeer ? nullptr : &m_Producer; }

    TP m_Producer;
    TC m_Consumer;
    TProducerOperation m_Register;
    TProducerOperation m_Unregister;
    TConsumerOperation m_RegisterC;
    TConsumerOperation m_UnregisterC;
};

struct SPairRow
{
    const char *name;
    CInterfaceWiring::TPair pair;
};

inline std::unique_ptr<CPairHarness> makeHarness(CInterfaceWiring::TPair pair)
{
    switch (pair) {
    case CInterfaceWiring::eArchiveCacheProgressInfo:
        return std::make_unique<
            THarness<TestArchiveCacheProgressInfoProducer, TestArchiveCacheProgressInfoConsumer,
                IArchiveCacheProgressInfoProducer, IArchiveCacheProgressInfoConsumer>>(
            &IArchiveCacheProgressInfoProducer::registerIArchiveCacheProgressInfoConsumer,
            &IArchiveCacheProgressInfoProducer::unregisterIArchiveCacheProgressInfoConsumer,
            &IArchiveCacheProgressInfoConsumer::registerIArchiveCacheProgressInfoProducer,
            &IArchiveCacheProgressInfoConsumer::unregisterIArchiveCacheProgressInfoProducer);
    case CInterfaceWiring::eArchiveJob:
        return std::make_unique<THarness<TestArchiveJobProducer, TestArchiveJobConsumer, IArchiveJobProducer,
            IArchiveJobConsumer>>(&IArchiveJobProducer::registerIArchiveJobConsumer,
            &IArchiveJobProducer::unregisterIArchiveJobConsumer,
            &IArchiveJobConsumer::registerIArchiveJobProducer,
            &IArchiveJobConsumer::unregisterIArchiveJobProducer);
    case CInterfaceWiring::eArchiveManagerStatus:
        return std::make_unique<THarness<TestArchiveManagerStatusProducer, TestArchiveManagerStatusConsumer,
            IArchiveManagerStatusProducer, IArchiveManagerStatusConsumer>>(
            &IArchiveManagerStatusProducer::registerIArchiveManagerStatusConsumer,
            &IArchiveManagerStatusProducer::unregisterIArchiveManagerStatusConsumer,
            &IArchiveManagerStatusConsumer::registerIArchiveManagerStatusProducer,
            &IArchiveManagerStatusConsumer::unregisterIArchiveManagerStatusProducer);
    case CInterfaceWiring::eDelayedFileEventInfo:
        return std::make_unique<THarness<TestDelayedFileEventInfoProducer, TestDelayedFileEventInfoConsumer,
            IDelayedFileEventInfoProducer, IDelayedFileEventInfoConsumer>>(
            &IDelayedFileEventInfoProducer::registerIDelayedFileEventInfoConsumer,
            &IDelayedFileEventInfoProducer::unregisterIDelayedFileEventInfoConsumer,
            &IDelayedFileEventInfoConsumer::registerIDelayedFileEventInfoProducer,
            &IDelayedFileEventInfoConsumer::unregisterIDelayedFileEventInfoProducer);
    case CInterfaceWiring::eDelayedFileInfo:
        return std::make_unique<THarness<TestDelayedFileInfoProducer, TestDelayedFileInfoConsumer,
            IDelayedFileInfoProducer, IDelayedFileInfoConsumer>>(
            &IDelayedFileInfoProducer::registerIDelayedFileInfoConsumer,
            &IDelayedFileInfoProducer::unregisterIDelayedFileInfoConsumer,
            &IDelayedFileInfoConsumer::registerIDelayedFileInfoProducer,
            &IDelayedFileInfoConsumer::unregisterIDelayedFileInfoProducer);
    case CInterfaceWiring::eEvent:
        return std::make_unique<
            THarness<TestEventProducer, TestEventConsumer, IEventProducer, IEventConsumer>>(
            &IEventProducer::registerIEventConsumer, &IEventProducer::unregisterIEventConsumer,
            &IEventConsumer::registerIEventProducer, &IEventConsumer::unregisterIEventProducer);
    case CInterfaceWiring::eFSFilterInfo:
        return std::make_unique<THarness<TestFSFilterInfoProducer, TestFSFilterInfoConsumer,
            IFSFilterInfoProducer, IFSFilterInfoConsumer>>(
            &IFSFilterInfoProducer::registerIFSFilterInfoConsumer,
            &IFSFilterInfoProducer::unregisterIFSFilterInfoConsumer,
            &IFSFilterInfoConsumer::registerIFSFilterInfoProducer,
            &IFSFilterInfoConsumer::unregisterIFSFilterInfoProducer);
    case CInterfaceWiring::eFSNotification:
        return std::make_unique<THarness<TestFSNotificationProducer, TestFSNotificationConsumer,
            IFSNotificationProducer, IFSNotificationConsumer>>(
            &IFSNotificationProducer::registerIFSNotificationConsumer,
            &IFSNotificationProducer::unregisterIFSNotificationConsumer,
            &IFSNotificationConsumer::registerIFSNotificationProducer,
            &IFSNotificationConsumer::unregisterIFSNotificationProducer);
    case CInterfaceWiring::eFSRuleEngineJob:
        return std::make_unique<THarness<TestFSRuleEngineJobProducer, TestFSRuleEngineJobConsumer,
            IFSRuleEngineJobProducer, IFSRuleEngineJobConsumer>>(
            &IFSRuleEngineJobProducer::registerIFSRuleEngineJobConsumer,
            &IFSRuleEngineJobProducer::unregisterIFSRuleEngineJobConsumer,
            &IFSRuleEngineJobConsumer::registerIFSRuleEngineJobProducer,
            &IFSRuleEngineJobConsumer::unregisterIFSRuleEngineJobProducer);
    case CInterfaceWiring::eGuiNotification:
        return std::make_unique<THarness<TestGuiNotificationProducer, TestGuiNotificationConsumer,
            IGuiNotificationProducer, IGuiNotificationConsumer>>(
            &IGuiNotificationProducer::registerIGuiNotificationConsumer,
            &IGuiNotificationProducer::unregisterIGuiNotificationConsumer,
            &IGuiNotificationConsumer::registerIGuiNotificationProducer,
            &IGuiNotificationConsumer::unregisterIGuiNotificationProducer);
    case CInterfaceWiring::eHistoryEvent:
        return std::make_unique<THarness<TestHistoryEventProducer, TestHistoryEventConsumer,
            IHistoryEventProducer, IHistoryEventConsumer>>(
            &IHistoryEventProducer::registerIHistoryEventConsumer,
            &IHistoryEventProducer::unregisterIHistoryEventConsumer,
            &IHistoryEventConsumer::registerIHistoryEventProducer,
            &IHistoryEventConsumer::unregisterIHistoryEventProducer);
    case CInterfaceWiring::eScanJob:
        return std::make_unique<
            THarness<TestScanJobProducer, TestScanJobConsumer, IScanJobProducer, IScanJobConsumer>>(
            &IScanJobProducer::registerIScanJobConsumer, &IScanJobProducer::unregisterIScanJobConsumer,
            &IScanJobConsumer::registerIScanJobProducer, &IScanJobConsumer::unregisterIScanJobProducer);
    case CInterfaceWiring::eSpaceObserverNotification:
        return std::make_unique<
            THarness<TestSpaceObserverNotificationProducer, TestSpaceObserverNotificationConsumer,
                ISpaceObserverNotificationProducer, ISpaceObserverNotificationConsumer>>(
            &ISpaceObserverNotificationProducer::registerISpaceObserverNotificationConsumer,
            &ISpaceObserverNotificationProducer::unregisterISpaceObserverNotificationConsumer,
            &ISpaceObserverNotificationConsumer::registerISpaceObserverNotificationProducer,
            &ISpaceObserverNotificationConsumer::unregisterISpaceObserverNotificationProducer);
    case CInterfaceWiring::eStatusInfo:
        return std::make_unique<THarness<TestStatusInfoProducer, TestStatusInfoConsumer, IStatusInfoProducer,
            IStatusInfoConsumer>>(&IStatusInfoProducer::registerIStatusInfoConsumer,
            &IStatusInfoProducer::unregisterIStatusInfoConsumer,
            &IStatusInfoConsumer::registerIStatusInfoProducer,
            &IStatusInfoConsumer::unregisterIStatusInfoProducer);
    case CInterfaceWiring::ePairCount:
        break;
    }
    return nullptr;
}

const SPairRow cPairRows[] = {
    {"ArchiveCacheProgressInfo", CInterfaceWiring::eArchiveCacheProgressInfo},
    {"ArchiveJob", CInterfaceWiring::eArchiveJob},
    {"ArchiveManagerStatus", CInterfaceWiring::eArchiveManagerStatus},
    {"DelayedFileEventInfo", CInterfaceWiring::eDelayedFileEventInfo},
    {"DelayedFileInfo", CInterfaceWiring::eDelayedFileInfo},
    {"Event", CInterfaceWiring::eEvent},
    {"FSFilterInfo", CInterfaceWiring::eFSFilterInfo},
    {"FSNotification", CInterfaceWiring::eFSNotification},
    {"FSRuleEngineJob", CInterfaceWiring::eFSRuleEngineJob},
    {"GuiNotification", CInterfaceWiring::eGuiNotification},
    {"HistoryEvent", CInterfaceWiring::eHistoryEvent},
    {"ScanJob", CInterfaceWiring::eScanJob},
    {"SpaceObserverNotification", CInterfaceWiring::eSpaceObserverNotification},
    {"StatusInfo", CInterfaceWiring::eStatusInfo},
};
