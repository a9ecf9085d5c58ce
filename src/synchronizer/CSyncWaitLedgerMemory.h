#pragma once

#include "synchronizer/ISyncWaitLedger.h"

#include <QHash>
#include <QMutex>

// The waits' looks kept by the synchroniser itself, for this run: a look again after a minute,
// doubling up to an hour; the bound after a day and a few looks.
class CSyncWaitLedgerMemory : public ISyncWaitLedger
{
public:
    static constexpr qint64 C_FIRST_LOOK_MSECS = 60 * 1000;
    static constexpr qint64 C_LAST_LOOK_MSECS = 60 * 60 * 1000;
    static constexpr qint64 C_BOUND_MSECS = 24 * 60 * 60 * 1000;
    static constexpr int C_BOUND_LOOKS = 4;

    SLook look(quint32 spaceID, quint32 eventID, const QByteArray &awaited, const QDateTime &now) override;
    void end(quint32 spaceID, quint32 eventID) override;

private:
    struct SEntry
    {
        quint32 spaceID = 0;
        QByteArray awaited;
        SLook look;
    };
    QMutex m_Mutex;
    QHash<quint32, SEntry> m_Entries;
};
