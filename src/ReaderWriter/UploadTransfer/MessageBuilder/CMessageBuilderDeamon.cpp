#include "CMessageBuilderDeamon.h"

#include "CMessageBuilderDB.h"
#include "IniFile/CGlobalData.h"
#include "dbapi/CDBServerState.h"
#include "fsapi/CDiskFull.h"
#include "misc/CSpacePathGuard.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSqlQuery>

#include <climits>

namespace {

const char *const cPoolUnknown = "Unkown exception.";
const int cPoolRetryMs = 30000;
// How often in a row a space's run that met another connection's locks goes again at once; then
// it waits for the retry like any failed run.
const int cConflictRunsAtOnce = 3;

// A package file's name: the 31 characters of a package id.
bool isPackageFileName(const QString &name)
{
    if (name.size() != 31)
        return false;
    for (const QChar c : name) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

} // namespace

// ---- one pool entry --------------------------------------------------------------

CThreadReference::CThreadReference(long maxSmallBlobSize, long maxPackageSize,
    const ITransferMessageListener *listener, const QString &dataBaseName)
    : QObject(nullptr)
    , m_Builder(maxSmallBlobSize, maxPackageSize, listener, nullptr, dataBaseName)
    , m_Thread(nullptr)
{
    const bool connectionResult
        = connect(&m_Thread, &CBasicThread::threadFinished, this, &CThreadReference::onThreadFinished);
    QV_THROW_ASSERT(connectionResult);
}

CThreadReference::~CThreadReference()
{
    if (m_Thread.QThread::isRunning())
        onTerminate();
}

bool CThreadReference::startThread(unsigned int spaceID)
{
    setSpaceID(spaceID);
    m_Builder.clearStopped();
    const bool started = m_Thread.startThread(&m_Builder, QThread::InheritPriority);
    if (!started)
        setSpaceID(0);
    return started;
}

void CThreadReference::setSpaceID(unsigned int spaceID)
{
    QMutexLocker locker(&m_Mutex);
    m_SpaceID = spaceID;
    m_Thread.setSpaceID(spaceID);
}

bool CThreadReference::isRunning()
{
    QMutexLocker locker(&m_Mutex);
    return m_Thread.isRunning() || m_Thread.isStartingUp();
}

void CThreadReference::onThreadFinished()
{
    // The thread's own end handling is queued behind this signal.
    QMetaObject::invokeMethod(this, &CThreadReference::onThreadEnded, Qt::QueuedConnection);
}

void CThreadReference::onThreadEnded()
{
    QV_LOG_DEBUG << "MessagebuilderThread finished:" << m_SpaceID;
    setSpaceID(0);
    emit threadFinished();
}

void CThreadReference::onTerminate()
{
    m_Builder.setStopped();
    m_Thread.exitThread(0, 10000, false);
    if (m_Thread.QThread::isRunning()) {
        QV_LOG_CRITICAL << "killing messagebuilder";
        m_Thread.terminateThread(1, true);
    }
}

// ---- the pool --------------------------------------------------------------------

CMessageBuilderDeamon::CMessageBuilderDeamon(long maxPackageSize, long maxSmallBlobSize,
    ITransferMessageListener *listener, int builders, QObject *parent, const QString &dataBaseName)
    : QObject(parent)
    , m_MaxPackageSize(maxPackageSize)
    , m_MaxSmallBlobSize(maxSmallBlobSize)
    , m_Listener(listener)
    , m_DataBaseName(dataBaseName)
    , m_RetryTimer(this)
    , m_RoomWatch(CDiskFull::ePacker, this)
{
    m_RetryTimer.setSingleShot(true);
    m_RetryTimer.setInterval(cPoolRetryMs);
    // Room again, and a database server that answers again after it was gone, end the wait early.
    const bool connected = connect(&m_RetryTimer, &QTimer::timeout, this, &CMessageBuilderDeamon::onRetry)
        && connect(&m_RoomWatch, &CRoomWatch::doRoom, this, &CMessageBuilderDeamon::onRetry)
        && connect(CDBServerState::instance(), &CDBServerState::doServerAnswering, this,
            &CMessageBuilderDeamon::onRetry, Qt::QueuedConnection);
    QV_THROW_ASSERT(connected);
    removeUnrecordedPackages();
    resetEventsTable();
    createThreads(builders);
}

CMessageBuilderDeamon::~CMessageBuilderDeamon()
{
    onTermination();
}

CMessageBuilderDB *CMessageBuilderDeamon::dataBase()
{
    if (!m_DataBase) {
        m_DataBase = new CMessageBuilderDB(QStringLiteral("CMessageBuilderDeamon"), m_DataBaseName);
        m_DataBase->initialize();
    }
    return m_DataBase;
}

void CMessageBuilderDeamon::setStartDelay(int milliseconds)
{
    for (CThreadReference *reference : qAsConst(m_Threads))
        reference->builder().setStartDelay(milliseconds);
}

void CMessageBuilderDeamon::setQuietPeriod(int milliseconds)
{
    for (CThreadReference *reference : qAsConst(m_Threads))
        reference->builder().setQuietPeriod(milliseconds);
}

void CMessageBuilderDeamon::onLocalEvent(quint32 spaceID)
{
    if (spaceID != 0) {
        QMutexLocker locker(&m_Mutex);
        bool running = false;
        for (CThreadReference *reference : qAsConst(m_Threads)) {
            if (reference->getSpaceID() == spaceID) {
                reference->builder().noteNewEvent();
                running = true;
            }
        }
        // The space's run takes the event, or the space is read again when that run ends: the
        // order of the spaces need not be read for it now (once per event, it was a statement per
        // file).
        if (running)
            return;
    }
    startCreatingMessages();
}

void CMessageBuilderDeamon::resetEventsTable()
{
    qvExceptionGuard(__FUNCTION__, "resetEventTableOut failed.", cPoolUnknown, [&] {
        if (!dataBase()->resetEventTableOut())
            QV_LOG_CRITICAL << "resetEventTableOut failed.";
    });
}

void CMessageBuilderDeamon::removeUnrecordedPackages()
{
    const CGlobalData *data = QV2GlobalData();
    if (!data)
        return;
    qvExceptionGuard(__FUNCTION__, "removeUnrecordedPackages failed.", cPoolUnknown, [&] {
        const QDir out(data->localTransferOutFolder(true));
        const QStringList spaces = out.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &spaceName : spaces) {
            bool ok = false;
            const quint32 spaceID = spaceName.toUInt(&ok);
            // Only the folders of this database's spaces are looked at.
            if (!ok || spaceID == 0 || !dataBase()->spaceKnown(spaceID))
                continue;
            QDir folder(out.filePath(spaceName));
            for (const QString &name : folder.entryList(QDir::Files)) {
                const QString suffix = QLatin1String(CMessagePackageWriter::C_PARTIAL_SUFFIX);
                const bool partial
                    = name.endsWith(suffix) && isPackageFileName(name.left(name.size() - suffix.size()));
                if (!partial && (!isPackageFileName(name) || dataBase()->uploadPackageExists(spaceID, name)))
                    continue;
                QV_LOG_WARNING << "removing package file that was never recorded for upload:" << spaceID
                               << name;
                folder.remove(name);
            }
        }
    });
}

int CMessageBuilderDeamon::createThreads(int count)
{
    int created = 0;
    for (int i = 0; i < count; ++i) {
        auto *reference
            = new CThreadReference(m_MaxSmallBlobSize, m_MaxPackageSize, m_Listener, m_DataBaseName);
        const bool connResult = connect(reference, &CThreadReference::threadFinished, this,
            &CMessageBuilderDeamon::onBuilderThreadFinished);
        QV_THROW_ASSERT(connResult);
        m_Threads.append(reference);
        ++created;
    }
    return created;
}

QMap<unsigned int, int> *CMessageBuilderDeamon::readInSpaceOrder()
{
    auto *order = new QMap<unsigned int, int>();
    qvExceptionGuard(__FUNCTION__, "readInSpaceOrder failed", cPoolUnknown, [&] {
        QSqlQuery &query = dataBase()->getPreparedGetSpaceEventListOut();
        if (!dataBase()->executeQuery(query))
            return;
        while (query.next()) {
            const unsigned int spaceID = query.value(0).toUInt();
            if (spaceID != 0)
                order->insert(spaceID, query.value(1).toInt());
        }
    });
    return order;
}

unsigned int CMessageBuilderDeamon::getNextSpaceInPrio(QMap<unsigned int, int> *iSpaces)
{
    if (!iSpaces)
        qvThrowAssert("iSpaces", __FILE__, __LINE__);
    // Every priority is served, the highest first; equal ones by the smaller id.
    auto best = iSpaces->end();
    for (auto it = iSpaces->begin(); it != iSpaces->end(); ++it) {
        if (best == iSpaces->end() || it.value() > best.value())
            best = it;
    }
    if (best == iSpaces->end())
        return 0;
    const unsigned int spaceID = best.key();
    iSpaces->erase(best);
    return spaceID;
}

bool CMessageBuilderDeamon::spaceAlreadyInProgress(unsigned int spaceID) const
{
    for (CThreadReference *reference : m_Threads) {
        if (reference->getSpaceID() == spaceID)
            return true;
    }
    return false;
}

bool CMessageBuilderDeamon::allBuilderThreadsInProgress() const
{
    for (CThreadReference *reference : m_Threads) {
        if (!reference->isRunning())
            return false;
    }
    return true;
}

CThreadReference *CMessageBuilderDeamon::getIdleThread() const
{
    QV_LOG_DEBUG << m_Threads.size();
    for (CThreadReference *reference : m_Threads) {
        if (!reference->isRunning() && reference->getSpaceID() == 0)
            return reference;
    }
    return nullptr;
}

void CMessageBuilderDeamon::startCreatingMessages()
{
    QMutexLocker locker(&m_Mutex);
    if (m_Terminated)
        return;
    qvExceptionGuard(__FUNCTION__, "startCreatingMessages failed.", cPoolUnknown, [&] {
        if (allBuilderThreadsInProgress())
            return;
        std::unique_ptr<QMap<unsigned int, int>> order(readInSpaceOrder());
        if (!order)
            qvThrowAssert("spaceOrder", __FILE__, __LINE__);
        while (!order->isEmpty()) {
            const unsigned int spaceID = getNextSpaceInPrio(order.get());
            // A space whose run failed keeps that run's events claimed until its retry: a run
            // now would send its newer events first (a file before the folder it lies in).
            if (spaceID == 0 || spaceAlreadyInProgress(spaceID) || m_FailedSpaces.contains(spaceID))
                continue;
            CThreadReference *idle = getIdleThread();
            if (!idle)
                break;
            idle->startThread(spaceID);
        }
    });
}

void CMessageBuilderDeamon::onBuilderThreadFinished()
{
    if (m_Terminated)
        return;
    auto *reference = qobject_cast<CThreadReference *>(sender());
    const unsigned int spaceID = reference ? reference->builder().getSpaceID() : 0;
    // A run that could not send its package: its space waits for the retry,
    // never a run at once (that would fail the same way in a loop). Only another
    // connection's locks (a deadlock, a lock wait time-out) are passed by the same
    // run again: its claimed events are offered again at once, a few times in a row.
    if (reference && reference->builder().lastRunFailed()) {
        const bool conflict = reference->builder().lastRunMetLockConflict();
        if (conflict && m_ConflictRuns.value(spaceID) < cConflictRunsAtOnce && releaseClaimsAtOnce(spaceID)) {
            ++m_ConflictRuns[spaceID];
            QV_LOG_WARNING << "the run of space" << spaceID
                           << "met another connection's locks; its events go again";
        } else {
            if (conflict && m_ConflictRuns.value(spaceID) >= cConflictRunsAtOnce)
                QV_LOG_WARNING << "the runs of space" << spaceID
                               << "kept meeting another connection's locks; its events wait for the retry";
            m_ConflictRuns.remove(spaceID);
            m_FailedSpaces.insert(spaceID);
            waitForRetry();
        }
    } else {
        m_ConflictRuns.remove(spaceID);
        if (!CDiskFull::instance()->isFull(CDiskFull::ePacker) && m_FailedSpaces.isEmpty()) {
            // Written, nothing waits: a later full disk begins with the shortest look again.
            m_RoomWatch.stop();
        }
    }
    startCreatingMessages();
}

bool CMessageBuilderDeamon::releaseClaimsAtOnce(unsigned int spaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (m_Terminated || spaceID == 0)
        return false;
    bool released = false;
    qvExceptionGuard(__FUNCTION__, "releaseClaims failed.", cPoolUnknown,
        [&] { released = dataBase()->releaseClaims(spaceID); });
    return released;
}

void CMessageBuilderDeamon::waitForRetry()
{
    // A package that found no room waits for room, not for the fixed pause: the disk may have
    // room again long before it (or, still full, not yet after it).
    if (CDiskFull::instance()->isFull(CDiskFull::ePacker))
        m_RoomWatch.watch();
    else if (!m_RetryTimer.isActive())
        m_RetryTimer.start();
}

void CMessageBuilderDeamon::onRetry()
{
    {
        QMutexLocker locker(&m_Mutex);
        if (m_Terminated)
            return;
        const QSet<unsigned int> failed = m_FailedSpaces;
        m_FailedSpaces.clear();
        for (unsigned int spaceID : failed) {
            if (spaceID == 0)
                continue;
            if (spaceAlreadyInProgress(spaceID)) {
                m_FailedSpaces.insert(spaceID);
                continue;
            }
            bool released = false;
            qvExceptionGuard(__FUNCTION__, "releaseClaims failed.", cPoolUnknown,
                [&] { released = dataBase()->releaseClaims(spaceID); });
            // Claims that could not be given back (the database server gone) wait for the next
            // retry: forgotten here, their events would stay claimed until the next start.
            if (!released)
                m_FailedSpaces.insert(spaceID);
        }
        if (!m_FailedSpaces.isEmpty())
            waitForRetry();
    }
    startCreatingMessages();
}

void CMessageBuilderDeamon::cleanUpThreads()
{
    for (CThreadReference *reference : qAsConst(m_Threads))
        reference->onTerminate();
    for (;;) {
        bool running = false;
        for (CThreadReference *reference : qAsConst(m_Threads)) {
            const bool busy = reference->isRunning();
            QV_LOG_DEBUG << (busy ? "true" : "false");
            if (busy) {
                running = true;
                QThread::msleep(100);
            }
        }
        if (!running)
            break;
    }
    qDeleteAll(m_Threads);
    m_Threads.clear();
    QV_LOG_DEBUG << "finished cleanup workerthreads";
}

void CMessageBuilderDeamon::onTermination()
{
    QMutexLocker locker(&m_Mutex);
    if (m_Terminated && m_Threads.isEmpty() && !m_DataBase)
        return;
    m_Terminated = true;
    m_RetryTimer.stop();
    m_RoomWatch.stop();
    if (!m_Threads.isEmpty())
        cleanUpThreads();
    delete m_DataBase;
    m_DataBase = nullptr;
}
