#pragma once

#include "CInvitationData.h"
#include "InvitationInfo.h"
#include "QV2DataModules/CRightMap.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "RegServerCom/IRegServerCom.h"

#include <QAtomicInt>
#include <QEventLoop>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class CBasicThread;

// Sends invitations, notices and e-mail changes to the registration server
// from a thread of its own: its slots queue jobs, processJobs() runs them.
// The least the program needs until the invitation sender is built: every
// job is logged as not available yet and dropped (guarded records released).
class CInvitationSender : public QObject
{
    Q_OBJECT

public:
    // Time after which the job loop wakes up without a new job.
    static constexpr int cJobLoopIntervalMs = 60000;

    explicit CInvitationSender(const QString &name, QObject *parent = nullptr);
    ~CInvitationSender() override;

    // Runs the job loop in the calling (worker) thread: an event loop woken by new jobs and at
    // least every 60 s; returns when the termination flag is set or the thread no longer runs.
    void processJobs(CBasicThread *thread);
    // Sets the termination flag and wakes the job loop; any thread.
    void setTerminated();
    bool isTerminated() const { return m_Terminated.loadAcquire() != 0; }
    // The registration client the jobs use, from the sender's thread; not owned. Null (the
    // default) lets the sender make its own in its thread on first use. Tests hand in their own.
    void setRegServerCom(IRegServerCom *client) { m_RegServerCom = client; }
    IRegServerCom *regServerCom();
    // Number of jobs taken so far (all dropped by this stand-in).
    int droppedJobCount() const { return m_DroppedJobs.loadAcquire(); }

public slots:
    void onSendInvitation(CInvitationData invitationData);
    void onSendNotificationEMail(quint32 spaceID, quint32 notificationMessageID);
    void onSendUserKicked(CInvitationData invitationData, bool revokeInvitation);
    void onSendDepotDataChanged(quint32 userID, quint32 spaceID, quint32 depotType, QString spaceURL,
        QString username, QString password, CNetworkSettings::TAuthentication authentication,
        quint32 logPageSize);
    void onSendSpaceDeleted(
        QString userWithRegServer, quint32 spaceID, QString SpaceName, QString GlobalSpaceID);
    void onDeleteInvitation(quint32 invitationid);
    void onRefuseInvitation(InvitationInfo *info);
    void onPutOnHoldInvitation(InvitationInfo *info);
    void onNewEmailInThread(QString newEmail);

signals:
    void doSendInvitationResult(bool success, EInvitationType invitationType, QString username, QString email,
        quint32 spaceID, CRightMap::ERightFlags rights, QString regservername, quint32 localuserid,
        QString shortmessage);
    void doSendNotificationResult(qint32 result, QString message);
    void doEmailChangeResult(qint32 result);

private:
    // Counts the job as taken and wakes the job loop.
    void dropJob(const char *job);
    void wakeLoop();

    QString m_Name;
    QAtomicInt m_Terminated;
    QAtomicInt m_DroppedJobs;
    QMutex m_LoopMutex;
    QEventLoop *m_Loop;
    IRegServerCom *m_RegServerCom = nullptr;
    std::unique_ptr<IRegServerCom> m_OwnRegServerCom;
};
