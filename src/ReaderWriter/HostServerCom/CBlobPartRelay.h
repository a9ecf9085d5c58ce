#pragma once

#include "threading/CSingleton.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

// What the packer of a large blob tells the writer of its part, across threads: the archiver
// reports (from its worker) how far the blob's file is final, that the blob is finished (its
// version recorded) or that the part is of no use (the packing or the recording failed); the
// job manager hears it through queued signals and keeps a transfer command per part, whose
// writer takes the same reports. The last report of each part stays here, so that a writer made
// later (a queue rebuilt after going offline) starts where the packer is.
class CBlobPartRelay : public QObject, public CSingleton<CBlobPartRelay>
{
    Q_OBJECT
    friend class CSingleton<CBlobPartRelay>;

public:
    struct SState
    {
        quint32 spaceID = 0;
        QString file;
        qint64 packed = 0;
        // -1 while packing.
        qint64 total = -1;
    };

    // From the packing thread. started() before the packing: the part is live from then on.
    void started(quint32 spaceID, quint32 partRowID);
    void packed(quint32 spaceID, quint32 partRowID, const QString &file, qint64 bytes);
    // `file`: where the finished blob lies now.
    void finished(quint32 spaceID, quint32 partRowID, qint64 total, const QString &file);
    void abandoned(quint32 spaceID, quint32 partRowID);

    // The part is being packed or was packed in this run (its last report in `state`).
    bool stateOf(quint32 partRowID, SState &state) const;
    // The part's command ended: its report (and its count of failed ranges) is no longer needed.
    void forget(quint32 partRowID);
    // Failed ranges in a row of the part's writers in this run, kept across writers made anew
    // for it (a queue rebuilt, an aborted run), so that the bound on them holds for the part.
    int rangeFailures(quint32 partRowID) const;
    void setRangeFailures(quint32 partRowID, int failures);

signals:
    void doPartPacked(quint32 spaceID, quint32 partRowID, QString file, qint64 bytes);
    void doPartFinished(quint32 spaceID, quint32 partRowID, qint64 total);
    void doPartAbandoned(quint32 spaceID, quint32 partRowID);

private:
    CBlobPartRelay() = default;

    mutable QMutex m_Mutex;
    QHash<quint32, SState> m_States;
    QHash<quint32, int> m_RangeFailures;
};
