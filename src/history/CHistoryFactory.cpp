#include "CHistoryFactory.h"

#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

CHistoryFactory::CHistoryFactory()
    : m_Ended(false)
{
}

CHistoryFactory::~CHistoryFactory() { }

void CHistoryFactory::addActiveSpace(quint32 spaceId)
{
    QMutexLocker locker(&m_Mutex);
    m_ActiveSpaces.insert(spaceId);
}

bool CHistoryFactory::isActiveSpace(quint32 spaceId) const
{
    QMutexLocker locker(&m_Mutex);
    return m_ActiveSpaces.contains(spaceId);
}

void CHistoryFactory::endDataBase()
{
    QMutexLocker locker(&m_Mutex);
    // No history database is opened yet, so there is none to delete.
    m_Ended = true;
    QV_LOG_DEBUG << "history ended";
}

bool CHistoryFactory::isEnded() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Ended;
}
