#pragma once

#include "CRegServerOperation.h"

#include <QMap>
#include <QString>

#include <functional>

class CDBAPI;
class CInvitationDocument;

// One "getMessage" poll of the registration server: the control values of the
// answer steer the client, a delivered message (an invitation document encrypted
// for this user) is stored in "tbl_invitation" and removed from the server, and
// every stored row is then handled: notices for this account are applied here,
// invitations, declinations, kicks, deleted spaces and changed depot data are
// signalled with the row id, the server message id and the stored document.
// Lives in the server log poller's thread and uses the poller's database connection.
// Each poll ends with exactly one of doInvitationPollFinished, doTimeOut and
// doInternalError (none after abort()).
class CGetInvitations : public CRegServerOperation
{
    Q_OBJECT

public:
    // Bounds of the poll interval the server may ask for, in seconds.
    static constexpr int cMinPollInterval = 60;
    static constexpr int cMaxPollInterval = 3600;
    // Highest debug level the server may ask for.
    static constexpr unsigned int cMaxDebugLevel = 4;
    // Longest text stored in a short column of the invitation table.
    static constexpr int cMaxColumnText = 255;

    // Finds the local id of a space by its global id.
    using SpaceLookup = std::function<bool(const QString &globalID, unsigned int &spaceID)>;

    // The poller's database access object (a space-model one), not owned.
    explicit CGetInvitations(CDBAPI *dataBase);
    ~CGetInvitations() override;

    // Posts one "getMessage" request; false when none was posted (one still runs, or it
    // could not be composed): then nothing is reported for this call.
    bool getInvitations(bool isFollowUpPoll);
    void abort() override;

    // The space facade unless a test gives another look-up.
    void setSpaceLookup(const SpaceLookup &lookup) { m_SpaceLookup = lookup; }
    int lastMessageID() const { return m_LastMessageID; }
    CDeleteInvitationOnServer *deleteOperation() const { return m_DeleteOperation; }

    void deleteInvitation(unsigned int id);
    void getDepotList(QMap<QString, QString> &depots);
    bool newDepotFile(const QString &document);
    bool removeDepotFile(const QString &document);
    bool changeUserEmail(const QString &document);

signals:
    void doInvitationPollFinished(bool gotInvitationMsg);
    void doGotInvitation(quint32 invID, quint32 msgID, QString message);
    void doGotDeclination(quint32 invID, quint32 msgID, QString message);
    void doGotUserKicked(quint32 invID, quint32 msgID, QString message);
    void doGotSpaceOnServerDeleted(quint32 invID, quint32 msgID, QString message);
    void doGotDepotDataChanged(quint32 invID, quint32 msgID, QString message);
    void doAutomaticDepotFileChanged(bool isCreatedOrRemoved, QString sender, QString filename);
    void doEmailChangeSuccess(QString email);
    void doNoNewMessagesOnRegServer();
    void doPollForStatistic();
    void doPollForMedia();
    void doVersionExpired(bool isExpired, QString updateUrl);
    void doPasswordIncorrect(bool isPasswordWrong);
    void doAccountNotActive(bool isAccountActive);
    void doDeviceNotFound();
    void doTicketChanged(qint32 ticket);
    void doUpdateAvailable();
    void doDebugLevelChanged(quint32 level);
    void doTimeOut(bool gotInvitationMsg);
    void doInternalError(AProtocol::TInternalErrorType error);

public slots:
    void onOperationSuccessful(const QByteArray &data) override;
    void onInternalError(AProtocol::TInternalErrorType error) override;
    void onTimeOut() override;

protected:
    // What became of a delivered message.
    enum EStoreOutcome
    {
        eNotTaken, // not stored and not removed: it comes again (the id stays)
        eStored, // stored and removed on the server
        eDropped // refused for good: removed on the server, not stored
    };
    EStoreOutcome processInvitationAnswer(const QString &block, unsigned int messageID, int &command);
    void processInvitationsFromDatabase(bool &mayAnnounceInvitation);

private:
    // Store-forward invitation: the space key decrypted with the password's hash; false
    // when the invitation cannot be taken.
    bool convertStoreForward(QString &stored, const CInvitationDocument &document);
    // The tail of an answer: follow-up end, media, registration host, update, debug level.
    void applySteering(CXMLReader &reader, bool result);
    void handleStoredRow(unsigned int id, unsigned int messageID, const QString &text, int command,
        bool &mayAnnounceInvitation);
    bool isLocalUser(const QString &userName) const;
    // A notice that applies only to this account: true when it parses and comes from it.
    bool readAccountNotice(
        const QString &document, CInvitationDocument &notice, QString &user, bool &done) const;
    void removeOnServer(unsigned int messageID);
    bool findSpace(const QString &globalID, unsigned int &spaceID) const;
    QString movedAsidePath(const QString &path) const;

    int m_LastMessageID = 0;
    CDeleteInvitationOnServer *m_DeleteOperation = nullptr;
    CDBAPI *m_DataBase;
    bool m_IsFollowUpPoll = false;
    SpaceLookup m_SpaceLookup;
};
