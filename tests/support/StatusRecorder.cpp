/*
 * Keeps status reports as text lines in a list under a mutex.
 */
#include "StatusRecorder.h"

#include <QMutexLocker>

QStringList CStatusRecorder::reports() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Reports;
}

void CStatusRecorder::clear()
{
    QMutexLocker locker(&m_Mutex);
    m_Reports.clear();
}

void CStatusRecorder::record(const char *what, quint32 type, quint32 spaceID)
{
    {
        // Unlocked before afterReport(): the mutex is not recursive, and the hook may call
        // reports().
        QMutexLocker locker(&m_Mutex);
        m_Reports.append(QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(type).arg(spaceID));
    }
    afterReport();
}
