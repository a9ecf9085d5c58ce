#pragma once

#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "RegServerCom/CInvitationData.h"
#include "RegServerCom/CInvitationSenderThread.h"
#include "RegServerCom/InvitationInfo.h"
#include "spaceTypes/CRightMap.h"
#include "spaceTypes/EInvitationType.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QString>

class AEvent;
class CInvitationSender;

// Connects the GUI thread to the invitation sender, which talks to the
// registration server from a thread of its own. The relay owns the sender and
// its thread, passes the core's and the main controller's requests on to the
// sender as its own signals, passes the sender's results back the same way,
// and starts and stops the thread on the core's behalf. It lives in the GUI
// thread, and every operation is called there.
class CRegServerThreads : public QObject
{
    Q_OBJECT

public:
    // How long start() waits for the thread to run before it gives up.
    static constexpr int cStartTimeoutMs = 10000;
    // Interval at which start() looks at the thread again.
    static constexpr int cStartCheckIntervalMs = 500;
    // How long onTermination() gives the thread to end before it is terminated.
    static constexpr int cExitWaitMs = 1000;
    // The pause onTermination() keeps after the thread has ended.
    static constexpr int cTerminationPauseMs = 1000;

    // Creates the sender and its thread and wires them; starts nothing. A
    // connection that fails throws (the assertion "connResult").
    explicit CRegServerThreads(QObject *parent = nullptr, const QString &name = QString());
    // Ends a thread that still runs before the sender goes away.
    ~CRegServerThreads() override;

    CRegServerThreads(const CRegServerThreads &) = delete;
    CRegServerThreads &operator=(const CRegServerThreads &) = delete;

    // Starts the sender's thread once; a second call while started does nothing.
    void start();
    // Stops the sender's thread (ending it by force when it does not end in
    // time); nothing happens while not started.
    void onTermination();
    // True when the sender exists and its thread is in the running state.
    bool isRunning() const;

public slots:
    // Hands a copy of a system event on to the history; the given event's
    // reference is released.
    void onSystemEventForHistory(AEvent *event);

signals:
    // Requests, each queued into the sender's thread.
    void doSendInvitationToThread(CInvitationData invitationData);
    void doSendEMail(quint32 spaceID, quint32 notificationMessageID);
    void doSendUserKickedToThread(CInvitationData invitationData, bool revokeInvitation);
    void doSendDepotDataChanged(quint32 userID, quint32 spaceID, quint32 depotType, QString spaceURL,
        QString username, QString password, CNetworkSettings::TAuthentication authentication,
        quint32 logPageSize);
    void doSendSpaceDeletedToThread(
        QString userWithRegServer, quint32 spaceID, QString SpaceName, QString GlobalSpaceID);
    void doDeleteInvitation(quint32 invitationid);
    void doRefuseInvitation(InvitationInfo *info);
    void doPutOnHoldInvitation(InvitationInfo *info);
    void doNewEMailToThread(QString newEmail);

    // Results of the sender, emitted in the GUI thread.
    void doInvitationThreadResult(bool success, EInvitationType invitationType, QString username,
        QString email, quint32 spaceID, CRightMap::ERightFlags rights, QString regservername,
        quint32 localuserid, QString shortmessage);
    void doNotificationThreadResult(qint32 result, QString message);
    void doEmailChangeThreadResult(qint32 result);

    void doSystemEventForHistory(AEvent *event);
    // Emitted when the thread is about to be stopped.
    void doTerminate();

protected:
    CInvitationSender *invitationSender() const { return m_InvitationSender; }
    CInvitationSenderThread &invitationSenderThread() { return m_InvitationSenderThread; }

private:
    QRecursiveMutex m_Mutex;
    CInvitationSender *m_InvitationSender;
    CInvitationSenderThread m_InvitationSenderThread;
    bool m_Started;
    QString m_Name;
};
