#pragma once

#include "CArchiveGroupTypes.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IArchiveCacheProgressInfoConsumer;

// Producer side of the pair for archive-cache progress. The producing class inherits it next to its QObject
// base, returns itself from getIArchiveCacheProgressInfoProducer() and declares these Qt signals, connected
// in this order:
// archiveProcessingStarted(), archiveProcessingFinished(), checkArchiveStarted(), checkArchiveFinished(),
// cleanUpFragmentsStarted(), cleanUpFragmentsFinished(), checkArchiveProgress(quint32,quint32,qint64),
// cleanUpArchiveCacheStarted(qint64), cleanUpArchiveCacheFinished(qint64),
// cleanUpArchiveCacheProgress(quint32,quint32,qint64), scanArchiveStarted(quint32),
// scanArchiveFinished(quint32), moveArchiveStarted(quint32,qint64), moveArchiveFinished(quint32,qint64),
// moveArchiveProgress(quint32,quint32,quint32,qint64), safeMoveArchiveStarted(quint32,qint64),
// safeMoveArchiveFinished(quint32,qint64), safeMoveArchiveProgress(quint32,quint32,quint32,qint64),
// exportArchiveStarted(quint32,qint64), exportArchiveFinished(quint32,qint64),
// exportArchiveProgress(quint32,quint32,quint32,qint64), importArchiveStarted(quint32,qint64),
// importArchiveFinished(quint32,qint64), importArchiveProgress(quint32,quint32,quint32,qint64),
// deleteArchiveStarted(quint32,qint64), deleteArchiveFinished(quint32,qint64),
// deleteArchiveProgress(quint32,quint32,quint32,qint64)
class IArchiveCacheProgressInfoProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIArchiveCacheProgressInfoProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIArchiveCacheProgressInfoConsumer(IArchiveCacheProgressInfoConsumer *consumer);
    virtual ~IArchiveCacheProgressInfoProducer();

    // The archive group as the progress signals carry it; 0 for a value that names no group.
    static int typeToInt(CArchiveGroupTypes::_ArchiveGroupType_ type);
    // The group's name, "undefined" for a value that names no group.
    static QString typeToString(CArchiveGroupTypes::_ArchiveGroupType_ type);

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IArchiveCacheProgressInfoConsumer *> m_ArchiveCacheProgressInfoConsumers;
};
