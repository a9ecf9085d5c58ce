#pragma once

#include "ReaderWriter/HostServerCom/CTransferUrl2.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// The log poller's picture of what it polls: the spaces grouped by hosting
// server, each server with its poll timing. Plain values, used only in the
// poller's thread and never stored; the poller rebuilds them at every start.
//
// Times are milliseconds of a monotonic clock handed in by the caller
// (QElapsedTimer::msecsSinceReference in the poller), so the waits neither
// jump with the wall clock nor wrap at midnight, and tests need no sleeps.

// One polled space.
class CLogSpaceEntry
{
public:
    CLogSpaceEntry() { }
    CLogSpaceEntry(quint32 spaceID, const QString &logPosition, const CTransferUrl2 &url)
        : m_SpaceID(spaceID)
        , m_LogPosition(logPosition)
        , m_SpaceURL(url)
    {
    }
    virtual ~CLogSpaceEntry() { }

    quint32 getSpaceID() const { return m_SpaceID; }
    QString getLogPosition() const { return m_LogPosition; }
    void setLogPosition(const QString &logPosition) { m_LogPosition = logPosition; }
    CTransferUrl2 getSpaceURL() const { return m_SpaceURL; }
    bool isActive() const { return m_Active; }
    void setActive(bool active) { m_Active = active; }
    bool isDisabled() const { return m_Disabled; }
    void setDisabled(bool disabled) { m_Disabled = disabled; }
    bool isError() const { return m_Error; }
    void setError(bool error) { m_Error = error; }
    quint32 getDepotID() const { return m_DepotID; }
    void setDepotID(quint32 depotID) { m_DepotID = depotID; }
    quint32 getSpaceStatus() const { return m_SpaceStatus; }
    void setSpaceStatus(quint32 status) { m_SpaceStatus = status; }

    // "Not found" answers of the server about this space: how many counted,
    // and when the first and the last counted one came (-1: none yet).
    int getNotFoundCount() const { return m_NotFoundCount; }
    qint64 getFirstNotFound() const { return m_FirstNotFound; }
    qint64 getLastNotFound() const { return m_LastNotFound; }
    void setNotFound(int count, qint64 first, qint64 last)
    {
        m_NotFoundCount = count;
        m_FirstNotFound = first;
        m_LastNotFound = last;
    }

private:
    quint32 m_SpaceID = 0;
    QString m_LogPosition;
    CTransferUrl2 m_SpaceURL;
    bool m_Active = true;
    bool m_Disabled = false;
    bool m_Error = false;
    quint32 m_DepotID = 0;
    quint32 m_SpaceStatus = 0;
    int m_NotFoundCount = 0;
    qint64 m_FirstNotFound = -1;
    qint64 m_LastNotFound = -1;
};

// One hosting server and its spaces. The operations that take a space id act
// on the first space with that id and answer whether there was one.
class CLogServerEntry
{
public:
    // Bounds of what the settings or a server may choose. Every value is
    // clamped into them before use: a zero, negative or wrapped value must
    // neither stop polling nor make it spin.
    static constexpr quint64 cMinPollIntervall = 1000;
    static constexpr quint64 cMaxPollIntervall = 24 * 3600 * 1000;
    static constexpr double cMinPollIntervallFactor = 0.25;
    static constexpr double cMaxPollIntervallFactor = 10.0;
    static constexpr quint16 cMinStatisticIntervallFactor = 1;
    static constexpr quint16 cMaxStatisticIntervallFactor = 1000;
    // The longest wait either timer is given: fits a timer's int.
    static constexpr qint64 cMaxStatisticIntervall = 7LL * 24 * 3600 * 1000;
    // "Not found" answers count only this far apart, and this many of them
    // make the verdict that a space is gone from its server.
    static constexpr qint64 cNotFoundMinGap = 5 * 60 * 1000;
    static constexpr int cNotFoundAnswersForGone = 3;
    // No time recorded yet.
    static constexpr qint64 cNoTime = -1;

    CLogServerEntry() { }
    CLogServerEntry(const QString &server, quint64 pollIntervall, quint16 statisticIntervallFactor);
    virtual ~CLogServerEntry() { }

    QString getServerString() const { return m_Server; }
    int count() const { return m_Spaces.size(); }
    // Refuses space id 0 and an id the server holds already.
    bool append(const CLogSpaceEntry &space);
    bool remove(quint32 spaceID);
    bool contains(quint32 spaceID) const { return indexOf(spaceID) >= 0; }

    bool setSpaceActive(quint32 spaceID, bool active);
    bool setDisabled(quint32 spaceID);
    bool setError(quint32 spaceID);
    bool setLogPosition(quint32 spaceID, const QString &logPosition);
    bool setSpaceStatus(quint32 spaceID, quint32 status);
    void setAllActive();
    void setAllEnabled();
    void clearErrors();

    CLogSpaceEntry getEntryForSpaceID(quint32 spaceID) const;
    QList<quint32> getAllSpaceIDs() const;
    QList<quint32> getActiveSpaceIDs() const;
    QList<quint32> getLastErrors() const;
    // Empty while the server is not reachable.
    QList<CLogSpaceEntry> getActiveSpaces() const;
    bool allSpacesFailed() const;
    // Walks the spaces: each once, then false once, then from the start again.
    bool getNextSpace(CLogSpaceEntry &out);

    // Milliseconds until the server is due for its next log poll (0: now).
    // Consumes the sync-now mark.
    qint64 getServerPollIntervall(qint64 now);
    // Milliseconds until the server's statistics are due (0: now).
    qint64 getStatisticIntervall(qint64 now) const;
    // The spans the two waits are measured with, after clamping.
    qint64 getEffectivePollIntervall() const;
    qint64 getEffectiveStatisticIntervall() const;
    // Ignored while a sync-now mark is set: the server stays due.
    void touchLog(qint64 now);
    void touchStatistic(qint64 now) { m_LastStatistic = now; }
    qint64 getLastLog() const { return m_LastLog; }
    qint64 getLastStatistic() const { return m_LastStatistic; }

    void setPollIntervall(quint64 pollIntervall);
    quint64 getPollIntervall() const { return m_PollIntervall; }
    void setPollIntervallFactor(double factor);
    double getPollIntervallFactor() const { return m_PollIntervallFactor; }
    void setStatisticIntervallFactor(quint16 factor);
    quint16 getStatisticIntervallFactor() const { return m_StatisticIntervallFactor; }
    void setIsReachable(bool reachable) { m_Reachable = reachable; }
    bool isReachable() const { return m_Reachable; }
    bool isSyncNowActive() const { return m_SyncNow; }
    bool isWebDAV() const;
    // Due at once for log and statistics.
    void syncNow();

    // Server-side space id to local space id; spaces without a readable
    // server-side id are left out (and logged).
    QHash<quint32, quint32> getSpaceIDMappingServerToLocal() const;
    QList<quint32> getRemoteSpaceIDs() const;
    QList<quint32> getLocalIDsForDepotID(quint32 depotID) const;
    // Records the depot figures of a statistics answer; true when something
    // the user sees changed.
    bool depotDataChanged(quint32 depotID, quint64 trafficLimit, quint64 trafficUsed, quint64 storageLimit,
        quint64 storageUsed, quint32 serverSpaceID);
    QList<quint64> getDepotData(quint32 depotID) const { return m_DepotData.value(depotID); }

    // Counts a "not found" answer about the space; true once the answers,
    // spread over time, say the space is gone. The verdict only ends polling:
    // what to do with the local space is the caller's decision.
    bool noteSpaceNotFound(quint32 spaceID, qint64 now);
    // Any answer that found the space forgets the earlier "not found" ones.
    bool clearSpaceNotFound(quint32 spaceID);

    // The server key with the path of the hosting service; an empty URL
    // (logged) when the key makes no valid URL.
    CTransferUrl2 getStatisticURL() const;
    void setStatisticURL(const CTransferUrl2 &url) { m_StatisticURL = url; }

    void print() const;

    // The server-side id held in the user-name part of an own-protocol URL;
    // false (logged) for WebDAV URLs and texts that are no id.
    static bool serverSideSpaceID(const CTransferUrl2 &url, quint32 &id);

private:
    int indexOf(quint32 spaceID) const;
    template <typename Change> bool withSpace(quint32 spaceID, Change change)
    {
        const int index = indexOf(spaceID);
        if (index < 0)
            return false;
        change(m_Spaces[index]);
        return true;
    }
    template <typename Filter> QList<quint32> idsWhere(Filter filter) const
    {
        QList<quint32> ids;
        for (const CLogSpaceEntry &space : m_Spaces) {
            if (filter(space))
                ids.append(space.getSpaceID());
        }
        return ids;
    }
    // (server-side id, local id) of the spaces whose server-side id is readable.
    QList<QPair<quint32, quint32>> readableServerSideIDs() const;
    qint64 waitUntil(qint64 last, qint64 span, qint64 now) const;

    QString m_Server;
    quint64 m_PollIntervall = cMinPollIntervall;
    quint16 m_StatisticIntervallFactor = cMinStatisticIntervallFactor;
    double m_PollIntervallFactor = 1.0;
    QList<CLogSpaceEntry> m_Spaces;
    QHash<quint32, QList<quint64>> m_DepotData;
    qint64 m_LastStatistic = cNoTime;
    qint64 m_LastLog = cNoTime;
    int m_NextSpaceIndex = 0;
    bool m_NextSpaceRestart = true;
    CTransferUrl2 m_StatisticURL;
    bool m_SyncNow = false;
    bool m_Reachable = true;
};

// What the poller reads of one space at start-up: its complete depot URL,
// the stored log position (empty when none or when it could not be read) and,
// for the current own protocol and the personal server, its restore id.
struct CPollingSpace
{
    quint32 m_SpaceID = 0;
    QString m_SpaceURL;
    QString m_LogPosition;
    bool m_RestoreIDRead = false;
    quint64 m_RestoreID = 0;
};

// The servers in insertion order, the priority queue of space ids that go
// first in every poll cycle, and the cursor of the WebDAV walk.
class CServerList
{
public:
    // Waits when no server answers for itself.
    static constexpr qint64 cEmptyPollIntervall = 60000;
    static constexpr qint64 cEmptyStatisticIntervall = 300000;
    // Smallest wait handed to a timer: a due server is polled, not spun on.
    static constexpr qint64 cMinimumWait = 1000;

    CServerList() { }
    virtual ~CServerList() { }

    bool isEmpty() const { return m_Servers.isEmpty(); }
    int count() const { return m_Servers.size(); }
    void clear();
    bool contains(const QString &server) const { return indexOf(server) >= 0; }
    // A new server holding the one space. A space id the list holds already is
    // refused; a key that exists already gets the space appended.
    bool insert(
        const QString &server, quint64 pollIntervall, quint16 statisticFactor, const CLogSpaceEntry &space);
    bool append(const QString &server, const CLogSpaceEntry &space);
    // Drops a server that is left without spaces.
    bool remove(quint32 spaceID);
    bool containsSpace(quint32 spaceID) const { return serverIndexOfSpace(spaceID) >= 0; }

    bool setSpaceActive(quint32 spaceID, bool active);
    bool setDisabled(quint32 spaceID);
    bool setError(quint32 spaceID);
    bool setLogPosition(quint32 spaceID, const QString &logPosition);
    bool setSpaceStatus(quint32 spaceID, quint32 status);
    // Start of a poll cycle: what was left over goes first, then all are due.
    void setAllActive();
    void clearErrors();
    void setAllEnabled();
    void syncNow();
    void resetServerReachable();
    bool setServerReachableBySpaceID(quint32 spaceID, bool reachable);
    bool isSyncNowActive() const;
    bool allSpacesFailed() const;
    QList<quint32> getLastErrors() const;
    CLogSpaceEntry getEntryForSpaceID(quint32 spaceID) const;
    // The server entry by key, or a default one (no spaces) when absent.
    CLogServerEntry getServer(const QString &server) const;
    QList<CLogServerEntry> getServers() const { return m_Servers; }

    void setPollIntervall(const QString &server, quint64 pollIntervall);
    void setStatisticFactor(const QString &server, quint16 factor);
    void touchLog(const QString &server, qint64 now);
    void touchStatistic(const QString &server, qint64 now);
    void setPollIntervallFactor(double factor);

    QHash<quint32, quint32> getSpaceIDMappingServerToLocal(const QString &server) const;
    QList<quint32> getRemoteSpaceIDsForServer(const QString &server) const;
    QList<quint32> getLocalIDsForDepotID(const QString &server, quint32 depotID) const;
    bool depotDataChanged(const QString &server, quint32 depotID, quint64 trafficLimit, quint64 trafficUsed,
        quint64 storageLimit, quint64 storageUsed, quint32 serverSpaceID);
    bool noteSpaceNotFound(quint32 spaceID, qint64 now);
    bool clearSpaceNotFound(quint32 spaceID);

    // Time until the next poll cycle: the smallest wait of all servers (this
    // consumes every sync-now mark), within [cMinimumWait, the longest span].
    qint64 getMinimumPollInterval(qint64 now);
    // Time until the next statistics request, over the servers that are not WebDAV.
    qint64 getStatisticIntervall(qint64 now) const;
    QList<CTransferUrl2> getAllServerURLsForStatistic(qint64 now) const;
    // The spaces of the next poll cycle: the due servers' active spaces, with
    // the queued ones moved to the front in queue order.
    QList<CLogSpaceEntry> getAllSpacesForLog(qint64 now);
    void insertIntoPrioQueue(quint32 spaceID);
    QList<quint32> getPriorityQueue() const { return m_PriorityQueue; }

    void resetIndex() { m_WebDAVIndex = 0; }
    bool getNextWebDAVSpace(CLogSpaceEntry &out);

    void print() const;

    // Rebuilds the list at the poller's start from the spaces to poll, highest
    // id first, one server per scheme, host and port. visibleIDs are the
    // spaces that have their root folder; a space without one is not polled
    // and its id is returned for deletion from the database. When the visible
    // ids could not be read (or none came back while there are spaces to
    // poll) nothing is returned for deletion: a failed read must not remove
    // every space. Spaces whose URL or restore id is unusable are left out; a
    // space without a usable depot address is told once (a Warning) until it
    // has one or its address changes, not at every fill.
    QList<quint32> fillForPolling(const QList<CPollingSpace> &spaces, const QList<quint32> &visibleIDs,
        bool visibleIDsRead, quint64 pollIntervall, quint16 statisticFactor);
    // The server key of a space URL: logical scheme, host and port.
    static QString serverKeyFor(const CTransferUrl2 &url);
    // The poll interval in milliseconds for the settings' value in seconds: a
    // value of 0 or below (a damaged settings file) polls at the default
    // rhythm instead of wrapping into a wait of a day.
    static quint64 pollIntervallFromSeconds(qint64 seconds);
    static constexpr quint64 cDefaultPollIntervall = 60000;

private:
    int indexOf(const QString &server) const;
    int serverIndexOfSpace(quint32 spaceID) const;

    QList<CLogServerEntry> m_Servers;
    int m_WebDAVIndex = 0;
    QList<quint32> m_PriorityQueue;
    // Spaces told as not polled for want of a usable depot address, with the address told: a
    // space waits for its address (a space not yet set up) through many fills, told once.
    QHash<quint32, QString> m_ToldUnaddressed;
};
