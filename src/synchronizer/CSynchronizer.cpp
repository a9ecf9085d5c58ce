/*
 * Queues events per space and hands them out in turn, refusing an id that is already known, held
 * back or waiting for an earlier event. onNewEvent fills the lists and starts the worker; what
 * became of an event comes back through calls such as removeEventIDFromList, noteKeptRowFailure or
 * noteWaitsForEarlier. Rows to be tried later are not kept as events: their space is noted, and
 * doFeedStoredEventsAgain asks for its stored rows again. m_QueueMutex guards the lists and id
 * records, and is released before events are deleted or signals emitted. The timers belong to the
 * queue's thread, so other threads reach them through queued calls.
 */
#include "synchronizer/CSynchronizer.h"

#include "EventsAndMessages/AEvent.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "dbapi/CDBServerState.h"
#include "fsapi/CRoomWatch.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// The one source of the module number that busy, ready and the start and stop signals carry, so
// that listeners can match them.
int queueModule()
{
    return IStatusInfoProducer::moduleToInt(CModuleTypes::eSynchronizer);
}

} // namespace

// Without workers m_ThreadManagement stays empty: events are still queued and can be fetched,
// startWorker does nothing, and the consumer registrations return false. The thread management is
// built last, when the timers and connections of the object it is given already exist.
CSynchronizer::CSynchronizer(bool withWorkers, const CSynchronizerThreadManagement::TWorkerFactory &factory)
    : QObject(nullptr)
    , m_CurrentSpaceIndex(0)
{
    // A child: it moves with the queue into the queue's thread.
    m_KeptRetryTimer = new QTimer(this);
    m_KeptRetryTimer->setSingleShot(true);
    connect(m_KeptRetryTimer, &QTimer::timeout, this, &CSynchronizer::onKeptRetryDue);
    m_WaitTimer = new QTimer(this);
    m_WaitTimer->setSingleShot(true);
    connect(m_WaitTimer, &QTimer::timeout, this, &CSynchronizer::feedDueWaits);
    m_ExchangeRoom = new CRoomWatch(CDiskFull::eExchange, this);
    // Queued: the server's state and the disk's are told from whatever thread met them.
    const bool connected = connect(m_ExchangeRoom, &CRoomWatch::doRoom, this, &CSynchronizer::onExchangeRoom)
        && connect(CDiskFull::instance(), &CDiskFull::doRoomNoticed, this, &CSynchronizer::onRoomNoticed,
            Qt::QueuedConnection)
        && connect(CDBServerState::instance(), &CDBServerState::doServerAnswering, this,
            &CSynchronizer::onDataBaseAnswering, Qt::QueuedConnection);
    QV_THROW_ASSERT(connected);
    if (withWorkers)
        m_ThreadManagement.reset(new CSynchronizerThreadManagement(this, factory));
}

CSynchronizer::~CSynchronizer()
{
    // The worker goes first: it may still hold events it took from the lists.
    m_ThreadManagement.reset();
    finalize();
}

// Hands out the queue itself, so the pointer is good only as long as the queue lives and must not
// be deleted by the receiver.
QObject *CSynchronizer::getIEventConsumer() const
{
    return const_cast<CSynchronizer *>(this);
}

QObject *CSynchronizer::getIStatusInfoProducer() const
{
    return const_cast<CSynchronizer *>(this);
}

void CSynchronizer::setClock(const TClock &clock)
{
    QMutexLocker locker(&m_ClockMutex);
    m_Clock = clock;
}

// The clock is copied under its mutex and called after the release, so a slow clock does not block
// setClock. With no clock set the system time is used. Both ways give UTC.
QDateTime CSynchronizer::currentTime() const
{
    TClock clock;
    {
        QMutexLocker locker(&m_ClockMutex);
        clock = m_Clock;
    }
    return clock ? clock().toUTC() : QDateTime::currentDateTimeUtc();
}

// Empties the lists under the mutex and deletes the events after it. The known ids stay as they
// are, unlike in removeAllJobs.
void CSynchronizer::finalize()
{
    QList<AEvent *> released;
    {
        QMutexLocker locker(&m_QueueMutex);
        for (auto it = m_Jobs.begin(); it != m_Jobs.end(); ++it)
            released += it.value();
        m_Jobs.clear();
        m_SpaceOrder.clear();
    }
    for (AEvent *event : released)
        IGuardedEmit::deleteEvent(event);
}

// Expects the caller to hold m_QueueMutex. An entry is due only when its second lies before now:
// with now at 100, an entry of 99 goes and one of 100 stays, the same limit that isEventIDKnown
// applies.
void CSynchronizer::forgetExpiredIDs(qint64 now)
{
    // Times are kept in order, so only the ids that are due are visited.
    while (!m_ExpiryOrder.empty() && m_ExpiryOrder.front().first < now) {
        const quint32 id = m_ExpiryOrder.front().second;
        const qint64 due = m_ExpiryOrder.front().first;
        m_ExpiryOrder.pop_front();
        // The order list may hold several entries for one id, while m_EventIDExpiry holds just the
        // latest time. If an id was entered for 100 and again for 150, the entry of 100 finds 150
        // here and is dropped without effect; the entry of 150 then forgets the id.
        auto expiry = m_EventIDExpiry.find(id);
        // An id cleaned up again later, or forgotten meanwhile, has no business with this entry.
        if (expiry != m_EventIDExpiry.end() && expiry.value() == due) {
            m_EventIDExpiry.erase(expiry);
            m_KnownEventIDs.remove(id);
        }
    }
}

// Takes over the event: it is either queued or deleted as a duplicate. An id stays known from here
// until it expires after removeEventIDFromList or is let go explicitly, so a row delivered twice
// is queued once.
void CSynchronizer::onNewEvent(AEvent *event)
{
    if (!event)
        return;
    // Both ids are read before the event is queued. Once the mutex is released another thread may
    // take the event and delete it, so the code below the lock uses these copies.
    const quint32 spaceID = event->getSpaceID();
    const quint32 eventID = event->getEventID();
    const qint64 now = currentTime().toSecsSinceEpoch();
    bool duplicate = false;
    {
        QMutexLocker locker(&m_QueueMutex);
        forgetExpiredIDs(now);
        // Held-back and waiting rows are asked for separately because their ids may no longer be
        // among the known ones: noteWaitsForEarlier, for one, removes the id there.
        if (m_KnownEventIDs.contains(eventID) || m_HeldBackRows.contains(eventID)
            || m_Waiting.contains(eventID)) {
            duplicate = true;
        } else {
            m_KnownEventIDs.insert(eventID);
            auto jobs = m_Jobs.find(spaceID);
            if (jobs != m_Jobs.end()) {
                // The user's own actions go first, in the order they were made (two quick renames
                // a->b, b->c must end as "c"); received events keep their order behind them.
                QList<AEvent *> &queued = jobs.value();
                if (event->getCreatorType() == 6) {
                    // Finds the end of the leading run of type 6. With 6a, 6b, r1 queued, a new 6c
                    // gets place 2, giving 6a, 6b, 6c, r1.
                    int at = 0;
                    while (at < queued.size() && queued.at(at)->getCreatorType() == 6)
                        ++at;
                    queued.insert(at, event);
                } else {
                    queued.append(event);
                }
            } else {
                // A space stands in m_SpaceOrder exactly as long as it has a list in m_Jobs, and
                // the list is never left empty. The methods that add or remove a list keep both in
                // step, since the round robin picks from the one and looks up in the other.
                m_SpaceOrder.append(spaceID);
                jobs = m_Jobs.insert(spaceID, QList<AEvent *>() << event);
            }
            QV_LOG_DEBUG << "Jobs [" << spaceID << "]:" << jobs.value().size();
        }
    }
    if (duplicate) {
        QV_LOG_DEBUG << "SpaceID:" << spaceID << "EventID:" << eventID
                     << " already processed --> ignoring !!!";
        IGuardedEmit::deleteEvent(event);
    }
    startWorker();
}

// Puts back an event that was taken from the lists. There is no duplicate check, since its id is
// normally still known and the event would be refused. It goes to the very front, even before the
// user's own actions, so that it is the next one of its space.
void CSynchronizer::onReinsertSynchronizerJob(AEvent *event)
{
    if (!event)
        return;
    const quint32 spaceID = event->getSpaceID();
    {
        QMutexLocker locker(&m_QueueMutex);
        auto jobs = m_Jobs.find(spaceID);
        if (jobs != m_Jobs.end()) {
            jobs.value().prepend(event);
        } else {
            m_SpaceOrder.append(spaceID);
            m_Jobs.insert(spaceID, QList<AEvent *>() << event);
        }
    }
    startWorker();
}

// Call it with m_QueueMutex released. A failed start loses nothing, as the event is already in the
// lists.
void CSynchronizer::startWorker()
{
    if (!m_ThreadManagement || m_ThreadManagement->startFSSynchronizer())
        return;
    // A queue not yet started, or a stop under way, refuses new runs: the event stays queued (and
    // in its stored row) for the next start. Only a refusal while the synchroniser runs is a fault.
    if (m_ThreadManagement->isShuttingDown())
        QV_LOG_DEBUG << "synchronizer stopped: the event waits for its next start";
    else
        QV_LOG_CRITICAL << "failed to start synchronizer ...";
}

// On true the caller owns the event; on false *event is null, unless no pointer was given at all.
// One event is taken per call, so a space with a long list does not hold up the others.
bool CSynchronizer::getNextSynchronizerJob(AEvent **event)
{
    if (!event)
        return false;
    *event = nullptr;
    QMutexLocker locker(&m_QueueMutex);
    const quint32 n = quint32(m_SpaceOrder.size());
    if (m_Jobs.isEmpty() || n == 0)
        return false;
    // Moves on before picking: with three spaces the index goes 0, 1, 2, 0. Spaces may have been
    // removed since the last call, so an index of 5 with two spaces left becomes (2 + 1) % 2 = 1.
    // The check for n == 0 above keeps the modulo from dividing by zero.
    m_CurrentSpaceIndex = (qMin(m_CurrentSpaceIndex, n) + 1) % n;
    const quint32 spaceID = m_SpaceOrder.at(int(m_CurrentSpaceIndex));
    auto jobs = m_Jobs.find(spaceID);
    if (jobs == m_Jobs.end() || jobs.value().isEmpty())
        return false;
    QV_LOG_DEBUG << "Jobs [" << spaceID << "]:" << jobs.value().size();
    *event = jobs.value().takeFirst();
    if (jobs.value().isEmpty()) {
        m_Jobs.erase(jobs);
        if (m_CurrentSpaceIndex < quint32(m_SpaceOrder.size()))
            m_SpaceOrder.removeAt(int(m_CurrentSpaceIndex));
    }
    return true;
}

// Takes the next event of one given space without moving the round robin on. Ownership and the
// null result are as in getNextSynchronizerJob.
bool CSynchronizer::getNextSynchronizerJobOfSpace(quint32 spaceID, AEvent **event)
{
    if (!event)
        return false;
    *event = nullptr;
    QMutexLocker locker(&m_QueueMutex);
    auto jobs = m_Jobs.find(spaceID);
    if (jobs == m_Jobs.end() || jobs.value().isEmpty())
        return false;
    *event = jobs.value().takeFirst();
    if (jobs.value().isEmpty()) {
        m_Jobs.erase(jobs);
        const int at = m_SpaceOrder.indexOf(spaceID);
        // Example: with spaces A, B, C and index 1, taking the last job of A leaves B, C. The
        // index drops to 0, so the next pick is place 1, which is C, as it would have been before.
        if (at >= 0) {
            m_SpaceOrder.removeAt(at);
            // The round robin goes on from the same place among the spaces left.
            if (at <= int(m_CurrentSpaceIndex) && m_CurrentSpaceIndex > 0)
                --m_CurrentSpaceIndex;
        }
    }
    return true;
}

bool CSynchronizer::synchronizerJobsExist() const
{
    QMutexLocker locker(&m_QueueMutex);
    return !m_Jobs.isEmpty();
}

quint32 CSynchronizer::getSynchronizerJobSpaceCount() const
{
    QMutexLocker locker(&m_QueueMutex);
    return quint32(m_SpaceOrder.size());
}

// Marks a row as finished but keeps its id known for another C_KNOWN_ID_SECONDS, so that a late
// second delivery is still refused. The id is forgotten by forgetExpiredIDs, which runs with the
// next new event after that time.
void CSynchronizer::removeEventIDFromList(quint32 eventID)
{
    QV_LOG_DEBUG << eventID;
    const qint64 expiry = currentTime().addSecs(C_KNOWN_ID_SECONDS).toSecsSinceEpoch();
    QMutexLocker locker(&m_QueueMutex);
    // The row is done with: what it failed before counts no more.
    m_KeptFailures.remove(eventID);
    m_HeldBackRows.remove(eventID);
    m_FaultTries.remove(eventID);
    m_EventIDExpiry.insert(eventID, expiry);

    // Clean-up times grow with the clock, so they nearly always go to the back; a clock set back
    // puts its entry in its place.
    const std::pair<qint64, quint32> entry(expiry, eventID);
    if (m_ExpiryOrder.empty() || !(expiry < m_ExpiryOrder.back().first)) {
        m_ExpiryOrder.push_back(entry);
    } else {
        // The list must stay sorted, because forgetExpiredIDs stops at the first entry that is not
        // due. With 100, 200, 300 in the list, a new 200 goes between 200 and 300, behind its
        // equal.
        auto at = std::upper_bound(m_ExpiryOrder.begin(), m_ExpiryOrder.end(), entry,
            [](const std::pair<qint64, quint32> &a, const std::pair<qint64, quint32> &b) {
                return a.first < b.first;
            });
        m_ExpiryOrder.insert(at, entry);
    }
}

// Parks an event until the awaited id arrives or the time next is reached. m_Waiting holds the
// wait itself, m_WaitersOf finds the waiters by space and awaited id, and m_Waited remembers that
// the event ever waited, which outlasts the wait until takeWaited asks for it.
void CSynchronizer::noteWaitsForEarlier(
    quint32 spaceID, quint32 eventID, const QByteArray &awaited, const QDateTime &next)
{
    {
        QMutexLocker locker(&m_QueueMutex);
        // An event waits for one thing at a time. Without taking it out of the old set, the
        // arrival of what it awaited earlier would end the new wait.
        auto old = m_Waiting.find(eventID);
        if (old != m_Waiting.end())
            m_WaitersOf[qMakePair(old->spaceID, old->awaited)].remove(eventID);
        SWaiting waiting;
        waiting.spaceID = spaceID;
        waiting.awaited = awaited;
        waiting.next = next;
        m_Waiting.insert(eventID, waiting);
        m_WaitersOf[qMakePair(spaceID, awaited)].insert(eventID);
        m_Waited.insert(eventID, spaceID);
        // Let go: the id is refused while it waits, and applied again once it is fed after that.
        m_KnownEventIDs.remove(eventID);
        m_EventIDExpiry.remove(eventID);
        m_WaitingAny.storeRelease(1);
    }
    // The timer runs in the queue's own thread.
    QMetaObject::invokeMethod(this, "armWaitTimer", Qt::QueuedConnection);
}

// Ends the waits for this id and asks for the stored rows of the space. The atomic flag lets the
// common case, with nothing waiting, return without taking the mutex.
void CSynchronizer::earlierArrived(quint32 spaceID, const QByteArray &globalID)
{
    if (!m_WaitingAny.loadAcquire() || globalID.isEmpty())
        return;
    bool woken = false;
    {
        QMutexLocker locker(&m_QueueMutex);
        auto waiters = m_WaitersOf.find(qMakePair(spaceID, globalID));
        if (waiters == m_WaitersOf.end())
            return;
        for (const quint32 eventID : qAsConst(waiters.value())) {
            // The set may have been emptied by takeWaited or feedDueWaits, so only an id really
            // taken out of m_Waiting counts. Removing it must come before the feed, because
            // onNewEvent refuses an id that still waits.
            if (m_Waiting.remove(eventID))
                woken = true;
        }
        m_WaitersOf.erase(waiters);
        m_WaitingAny.storeRelease(m_Waiting.isEmpty() ? 0 : 1);
    }
    if (!woken || m_Stopping.loadAcquire())
        return;
    QV_LOG_DEBUG << "what events of space" << spaceID << "waited for came:" << globalID << "- fed again";
    emit doFeedStoredEventsAgain(spaceID);
}

// Tells once whether the event has ever waited, and for which space, then forgets it. The answer
// is also true for a wait that already ended by arrival or time; one still running is ended here.
bool CSynchronizer::takeWaited(quint32 eventID, quint32 &spaceID)
{
    QMutexLocker locker(&m_QueueMutex);
    auto waited = m_Waited.find(eventID);
    if (waited == m_Waited.end())
        return false;
    spaceID = waited.value();
    m_Waited.erase(waited);
    auto waiting = m_Waiting.find(eventID);
    if (waiting != m_Waiting.end()) {
        m_WaitersOf[qMakePair(waiting->spaceID, waiting->awaited)].remove(eventID);
        m_Waiting.erase(waiting);
    }
    m_WaitingAny.storeRelease(m_Waiting.isEmpty() ? 0 : 1);
    return true;
}

// Each pair is the event id first and the space id second. The events are only remembered as
// having waited, for takeWaited; they are not parked, so onNewEvent accepts them.
void CSynchronizer::noteWaitedBefore(const QList<QPair<quint32, quint32>> &events)
{
    QMutexLocker locker(&m_QueueMutex);
    for (const auto &event : events)
        m_Waited.insert(event.first, event.second);
}

bool CSynchronizer::isWaitingForEarlier(quint32 eventID) const
{
    QMutexLocker locker(&m_QueueMutex);
    return m_Waiting.contains(eventID);
}

int CSynchronizer::waitingForEarlierCount() const
{
    QMutexLocker locker(&m_QueueMutex);
    return m_Waiting.size();
}

// Runs in the queue's thread and sets the timer for the earliest wait, or stops it when nothing
// waits. A shutdown may have come since the call was posted, hence the check here.
void CSynchronizer::armWaitTimer()
{
    if (m_Stopping.loadAcquire())
        return;
    QDateTime earliest;
    {
        QMutexLocker locker(&m_QueueMutex);
        for (const SWaiting &waiting : qAsConst(m_Waiting)) {
            if (!earliest.isValid() || waiting.next < earliest)
                earliest = waiting.next;
        }
    }
    if (!earliest.isValid()) {
        m_WaitTimer->stop();
        return;
    }
    // The clock may be set by a test: the wait is bounded either way.
    const qint64 wait = qBound<qint64>(0, currentTime().msecsTo(earliest), 60 * 60 * 1000);
    // A running timer is only ever shortened: with 30 seconds remaining, a wait of 90 seconds
    // leaves it alone, and the rest is armed after it fires.
    if (!m_WaitTimer->isActive() || m_WaitTimer->remainingTime() > wait)
        m_WaitTimer->start(int(wait));
}

void CSynchronizer::feedDueWaits()
{
    const QDateTime now = currentTime();
    QList<quint32> spaces;
    {
        QMutexLocker locker(&m_QueueMutex);
        // Due entries leave m_Waiting before the feed is asked for; otherwise onNewEvent would
        // delete the events fed again as duplicates. Each space is listed once, however many of
        // its events are due.
        for (auto it = m_Waiting.begin(); it != m_Waiting.end();) {
            if (!(now < it->next)) {
                m_WaitersOf[qMakePair(it->spaceID, it->awaited)].remove(it.key());
                if (!spaces.contains(it->spaceID))
                    spaces.append(it->spaceID);
                it = m_Waiting.erase(it);
            } else {
                ++it;
            }
        }
        m_WaitingAny.storeRelease(m_Waiting.isEmpty() ? 0 : 1);
    }
    if (m_Stopping.loadAcquire())
        return;
    std::sort(spaces.begin(), spaces.end());
    for (const quint32 spaceID : qAsConst(spaces)) {
        QV_LOG_DEBUG << "events of space" << spaceID << "waiting for an earlier one are due: fed again";
        emit doFeedStoredEventsAgain(spaceID);
    }
    armWaitTimer();
}

// Lets the next delivery of the id be applied. Unlike removeEventIDFromList it keeps the failure
// counts and a hold. An entry left in m_ExpiryOrder does no harm, as it no longer finds a matching
// expiry.
void CSynchronizer::forgetEventID(quint32 eventID)
{
    QMutexLocker locker(&m_QueueMutex);
    m_KnownEventIDs.remove(eventID);
    m_EventIDExpiry.remove(eventID);
}

// Notes the space for the next feed of kept rows. Many rows of one space end in a single feed,
// since the spaces are a set.
void CSynchronizer::noteKeptRow(quint32 spaceID)
{
    {
        QMutexLocker locker(&m_QueueMutex);
        m_KeptRowSpaces.insert(spaceID);
    }
    // The timer is started in the queue's own thread.
    QMetaObject::invokeMethod(this, "armKeptRetry", Qt::QueuedConnection);
}

// Returns true if the row is held back, false if it will be tried again. Only failures in a row
// with the same cause count: causes A, A, B give 1, 2, 1, provided the limit lies above 2.
bool CSynchronizer::noteKeptRowFailure(quint32 spaceID, quint32 eventID, const QString &cause)
{
    int count = 0;
    {
        QMutexLocker locker(&m_QueueMutex);
        // Held back already (a run that had the event before the hold): told once.
        if (m_HeldBackRows.contains(eventID))
            return true;
        SKeptFailure &failure = m_KeptFailures[eventID];
        if (failure.cause != cause) {
            failure.cause = cause;
            failure.count = 0;
        }
        count = ++failure.count;
        // The row moves from the failures to the held-back ones under one lock. No feed is asked
        // for then, and onNewEvent refuses the id until activateSpace or removeEventIDFromList
        // lifts the hold.
        if (count >= C_KEPT_SAME_FAILURES) {
            m_KeptFailures.remove(eventID);
            m_HeldBackRows.insert(eventID, spaceID);
        }
    }
    if (count < C_KEPT_SAME_FAILURES) {
        noteKeptRow(spaceID);
        return false;
    }
    QV_LOG_WARNING << "event" << eventID << "of space" << spaceID << "was kept" << count
                   << "times running for the same cause (" << cause
                   << "): held back until the space is activated again";
    return true;
}

// Counts faults whatever their cause. It answers true on call number C_KEPT_FAULT_TRIES and begins
// anew: a limit of 3 would give false, false, true, false.
bool CSynchronizer::countKeptRowFault(quint32 eventID)
{
    QMutexLocker locker(&m_QueueMutex);
    int &tries = m_FaultTries[eventID];
    if (++tries < C_KEPT_FAULT_TRIES)
        return false;
    m_FaultTries.remove(eventID);
    return true;
}

bool CSynchronizer::isEventHeldBack(quint32 eventID) const
{
    QMutexLocker locker(&m_QueueMutex);
    return m_HeldBackRows.contains(eventID);
}

int CSynchronizer::keptRetryIntervalMsecs() const
{
    return m_KeptRetryMsecs.loadAcquire();
}

QList<quint32> CSynchronizer::keptRowSpaces() const
{
    QMutexLocker locker(&m_QueueMutex);
    QList<quint32> spaces = m_KeptRowSpaces.values();
    std::sort(spaces.begin(), spaces.end());
    return spaces;
}

// onKeptRetryDue took the space out of the set before asking for the feed, so a feed that failed
// has to be noted again or the retry would end there.
void CSynchronizer::onStoredEventsFeedFailed(quint32 spaceID)
{
    QV_LOG_DEBUG << "the stored events of space" << spaceID << "were not fed: asked for again";
    noteKeptRow(spaceID);
}

void CSynchronizer::onDataBaseAnswering()
{
    if (m_Stopping.loadAcquire())
        return;
    // What waited for the server goes on now, and a failure after it waits the first step again.
    m_KeptRetryMsecs.storeRelease(C_KEPT_RETRY_FIRST_MSECS);
    bool noted = false;
    {
        QMutexLocker locker(&m_QueueMutex);
        noted = !m_KeptRowSpaces.isEmpty();
    }
    if (noted) {
        m_KeptRetryTimer->stop();
        onKeptRetryDue();
    }
    // Must come after onKeptRetryDue, which starts this timer. Left running, it would make the
    // next armKeptRetry double the first step instead of using it.
    m_SinceKeptRetry.invalidate();
}

void CSynchronizer::noteWaitsForRoom()
{
    // The watch runs in the queue's own thread.
    QMetaObject::invokeMethod(this, "watchExchangeRoom", Qt::QueuedConnection);
}

// The stop is checked here and not when the call is posted, since a shutdown may fall between the
// two.
void CSynchronizer::watchExchangeRoom()
{
    if (!m_Stopping.loadAcquire())
        m_ExchangeRoom->watch();
}

void CSynchronizer::onExchangeRoom()
{
    if (m_Stopping.loadAcquire())
        return;
    QV_LOG_DEBUG << "room again for the exchange into the space folder: the held-back events go on";
    emit doRetryHeldBackEvents();
    // The retry leaves the folders of a file system still without room to the watch: it goes on
    // looking there.
    for (const CDiskFull::SPlace &place : CDiskFull::instance()->fullPlaces(CDiskFull::eExchange)) {
        if (!place.roomSeen) {
            m_ExchangeRoom->keepWatching();
            break;
        }
    }
}

void CSynchronizer::onRoomNoticed(int road)
{
    // The exchange wrote again: its next full disk begins the watch's back-off anew. A watch still
    // running hears of the room itself.
    if (road == CDiskFull::eExchange && !m_ExchangeRoom->isWatching())
        m_ExchangeRoom->stop();
}

// A timer already running is left alone: spaces noted meanwhile are fed when it fires, and many
// failures in one round lengthen the back-off only once.
void CSynchronizer::armKeptRetry()
{
    if (m_KeptRetryTimer->isActive() || m_Stopping.loadAcquire())
        return;
    // Rows kept again soon after the last feed again wait twice as long; after a quiet spell of
    // two steps the back-off starts again from its first step.
    int wait = m_KeptRetryMsecs.loadAcquire();
    // Suppose the step is 10 seconds. Rows kept again 15 seconds after the last feed wait 20, if
    // the upper limit allows it; after 25 seconds, more than two steps, the first step is used.
    // Before any feed the stored step is taken unchanged.
    if (m_SinceKeptRetry.isValid()) {
        if (m_SinceKeptRetry.elapsed() > 2 * qint64(wait))
            wait = C_KEPT_RETRY_FIRST_MSECS;
        else
            wait = qMin(2 * wait, C_KEPT_RETRY_LAST_MSECS);
    }
    m_KeptRetryMsecs.storeRelease(wait);
    m_KeptRetryTimer->start(wait);
}

void CSynchronizer::onKeptRetryDue()
{
    QList<quint32> spaces;
    {
        QMutexLocker locker(&m_QueueMutex);
        // Copied and cleared in one go, so a space whose rows fail during this feed is noted for
        // the next round and not lost by a later clear.
        spaces = m_KeptRowSpaces.values();
        m_KeptRowSpaces.clear();
    }
    m_SinceKeptRetry.start();
    if (m_Stopping.loadAcquire())
        return;
    std::sort(spaces.begin(), spaces.end());
    for (const quint32 spaceID : qAsConst(spaces)) {
        QV_LOG_DEBUG << "feeding the kept events of space" << spaceID << "again";
        emit doFeedStoredEventsAgain(spaceID);
    }
}

// An id without an expiry is still being worked on and counts as known. The expiry is compared
// here as well because forgetExpiredIDs runs only with new events, so an outdated id may still be
// in the set.
bool CSynchronizer::isEventIDKnown(quint32 eventID) const
{
    const qint64 now = currentTime().toSecsSinceEpoch();
    QMutexLocker locker(&m_QueueMutex);
    if (!m_KnownEventIDs.contains(eventID))
        return false;
    auto expiry = m_EventIDExpiry.constFind(eventID);
    return expiry == m_EventIDExpiry.constEnd() || !(expiry.value() < now);
}

// Drops the queued events of a space; one already taken by the worker is not touched, nor are
// waits and holds. The result is true also when the space had no jobs.
bool CSynchronizer::removeAllJobs(quint32 spaceID)
{
    QV_LOG_DEBUG;
    QList<AEvent *> released;
    {
        QMutexLocker locker(&m_QueueMutex);
        auto jobs = m_Jobs.find(spaceID);
        if (jobs != m_Jobs.end()) {
            released = jobs.value();
            m_Jobs.erase(jobs);
            m_SpaceOrder.removeAll(spaceID);
            // Their rows stay: the next delivery of each must be applied, not refused as known.
            for (AEvent *event : released) {
                const quint32 eventID = event->getEventID();
                m_KnownEventIDs.remove(eventID);
                m_EventIDExpiry.remove(eventID);
            }
        }
    }
    for (AEvent *event : released)
        IGuardedEmit::deleteEvent(event);
    return true;
}

void CSynchronizer::emitBusy(quint32 spaceID)
{
    emit busy(quint32(queueModule()), spaceID);
}

void CSynchronizer::emitReady(quint32 spaceID)
{
    emit ready(quint32(queueModule()), spaceID);
}

// Spaces are kept as a set, not counted: one removeReadOnlySpace undoes several adds.
void CSynchronizer::addReadOnlySpace(quint32 spaceID)
{
    QMutexLocker locker(&m_ReadOnlyMutex);
    m_ReadOnlySpaces.insert(spaceID);
}

void CSynchronizer::removeReadOnlySpace(quint32 spaceID)
{
    QMutexLocker locker(&m_ReadOnlyMutex);
    m_ReadOnlySpaces.remove(spaceID);
}

bool CSynchronizer::isReadOnlySpace(quint32 spaceID) const
{
    QMutexLocker locker(&m_ReadOnlyMutex);
    return m_ReadOnlySpaces.contains(spaceID);
}

// Lifts the holds of the space. Their failure counts were dropped when the hold began, so each row
// again has the full number of tries. The feed comes after the retry wait, not at once.
void CSynchronizer::activateSpace(quint32 spaceID)
{
    {
        QMutexLocker locker(&m_DeactivatedMutex);
        m_DeactivatedSpaces.remove(spaceID);
    }
    // Rows held back after repeated same failures are tried again with the space.
    bool released = false;
    {
        QMutexLocker locker(&m_QueueMutex);
        for (auto it = m_HeldBackRows.begin(); it != m_HeldBackRows.end();) {
            if (it.value() == spaceID) {
                it = m_HeldBackRows.erase(it);
                released = true;
            } else {
                ++it;
            }
        }
    }
    // Called after the block because noteKeptRow takes m_QueueMutex itself.
    if (released)
        noteKeptRow(spaceID);
}

// Takes m_QueueMutex, inside removeAllJobs, while holding m_DeactivatedMutex. Code that needs both
// must keep this order, or two threads could block each other. Holding the first lock throughout
// also makes a concurrent activateSpace wait until the jobs are gone.
void CSynchronizer::deactivateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_DeactivatedMutex);
    m_DeactivatedSpaces.insert(spaceID);
    removeAllJobs(spaceID);
}

bool CSynchronizer::isSpaceDeactivated(quint32 spaceID) const
{
    QMutexLocker locker(&m_DeactivatedMutex);
    return m_DeactivatedSpaces.contains(spaceID);
}

void CSynchronizer::startUp()
{
    const quint32 type = quint32(queueModule());
    emit startingUp(type);
    QV_LOG_DEBUG;
    // Cleared before the threads start, because the timers' slots and the feed requests do nothing
    // while it is set.
    m_Stopping.storeRelease(0);
    if (!m_ThreadManagement || m_ThreadManagement->startUp())
        emit started(type);
    // Events queued while the queue was not running waited for this start; their stored rows fed
    // again are known ids and start nothing, so the start takes them up itself.
    if (m_ThreadManagement && synchronizerJobsExist())
        startWorker();
}

// Announces the stop, silences the timers, stops the threads and then reports the end. Events
// still in the lists stay there for the next startUp.
void CSynchronizer::shutDown()
{
    const quint32 type = quint32(queueModule());
    emit shuttingDown(type);
    QV_LOG_DEBUG;
    // No feed again is asked for once the module stops: the next start reads every stored row.
    m_Stopping.storeRelease(1);
    // A QTimer may only be stopped from its own thread. Called from elsewhere, the timers run on,
    // but their slots see m_Stopping, set before this, and ask for no feed.
    if (m_KeptRetryTimer->thread() == QThread::currentThread()) {
        m_KeptRetryTimer->stop();
        m_WaitTimer->stop();
        m_ExchangeRoom->stop();
    }
    if (m_ThreadManagement)
        m_ThreadManagement->shutDown();
    emit shutDown(type);
}

void CSynchronizer::onActivateSpace(quint32 spaceID)
{
    Q_UNUSED(spaceID);
}

void CSynchronizer::onDeleteFileFinally(quint32 spaceID, const QString &globalID)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(globalID);
}

void CSynchronizer::onReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(globalVersionID);
    Q_UNUSED(fileName);
}

// Defines a method that passes the consumer on to the method of the same name in the thread
// management. A null consumer, or a queue without workers, gives false.
#define QV_SYNC_FORWARD(name, type)                                                                          \
    bool CSynchronizer::name(type *consumer)                                                                 \
    {                                                                                                        \
        QV_LOG_DEBUG;                                                                                        \
        return consumer && m_ThreadManagement && m_ThreadManagement->name(consumer);                         \
    }
QV_SYNC_FORWARD(registerEventConsumer, IEventConsumer)
QV_SYNC_FORWARD(unregisterEventConsumer, IEventConsumer)
QV_SYNC_FORWARD(registerHistoryEventConsumer, IHistoryEventConsumer)
QV_SYNC_FORWARD(unregisterHistoryEventConsumer, IHistoryEventConsumer)
QV_SYNC_FORWARD(registerGuiNotificationConsumer, IGuiNotificationConsumer)
QV_SYNC_FORWARD(unregisterGuiNotificationConsumer, IGuiNotificationConsumer)
QV_SYNC_FORWARD(registerScanJobConsumer, IScanJobConsumer)
QV_SYNC_FORWARD(unregisterScanJobConsumer, IScanJobConsumer)
QV_SYNC_FORWARD(registerDelayedFileEventInfoConsumer, IDelayedFileEventInfoConsumer)
QV_SYNC_FORWARD(unregisterDelayedFileEventInfoConsumer, IDelayedFileEventInfoConsumer)
#undef QV_SYNC_FORWARD
