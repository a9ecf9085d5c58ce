#pragma once

#include "EventsAndMessages/IGuardedEmit.h"
#include "threading/QVAssert.h"

#include <QHash>
#include <QList>
#include <QMutableListIterator>
#include <QtGlobal>

#include <algorithm>

// The archiver's per-space job queue. Within a space the jobs wait in service order (forced first,
// then by due time, otherwise in arrival order) and a new job takes the place of an equal one
// already queued; across spaces the jobs are handed out in turn, one space after the other, so a
// busy space cannot starve the others.
//
// The queue holds one guarded reference per job: a job leaves it handed to the caller (take,
// takeFirst; the reference passes with it) or released by the queue (replaced by an equal job,
// removeAllJobs, clear). A job handed to insert belongs to the queue from then on, and the queue
// may change it (it carries the force flag of the job it replaces); a caller that received a shared
// job copies it for writing first. The destructor does not release jobs: the owner clears the
// queue before.
//
// No lock of its own: the owner guards each queue with a mutex.
//
// Equal jobs are found through a hash of their match keys, not by comparing a new job with every
// queued one; where the list is in service order the place of a new job is found by halving. A
// list handed out for change (getMutableListIterator) is indexed anew at its next use. The
// fields that make a queued job's identity and order change only through that iterator.
//
// Needs of the job type: the space ID `m_SpaceID`, the force flag `m_Force`, `operator==`,
// `operator<` (a strict weak order), `getMatchKey` (agreeing with `operator==`) and the guarded
// count of IGuardedEmit.
template <class T> class CArchiverJobQueue
{
    typedef typename T::SMatchKey TKey;

    struct SSpaceJobs
    {
        QList<T *> jobs;
        // The queued job of each key.
        QHash<TKey, T *> byKey;
        // Queued jobs without a key (equal to none but themselves).
        int keyless = 0;
        // Neighbours out of service order; none: the list is sorted.
        int descents = 0;
        // False once the list was handed out for change.
        bool indexed = true;
        // Two equal jobs queued at once (only after a change through the iterator): the list is
        // served by walking it, as the index cannot tell them apart, until it runs empty.
        bool walk = false;
    };

public:
    CArchiverJobQueue()
        : m_LastIndex(0)
    {
    }
    virtual ~CArchiverJobQueue() { }

    // Queues the job; false only for a null job.
    bool insert(T *job, bool atFront)
    {
        if (!job)
            return false;
        auto it = m_Queue.find(job->m_SpaceID);
        if (it == m_Queue.end()) {
            SSpaceJobs &space = m_Queue[job->m_SpaceID];
            insertAt(space, 0, job);
            return true;
        }
        SSpaceJobs &space = it.value();
        prepare(space);
        if (space.walk) {
            walkInsert(space.jobs, job, atFront);
            return true;
        }
        // The twin may wait behind the place where the new job sorts (a forced job for an
        // unforced twin, an earlier due time): it is replaced all the same, never kept beside.
        const int twin = twinIndex(space, job);
        T *queued = twin >= 0 ? space.jobs.at(twin) : nullptr;
        if (queued == job) {
            // The job itself queued again, maybe changed since: its neighbours are counted anew.
            space.jobs.removeAt(twin);
            space.indexed = false;
            prepare(space);
            if (space.walk) {
                space.jobs.insert(twin, job);
                walkInsert(space.jobs, job, atFront);
                return true;
            }
        } else if (queued) {
            removeAt(space, twin);
        }
        // The place is where the job sorts before it took over the twin's force, and never behind
        // the twin's place.
        const int pos = atFront ? 0 : sortedPlace(space, job, twin >= 0 ? twin : space.jobs.size());
        if (queued && queued != job) {
            // Merging twins keeps an "archive at once" of either.
            if (queued->m_Force && !job->m_Force)
                job->m_Force = true;
            IGuardedEmit::deleteEvent(queued);
        }
        insertAt(space, pos, job);
        return true;
    }

    // Index in the job's space list of the first entry that is the job itself or equal to it, or
    // (sorted) before which the job sorts; the list's size when none; -1 when the space has no list.
    int find(const T *job, bool sorted) const
    {
        if (!job)
            return -1;
        auto it = m_Queue.constFind(job->m_SpaceID);
        if (it == m_Queue.constEnd())
            return -1;
        const SSpaceJobs &space = it.value();
        if (!space.indexed || space.walk)
            return walkFind(space.jobs, job, sorted);
        const int twin = twinIndex(space, job);
        const int limit = twin >= 0 ? twin : space.jobs.size();
        return sorted ? sortedPlace(space, job, limit) : limit;
    }

    // Removes and answers the queued job equal to the given one, or null. The space's entry stays,
    // even when its list is now empty: the only caller puts a job back at once.
    T *take(const T *job)
    {
        if (!job)
            return nullptr;
        auto it = m_Queue.find(job->m_SpaceID);
        if (it == m_Queue.end())
            return nullptr;
        SSpaceJobs &space = it.value();
        prepare(space);
        const int pos = space.walk ? walkFind(space.jobs, job, false) : twinIndex(space, job);
        if (pos < 0 || pos >= space.jobs.size())
            return nullptr;
        return removeAt(space, pos);
    }

    // Removes and answers the front job of the next space in turn; null when the queue is empty.
    T *takeFirst()
    {
        const int n = m_Queue.size();
        if (n == 0)
            return nullptr;
        const quint32 count = static_cast<quint32>(n);
        m_LastIndex = (qMin(m_LastIndex, count) + 1) % count;
        const quint32 spaceID = m_Queue.keys().at(static_cast<int>(m_LastIndex));
        SSpaceJobs &space = m_Queue[spaceID];
        prepare(space);
        T *job = space.jobs.isEmpty() ? nullptr : removeAt(space, 0);
        removeQueueIfEmpty(spaceID);
        return job;
    }

    // Removes and answers the front job of the space's list when `accept` takes it; null when the
    // space has no job or the front one is refused. The space's entry goes with its last job.
    template <class Accept> T *takeFrontIf(quint32 spaceID, Accept accept)
    {
        auto it = m_Queue.find(spaceID);
        if (it == m_Queue.end())
            return nullptr;
        SSpaceJobs &space = it.value();
        prepare(space);
        T *job = space.jobs.isEmpty() || !accept(static_cast<const T *>(space.jobs.first()))
            ? nullptr
            : removeAt(space, 0);
        removeQueueIfEmpty(spaceID);
        return job;
    }

    // Iterator over the space's list, for changing jobs in place; the space must have jobs.
    QMutableListIterator<T *> getMutableListIterator(quint32 spaceID)
    {
        if (!m_Queue.contains(spaceID))
            qvThrowAssert("m_Queue.contains(spaceID)", __FILE__, __LINE__);
        SSpaceJobs &space = m_Queue[spaceID];
        space.indexed = false;
        return QMutableListIterator<T *>(space.jobs);
    }

    // The space's jobs in service order, for reading (empty when the space has none).
    QList<T *> getJobs(quint32 spaceID) const
    {
        auto it = m_Queue.constFind(spaceID);
        return it == m_Queue.constEnd() ? QList<T *>() : it.value().jobs;
    }

    int getSize() const
    {
        int size = 0;
        for (auto it = m_Queue.constBegin(); it != m_Queue.constEnd(); ++it)
            size += it.value().jobs.size();
        return size;
    }

    int getSize(quint32 spaceID) const
    {
        auto it = m_Queue.constFind(spaceID);
        return it == m_Queue.constEnd() ? 0 : it.value().jobs.size();
    }

    int getNumOfSpaces() const { return m_Queue.size(); }
    QList<quint32> getSpaces() const { return m_Queue.keys(); }
    bool isEmpty() const { return m_Queue.isEmpty(); }

    // Releases every job of the space and removes its entry.
    void removeAllJobs(quint32 spaceID)
    {
        auto it = m_Queue.find(spaceID);
        if (it == m_Queue.end())
            return;
        QList<T *> jobs;
        jobs.swap(it.value().jobs);
        m_Queue.erase(it);
        while (!jobs.isEmpty())
            IGuardedEmit::deleteEvent(jobs.takeFirst());
    }

    void removeQueueIfEmpty(quint32 spaceID)
    {
        auto it = m_Queue.find(spaceID);
        if (it != m_Queue.end() && it.value().jobs.isEmpty())
            m_Queue.erase(it);
    }

    void clear()
    {
        const QList<quint32> spaces = m_Queue.keys();
        for (quint32 spaceID : spaces)
            removeAllJobs(spaceID);
    }

private:
    CArchiverJobQueue(const CArchiverJobQueue &) = delete;
    CArchiverJobQueue &operator=(const CArchiverJobQueue &) = delete;

    static bool outOfOrder(const T *before, const T *after) { return *after < *before; }

    // Index of the queued job equal to the given one or the job itself, -1 when none.
    static int twinIndex(const SSpaceJobs &space, const T *job)
    {
        TKey key;
        if (job->getMatchKey(key)) {
            T *twin = space.byKey.value(key, nullptr);
            return twin ? space.jobs.indexOf(twin) : -1;
        }
        return space.keyless > 0 ? space.jobs.indexOf(const_cast<T *>(job)) : -1;
    }

    // Index of the first of the jobs before `limit` before which the job sorts; `limit` when none.
    static int sortedPlace(const SSpaceJobs &space, const T *job, int limit)
    {
        const auto begin = space.jobs.constBegin();
        if (space.descents == 0) {
            const auto place
                = std::upper_bound(begin, begin + limit, job, [](const T *a, const T *b) { return *a < *b; });
            return static_cast<int>(place - begin);
        }
        for (int i = 0; i < limit; ++i) {
            if (*job < *space.jobs.at(i))
                return i;
        }
        return limit;
    }

    static void insertAt(SSpaceJobs &space, int pos, T *job)
    {
        QList<T *> &jobs = space.jobs;
        const T *before = pos > 0 ? jobs.at(pos - 1) : nullptr;
        const T *after = pos < jobs.size() ? jobs.at(pos) : nullptr;
        if (before && after)
            space.descents -= outOfOrder(before, after);
        if (before)
            space.descents += outOfOrder(before, job);
        if (after)
            space.descents += outOfOrder(job, after);
        jobs.insert(pos, job);
        TKey key;
        if (job->getMatchKey(key))
            space.byKey.insert(key, job);
        else
            ++space.keyless;
    }

    static T *removeAt(SSpaceJobs &space, int pos)
    {
        QList<T *> &jobs = space.jobs;
        T *job = jobs.at(pos);
        if (!space.walk) {
            const T *before = pos > 0 ? jobs.at(pos - 1) : nullptr;
            const T *after = pos + 1 < jobs.size() ? jobs.at(pos + 1) : nullptr;
            if (before)
                space.descents -= outOfOrder(before, job);
            if (after)
                space.descents -= outOfOrder(job, after);
            if (before && after)
                space.descents += outOfOrder(before, after);
            TKey key;
            if (job->getMatchKey(key))
                space.byKey.remove(key);
            else
                --space.keyless;
        }
        jobs.removeAt(pos);
        if (space.walk && jobs.isEmpty()) {
            space.walk = false;
            space.indexed = true;
        }
        return job;
    }

    // Indexes a list that was handed out for change.
    static void prepare(SSpaceJobs &space)
    {
        if (space.indexed)
            return;
        space.indexed = true;
        space.byKey.clear();
        space.keyless = 0;
        space.descents = 0;
        space.walk = false;
        const QList<T *> &jobs = space.jobs;
        for (int i = 0; i < jobs.size(); ++i) {
            T *job = jobs.at(i);
            if (i > 0)
                space.descents += outOfOrder(jobs.at(i - 1), job);
            TKey key;
            if (!job->getMatchKey(key))
                ++space.keyless;
            else if (space.byKey.contains(key))
                space.walk = true;
            else
                space.byKey.insert(key, job);
        }
        if (space.walk) {
            space.byKey.clear();
            space.keyless = 0;
            space.descents = 0;
        }
    }

    // The plain forms of find and insert, for a list the index cannot serve.
    static int walkFind(const QList<T *> &list, const T *job, bool sorted)
    {
        for (int i = 0; i < list.size(); ++i) {
            const T *queued = list.at(i);
            if (queued == job || *queued == *job)
                return i;
            if (sorted && *job < *queued)
                return i;
        }
        return list.size();
    }

    static void walkInsert(QList<T *> &list, T *job, bool atFront)
    {
        const int pos = walkFind(list, job, true);
        const int twin = walkFind(list, job, false);
        if (twin < list.size()) {
            T *queued = list.at(twin);
            if (queued != job) {
                if (queued->m_Force && !job->m_Force)
                    job->m_Force = true;
                IGuardedEmit::deleteEvent(queued);
            }
            list.removeAt(twin);
        }
        if (atFront)
            list.prepend(job);
        else
            list.insert(pos, job);
    }

    // Position, among the queue's spaces, of the space takeFirst served last.
    quint32 m_LastIndex;
    QHash<quint32, SSpaceJobs> m_Queue;
};
