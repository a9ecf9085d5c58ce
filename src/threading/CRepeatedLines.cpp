/*
 * Gives each object its own throttle, clock and mutex, so equal keys of two owners do not collide.
 */
#include "CRepeatedLines.h"

#include <QMutexLocker>

CRepeatedLines::CRepeatedLines(qint64 intervalMs)
    : m_Throttle(intervalMs)
{
    m_Clock.start();
}

bool CRepeatedLines::admit(const QString &key, QString *heldBackNote)
{
    // CLogThrottle does no locking itself, and admit changes its table.
    QMutexLocker locker(&m_Mutex);
    int heldBack = 0;
    const bool admitted = m_Throttle.admit(key, m_Clock.elapsed(), &heldBack);
    if (heldBackNote)
        *heldBackNote
            = heldBack > 0 ? QStringLiteral("(%1 more since the last such line)").arg(heldBack) : QString();
    return admitted;
}
