/*
 * Puts one throttle and one clock, shared by all callers, behind a single mutex.
 */
#include "CRepeatedLine.h"

#include "CLogThrottle.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

bool qvAdmitRepeatedLine(const QString &key, QString *heldBackNote)
{
    static QMutex mutex;
    static CLogThrottle throttle;
    static QElapsedTimer clock;
    QMutexLocker locker(&mutex);
    // The first caller starts the clock under the lock, so elapsed() is never read from an
    // unstarted timer.
    if (!clock.isValid())
        clock.start();
    int heldBack = 0;
    const bool admitted = throttle.admit(key, clock.elapsed(), &heldBack);
    if (heldBackNote)
        *heldBackNote
            = heldBack > 0 ? QStringLiteral("(%1 more since the last such line)").arg(heldBack) : QString();
    return admitted;
}
