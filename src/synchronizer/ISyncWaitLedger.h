#pragma once

#include <QByteArray>
#include <QDateTime>

// Where the looks at an event that waits for an earlier one are counted: when it is looked at
// again, and when it has waited long enough that the earlier event is taken as never coming. One
// entry per waiting event, kept by the id of its incoming row.
class ISyncWaitLedger
{
public:
    struct SLook
    {
        // Looks counted so far, this one included.
        int looks = 0;
        // When the event first waited.
        QDateTime first;
        // When it is looked at again unless what it waits for comes first.
        QDateTime next;
        // The wait has lasted its bound: the earlier event is taken as never coming.
        bool pastBound = false;
    };

    virtual ~ISyncWaitLedger() = default;

    // Counts a look at the event's wait for `awaited` at `now` (the first one starts it).
    virtual SLook look(quint32 spaceID, quint32 eventID, const QByteArray &awaited, const QDateTime &now) = 0;
    // The event's wait is over: it was applied, given up, or its row went.
    virtual void end(quint32 spaceID, quint32 eventID) = 0;
};
