#pragma once

#include "CPollForMedia.h"
#include "QV2Interfaces/IRegServerPoll.h"

#include <memory>

class CGetInvitations;
class CRegistration;

// The log poller's registration side: the message poll relays every result of its operation
// unchanged, in the operation's own thread, so the poller's connections see them as before.
class CRegServerPoll : public ARegServerPoll
{
    Q_OBJECT

public:
    explicit CRegServerPoll(QObject *parent = nullptr);
    ~CRegServerPoll() override;

    bool getInvitations(CDBAPI *dataBase, bool isFollowUpPoll) override;
    bool isMessagePollRunning() const override;
    void abortMessagePoll() override;
    void releaseMessagePoll() override;

    void updateMedia() override;
    void abortMedia() override;

    QString extractPublicKey(unsigned int deviceID) override;
    QByteArray encrypt(const QString &text, const QString &keyName, int *error) override;
    QString decrypt(const QString &block) override;
    QString hostingServiceUrl(const QString &host) const override;
    bool installServerKey(const QString &keyName, const QString &serviceUrl) override;

    // The message poll's operation, or null before the first poll.
    CGetInvitations *messagePoll() const { return m_GetInvitations; }

private:
    void makeMessagePoll(CDBAPI *dataBase);

    CGetInvitations *m_GetInvitations = nullptr;
    CPollForMedia m_PollForMedia;
    std::unique_ptr<CRegistration> m_Registration;
};

// What the program hands in: every poller gets a registration side of its own.
class CRegServerPollMaker : public IRegServerPoll
{
public:
    ARegServerPoll *makeRegServerPoll() override { return new CRegServerPoll(); }
};
