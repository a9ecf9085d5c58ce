#pragma once

#include "CLogThrottle.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The refusals a server makes of its peers, told once a spell per peer and kind. The first line of
// a spell says what was refused (with what the peer sent, cut short); the next one after an
// interval tells how many were held back meanwhile. A kind is the server's own fixed text, never a
// value the peer chose, so new values make no new lines. Peers are bounded too: while the table
// holds as many as it may, a new peer shares the count of all such peers, so no number of peers
// can wash the log out either. Times are milliseconds of the caller's monotonic clock.
class CRefusalLog
{
public:
    // The peer that new peers are counted as while the table is full.
    static const char *const cOtherPeers;

    explicit CRefusalLog(qint64 intervalMs = 60 * 1000, int maxPeers = 16);

    // The line to write for a refusal of `kind` of `peer` at `now`; empty when it is held back.
    // `what` tells this refusal (the kind and, cut short, what the peer sent); it stands in the
    // first line of a spell only.
    QString admit(const QString &peer, const QString &kind, const QString &what, qint64 now);
    qint64 intervalMs() const { return m_Throttle.intervalMs(); }

    // What another party chose, as a log line may hold it: printable ASCII, at most `max`
    // characters, a cut marked with "...".
    static QString shown(const QByteArray &bytes, int max = 32);
    static QString shown(const QString &text, int max = 32);

private:
    // The peer a refusal is counted for: itself while it is known or there is room, else
    // cOtherPeers.
    QString counted(const QString &peer, qint64 now);

    int m_MaxPeers;
    CLogThrottle m_Throttle;
    // When each peer was last refused.
    QHash<QString, qint64> m_Peers;
};
