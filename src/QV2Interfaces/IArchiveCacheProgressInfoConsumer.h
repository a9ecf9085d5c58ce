#pragma once

#include "CArchiveGroupTypes.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IArchiveCacheProgressInfoProducer;

// Consumer side of the pair for archive-cache progress. The consuming class inherits it next to its QObject
// base, returns itself from getIArchiveCacheProgressInfoConsumer() and declares the slots below as Qt slots.
class IArchiveCacheProgressInfoConsumer
{
public:
    // Slots of the consuming class, one per signal of the pair.
    virtual void onArchiveProcessingStarted() = 0;
    virtual void onArchiveProcessingFinished() = 0;
    virtual void onCheckArchiveStarted() = 0;
    virtual void onCheckArchiveFinished() = 0;
    virtual void onCleanUpFragmentsStarted() = 0;
    virtual void onCleanUpFragmentsFinished() = 0;
    virtual void onCheckArchiveProgress(quint32 total, quint32 actual, qint64 bytes) = 0;
    virtual void onCleanUpArchiveCacheStarted(qint64 archiveSize) = 0;
    virtual void onCleanUpArchiveCacheFinished(qint64 archiveSize) = 0;
    virtual void onCleanUpArchiveCacheProgress(quint32 total, quint32 actual, qint64 bytes) = 0;
    virtual void onScanArchiveStarted(quint32 type) = 0;
    virtual void onScanArchiveFinished(quint32 type) = 0;
    virtual void onMoveArchiveStarted(quint32 type, qint64 size) = 0;
    virtual void onMoveArchiveFinished(quint32 type, qint64 size) = 0;
    virtual void onMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) = 0;
    virtual void onSafeMoveArchiveStarted(quint32 type, qint64 size) = 0;
    virtual void onSafeMoveArchiveFinished(quint32 type, qint64 size) = 0;
    virtual void onSafeMoveArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) = 0;
    virtual void onExportArchiveStarted(quint32 type, qint64 size) = 0;
    virtual void onExportArchiveFinished(quint32 type, qint64 size) = 0;
    virtual void onExportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) = 0;
    virtual void onImportArchiveStarted(quint32 type, qint64 size) = 0;
    virtual void onImportArchiveFinished(quint32 type, qint64 size) = 0;
    virtual void onImportArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) = 0;
    virtual void onDeleteArchiveStarted(quint32 type, qint64 size) = 0;
    virtual void onDeleteArchiveFinished(quint32 type, qint64 size) = 0;
    virtual void onDeleteArchiveProgress(quint32 type, quint32 total, quint32 actual, qint64 bytes) = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIArchiveCacheProgressInfoConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIArchiveCacheProgressInfoProducer(IArchiveCacheProgressInfoProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIArchiveCacheProgressInfoProducer(IArchiveCacheProgressInfoProducer *producer);
    virtual ~IArchiveCacheProgressInfoConsumer();

    // The archive group of a received number; 0 for a number that names no group.
    static CArchiveGroupTypes::_ArchiveGroupType_ intToType(quint32 type);
    // The group's name, "undefined" for a number that names no group.
    static QString intToString(quint32 type);

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IArchiveCacheProgressInfoProducer *> m_ArchiveCacheProgressInfoProducers;
};
