#pragma once

#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "RegServerCom/CRegServerSpell.h"

#include <QByteArray>
#include <QDateTime>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class CHttp;
class CXMLReader;

// One synchronous question-and-answer exchange at a time with a registration
// server or the hosting service of a hosting server: builds the request
// document, encrypts it for the server's public key, posts it, waits in a
// nested event loop (the thread's other events keep being delivered), decrypts
// an armoured answer and reads the server's error codes. Lives in, and is used
// from, the thread that made it.
class CRegServerAccess : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // Protocol version written into every request.
    static constexpr int cVersion = 1000;
    // Attempts of a request the server answers with cResendCode.
    static constexpr int cMaxAttempts = 3;
    static constexpr int cResendCode = -12555;
    // Largest answer taken: a server's answer is a short document.
    static constexpr int cMaxAnswerSize = 4 * 1024 * 1024;
    // The wait ends at the latest this long after the protocol's own time-out.
    static constexpr int cWaitMarginMs = 5000;
    // Key name of the main registration server, whose key is pinned by a setting.
    static const char *const cMasterKeyName;

    CRegServerAccess(
        const QString &keyName, const QString &baseUrl, const QString &passPhrase, QObject *parent = nullptr);
    ~CRegServerAccess() override;

    CRegServerAccess(const CRegServerAccess &) = delete;
    CRegServerAccess &operator=(const CRegServerAccess &) = delete;

    void abort();
    // The protocol object the requests go through (null when none could be made).
    QObject *protocolObject() const { return rsa_Protocol; }

    // The request time: UTC, "yyyy-MM-dd hh:mm:ss.zz" (hundredths).
    static QString timeNow();
    static QString timeNow(const QDateTime &now);
    // Tests hand in a fixed clock; the default is the system's.
    void setClock(const Clock &clock) { m_Clock = clock; }

    // When set, an answer that is not an armoured block is refused before anything of it is read,
    // error answers too: a server that knows this device's key answers encrypted for it.
    void setArmouredAnswerRequired(bool required) { m_ArmouredRequired = required; }
    // Whether the last answer came armoured: its decrypted text is never logged.
    bool lastAnswerWasArmoured() const { return m_LastAnswerArmoured; }
    // A loggable form of an answer document of the last exchange.
    QString answerForLog(const QString &document) const;

    QString keyName() const { return rsa_KeyName; }
    QString baseUrl() const { return rsa_BaseUrl; }

    // The setting ("communication/...") that names the address of the server this access asks:
    // a registration, media or notification server. A local account asks such a server only at
    // an address the user set there, never at a built-in one. Empty (the default: a depot's
    // hosting service, which the person chose): no such rule.
    void setAddressSetting(const QString &settingKey) { m_AddressSetting = settingKey; }
    // Whether the account may ask the server whose address is the setting `settingKey` (see
    // above); a refusal is logged with `what`. The one gate every post passes.
    static bool mayAsk(const QString &settingKey, const char *what);

    bool buildMessage(const char *command, const QByteArray &body, QByteArray &out) const;
    bool sendAndReceive(const QString &path, const QByteArray &bytes, QByteArray &answer);
    int sendClearRequest(const QString &service, const QByteArray &bytes, QByteArray &answerBuffer,
        QString *text, CXMLReader *reader);
    int sendPlainRequest(
        const QString &service, const char *command, QByteArray &body, QString *text, CXMLReader *reader);
    // Reads an answer that arrived some other way (decrypts an armoured one, checks the
    // armour rule, the error codes and the root element): the result as sendClearRequest's.
    int readAnswer(const QByteArray &answer, QString *text, CXMLReader *reader);
    bool installServerKey();
    // The main server's pinned key in the key store (imported when missing); false when it cannot be.
    static bool ensurePinnedMasterKey();
    bool encryptForServer(const QByteArray &document, QByteArray &block);
    int sendRequest(const char *command, QByteArray &body, QString *text, CXMLReader *reader);
    bool sendAuthorizedRequest(const char *command, const QByteArray &body, const QString &passwordHash,
        int deviceNumber, QString *text, CXMLReader *reader);
    // The result of the last sendRequest that sendAuthorizedRequest reduced to a bool.
    int lastResult() const { return m_LastResult; }

    // Escapes a value for an element's text (UTF-8 in, UTF-8 out).
    static QByteArray xmlEscape(const QByteArray &value);
    // "<name>" + escaped value + "</name>".
    static void appendElement(QByteArray &body, const char *name, const QByteArray &value);
    static void appendElement(QByteArray &body, const char *name, const QString &value);

private slots:
    void onOperationSuccessful(QByteArray data);
    void onInternalError(AProtocol::TInternalErrorType error);
    void onProxyAuthenticationFailed();
    void onTimeOut();
    void onWaitLimit();

private:
    // Ends the wait with the exit code; outcomes that arrive while no wait runs are kept.
    void finish(int code);
    static bool importPinnedMasterKey();
    // Once per object: a stored main-server key that is not the pinned one is replaced.
    bool checkStoredMasterKey();

    QString rsa_KeyName;
    QString rsa_BaseUrl;
    QString rsa_PassPhrase;
    int rsa_Version;
    AProtocol *rsa_Protocol;
    QByteArray rsa_Reply;
    QEventLoop rsa_Loop;

    Clock m_Clock;
    QTimer m_WaitLimit;
    int m_WaitLimitMs = 0;
    // -1 while a post waits; else the exit code of its outcome.
    int m_Outcome = -1;
    bool m_ArmouredRequired = false;
    bool m_MasterKeyChecked = false;
    bool m_LastAnswerArmoured = false;
    int m_LastResult = 0;
    QString m_AddressSetting;
    // Answers refused, and refusals of the server, told once while they repeat.
    CRegServerSpell m_Spell;
    // The level of the last failure of encryptForServer.
    QtMsgType m_KeyFailureLevel = QtCriticalMsg;
};
