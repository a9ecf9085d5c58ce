// The invitation sender's thread side: its job queue, the job classes and the loop.

#include "CInvitationSender.h"

#include "IniFile/CGlobalData.h"
#include "InvitationGuard.h"
#include "RegServerCom/CRegistration.h"
#include "dbapi/CDBAPI.h"
#include "threading/CBasicThread.h"
#include "threading/LogMessageTemplate.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QTimer>

#include <cxxabi.h>

namespace {

class SendInvitationJob : public InvitationJob
{
public:
    SendInvitationJob(CInvitationSender *sender, const CInvitationData &data)
        : InvitationJob(sender)
    {
        m_Data.copyData(&data);
    }
    void execJob() override
    {
        CInvitationData copy;
        copy.copyData(&m_Data);
        m_Sender->jobSendInvitation(copy);
    }
    const char *name() const override { return "SendInvitationJob"; }

private:
    CInvitationData m_Data;
};

class SendUserKickedJob : public InvitationJob
{
public:
    SendUserKickedJob(CInvitationSender *sender, const CInvitationData &data, bool revoke)
        : InvitationJob(sender)
        , m_Revoke(revoke)
    {
        m_Data.copyData(&data);
    }
    void execJob() override
    {
        CInvitationData copy;
        copy.copyData(&m_Data);
        m_Sender->jobSendUserKicked(copy, m_Revoke);
    }
    const char *name() const override { return "SendUserKickedJob"; }

private:
    CInvitationData m_Data;
    bool m_Revoke;
};

class SendSpaceDeletedJob : public InvitationJob
{
public:
    SendSpaceDeletedJob(
        CInvitationSender *sender, QString user, quint32 spaceID, QString name, QString globalID)
        : InvitationJob(sender)
        , m_User(user)
        , m_SpaceID(spaceID)
        , m_SpaceName(name)
        , m_GlobalSpaceID(globalID)
    {
    }
    void execJob() override
    {
        m_Sender->jobSendSpaceDeleted(m_User, m_SpaceID, m_SpaceName, m_GlobalSpaceID);
    }
    const char *name() const override { return "SendSpaceDeletedJob"; }

private:
    QString m_User;
    quint32 m_SpaceID;
    QString m_SpaceName;
    QString m_GlobalSpaceID;
};

class SendDepotDataChangedJob : public InvitationJob
{
public:
    SendDepotDataChangedJob(CInvitationSender *sender, quint32 userID, quint32 spaceID, quint32 depotType,
        QString url, QString user, QString password, CNetworkSettings::TAuthentication authentication,
        quint32 logPageSize)
        : InvitationJob(sender)
        , m_UserID(userID)
        , m_SpaceID(spaceID)
        , m_DepotType(depotType)
        , m_Url(url)
        , m_User(user)
        , m_Password(password)
        , m_Authentication(authentication)
        , m_LogPageSize(logPageSize)
    {
    }
    void execJob() override
    {
        m_Sender->jobSendDepotDataChanged(
            m_UserID, m_SpaceID, m_DepotType, m_Url, m_User, m_Password, m_Authentication, m_LogPageSize);
    }
    const char *name() const override { return "SendDepotDataChangedJob"; }

private:
    quint32 m_UserID;
    quint32 m_SpaceID;
    quint32 m_DepotType;
    QString m_Url;
    QString m_User;
    QString m_Password;
    CNetworkSettings::TAuthentication m_Authentication;
    quint32 m_LogPageSize;
};

class DeleteInvitationJob : public InvitationJob
{
public:
    DeleteInvitationJob(CInvitationSender *sender, quint32 id)
        : InvitationJob(sender)
        , m_ID(id)
    {
    }
    void execJob() override { m_Sender->jobDeleteInvitation(m_ID); }
    const char *name() const override { return "DeleteInvitationJob"; }

private:
    quint32 m_ID;
};

// Holds one reference of the guarded record: the job method releases it; a job dropped
// without running releases it here, so the record never outlives its last holder.
class InvitationInfoJob : public InvitationJob
{
public:
    InvitationInfoJob(CInvitationSender *sender, InvitationInfo *info)
        : InvitationJob(sender)
        , m_Info(info)
    {
    }
    ~InvitationInfoJob() override
    {
        if (m_Info)
            IGuardedEmit::deleteEvent(m_Info);
    }

protected:
    InvitationInfo *takeInfo()
    {
        InvitationInfo *info = m_Info;
        m_Info = nullptr;
        return info;
    }

private:
    InvitationInfo *m_Info;
};

class RefuseInvitationJob : public InvitationInfoJob
{
public:
    using InvitationInfoJob::InvitationInfoJob;
    void execJob() override { m_Sender->jobRefuseInvitation(takeInfo()); }
    const char *name() const override { return "RefuseInvitationJob"; }
};

class PutOnHoldInvitationJob : public InvitationInfoJob
{
public:
    using InvitationInfoJob::InvitationInfoJob;
    void execJob() override { m_Sender->jobPutOnHoldInvitation(takeInfo()); }
    const char *name() const override { return "PutOnHoldInvitationJob"; }
};

class NewEmailInThreadJob : public InvitationJob
{
public:
    NewEmailInThreadJob(CInvitationSender *sender, QString email)
        : InvitationJob(sender)
        , m_Email(email)
    {
    }
    void execJob() override { m_Sender->jobNewEmailInThread(m_Email); }
    const char *name() const override { return "NewEmailInThreadJob"; }

private:
    QString m_Email;
};

class SendNotificationEMailJob : public InvitationJob
{
public:
    SendNotificationEMailJob(CInvitationSender *sender, quint32 spaceID, quint32 messageID)
        : InvitationJob(sender)
        , m_SpaceID(spaceID)
        , m_MessageID(messageID)
    {
    }
    void execJob() override { m_Sender->jobSendNotificationEMail(m_SpaceID, m_MessageID); }
    const char *name() const override { return "SendNotificationEMailJob"; }

private:
    quint32 m_SpaceID;
    quint32 m_MessageID;
};

} // namespace

CInvitationSender::CInvitationSender(const QString &dataBaseName, QObject *parent)
    : QObject(parent)
    , m_DataBase(nullptr)
    , m_RegServerCom(nullptr)
    , m_Terminate(0)
    , m_DeviceID(QV2GlobalData()->getRegServerDeviceID())
    , m_PasswordMD5(QV2GlobalData()->getLocalUserPasswordMD5())
    , m_DataBaseName(dataBaseName)
    , m_EventLoop(nullptr)
    , m_CompletedJobs(0)
{
    registerInvitationMetaTypes();
    CNetworkSettings::registerMetaTypes();
    qRegisterMetaType<CRightMap::ERightFlags>("CRightMap::ERightFlags");
}

CInvitationSender::~CInvitationSender()
{
    QList<InvitationJob *> left;
    {
        QMutexLocker locker(&m_JobsMutex);
        left.swap(m_Jobs);
    }
    if (!left.isEmpty())
        QV_LOG_DEBUG << left.size() << "queued invitation jobs dropped";
    qDeleteAll(left);
    delete m_DataBase;
    m_DataBase = nullptr;
}

void CInvitationSender::setRegServerCom(IRegServerCom *client)
{
    m_RegServerCom = client;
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

IRegServerCom *CInvitationSender::client()
{
    IRegServerCom *com = regServerCom();
    com->setRegServerUrl(QV2GlobalData()->getRegServerUrl());
    return com;
}

CDBAPI *CInvitationSender::dataBase()
{
    if (!m_DataBase)
        m_DataBase = new CDBAPI(
            QStringLiteral("CInvitationSender"), m_DataBaseName.isEmpty() ? QString() : m_DataBaseName);
    return m_DataBase;
}

int CInvitationSender::queuedJobCount() const
{
    QMutexLocker locker(&m_JobsMutex);
    return m_Jobs.size();
}

void CInvitationSender::addJob(InvitationJob *job)
{
    QMutexLocker locker(&m_JobsMutex);
    m_Jobs.append(job);
}

InvitationJob *CInvitationSender::getNextJob()
{
    QMutexLocker locker(&m_JobsMutex);
    return m_Jobs.isEmpty() ? nullptr : m_Jobs.takeFirst();
}

void CInvitationSender::queueJob(InvitationJob *job)
{
    addJob(job);
    onWakeUp();
}

void CInvitationSender::onWakeUp()
{
    QMutexLocker locker(&m_LoopMutex);
    if (m_EventLoop)
        m_EventLoop->quit();
}

void CInvitationSender::onTermination()
{
    // Waits for a running locking job; every later one sees the flag.
    QMutexLocker locker(&m_Mutex);
    m_Terminate.fetchAndStoreOrdered(1);
    onWakeUp();
}

bool CInvitationSender::mayGoOn(CBasicThread *thread) const
{
    return !isTerminated() && thread && thread->isRunning();
}

void CInvitationSender::processJobs(CBasicThread *thread)
{
    QTimer timer;
    QEventLoop loop;
    m_Terminate.fetchAndStoreOrdered(0);
    {
        QMutexLocker locker(&m_LoopMutex);
        m_EventLoop = &loop;
    }
    // However this function is left (a thread ended by force unwinds through here), the
    // loop is forgotten and the thread's resources go: a later request must not reach them.
    struct SLoopReset
    {
        CInvitationSender *sender;
        QTimer *timer;
        ~SLoopReset()
        {
            sender->m_Terminate.fetchAndStoreOrdered(1);
            timer->stop();
            {
                QMutexLocker locker(&sender->m_LoopMutex);
                sender->m_EventLoop = nullptr;
            }
            sender->releaseThreadResources();
        }
    } loopReset {this, &timer};

    const bool connected = bool(connect(&timer, &QTimer::timeout, this, &CInvitationSender::onWakeUp));
    if (!connected)
        QV_LOG_CRITICAL << "the wake-up timer of the invitation sender could not be connected";
    timer.start(cJobLoopIntervalMs);
    QV_LOG_DEBUG << "invitation sender job loop started," << queuedJobCount() << "jobs waiting";

    // Requests that came while the thread was stopped do not wait for the first wake-up.
    runQueuedJobs(thread);
    while (mayGoOn(thread)) {
        // A stop of the thread makes exec answer at once (-1); the state then ends the loop.
        loop.exec();
        if (!mayGoOn(thread))
            break;
        runQueuedJobs(thread);
    }
    QV_LOG_DEBUG << "invitation sender job loop ended," << queuedJobCount() << "jobs kept for the next start";
}

void CInvitationSender::runQueuedJobs(CBasicThread *thread)
{
    // Checked before each job: a stop keeps the rest of the queue for the next start.
    while (mayGoOn(thread)) {
        InvitationJob *job = getNextJob();
        if (!job)
            return;
        runOneJob(job);
    }
}

void CInvitationSender::runOneJob(InvitationJob *job)
{
    std::unique_ptr<InvitationJob> owned(job);
    // What a job lets through ends that job only: logged, and the loop goes on.
    const QByteArray operation = QByteArray(job->name()) + " failed.";
    invitationGuarded(operation.constData(), [job] { job->execJob(); });
    m_CompletedJobs.fetchAndAddOrdered(1);
}

void CInvitationSender::releaseThreadResources()
{
    if (m_DataBase) {
        try {
            m_DataBase->cleanUpRessources();
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (...) {
        }
        delete m_DataBase;
        m_DataBase = nullptr;
    }
    m_OwnRegServerCom.reset();
}

// ---- request slots ---------------------------------------------------------------------

void CInvitationSender::onSendInvitation(CInvitationData invitationData)
{
    queueJob(new SendInvitationJob(this, invitationData));
}

void CInvitationSender::onSendNotificationEMail(quint32 spaceID, quint32 notificationMessageID)
{
    queueJob(new SendNotificationEMailJob(this, spaceID, notificationMessageID));
}

void CInvitationSender::onSendUserKicked(CInvitationData invitationData, bool revokeInvitation)
{
    queueJob(new SendUserKickedJob(this, invitationData, revokeInvitation));
}

void CInvitationSender::onSendDepotDataChanged(quint32 userID, quint32 spaceID, quint32 depotType,
    QString spaceURL, QString username, QString password, CNetworkSettings::TAuthentication authentication,
    quint32 logPageSize)
{
    queueJob(new SendDepotDataChangedJob(
        this, userID, spaceID, depotType, spaceURL, username, password, authentication, logPageSize));
}

void CInvitationSender::onSendSpaceDeleted(
    QString userWithRegServer, quint32 spaceID, QString SpaceName, QString GlobalSpaceID)
{
    queueJob(new SendSpaceDeletedJob(this, userWithRegServer, spaceID, SpaceName, GlobalSpaceID));
}

void CInvitationSender::onDeleteInvitation(quint32 invitationid)
{
    queueJob(new DeleteInvitationJob(this, invitationid));
}

void CInvitationSender::onRefuseInvitation(InvitationInfo *info)
{
    if (!info)
        return;
    queueJob(new RefuseInvitationJob(this, info));
}

void CInvitationSender::onPutOnHoldInvitation(InvitationInfo *info)
{
    if (!info)
        return;
    queueJob(new PutOnHoldInvitationJob(this, info));
}

void CInvitationSender::onNewEmailInThread(QString newEmail)
{
    queueJob(new NewEmailInThreadJob(this, newEmail));
}
