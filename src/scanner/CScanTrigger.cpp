#include "scanner/CScanTrigger.h"

#include "EventsAndMessages/CGuardedHandOver.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "jobs/CFileSystemScanJob.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

#include <memory>

CScanTrigger::CScanTrigger(QObject *parent)
    : QObject(parent)
{
    registerInterfacePayloadMetaTypes();
}

CScanTrigger::~CScanTrigger() { }

QObject *CScanTrigger::getIScanJobProducer() const
{
    return const_cast<CScanTrigger *>(this);
}

void CScanTrigger::onDoSyncJob(quint32 spaceID, const QString &forPath, const QString &globalID)
{
    QMutexLocker locker(&m_Mutex);
    generateScanJob(spaceID, forPath, globalID.toLatin1());
}

void CScanTrigger::generateScanJob(quint32 spaceID, const QString &forPath, const QByteArray &globalID)
{
    QV_LOG_DEBUG << "globalID:" << globalID;
    // A manual request always covers the whole space: the scan folder is the root itself.
    std::unique_ptr<CFileSystemScanJob, IGuardedEmit::Releaser> job(
        new CFileSystemScanJob(CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize,
            CFileSystemScanJob::ManualTrigger, forPath, forPath, globalID, spaceID, false));
    CGuardedHandOver::emitCopy(this, &CScanTrigger::newFileSystemScanJob, job.get());
}
