/*
 * Asks one throttle about each key, passing milliseconds since construction; a lock guards the
 * throttle because all callers share it.
 */
#include "CSpaceSpellLog.h"

#include <QMutexLocker>

CSpaceSpellLog::CSpaceSpellLog(qint64 intervalMs)
    : m_Throttle(intervalMs)
{
    m_Clock.start();
}

bool CSpaceSpellLog::admit(const QString &key, int *heldBack)
{
    QMutexLocker locker(&m_Lock);
    return m_Throttle.admit(key, m_Clock.elapsed(), heldBack);
}

QDebug operator<<(QDebug debug, CSpaceSpellLog::THeldBack held)
{
    // Sent as a C string, which QDebug prints without quotes.
    if (held.count > 0)
        debug << QStringLiteral("(%1 more since)").arg(held.count).toUtf8().constData();
    return debug;
}
