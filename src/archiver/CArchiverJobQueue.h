#pragma once

#include "ReaderWriter/EventsAndMessages/IGuardedEmit.h"
#include "threading/QVAssert.h"

#include <QHash>
#include <QList>
#include <QMutableListIterator>
#include <QtGlobal>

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
// Needs of the job type: the space ID `m_SpaceID`, the force flag `m_Force`, `operator==`,
// `operator<` and the guarded count of IGuardedEmit.
template <class T> class CArchiverJobQueue
{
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
            m_Queue.insert(job->m_SpaceID, QList<T *>() << job);
            return true;
        }
        QList<T *> &list = it.value();
        const int pos = find(job, true);
        // The twin may wait behind the place where the new job sorts (a forced job for an
        // unforced twin, an earlier due time): it is replaced all the same, never kept beside.
        const int twin = find(job, false);
        if (twin >= 0 && twin < list.size()) {
            T *queued = list.at(twin);
            if (queued != job) {
                // Merging twins keeps an "archive at once" of either.
                if (queued->m_Force && !job->m_Force)
                    job->m_Force = true;
                IGuardedEmit::deleteEvent(queued);
            }
            // pos <= twin: the job's place is unchanged by the removal.
            list.removeAt(twin);
        }
        if (atFront)
            list.prepend(job);
        else
            list.insert(pos, job);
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
        const QList<T *> &list = it.value();
        for (int i = 0; i < list.size(); ++i) {
            const T *queued = list.at(i);
            if (queued == job || *queued == *job)
                return i;
            if (sorted && *job < *queued)
                return i;
        }
        return list.size();
    }

    // Removes and answers the queued job equal to the given one, or null. The space's entry stays,
    // even when its list is now empty: the only caller puts a job back at once.
    T *take(const T *job)
    {
        const int pos = find(job, false);
        if (pos < 0)
            return nullptr;
        QList<T *> &list = m_Queue[job->m_SpaceID];
        if (pos >= list.size())
            return nullptr;
        return list.takeAt(pos);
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
        QList<T *> &list = m_Queue[spaceID];
        T *job = list.isEmpty() ? nullptr : list.takeFirst();
        removeQueueIfEmpty(spaceID);
        return job;
    }

    // Iterator over the space's list, for changing jobs in place; the space must have jobs.
    QMutableListIterator<T *> getMutableListIterator(quint32 spaceID)
    {
        if (!m_Queue.contains(spaceID))
            qvThrowAssert("m_Queue.contains(spaceID)", __FILE__, __LINE__);
        return QMutableListIterator<T *>(m_Queue[spaceID]);
    }

    int getSize() const
    {
        int size = 0;
        for (auto it = m_Queue.constBegin(); it != m_Queue.constEnd(); ++it)
            size += it.value().size();
        return size;
    }

    int getSize(quint32 spaceID) const
    {
        auto it = m_Queue.constFind(spaceID);
        return it == m_Queue.constEnd() ? 0 : it.value().size();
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
        jobs.swap(it.value());
        m_Queue.erase(it);
        while (!jobs.isEmpty())
            IGuardedEmit::deleteEvent(jobs.takeFirst());
    }

    void removeQueueIfEmpty(quint32 spaceID)
    {
        auto it = m_Queue.find(spaceID);
        if (it != m_Queue.end() && it.value().isEmpty())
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

    // Position, among the queue's spaces, of the space takeFirst served last.
    quint32 m_LastIndex;
    QHash<quint32, QList<T *>> m_Queue;
};
