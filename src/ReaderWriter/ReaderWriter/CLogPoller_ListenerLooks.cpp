// Passed entries that another connection made: the download listener passes the recorded entry of
// a package it refused as damaged, and the poller, which keeps the looks of every space in memory,
// reads the space's rows again, so that the entry is looked at on the slow back-off in this run and
// not only after the next start. The bound of a space's rows may have dropped some meanwhile:
// those are no longer looked at.
#include "CLogPoller.h"

#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

static_assert(CPassedLogLooks::cMaxEntriesPerSpace == CDBAPI::cMaxPassedLogEntriesPerSpace,
    "the kept looks follow the rows the database keeps");

void CLogPoller::onLogEntryPassed(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (m_State.loadAcquire() >= eTerminating || !m_PassedLooks.isLoaded(spaceID))
        return;
    QList<CPassedLogLooks::SEntry> entries;
    // Not read now: the next start reads them all.
    if (!readPassedEntries(spaceID, entries))
        return;
    const int before = m_PassedLooks.count(spaceID);
    m_PassedLooks.follow(spaceID, entries, now());
    QV_LOG_DEBUG << "Space" << spaceID << "has" << m_PassedLooks.count(spaceID)
                 << "passed log entries (before" << before << ")";
}
