/*
 * Emits a scan job for each active space whenever its timer fires. The first startTrigger() makes
 * the timer; on a timeout, onTimeOut() takes the lock and generateScanJobs() asks the lister for
 * the spaces, then sends one job per space through newFileSystemScanJob. m_Mutex guards the timer
 * and the interval and stays held while the jobs are emitted.
 */
#include "scanner/CPeriodicScanTrigger.h"

#include "EventsAndMessages/CGuardedHandOver.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "jobs/CFileSystemScanJob.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMutexLocker>
#include <QTimer>

#include <memory>

CPeriodicScanTrigger::CPeriodicScanTrigger(QObject *parent, const TSpaceLister &lister)
    : QObject(parent)
    , m_Trigger(nullptr)
    , m_Interval(C_DEFAULT_INTERVAL_MSECS)
    , m_Lister(lister)
{
    registerInterfacePayloadMetaTypes();
    // A caller may pass its own source of spaces; without one the active spaces come from the
    // space controller, and a null controller counts as a failed listing.
    if (!m_Lister) {
        m_Lister = [](QList<unsigned int> &ids, QStringList &roots, QStringList &globalIDs) {
            CExternalSpaceController *facade = CExternalSpaceController::instance();
            return facade && facade->getActiveSpaceGlobalIDsAndRoots(ids, roots, globalIDs);
        };
    }
}

CPeriodicScanTrigger::~CPeriodicScanTrigger()
{
    QV_LOG_DEBUG;
    if (m_Trigger) {
        m_Trigger->stop();
        delete m_Trigger;
        m_Trigger = nullptr;
    }
}

QObject *CPeriodicScanTrigger::getIScanJobProducer() const
{
    return const_cast<CPeriodicScanTrigger *>(this);
}

quint32 CPeriodicScanTrigger::getTriggerInterval() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Interval;
}

bool CPeriodicScanTrigger::isTriggerActive() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Trigger && m_Trigger->isActive();
}

int CPeriodicScanTrigger::activeInterval() const
{
    QMutexLocker locker(&m_Mutex);
    return m_Trigger ? m_Trigger->interval() : -1;
}

void CPeriodicScanTrigger::startTrigger(quint32 msec)
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!m_Trigger) {
        m_Trigger = new QTimer(this);
        if (!m_Trigger)
            qvThrowAssert("m_Trigger", __FILE__, __LINE__);
        const bool connres
            = bool(connect(m_Trigger, &QTimer::timeout, this, &CPeriodicScanTrigger::onTimeOut));
        if (!connres)
            qvThrowAssert("connres", __FILE__, __LINE__);
    }
    // QTimer takes a signed int: 3000000000 is capped at 2147483647, where a bare cast would turn
    // it negative. m_Interval is left as it is.
    m_Trigger->start(int(qMin<quint32>(msec, quint32(INT_MAX))));
}

void CPeriodicScanTrigger::startTrigger()
{
    // The timer repeats at this period, not at m_Interval, until setTriggerInterval() or another
    // start changes it.
    startTrigger(C_DEFAULT_START_MSECS);
}

void CPeriodicScanTrigger::stopTrigger()
{
    QV_LOG_DEBUG;
    QMutexLocker locker(&m_Mutex);
    if (!m_Trigger)
        qvThrowAssert("m_Trigger", __FILE__, __LINE__);
    m_Trigger->stop();
}

void CPeriodicScanTrigger::setTriggerInterval(quint32 msec)
{
    QMutexLocker locker(&m_Mutex);
    m_Interval = msec;
    // Only a timer that exists is restarted: the first startTrigger makes it.
    if (m_Trigger) {
        m_Trigger->stop();
        m_Trigger->start(int(qMin<quint32>(m_Interval, quint32(INT_MAX))));
    }
}

void CPeriodicScanTrigger::onTimeOut()
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG;
    generateScanJobs();
}

void CPeriodicScanTrigger::generateScanJobs()
{
    QList<unsigned int> ids;
    QStringList roots;
    QStringList globalIDs;
    // The lists run in parallel, index i describing one space, so unequal lengths drop the whole
    // round; the next tick asks again. Three empty lists are no error and give no job.
    if (!m_Lister(ids, roots, globalIDs) || ids.size() != roots.size() || ids.size() != globalIDs.size()) {
        QV_LOG_WARNING << "error retrieving active spaceIDs and roots";
        return;
    }
    for (int i = 0; i < ids.size(); ++i) {
        QV_LOG_DEBUG << "producing scanjob for Space:" << roots.at(i) << "with ID:" << ids.at(i) << "##"
                     << globalIDs.at(i);
        // The pointer keeps ownership of this job and releases it at the end of each loop round;
        // emitCopy() is only lent it.
        std::unique_ptr<CFileSystemScanJob, IGuardedEmit::Releaser> job(
            new CFileSystemScanJob(CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize,
                CFileSystemScanJob::PeriodicTimer, roots.at(i), roots.at(i), globalIDs.at(i).toLatin1(),
                quint32(ids.at(i)), false));
        CGuardedHandOver::emitCopy(this, &CPeriodicScanTrigger::newFileSystemScanJob, job.get());
    }
}
