#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class CDBAPI;

// The registration server's side of the log poller, which lies above it: the message poll and
// its results, the media update a poll may ask for, and the device's and the host servers' keys
// the statistic poll encrypts with. Made by the poller in its own thread (and it moves with the
// poller); every call comes from that thread.
class ARegServerPoll : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ARegServerPoll() override = default;

    // Posts the message poll, its operation made on `dataBase` when none is there; false when
    // nothing was posted.
    virtual bool getInvitations(CDBAPI *dataBase, bool isFollowUpPoll) = 0;
    virtual bool isMessagePollRunning() const = 0;
    // Stops the running message poll (no result follows); keeps its operation.
    virtual void abortMessagePoll() = 0;
    // Stops and drops the message poll's operation; the next poll makes it anew.
    virtual void releaseMessagePoll() = 0;

    virtual void updateMedia() = 0;
    virtual void abortMedia() = 0;

    // Empty on any failure.
    virtual QString extractPublicKey(unsigned int deviceID) = 0;
    // Empty on any failure, with its reason in *error.
    virtual QByteArray encrypt(const QString &text, const QString &keyName, int *error) = 0;
    virtual QString decrypt(const QString &block) = 0;
    // Where the key of the host server at `host` (name, or name:port) is fetched over https.
    virtual QString hostingServiceUrl(const QString &host) const = 0;
    // Fetches the key from `serviceUrl` and files it under `keyName`.
    virtual bool installServerKey(const QString &keyName, const QString &serviceUrl) = 0;

signals:
    // The message poll's results, as the registration server's operation reports them; the
    // error is an AProtocol::TInternalErrorType.
    void doTimeOut(bool gotInvitationMsg);
    void doInternalError(int error);
    void doInvitationPollFinished(bool gotInvitationMsg);
    void doPollForStatistic();
    void doPollForMedia();
    void doProxyAuthenticationFailed();
    void doGotInvitation(quint32 invID, quint32 msgID, QString message);
    void doNoNewMessagesOnRegServer();
    void doGotDeclination(quint32 invID, quint32 msgID, QString message);
    void doGotSpaceOnServerDeleted(quint32 invID, quint32 msgID, QString message);
    void doGotDepotDataChanged(quint32 invID, quint32 msgID, QString message);
    void doGotUserKicked(quint32 invID, quint32 msgID, QString message);
    void doEmailChangeSuccess(QString email);
    void doVersionExpired(bool isExpired, QString updateUrl);
    void doPasswordIncorrect(bool isPasswordWrong);
    void doUpdateAvailable();
    void doDebugLevelChanged(quint32 level);
    void doDeviceNotFound();
    void doAccountNotActive(bool isAccountActive);
    void doAutomaticDepotFileChanged(bool isCreatedOrRemoved, QString sender, QString filename);
};

// Makes the log poller's registration side. The supervisor's owner hands one in before the
// transfer manager starts and takes it back when it goes; a poller made without one asks the
// registration server nothing (as for a local account) and sends its statistic requests plain.
class IRegServerPoll
{
public:
    virtual ~IRegServerPoll() = default;

    // A new registration side, owned by the caller.
    virtual ARegServerPoll *makeRegServerPoll() = 0;

    // The one in force, or null; safe from any thread.
    static IRegServerPoll *current();
    // Hands one in (null takes it back); takeBack() forgets it only if it is still `maker`.
    static void handIn(IRegServerPoll *maker);
    static void takeBack(IRegServerPoll *maker);
};
