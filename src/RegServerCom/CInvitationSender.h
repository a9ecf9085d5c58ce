#pragma once

#include "CInvitationData.h"
#include "InvitationInfo.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "RegServerCom/IRegServerCom.h"
#include "spaceTypes/CRightMap.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDomDocument>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CBasicThread;
class CDBAPI;
class CSpaceEntry;
class CStaticDataCrypter;
class CInvitationSender;
class QEventLoop;

// One request of the invitation sender, queued first in, first out and run
// once in the sender's thread.
class InvitationJob
{
public:
    explicit InvitationJob(CInvitationSender *sender)
        : m_Sender(sender)
    {
    }
    virtual ~InvitationJob() { }
    virtual void execJob() = 0;
    // A short name for the log: jobs carry secrets, their values are never logged.
    virtual const char *name() const = 0;

protected:
    CInvitationSender *m_Sender;
};

// Sends invitations, member notices, answers to received invitations, notification
// e-mails and the account's e-mail change through the registration server, one
// request at a time in a thread of its own (CInvitationSenderThread): the slots
// queue jobs, processJobs() runs them. Results go back as signals.
//
// A stop keeps the queued jobs: they run after the next start. Jobs still queued
// when the sender goes away are dropped, and a dropped job releases the guarded
// records it holds.
class CInvitationSender : public QObject
{
    Q_OBJECT

public:
    // Time after which the job loop looks at its queue and its stop conditions without a new job.
    static constexpr int cJobLoopIntervalMs = 60000;

    // What the documents need to know of a space; the space facade unless a test gives its own.
    struct SSpaceAccess
    {
        std::function<bool(unsigned int spaceID, CSpaceEntry &entry)> entry;
        std::function<bool(unsigned int spaceID)> isWebDAV;
        std::function<bool(unsigned int spaceID, unsigned long long &pageSize)> logPageSize;
        std::function<bool(unsigned int spaceID, QString &localName, QString &globalID)> invitationData;
    };

    // `dataBaseName` is the database the sender's connection opens (empty: the default one).
    explicit CInvitationSender(const QString &dataBaseName, QObject *parent = nullptr);
    ~CInvitationSender() override;

    // Runs the job loop in the calling (worker) thread: an event loop woken by new jobs and at
    // least every 60 s; returns when the stop flag is set or the thread no longer runs.
    void processJobs(CBasicThread *thread);
    // Sets the stop flag and wakes the job loop; waits for a running locking job. Any thread.
    void setTerminated() { onTermination(); }
    bool isTerminated() const { return m_Terminate.loadAcquire() == 1; }

    // The registration client the jobs use, not owned; null (the default) lets the sender make
    // its own in its thread on first use. Tests and the core hand in theirs.
    void setRegServerCom(IRegServerCom *client);
    IRegServerCom *regServerCom();
    // The sender's database access object, made in the calling (the sender's) thread on first use.
    CDBAPI *dataBase();
    // Test hooks.
    void setSpaceAccess(const SSpaceAccess &access) { m_SpaceAccess = access; }
    void setClock(const std::function<QDateTime()> &clock) { m_Clock = clock; }

    // Jobs that ran to their end (an exception included) and jobs still queued.
    int completedJobCount() const { return m_CompletedJobs.loadAcquire(); }
    int queuedJobCount() const;

    void addJob(InvitationJob *job);
    InvitationJob *getNextJob();

    // ---- documents ----------------------------------------------------------------------
    static QString invitationDocument(const QString &xml);
    bool createInvitationDocument(QString xml, QString &document);
    bool createInvitationMessage(CInvitationData &invitationData, QFlags<CRightMap::ERightFlag> rights,
        bool storeForward, QString &document);
    bool createRefuseMessage(InvitationInfo *info, QString &document);
    bool createUserKickMessage(CInvitationData invitationData, QString &document);
    bool createSpaceDeletedMessage(
        unsigned int spaceID, QString &document, QString spaceTitle, QString globalSpaceID);
    bool createNotifyEMailChange(QString newEmail, QString &document);
    bool createDepotDataChangedMessage(unsigned int spaceID, unsigned int depotType, const QString &spaceURL,
        const QString &userName, const QString &password, CNetworkSettings::_EAuthentication_ authentication,
        unsigned int logPageSize, QString &document);
    static void getSpaceHash(QString first, QString second, QString &hash);

    // ---- job methods ----------------------------------------------------------------------
    void jobSendInvitation(CInvitationData invitationData);
    void jobSendUserKicked(CInvitationData invitationData, bool revokeInvitation);
    void jobSendSpaceDeleted(
        QString userWithRegServer, quint32 spaceID, QString SpaceName, QString GlobalSpaceID);
    void jobSendDepotDataChanged(quint32 userID, quint32 spaceID, quint32 depotType, QString spaceURL,
        QString username, QString password, CNetworkSettings::TAuthentication authentication,
        quint32 logPageSize);
    void jobRefuseInvitation(InvitationInfo *info);
    void jobPutOnHoldInvitation(InvitationInfo *info);
    void jobDeleteInvitation(quint32 invitationid);
    void jobNewEmailInThread(QString newEmail);
    void notifyEMailChange(QString newEmail);
    void jobSendNotificationEMail(unsigned int spaceID, unsigned int notificationMessageID);

    // ---- recording invitees ---------------------------------------------------------------
    int getUsernameByRegServerEmail(
        const QString &email, const QString &clientVersion, QString &userName, QString &regServerName);
    void storeUserDataRegServerInvited(
        CInvitationData &invitationData, QString userName, unsigned int rights, unsigned int &localUserID);
    void storeUserDataEmailInvited(CInvitationData &invitationData, QString email, QString regServerName,
        unsigned int rights, unsigned int &localUserID);
    static QString getXMLValue(QDomDocument &document, const QString &name);

    void emitSendInvitationResultInvitation(
        CInvitationData &invitationData, unsigned int position, int result, QString name);
    void emitSendInvitationResultInvitation(
        CInvitationData &invitationData, unsigned int position, const QString &text, bool success);

public slots:
    void onTermination();
    void onWakeUp();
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
    // Appends the job and wakes the loop.
    void queueJob(InvitationJob *job);
    // Runs every queued job while the loop may go on.
    void runQueuedJobs(CBasicThread *thread);
    void runOneJob(InvitationJob *job);
    bool mayGoOn(CBasicThread *thread) const;
    // The database object and the own client belong to the thread of one run: let go at its end.
    void releaseThreadResources();
    QDateTime now() const { return m_Clock ? m_Clock() : QDateTime::currentDateTime(); }
    // Prepares the client for a request: the registration host of the settings.
    IRegServerCom *client();
    static QString encryptIfPassword(CStaticDataCrypter &crypter, bool encrypt, const QByteArray &value);
    static QString encryptIfPassword(CStaticDataCrypter &crypter, bool encrypt, const QString &value);

    CDBAPI *m_DataBase;
    IRegServerCom *m_RegServerCom;
    std::unique_ptr<IRegServerCom> m_OwnRegServerCom;
    QMutex m_Mutex;
    QAtomicInt m_Terminate;
    quint32 m_DeviceID;
    QString m_PasswordMD5;
    QString m_DataBaseName;
    QList<InvitationJob *> m_Jobs;
    mutable QMutex m_JobsMutex;
    QEventLoop *m_EventLoop;
    QMutex m_LoopMutex;
    QAtomicInt m_CompletedJobs;
    SSpaceAccess m_SpaceAccess;
    std::function<QDateTime()> m_Clock;
};
