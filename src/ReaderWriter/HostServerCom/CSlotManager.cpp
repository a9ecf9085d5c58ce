#include "CSlotManager.h"

#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <limits>

CSlotManager::CSlotManager()
{
    // Made on first use in whatever thread asks first: it belongs to the
    // application's thread, not to a worker that may end before the program.
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && thread() != application->thread())
        moveToThread(application->thread());
}

CSlotManager::~CSlotManager() = default;

void CSlotManager::setSlotCount(unsigned int count)
{
    QMutexLocker locker(&m_Mutex);
    if (count == 0)
        QV_LOG_WARNING << "0 parallel connections configured: one transfer slot";
    // The log poller's slot is taken beside the limit; a count of 1 (or 0, or 2)
    // still leaves one slot for transfers.
    m_SlotCount = count > 2 ? quint32(count - 1) : 1u;
}

quint32 CSlotManager::getSlotCount() const
{
    QMutexLocker locker(&m_Mutex);
    return m_SlotCount;
}

int CSlotManager::freeSlotsLocked() const
{
    const qint64 free = qint64(m_SlotCount) - qint64(m_ActiveIDs.size());
    if (free > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(free);
}

int CSlotManager::freeSlots() const
{
    QMutexLocker locker(&m_Mutex);
    return freeSlotsLocked();
}

int CSlotManager::activeTransfers() const
{
    QMutexLocker locker(&m_Mutex);
    return m_ActiveIDs.size() - (m_ActiveIDs.contains(cLogPollerID) ? 1 : 0);
}

QSet<quint64> CSlotManager::getActiveIDs() const
{
    QMutexLocker locker(&m_Mutex);
    return m_ActiveIDs;
}

void CSlotManager::getSlot(quint64 id)
{
    QMutexLocker locker(&m_Mutex);
    m_ClearedIDs.remove(id);
    if (!m_ActiveIDs.contains(id)) {
        m_ActiveIDs.insert(id);
        return;
    }
    if (id != cLogPollerID)
        QV_LOG_CRITICAL << "ID" << id << "already exists:" << m_ActiveIDs;
}

bool CSlotManager::getSlotIfFree(quint64 id)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << m_ActiveIDs;
    if (!m_ActiveIDs.contains(id)) {
        if (freeSlotsLocked() <= 0)
            return false;
        m_ClearedIDs.remove(id);
        m_ActiveIDs.insert(id);
        return true;
    }
    if (id != cLogPollerID) {
        QV_LOG_CRITICAL << "ID" << id << "already exists:" << m_ActiveIDs;
        return false;
    }
    return freeSlotsLocked() >= 0;
}

void CSlotManager::releaseSlot(quint64 id)
{
    QMutexLocker locker(&m_Mutex);
    if (m_ActiveIDs.remove(id)) {
        // Still under the lock: a receiver in this thread runs inside it.
        emit activeSlotCountChanged();
        return;
    }
    if (m_ClearedIDs.remove(id)) {
        QV_LOG_DEBUG << "ID" << id << "was cleared before its release";
        return;
    }
    if (id != cLogPollerID)
        QV_LOG_CRITICAL << "ID" << id << "does not exists:" << m_ActiveIDs;
}

void CSlotManager::clear()
{
    QMutexLocker locker(&m_Mutex);
    m_ClearedIDs += m_ActiveIDs;
    m_ActiveIDs.clear();
}
