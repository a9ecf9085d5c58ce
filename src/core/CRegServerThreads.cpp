#include "CRegServerThreads.h"

#include "EventsAndMessages/AEvent.h"
#include "RegServerCom/CInvitationSender.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

void assertConnected(bool connResult)
{
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
}

// Waits in an event loop of the calling thread, so that its queued work goes
// on, until `done` answers true (asked every `checkMs`) or `timeoutMs` have
// passed. User input is held back: the caller is in the middle of an
// operation. Answers the last answer of `done`.
bool waitInEventLoop(const std::function<bool()> &done, int timeoutMs, int checkMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    if (done && done())
        return true;
    while (elapsed.elapsed() < timeoutMs) {
        const int left = int(timeoutMs - elapsed.elapsed());
        const int slice = done ? qMin(checkMs, left) : left;
        if (slice <= 0)
            break;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(slice);
        // A loop that cannot run (the thread is told to quit) answers at
        // once: sleep out the slice then, so the wait still keeps its length.
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) < 0 && timer.isActive())
            QThread::msleep(ulong(timer.remainingTime() > 0 ? timer.remainingTime() : 0));
        if (done && done())
            return true;
    }
    return done ? done() : true;
}

} // namespace

CRegServerThreads::CRegServerThreads(QObject *parent, const QString &name)
    : QObject(parent)
    , m_InvitationSenderThread(nullptr)
    , m_Started(false)
    , m_Name(name)
{
    m_InvitationSender = new CInvitationSender(m_Name);
    m_InvitationSenderThread.setInvitationSender(m_InvitationSender);

    try {
        CInvitationSender *sender = m_InvitationSender;
        assertConnected(connect(this, &CRegServerThreads::doSendInvitationToThread, sender,
            &CInvitationSender::onSendInvitation));
        assertConnected(connect(
            this, &CRegServerThreads::doSendEMail, sender, &CInvitationSender::onSendNotificationEMail));
        assertConnected(connect(this, &CRegServerThreads::doSendUserKickedToThread, sender,
            &CInvitationSender::onSendUserKicked));
        assertConnected(connect(this, &CRegServerThreads::doSendDepotDataChanged, sender,
            &CInvitationSender::onSendDepotDataChanged));
        assertConnected(connect(this, &CRegServerThreads::doSendSpaceDeletedToThread, sender,
            &CInvitationSender::onSendSpaceDeleted));

        assertConnected(connect(sender, &CInvitationSender::doSendInvitationResult, this,
            &CRegServerThreads::doInvitationThreadResult));
        assertConnected(connect(sender, &CInvitationSender::doSendNotificationResult, this,
            &CRegServerThreads::doNotificationThreadResult));
        assertConnected(connect(sender, &CInvitationSender::doEmailChangeResult, this,
            &CRegServerThreads::doEmailChangeThreadResult));

        assertConnected(connect(
            this, &CRegServerThreads::doDeleteInvitation, sender, &CInvitationSender::onDeleteInvitation));
        assertConnected(connect(
            this, &CRegServerThreads::doRefuseInvitation, sender, &CInvitationSender::onRefuseInvitation));
        assertConnected(connect(this, &CRegServerThreads::doPutOnHoldInvitation, sender,
            &CInvitationSender::onPutOnHoldInvitation));
        assertConnected(connect(
            this, &CRegServerThreads::doNewEMailToThread, sender, &CInvitationSender::onNewEmailInThread));
    } catch (...) {
        // The destructor does not run for an object that was never made.
        m_InvitationSenderThread.setInvitationSender(nullptr);
        delete m_InvitationSender;
        m_InvitationSender = nullptr;
        throw;
    }
}

CRegServerThreads::~CRegServerThreads()
{
    // The sender may not go away under a thread that still runs its job loop.
    if (m_InvitationSenderThread.QThread::isRunning())
        m_InvitationSenderThread.exitThread(0, cExitWaitMs, true);
    m_InvitationSenderThread.setInvitationSender(nullptr);
    delete m_InvitationSender;
    m_InvitationSender = nullptr;
}

void CRegServerThreads::start()
{
    if (m_Started)
        return;
    if (!m_InvitationSender) {
        QV_LOG_CRITICAL << "no invitation sender to start";
        return;
    }

    QV_LOG_DEBUG << "starting invitation sender thread ...";
    if (!m_InvitationSenderThread.startThread(m_InvitationSender, QThread::InheritPriority)
        && !m_InvitationSenderThread.isRunning()) {
        // Refused while an earlier run is still ending: a later start tries again.
        QV_LOG_CRITICAL << "failed to start invitation sender thread";
        return;
    }
    m_Started = true;
    QV_LOG_DEBUG << "invitation sender thread started, waiting until it runs ...";

    if (!waitInEventLoop([this] { return m_InvitationSenderThread.isRunning(); }, cStartTimeoutMs,
            cStartCheckIntervalMs)) {
        QV_LOG_CRITICAL << "invitation sender thread does not run after" << cStartTimeoutMs << "ms";
        return;
    }
    QV_LOG_DEBUG << "invitation sender thread runs";
}

void CRegServerThreads::onTermination()
{
    if (!m_Started)
        return;
    emit doTerminate();
    // Ends the job loop; a thread that has not ended after the wait is terminated.
    m_InvitationSenderThread.exitThread(0, cExitWaitMs, true);
    // Whatever the outcome, the thread's last notices are given time to arrive.
    waitInEventLoop(std::function<bool()>(), cTerminationPauseMs, cTerminationPauseMs);
    m_Started = false;
}

bool CRegServerThreads::isRunning() const
{
    return m_InvitationSender && m_InvitationSenderThread.isRunning();
}

void CRegServerThreads::onSystemEventForHistory(AEvent *event)
{
    QMutexLocker locker(&m_Mutex);
    if (!event)
        return;
    AEvent *copy = static_cast<AEvent *>(event->copyEvent());
    if (copy) {
        copy->onEmitting(receivers(SIGNAL(doSystemEventForHistory(AEvent *))));
        emit doSystemEventForHistory(copy);
        IGuardedEmit::deleteEvent(copy);
    }
    IGuardedEmit::deleteEvent(event);
}
