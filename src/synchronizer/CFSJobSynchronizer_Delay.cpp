/*
 * Defines the members that skip or delay an event and the two that restart a blob download; their
 * bodies return without reading an argument, so no state changes. processDeleteFileEvent returns
 * false straight after delayFileEvent, and exchangeCurrentVersionInFS does the same after
 * startReDownloadBlob.
 */
#include "synchronizer/CFSJobSynchronizer.h"

// Placeholder bodies: replaced by the real members.
#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "synchronizer/CSynchronizer.h"

void CFSJobSynchronizer::skipFileEvent(AEvent *event, QString path, QString name, CBlobConverter::TConvertError error, bool notify)
{
    Q_UNUSED(event);
    Q_UNUSED(path);
    Q_UNUSED(name);
    Q_UNUSED(error);
    Q_UNUSED(notify);
}

void CFSJobSynchronizer::delayFileEvent(AEvent *event, QString path, QString name, CBlobConverter::TConvertError error, bool notify, bool force)
{
    Q_UNUSED(event);
    Q_UNUSED(path);
    Q_UNUSED(name);
    Q_UNUSED(error);
    Q_UNUSED(notify);
    Q_UNUSED(force);
}

void CFSJobSynchronizer::delayBlobExchange(AEvent *event, QString path, QString name, CBlobConverter::TConvertError error, bool notify)
{
    Q_UNUSED(event);
    Q_UNUSED(path);
    Q_UNUSED(name);
    Q_UNUSED(error);
    Q_UNUSED(notify);
}

void CFSJobSynchronizer::startReDownloadBlob(const quint32 &spaceID, const quint32 &fileID, const QString &fileName)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(fileID);
    Q_UNUSED(fileName);
}

// The type of the second argument picks the overload: exchangeCurrentVersionInFS passes its
// globalFileID as a QString and lands here, while a quint32 takes the one above.
void CFSJobSynchronizer::startReDownloadBlob(const quint32 &spaceID, const QString &globalFileID, const QString &fileName)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(globalFileID);
    Q_UNUSED(fileName);
}
