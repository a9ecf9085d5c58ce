#include "CScanTrigger.h"

#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

CScanTrigger::CScanTrigger(QObject *parent)
    : QObject(parent)
    , m_RequestCount(0)
{
    registerInterfacePayloadMetaTypes();
}

CScanTrigger::~CScanTrigger() { }

QObject *CScanTrigger::getIScanJobProducer() const
{
    return const_cast<CScanTrigger *>(this);
}

int CScanTrigger::requestCount() const
{
    QMutexLocker locker(&m_Mutex);
    return m_RequestCount;
}

void CScanTrigger::onDoSyncJob(quint32 spaceID, const QString &path, const QString &globalID)
{
    QMutexLocker locker(&m_Mutex);
    ++m_RequestCount;
    QV_LOG_DEBUG << "scan jobs are not available yet; scan request of space" << spaceID << "for" << path
                 << "global id" << globalID << "not carried out";
}
