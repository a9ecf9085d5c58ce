#pragma once

#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "RegServerCom/CRegServerSpell.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class CRegistration;
class CXMLReader;

// Base of the registration-server questions the server log poller asks without
// waiting: an operation composes its request, encrypts it for the registration
// server (every request carries the account's password digest), posts it through
// its own protocol object and returns; the answer, a failure or a time-out comes
// later as a slot call in the operation's thread. One request runs at a time; it
// ends with exactly one of the three slot calls, except that abort() ends it
// without any.
class CRegServerOperation : public QObject
{
    Q_OBJECT

public:
    CRegServerOperation();
    ~CRegServerOperation() override;

    CRegServerOperation(const CRegServerOperation &) = delete;
    CRegServerOperation &operator=(const CRegServerOperation &) = delete;

    // Cancels the running request; nothing of it is reported afterwards.
    virtual void abort();
    bool isRunning() const { return m_Running; }

    // The request document (without authorisation) of a command, as posted before encryption.
    QByteArray composeRequest(const char *command, const QByteArray &body) const;

signals:
    void doProxyAuthenticationFailed();

public slots:
    // The base forms: reachability and a log line.
    virtual void onOperationSuccessful(const QByteArray &data);
    virtual void onInternalError(AProtocol::TInternalErrorType error);
    virtual void onTimeOut();

protected:
    // What a poll meets again and again, told once a spell (m_Spell).
    enum ESpellKind
    {
        eSpellUnanswered, // no answer, or the protocol's error: ends with the next answer
        eSpellAccountNotActive,
        eSpellMessageNotTaken, // a delivered message that stays on the server
        eSpellSteeringRefused, // a registration host the answer names and that is not taken
        eSpellRemovalsWaiting // too many delivered messages wait for their removal
    };

    // Makes m_RegServerURL current for the registration host of the settings.
    bool getRegServerURL();
    // Creates and wires the protocol object once; true when one is present.
    bool prepareProtocol();
    // Composes, encrypts and posts a request; false (logged) when nothing was posted: the
    // operation is then idle and reports nothing for it.
    bool post(const char *command, const QByteArray &body);
    // Reads an answer as the synchronous client does (armour, error codes, root element):
    // 0, -1 for an answer refused, or the server's error code.
    int readAnswer(const QByteArray &data, CXMLReader &reader);
    // Whether the last answer read came armoured (its text is then never logged).
    bool lastAnswerArmoured() const;
    CRegistration &regServerCom();

    AProtocol *m_Protocol;
    CTransferUrl2 m_RegServerURL;
    QString m_ProgramVersion;
    CRegServerSpell m_Spell;

private slots:
    void onProtocolSuccess(QByteArray data);
    void onProtocolError(AProtocol::TInternalErrorType error);
    void onProtocolTimeOut();

private:
    std::unique_ptr<CRegistration> m_RegServerCom;
    // The host setting m_RegServerURL was built from.
    QString m_UrlHost;
    bool m_Running = false;
};

// Removes delivered messages from the registration server, one request at a time:
// ids asked for while a request runs wait their turn.
class CDeleteInvitationOnServer : public CRegServerOperation
{
    Q_OBJECT

public:
    // The most ids that wait; more are dropped (logged): the server keeps those messages.
    static constexpr int cMaxPending = 1000;

    CDeleteInvitationOnServer();

    void deleteByID(unsigned int messageID);
    void abort() override;
    // Ids waiting behind the running request.
    int pendingCount() const { return m_Pending.size(); }

signals:
    // A "deleteMessage" request ended (true: the server answered).
    void doDeleteFinished(unsigned int messageID, bool answered);

public slots:
    void onOperationSuccessful(const QByteArray &data) override;
    void onInternalError(AProtocol::TInternalErrorType error) override;
    void onTimeOut() override;

private:
    void postNext();
    void finishCurrent(bool answered);

    QList<unsigned int> m_Pending;
    unsigned int m_Current = 0;
};
