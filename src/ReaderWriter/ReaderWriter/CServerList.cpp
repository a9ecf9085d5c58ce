/*
 * Decides which spaces are polled, when and in what order. fillForPolling rebuilds the list from
 * the stored spaces and groups them by scheme, host and port into server entries, each with its
 * own poll and statistic clock. getAllSpacesForLog then yields the active spaces of the servers
 * whose wait is over, and touchLog starts the next wait. The caller passes in the present time in
 * milliseconds; a server's wait of 0 means it is due. Two rules hold throughout: a space is listed
 * on one server only, and a server leaves the list with its last space.
 */
#include "CServerList.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QSet>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------
// CLogServerEntry

CLogServerEntry::CLogServerEntry(
    const QString &server, quint64 pollIntervall, quint16 statisticIntervallFactor)
    : m_Server(server)
{
    // The setters clamp both values, so an entry starts within the permitted ranges whatever the
    // caller passes. Their warnings name m_Server, which is therefore set before them.
    setPollIntervall(pollIntervall);
    setStatisticIntervallFactor(statisticIntervallFactor);
}

// Gives -1 for a space this entry does not hold. A removal shifts the positions behind it, so an
// index must not be kept across calls.
int CLogServerEntry::indexOf(quint32 spaceID) const
{
    for (int i = 0; i < m_Spaces.size(); ++i) {
        if (m_Spaces.at(i).getSpaceID() == spaceID)
            return i;
    }
    return -1;
}

bool CLogServerEntry::append(const CLogSpaceEntry &space)
{
    // Id 0 is the answer for "no such space"; polling it would poll nothing.
    if (space.getSpaceID() == 0) {
        QV_LOG_WARNING << "Space without id not polled on" << m_Server;
        return false;
    }
    // indexOf stops at the first match: a second entry with the same id would stay hidden behind
    // the first.
    if (contains(space.getSpaceID())) {
        QV_LOG_WARNING << "Space" << space.getSpaceID() << "is polled on" << m_Server << "already";
        return false;
    }
    m_Spaces.append(space);
    return true;
}

bool CLogServerEntry::remove(quint32 spaceID)
{
    const int index = indexOf(spaceID);
    if (index < 0)
        return false;
    m_Spaces.removeAt(index);
    return true;
}

bool CLogServerEntry::setSpaceActive(quint32 spaceID, bool active)
{
    return withSpace(spaceID, [&](CLogSpaceEntry &space) { space.setActive(active); });
}

bool CLogServerEntry::setDisabled(quint32 spaceID)
{
    return withSpace(spaceID, [&](CLogSpaceEntry &space) { space.setDisabled(true); });
}

bool CLogServerEntry::setError(quint32 spaceID)
{
    return withSpace(spaceID, [&](CLogSpaceEntry &space) { space.setError(true); });
}

bool CLogServerEntry::setLogPosition(quint32 spaceID, const QString &logPosition)
{
    return withSpace(spaceID, [&](CLogSpaceEntry &space) { space.setLogPosition(logPosition); });
}

bool CLogServerEntry::setSpaceStatus(quint32 spaceID, quint32 status)
{
    return withSpace(spaceID, [&](CLogSpaceEntry &space) { space.setSpaceStatus(status); });
}

void CLogServerEntry::setAllActive()
{
    for (CLogSpaceEntry &space : m_Spaces)
        space.setActive(true);
}

void CLogServerEntry::setAllEnabled()
{
    for (CLogSpaceEntry &space : m_Spaces)
        space.setDisabled(false);
}

void CLogServerEntry::clearErrors()
{
    for (CLogSpaceEntry &space : m_Spaces)
        space.setError(false);
}

CLogSpaceEntry CLogServerEntry::getEntryForSpaceID(quint32 spaceID) const
{
    const int index = indexOf(spaceID);
    return index < 0 ? CLogSpaceEntry() : m_Spaces.at(index);
}

QList<quint32> CLogServerEntry::getAllSpaceIDs() const
{
    return idsWhere([](const CLogSpaceEntry &) { return true; });
}

// Goes by the active flag alone: unlike getActiveSpaces, it also lists the spaces of a server
// marked unreachable, so CServerList::setAllActive queues those too.
QList<quint32> CLogServerEntry::getActiveSpaceIDs() const
{
    return idsWhere([](const CLogSpaceEntry &space) { return space.isActive(); });
}

QList<quint32> CLogServerEntry::getLastErrors() const
{
    return idsWhere([](const CLogSpaceEntry &space) { return space.isError(); });
}

QList<CLogSpaceEntry> CLogServerEntry::getActiveSpaces() const
{
    QList<CLogSpaceEntry> spaces;
    // An unreachable server yields nothing, but the active flags of its spaces stay set.
    if (!m_Reachable)
        return spaces;
    for (const CLogSpaceEntry &space : m_Spaces) {
        if (space.isActive())
            spaces.append(space);
    }
    return spaces;
}

// True also for an entry without spaces. One space without an error is enough for false.
bool CLogServerEntry::allSpacesFailed() const
{
    for (const CLogSpaceEntry &space : m_Spaces) {
        if (!space.isError())
            return false;
    }
    return true;
}

// Hands out one space per call and returns false at the end of a round, leaving out untouched.
// With two spaces and the restart flag set, the calls give index 0, index 1, false, then index 0
// again. The active and error flags are not looked at.
bool CLogServerEntry::getNextSpace(CLogSpaceEntry &out)
{
    // After a reset index 0 itself is next; incrementing at once would skip the first space of the
    // new round.
    if (m_NextSpaceRestart)
        m_NextSpaceRestart = false;
    else
        ++m_NextSpaceIndex;
    if (m_NextSpaceIndex < 0 || m_NextSpaceIndex >= m_Spaces.size()) {
        m_NextSpaceIndex = 0;
        m_NextSpaceRestart = true;
        return false;
    }
    out = m_Spaces.at(m_NextSpaceIndex);
    return true;
}

// The base interval times the current factor: 60000 ms with a factor of 1.5 gives 90000 ms,
// provided that lies within the limits.
qint64 CLogServerEntry::getEffectivePollIntervall() const
{
    // Computed in floating point and clamped before it becomes an integer:
    // a product that does not fit must not wrap into a wait that never ends.
    const double span = double(m_PollIntervall) * m_PollIntervallFactor;
    // Written as a negated comparison so that NaN lands here too: each ordered comparison with NaN
    // is false, and a plain "less than" would let it through to the integer conversion.
    if (!(span >= double(cMinPollIntervall)))
        return qint64(cMinPollIntervall);
    const double longest = double(cMaxPollIntervall) * cMaxPollIntervallFactor;
    if (span > longest)
        return qint64(longest);
    return qint64(span);
}

// Uses the base poll interval without m_PollIntervallFactor, so stretching the polling leaves the
// statistic rhythm alone. 60000 ms and a statistic factor of 10 ask for 600000 ms before clamping.
qint64 CLogServerEntry::getEffectiveStatisticIntervall() const
{
    const qint64 span = qint64(m_PollIntervall) * qint64(m_StatisticIntervallFactor);
    return qBound(qint64(cMinPollIntervall), span, cMaxStatisticIntervall);
}

// Time left until last + span. With last 1000 and span 500, now 1200 gives 300 and now 1500 gives
// 0. A last of 5000 would leave 4300 at now 1200, which is cut to the span of 500.
qint64 CLogServerEntry::waitUntil(qint64 last, qint64 span, qint64 now) const
{
    // A negative time stands for nothing done so far: due at once.
    if (last < 0)
        return 0;
    const qint64 next = last + span;
    if (now >= next)
        return 0;
    // A time after now (a clock handed in from elsewhere) never makes the
    // server wait longer than one span.
    return qMin(next - now, span);
}

// Not a plain query: it ends the state syncNow set up, in which touchLog is ignored. m_LastLog is
// left alone, so the next touchLog is the one that starts a new wait.
qint64 CLogServerEntry::getServerPollIntervall(qint64 now)
{
    m_SyncNow = false;
    return waitUntil(m_LastLog, getEffectivePollIntervall(), now);
}

qint64 CLogServerEntry::getStatisticIntervall(qint64 now) const
{
    return waitUntil(m_LastStatistic, getEffectiveStatisticIntervall(), now);
}

void CLogServerEntry::touchLog(qint64 now)
{
    // A poll already running when syncNow was called must not use up the requested one: its
    // touchLog would overwrite the reset clock, and the server would wait a full span again.
    if (m_SyncNow)
        return;
    m_LastLog = now;
}

void CLogServerEntry::setPollIntervall(quint64 pollIntervall)
{
    const quint64 clamped = qBound(cMinPollIntervall, pollIntervall, cMaxPollIntervall);
    if (clamped != pollIntervall)
        QV_LOG_WARNING << "Poll interval" << pollIntervall << "of" << m_Server << "out of range, using"
                       << clamped;
    m_PollIntervall = clamped;
}

void CLogServerEntry::setPollIntervallFactor(double factor)
{
    double clamped = factor;
    // NaN has no order qBound could use, so it is caught first. Infinity, zero and negative
    // factors also become the neutral 1.0, not the nearest limit. NaN differs from every value, so
    // it is warned about below as well.
    if (!std::isfinite(factor) || factor <= 0.0)
        clamped = 1.0;
    else
        clamped = qBound(cMinPollIntervallFactor, factor, cMaxPollIntervallFactor);
    if (clamped != factor)
        QV_LOG_WARNING << "Poll interval factor" << factor << "of" << m_Server << "out of range, using"
                       << clamped;
    m_PollIntervallFactor = clamped;
}

void CLogServerEntry::setStatisticIntervallFactor(quint16 factor)
{
    const quint16 clamped = qBound(cMinStatisticIntervallFactor, factor, cMaxStatisticIntervallFactor);
    if (clamped != factor)
        QV_LOG_WARNING << "Statistic interval factor" << factor << "of" << m_Server << "out of range, using"
                       << clamped;
    m_StatisticIntervallFactor = clamped;
}

bool CLogServerEntry::isWebDAV() const
{
    return m_Server.startsWith(QLatin1String("dav://")) || m_Server.startsWith(QLatin1String("davs://"));
}

void CLogServerEntry::syncNow()
{
    // Both clocks are reset, so the statistic is asked for anew along with the poll.
    m_LastLog = cNoTime;
    m_LastStatistic = cNoTime;
    m_SyncNow = true;
    QV_LOG_DEBUG << m_Server << m_LastLog;
}

// The server's own id of a space is the user name in its URL, read as a decimal number: "1234"
// gives 1234, while an empty name, "12a", "0" and "5000000000" (too large for 32 bits) give false.
// id is 0 whenever false comes back.
bool CLogServerEntry::serverSideSpaceID(const CTransferUrl2 &url, quint32 &id)
{
    id = 0;
    if (url.getType() == CTransferUrl2::eDAV) {
        qvPrintAssert("url.getType() != CTransferUrl2::eDAV", __FILE__, __LINE__);
        return false;
    }
    bool ok = false;
    const quint32 value = url.getUserName().toUInt(&ok, 10);
    // 0 is no id a server hands out: an unreadable id must not stand for a space. The URL comes
    // from the space's record, not from this program's logic: the callers name the space and leave
    // it out.
    if (!ok || value == 0)
        return false;
    id = value;
    return true;
}

// Pairs of server-side id and local id, in that order. getSpaceIDMappingServerToLocal and
// getRemoteSpaceIDs both build on it, so a space without a readable id is missing from both.
QList<QPair<quint32, quint32>> CLogServerEntry::readableServerSideIDs() const
{
    QList<QPair<quint32, quint32>> ids;
    for (const CLogSpaceEntry &space : m_Spaces) {
        quint32 serverID = 0;
        if (!serverSideSpaceID(space.getSpaceURL(), serverID)) {
            QV_LOG_WARNING << "Space" << space.getSpaceID() << "on" << m_Server
                           << "has no server-side id; left out";
            continue;
        }
        ids.append(qMakePair(serverID, space.getSpaceID()));
    }
    return ids;
}

QHash<quint32, quint32> CLogServerEntry::getSpaceIDMappingServerToLocal() const
{
    QHash<quint32, quint32> mapping;
    // insert replaces an earlier value: of two local spaces with the same server-side id, the
    // later one in m_Spaces is found.
    for (const auto &ids : readableServerSideIDs())
        mapping.insert(ids.first, ids.second);
    return mapping;
}

QList<quint32> CLogServerEntry::getRemoteSpaceIDs() const
{
    QList<quint32> remote;
    for (const auto &ids : readableServerSideIDs())
        remote.append(ids.first);
    return remote;
}

QList<quint32> CLogServerEntry::getLocalIDsForDepotID(quint32 depotID) const
{
    QList<quint32> ids;
    // A depot is known here once depotDataChanged has stored figures for it; until then the answer
    // is empty. Depot 0 marks spaces not assigned yet.
    if (depotID == 0 || !m_DepotData.contains(depotID))
        return ids;
    for (const CLogSpaceEntry &space : m_Spaces) {
        if (space.getDepotID() == depotID)
            ids.append(space.getSpaceID());
    }
    return ids;
}

// Assigns the depot to the spaces that carry serverSpaceID and stores the four figures under it.
// True means news: a space got its first depot, the depot was not known, or a figure differs. The
// same answer twice in a row gives false the second time.
bool CLogServerEntry::depotDataChanged(quint32 depotID, quint64 trafficLimit, quint64 trafficUsed,
    quint64 storageLimit, quint64 storageUsed, quint32 serverSpaceID)
{
    // 0 stands for "depot not known yet" and for an unreadable space id: a
    // server that answers with it would overwrite what is known.
    if (depotID == 0 || serverSpaceID == 0) {
        QV_LOG_WARNING << "Statistics of" << m_Server << "refused: depot" << depotID << "space"
                       << serverSpaceID;
        return false;
    }
    bool changed = false;
    for (CLogSpaceEntry &space : m_Spaces) {
        // Passed over before the id is read, as serverSideSpaceID reports an assertion for DAV
        // addresses.
        if (space.getSpaceURL().getType() == CTransferUrl2::eDAV)
            continue;
        quint32 serverID = 0;
        if (!serverSideSpaceID(space.getSpaceURL(), serverID) || serverID != serverSpaceID)
            continue;
        // Looked at before setDepotID overwrites it: afterwards a first assignment could not be
        // told from a repeated one.
        if (space.getDepotID() == 0)
            changed = true;
        space.setDepotID(depotID);
    }
    const QList<quint64> figures {trafficLimit, trafficUsed, storageLimit, storageUsed};
    auto it = m_DepotData.find(depotID);
    if (it == m_DepotData.end()) {
        m_DepotData.insert(depotID, figures);
        return true;
    }
    // Lists of different length cannot be compared figure by figure. The stored one is replaced as
    // a whole, so the loop below cannot index past its end.
    if (it->size() != figures.size()) {
        *it = figures;
        return true;
    }
    // Does not stop at the first difference, as each changed figure has to be taken over.
    for (int i = 0; i < figures.size(); ++i) {
        if ((*it)[i] != figures.at(i)) {
            (*it)[i] = figures.at(i);
            changed = true;
        }
    }
    return changed;
}

// Counts not-found answers and tells whether the space is to be taken as gone. The gap is measured
// from the last answer that counted, not the last received: if the gap were 60, answers at 0, 40
// and 60 would leave the count at 1, 1 and 2. Once the limit is reached, later calls keep giving
// true until the count is cleared.
bool CLogServerEntry::noteSpaceNotFound(quint32 spaceID, qint64 now)
{
    const int index = indexOf(spaceID);
    if (index < 0)
        return false;
    CLogSpaceEntry &space = m_Spaces[index];
    // Answers in quick succession (one outage, one misconfigured proxy) count once.
    if (space.getNotFoundCount() == 0 || space.getLastNotFound() < 0) {
        space.setNotFound(1, now, now);
    } else if (now - space.getLastNotFound() >= cNotFoundMinGap) {
        // The time of the first answer is carried over, so the entry keeps the start of the whole
        // spell.
        space.setNotFound(space.getNotFoundCount() + 1, space.getFirstNotFound(), now);
    }
    const bool gone = space.getNotFoundCount() >= cNotFoundAnswersForGone;
    QV_LOG_WARNING << "Space" << spaceID << "not found on" << m_Server << space.getNotFoundCount() << "times"
                   << (gone ? "- taken as gone" : "");
    return gone;
}

// Ends the spell: the next not-found answer counts as the first again. Without this, answers from
// separate outages would add up until the space is taken as gone.
bool CLogServerEntry::clearSpaceNotFound(quint32 spaceID)
{
    return withSpace(spaceID, [](CLogSpaceEntry &space) { space.setNotFound(0, cNoTime, cNoTime); });
}

void CLogServerEntry::print() const
{
    QV_LOG_DEBUG << "---------------------";
    QV_LOG_DEBUG << m_Server;
    QV_LOG_DEBUG << m_PollIntervall;
    for (const CLogSpaceEntry &space : m_Spaces)
        QV_LOG_DEBUG << "Space-ID:" << space.getSpaceID() << " Log-Position: " << space.getLogPosition();
    QV_LOG_DEBUG << "---------------------";
}

// ---------------------------------------------------------------------------
// CServerList

int CServerList::indexOf(const QString &server) const
{
    for (int i = 0; i < m_Servers.size(); ++i) {
        if (m_Servers.at(i).getServerString() == server)
            return i;
    }
    return -1;
}

// The first hit is the only one, since insert and append refuse a space that is listed on any
// server.
int CServerList::serverIndexOfSpace(quint32 spaceID) const
{
    for (int i = 0; i < m_Servers.size(); ++i) {
        if (m_Servers.at(i).contains(spaceID))
            return i;
    }
    return -1;
}

// Clocks, not-found counts and depot figures go with the entries. m_ToldUnaddressed stays:
// fillForPolling calls this at each fill and has to remember beyond it what was told already.
void CServerList::clear()
{
    m_Servers.clear();
    m_WebDAVIndex = 0;
    m_PriorityQueue.clear();
}

// The interval and the factor apply to a new server only. For one already listed this is a plain
// append, and its settings stay.
bool CServerList::insert(
    const QString &server, quint64 pollIntervall, quint16 statisticFactor, const CLogSpaceEntry &space)
{
    if (indexOf(server) >= 0)
        return append(server, space);
    if (containsSpace(space.getSpaceID())) {
        QV_LOG_WARNING << "Space" << space.getSpaceID() << "is polled already; not added to" << server;
        return false;
    }
    // The entry gets its space before it joins the list, so a refused space, such as one with id
    // 0, leaves no empty server behind.
    CLogServerEntry entry(server, pollIntervall, statisticFactor);
    if (!entry.append(space))
        return false;
    m_Servers.append(entry);
    return true;
}

bool CServerList::append(const QString &server, const CLogSpaceEntry &space)
{
    // A space lies on one server only.
    if (containsSpace(space.getSpaceID())) {
        QV_LOG_WARNING << "Space" << space.getSpaceID() << "is polled already; not added to" << server;
        return false;
    }
    bool appended = false;
    for (CLogServerEntry &entry : m_Servers) {
        if (entry.getServerString() == server && entry.append(space)) {
            appended = true;
            break;
        }
    }
    return appended;
}

bool CServerList::remove(quint32 spaceID)
{
    const int index = serverIndexOfSpace(spaceID);
    if (index < 0)
        return false;
    m_Servers[index].remove(spaceID);
    // The WebDAV cursor moves down when an earlier server goes, so that it stays on the same one:
    // cursor 2 becomes 1 when server 0 is removed.
    if (m_Servers.at(index).count() == 0) {
        m_Servers.removeAt(index);
        if (m_WebDAVIndex > index)
            --m_WebDAVIndex;
    }
    return true;
}

bool CServerList::setSpaceActive(quint32 spaceID, bool active)
{
    const int index = serverIndexOfSpace(spaceID);
    if (index < 0)
        return false;
    m_Servers[index].setSpaceActive(spaceID, active);
    // Activating one space makes its whole server due, not this space alone.
    if (active)
        m_Servers[index].syncNow();
    return true;
}

bool CServerList::setDisabled(quint32 spaceID)
{
    const int index = serverIndexOfSpace(spaceID);
    // The index is tested first, so m_Servers is not accessed with -1. The setters below follow
    // the same pattern.
    return index >= 0 && m_Servers[index].setDisabled(spaceID);
}

bool CServerList::setError(quint32 spaceID)
{
    const int index = serverIndexOfSpace(spaceID);
    return index >= 0 && m_Servers[index].setError(spaceID);
}

bool CServerList::setLogPosition(quint32 spaceID, const QString &logPosition)
{
    const int index = serverIndexOfSpace(spaceID);
    return index >= 0 && m_Servers[index].setLogPosition(spaceID, logPosition);
}

bool CServerList::setSpaceStatus(quint32 spaceID, quint32 status)
{
    const int index = serverIndexOfSpace(spaceID);
    return index >= 0 && m_Servers[index].setSpaceStatus(spaceID, status);
}

void CServerList::setAllActive()
{
    for (CLogServerEntry &server : m_Servers) {
        // What the last cycle did not reach goes first in this one.
        for (quint32 id : server.getActiveSpaceIDs())
            insertIntoPrioQueue(id);
        // Has to come after the loop above: once each space is active, the leftovers of the last
        // cycle cannot be told from the rest.
        server.setAllActive();
    }
}

void CServerList::clearErrors()
{
    for (CLogServerEntry &server : m_Servers)
        server.clearErrors();
}

void CServerList::setAllEnabled()
{
    for (CLogServerEntry &server : m_Servers)
        server.setAllEnabled();
}

void CServerList::syncNow()
{
    for (CLogServerEntry &server : m_Servers)
        server.syncNow();
}

void CServerList::resetServerReachable()
{
    for (CLogServerEntry &server : m_Servers)
        server.setIsReachable(true);
}

// Reachability belongs to the server: a failure seen on one space takes all spaces of that server
// out of getActiveSpaces until the flag is set again.
bool CServerList::setServerReachableBySpaceID(quint32 spaceID, bool reachable)
{
    const int index = serverIndexOfSpace(spaceID);
    if (index < 0)
        return false;
    m_Servers[index].setIsReachable(reachable);
    return true;
}

bool CServerList::isSyncNowActive() const
{
    for (const CLogServerEntry &server : m_Servers) {
        if (server.isSyncNowActive())
            return true;
    }
    return false;
}

// An empty list gives true, so a caller that acts on a total failure has to know whether there are
// spaces at all.
bool CServerList::allSpacesFailed() const
{
    for (const CLogServerEntry &server : m_Servers) {
        if (!server.allSpacesFailed())
            return false;
    }
    return true;
}

QList<quint32> CServerList::getLastErrors() const
{
    QList<quint32> ids;
    for (const CLogServerEntry &server : m_Servers)
        ids.append(server.getLastErrors());
    return ids;
}

CLogSpaceEntry CServerList::getEntryForSpaceID(quint32 spaceID) const
{
    const int index = serverIndexOfSpace(spaceID);
    return index < 0 ? CLogSpaceEntry() : m_Servers.at(index).getEntryForSpaceID(spaceID);
}

CLogServerEntry CServerList::getServer(const QString &server) const
{
    const int index = indexOf(server);
    return index < 0 ? CLogServerEntry() : m_Servers.at(index);
}

void CServerList::setPollIntervall(const QString &server, quint64 pollIntervall)
{
    for (CLogServerEntry &entry : m_Servers) {
        if (entry.getServerString() == server)
            entry.setPollIntervall(pollIntervall);
    }
}

void CServerList::setStatisticFactor(const QString &server, quint16 factor)
{
    for (CLogServerEntry &entry : m_Servers) {
        if (entry.getServerString() == server)
            entry.setStatisticIntervallFactor(factor);
    }
}

// A server that is not listed is ignored; it may have left the list with its last space.
void CServerList::touchLog(const QString &server, qint64 now)
{
    const int index = indexOf(server);
    if (index >= 0)
        m_Servers[index].touchLog(now);
}

void CServerList::touchStatistic(const QString &server, qint64 now)
{
    const int index = indexOf(server);
    if (index >= 0)
        m_Servers[index].touchStatistic(now);
}

// Reaches the servers listed at this moment. Entries built later, as by fillForPolling, do not
// take the factor over.
void CServerList::setPollIntervallFactor(double factor)
{
    for (CLogServerEntry &server : m_Servers)
        server.setPollIntervallFactor(factor);
}

QHash<quint32, quint32> CServerList::getSpaceIDMappingServerToLocal(const QString &server) const
{
    const int index = indexOf(server);
    return index < 0 ? QHash<quint32, quint32>() : m_Servers.at(index).getSpaceIDMappingServerToLocal();
}

QList<quint32> CServerList::getRemoteSpaceIDsForServer(const QString &server) const
{
    const int index = indexOf(server);
    return index < 0 ? QList<quint32>() : m_Servers.at(index).getRemoteSpaceIDs();
}

QList<quint32> CServerList::getLocalIDsForDepotID(const QString &server, quint32 depotID) const
{
    const int index = indexOf(server);
    return index < 0 ? QList<quint32>() : m_Servers.at(index).getLocalIDsForDepotID(depotID);
}

bool CServerList::depotDataChanged(const QString &server, quint32 depotID, quint64 trafficLimit,
    quint64 trafficUsed, quint64 storageLimit, quint64 storageUsed, quint32 serverSpaceID)
{
    const int index = indexOf(server);
    return index >= 0
        && m_Servers[index].depotDataChanged(
            depotID, trafficLimit, trafficUsed, storageLimit, storageUsed, serverSpaceID);
}

bool CServerList::noteSpaceNotFound(quint32 spaceID, qint64 now)
{
    const int index = serverIndexOfSpace(spaceID);
    return index >= 0 && m_Servers[index].noteSpaceNotFound(spaceID, now);
}

bool CServerList::clearSpaceNotFound(quint32 spaceID)
{
    const int index = serverIndexOfSpace(spaceID);
    return index >= 0 && m_Servers[index].clearSpaceNotFound(spaceID);
}

// The time until the nearest server is due. Not const, as getServerPollIntervall clears each
// server's sync-now flag on the way. Of the waits 4000, 0 and 9000 the smallest is 0, which is
// then raised to cMinimumWait.
qint64 CServerList::getMinimumPollInterval(qint64 now)
{
    if (m_Servers.isEmpty())
        return cEmptyPollIntervall;
    // -1 means that no server has been looked at yet.
    qint64 minimum = -1;
    for (CLogServerEntry &server : m_Servers) {
        const qint64 wait = server.getServerPollIntervall(now);
        if (minimum < 0 || wait < minimum)
            minimum = wait;
    }
    return qBound(cMinimumWait, minimum, CLogServerEntry::cMaxStatisticIntervall);
}

qint64 CServerList::getStatisticIntervall(qint64 now) const
{
    qint64 minimum = -1;
    for (const CLogServerEntry &server : m_Servers) {
        // WebDAV servers take no part in the statistics. A list with no other server leaves
        // minimum at -1 and gets the fixed cEmptyStatisticIntervall.
        if (server.isWebDAV())
            continue;
        const qint64 wait = server.getStatisticIntervall(now);
        if (minimum < 0 || wait < minimum)
            minimum = wait;
    }
    if (minimum < 0)
        return cEmptyStatisticIntervall;
    return qBound(cMinimumWait, minimum, CLogServerEntry::cMaxStatisticIntervall);
}

// Starts no new wait: that is left to touchStatistic, which the caller has to call for each server
// it asked.
QList<CTransferUrl2> CServerList::getAllServerURLsForStatistic(qint64 now) const
{
    QList<CTransferUrl2> urls;
    for (const CLogServerEntry &server : m_Servers) {
        if (!server.isWebDAV() && server.getStatisticIntervall(now) == 0)
            urls.append(server.getStatisticURL());
    }
    return urls;
}

// Leaves the poll clocks alone: without a touchLog afterwards the same servers would be due again
// at once. Servers that still have to wait lose their sync-now flag here as well.
QList<CLogSpaceEntry> CServerList::getAllSpacesForLog(qint64 now)
{
    QList<CLogSpaceEntry> spaces;
    for (CLogServerEntry &server : m_Servers) {
        const qint64 wait = server.getServerPollIntervall(now);
        if (wait != 0) {
            QV_LOG_DEBUG << "Not this time. Server: " << server.getServerString() << " has to wait " << wait
                         << " milliseconds";
            continue;
        }
        spaces.append(server.getActiveSpaces());
    }
    // Queued spaces to the front in queue order; each displaced entry takes
    // the place the queued one left (a swap, not a shift).
    int k = 0;
    // With spaces 1, 2, 3 and the queue 3, 1 the first swap gives 3, 2, 1 and the second 3, 1, 2.
    // k counts the places filled so far; a queued id that is not in this round fills none. The
    // queue is not emptied here.
    for (quint32 id : m_PriorityQueue) {
        for (int i = 0; i < spaces.size(); ++i) {
            if (spaces.at(i).getSpaceID() == id) {
                spaces.swapItemsAt(i, k);
                ++k;
            }
        }
    }
    return spaces;
}

// An id already queued keeps its place. Listed twice, it would be swapped out of its front place
// again by the second pass in getAllSpacesForLog.
void CServerList::insertIntoPrioQueue(quint32 spaceID)
{
    if (!m_PriorityQueue.contains(spaceID))
        m_PriorityQueue.append(spaceID);
}

// Goes on with the server of the last hit, so a server hands out all its spaces before the next
// one has its turn. A false from getNextSpace ends that turn and has already reset the server's
// own cursor.
bool CServerList::getNextWebDAVSpace(CLogSpaceEntry &out)
{
    for (int i = qMax(0, m_WebDAVIndex); i < m_Servers.size(); ++i) {
        CLogServerEntry &server = m_Servers[i];
        if (!server.isWebDAV())
            continue;
        if (server.getNextSpace(out)) {
            m_WebDAVIndex = i;
            return true;
        }
    }
    return false;
}

void CServerList::print() const
{
    for (const CLogServerEntry &server : m_Servers)
        server.print();
}

// The user name is left out because it holds the server-side space id: with it, spaces of one host
// would each become a server of their own. The scheme has to stay, as isWebDAV reads it from the
// key.
QString CServerList::serverKeyFor(const CTransferUrl2 &url)
{
    return url.asString(CTransferUrl2::eScheme | CTransferUrl2::eHost | CTransferUrl2::ePort, true);
}

// Rebuilds the list and returns the ids of the spaces found to have no root folder. A space left
// out merely for its address is not among them, so a depot that is not set up yet does not count
// as a missing space.
QList<quint32> CServerList::fillForPolling(const QList<CPollingSpace> &spaces,
    const QList<quint32> &visibleIDs, bool visibleIDsRead, quint64 pollIntervall, quint16 statisticFactor)
{
    clear();
    QList<quint32> toDelete;
    // Without a trustworthy list of visible spaces no space is judged missing.
    const bool judgeVisibility = visibleIDsRead && !(visibleIDs.isEmpty() && !spaces.isEmpty());
    // A failed read told its cause (a database outage); an empty one means no root is there now.
    if (!judgeVisibility)
        QV_LOG_WARNING << "Visible spaces not known (read" << (visibleIDsRead ? "empty" : "failed")
                       << "): no space is removed, all are polled";

    // A space no longer asked for ends its spell without an address.
    QSet<quint32> asked;
    for (const CPollingSpace &space : spaces)
        asked.insert(space.m_SpaceID);
    // erase returns the iterator behind the removed element; incrementing the erased one would be
    // invalid.
    for (auto it = m_ToldUnaddressed.begin(); it != m_ToldUnaddressed.end();) {
        if (asked.contains(it.key()))
            ++it;
        else
            it = m_ToldUnaddressed.erase(it);
    }

    // Highest id first: 3, 9, 5 is taken up as 9, 5, 3, which also settles the order of the
    // servers. Records with equal ids keep their input order, so the first usable one is listed
    // and the later one refused.
    QList<CPollingSpace> ordered = spaces;
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const CPollingSpace &a, const CPollingSpace &b) { return a.m_SpaceID > b.m_SpaceID; });
    for (const CPollingSpace &space : ordered) {
        if (judgeVisibility && !visibleIDs.contains(space.m_SpaceID)) {
            QV_LOG_WARNING << "Space" << space.m_SpaceID << "has no root folder; removed from polling";
            toDelete.append(space.m_SpaceID);
            continue;
        }
        // A space whose depot is not set up yet, or whose stored address (another member's word)
        // is unusable, is not polled: told once while its address stays so, not at every fill.
        auto told = m_ToldUnaddressed.constFind(space.m_SpaceID);
        // The address is compared as well, so a space told about before is looked at again as soon
        // as its stored address changes.
        if (told != m_ToldUnaddressed.constEnd() && told.value() == space.m_SpaceURL)
            continue;
        // The old mark no longer fits. It is set again below only if this address proves unusable,
        // too.
        m_ToldUnaddressed.remove(space.m_SpaceID);
        if (space.m_SpaceURL.trimmed().isEmpty()) {
            QV_LOG_WARNING << "Space" << space.m_SpaceID << "has no depot address: not polled";
            m_ToldUnaddressed.insert(space.m_SpaceID, space.m_SpaceURL);
            continue;
        }
        CTransferUrl2 url;
        url.setUrl(space.m_SpaceURL);
        if (!url.isValidUrl()) {
            QV_LOG_WARNING << "invalid Url for Space:" << space.m_SpaceID << url;
            m_ToldUnaddressed.insert(space.m_SpaceID, space.m_SpaceURL);
            continue;
        }
        if (!url.isValidSpaceUrl())
            qvPrintAssert("transferURL.isValidSpaceUrl()", __FILE__, __LINE__);
        // Without a stored position polling begins at the start value, whose form depends on the
        // kind of address.
        QString position = space.m_LogPosition;
        if (position.isEmpty())
            position = url.getType() == CTransferUrl2::eDAV ? QStringLiteral("0") : QStringLiteral("0:0");
        if (url.getType() == CTransferUrl2::eQV2 || url.getType() == CTransferUrl2::eQVP) {
            if (!space.m_RestoreIDRead) {
                // The space went between the two looks.
                QV_LOG_WARNING << "getRestoreIDForSpace failed." << space.m_SpaceID;
                // Left out of this fill only: the id does not go into toDelete, and without a mark
                // the next fill tries again.
                continue;
            }
            // The stored id is unsigned: above the largest qint64 the cast would turn it negative,
            // so it is cut to that maximum first.
            url.setRestoreID(qint64(qMin(space.m_RestoreID, quint64(std::numeric_limits<qint64>::max()))));
        }
        const QString key = serverKeyFor(url);
        const CLogSpaceEntry entry(space.m_SpaceID, position, url);
        if (contains(key))
            append(key, entry);
        else
            insert(key, pollIntervall, statisticFactor, entry);
    }
    return toDelete;
}

// Turns seconds into milliseconds: 45 gives 45000, unless the upper limit is lower. Zero and
// negative values give the default, not the shortest interval.
quint64 CServerList::pollIntervallFromSeconds(qint64 seconds)
{
    if (seconds <= 0) {
        QV_LOG_WARNING << "Poll interval" << seconds << "s out of range, using" << cDefaultPollIntervall
                       << "ms";
        return cDefaultPollIntervall;
    }
    // The limit is applied in seconds, before the multiplication, so a huge input cannot overflow.
    const qint64 longest = qint64(CLogServerEntry::cMaxPollIntervall) / 1000;
    return quint64(qBound(qint64(1), seconds, longest)) * 1000;
}

// A valid address held by the entry wins. Otherwise one is built from the server key and a fixed
// path, anew at each call and without storing it. If that gives no valid URL, the caller gets a
// default-constructed one.
CTransferUrl2 CLogServerEntry::getStatisticURL() const
{
    if (m_StatisticURL.isValidUrl())
        return m_StatisticURL;
    CTransferUrl2 url;
    url.setUrl(m_Server);
    url.setPath(QStringLiteral("/kvas/k1_as/k1a/service.htm"));
    if (!url.isValidUrl()) {
        qvPrintAssert("m_StatisticURL.isValidUrl()", __FILE__, __LINE__);
        return CTransferUrl2();
    }
    return url;
}
