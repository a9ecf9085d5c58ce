#include "CInvitationSender.h"

#include "RegServerCom/CRegistration.h"

#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"

#include <QTimer>

CInvitationSender::CInvitationSender(const QString &name, QObject *parent)
    : QObject(parent)
    , m_Name(name)
    , m_Terminated(0)
    , m_DroppedJobs(0)
    , m_Loop(nullptr)
{
    registerInvitationMetaTypes();
    CNetworkSettings::registerMetaTypes();
    qRegisterMetaType<CRightMap::ERightFlags>("CRightMap::ERightFlags");
}

CInvitationSender::~CInvitationSender() = default;

void CInvitationSender::processJobs(CBasicThread *thread)
{
    m_Terminated.storeRelease(0);
    QV_LOG_DEBUG << "invitation sender job loop started" << m_Name;
    QEventLoop loop;
    QTimer wake;
    wake.setInterval(cJobLoopIntervalMs);
    connect(&wake, &QTimer::timeout, &loop, &QEventLoop::quit);
    wake.start();
    {
        QMutexLocker locker(&m_LoopMutex);
        m_Loop = &loop;
    }
    // Forgets the loop however this function is left: a thread ended by force
    // unwinds through here, and a later wake-up must not reach the gone loop.
    struct LoopReset
    {
        CInvitationSender *sender;
        ~LoopReset()
        {
            QMutexLocker locker(&sender->m_LoopMutex);
            sender->m_Loop = nullptr;
        }
    } loopReset {this};
    while (!isTerminated() && thread && thread->isRunning()) {
        // A stop of the thread ends this loop (and every later one at once: exec answers -1).
        if (loop.exec() < 0)
            break;
    }
    QV_LOG_DEBUG << "invitation sender job loop ended" << m_Name;
}

void CInvitationSender::setTerminated()
{
    m_Terminated.storeRelease(1);
    wakeLoop();
}

void CInvitationSender::wakeLoop()
{
    QMutexLocker locker(&m_LoopMutex);
    if (m_Loop)
        m_Loop->quit();
}

void CInvitationSender::dropJob(const char *job)
{
    m_DroppedJobs.fetchAndAddOrdered(1);
    QV_LOG_DEBUG << job << "not available yet: job dropped";
    wakeLoop();
}

void CInvitationSender::onSendInvitation(CInvitationData invitationData)
{
    Q_UNUSED(invitationData)
    dropJob("send invitation");
}

void CInvitationSender::onSendNotificationEMail(quint32 spaceID, quint32 notificationMessageID)
{
    Q_UNUSED(spaceID)
    Q_UNUSED(notificationMessageID)
    dropJob("send notification e-mail");
}

void CInvitationSender::onSendUserKicked(CInvitationData invitationData, bool revokeInvitation)
{
    Q_UNUSED(invitationData)
    Q_UNUSED(revokeInvitation)
    dropJob("send user kicked");
}

void CInvitationSender::onSendDepotDataChanged(quint32 userID, quint32 spaceID, quint32 depotType,
    QString spaceURL, QString username, QString password, CNetworkSettings::TAuthentication authentication,
    quint32 logPageSize)
{
    // The depot's credentials are never logged.
    Q_UNUSED(userID)
    Q_UNUSED(spaceID)
    Q_UNUSED(depotType)
    Q_UNUSED(spaceURL)
    Q_UNUSED(username)
    Q_UNUSED(password)
    Q_UNUSED(authentication)
    Q_UNUSED(logPageSize)
    dropJob("send depot data changed");
}

void CInvitationSender::onSendSpaceDeleted(
    QString userWithRegServer, quint32 spaceID, QString SpaceName, QString GlobalSpaceID)
{
    Q_UNUSED(userWithRegServer)
    Q_UNUSED(spaceID)
    Q_UNUSED(SpaceName)
    Q_UNUSED(GlobalSpaceID)
    dropJob("send space deleted");
}

void CInvitationSender::onDeleteInvitation(quint32 invitationid)
{
    Q_UNUSED(invitationid)
    dropJob("delete invitation");
}

void CInvitationSender::onRefuseInvitation(InvitationInfo *info)
{
    // The job would own one hold of the record: release it with the job.
    IGuardedEmit::deleteEvent(info);
    dropJob("refuse invitation");
}

void CInvitationSender::onPutOnHoldInvitation(InvitationInfo *info)
{
    IGuardedEmit::deleteEvent(info);
    dropJob("put invitation on hold");
}

void CInvitationSender::onNewEmailInThread(QString newEmail)
{
    Q_UNUSED(newEmail)
    dropJob("e-mail change");
}

IRegServerCom *CInvitationSender::regServerCom()
{
    if (m_RegServerCom)
        return m_RegServerCom;
    // Made in the calling (the sender's) thread: its waits need that thread's events.
    if (!m_OwnRegServerCom)
        m_OwnRegServerCom.reset(new CRegistration);
    return m_OwnRegServerCom.get();
}
