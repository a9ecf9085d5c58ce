#pragma once

#include "IRegServerCom.h"
#include "RegServerCom/CRegServerSpell.h"

#include <QByteArray>
#include <QDateTime>
#include <QPair>
#include <QString>

#include <functional>

class CRegServerAccess;
class CXMLReader;

// What a registration client can be given beside the defaults (tests).
struct CRegistrationOptions
{
    // The clock of the request times; the system's when empty.
    std::function<QDateTime()> clock;
};

// The synchronous registration-server client. Each component that talks to the
// registration server makes its own object and uses it from the thread that
// made it. The object opens the process-wide key store ("KVLM.Keys" in the data
// folder) and keeps one access object for the registration server in use.
class CRegistration : public IRegServerCom
{
public:
    // Name of the main registration server.
    static const char *const cMasterServerName;
    // The setting of a registration host the user chose: the only one a local account asks.
    static constexpr const char *cRegServerAddressSetting = "communication/defaultRegServerUrl";
    // Longest run of devices one "send" follows (the server names the next one each time).
    static constexpr int cMaxSendDevices = 256;
    // Bounds of a poll interval the server asks for, in seconds.
    static constexpr int cMinPollInterval = 60;
    static constexpr int cMaxPollInterval = 3600;

    CRegistration();
    explicit CRegistration(const CRegistrationOptions &options);
    ~CRegistration() override;

    CRegistration(const CRegistration &) = delete;
    CRegistration &operator=(const CRegistration &) = delete;

    // ---- core: server selection and shared helpers ----
    static void initRegistration();
    static QString getHost();
    static QString getPath();
    static QString getURLForRegServer(const QString &serverName);
    // A host (with or without a scheme; https unless the settings say http) joined with a path;
    // empty when there is no host (no server).
    static QString joinUrl(const QString &host, const QString &path);
    void setRegServer(const QString &server);
    void setRegServerUrl(QString host) override;
    int checkRegServer(QString server) override;
    // The access object in use; null when the key store could not be opened.
    CRegServerAccess *access() const { return m_RegServerAccess; }

    static int getIntValueFromXML(CXMLReader *reader, const char *tag, int defaultValue);
    static QString left(const QString &text, const char *separator);
    static QString right(const QString &text, const char *separator);
    static void chopAfter(QString &text, const char *separator);
    static QString QStringToKVTUCS4(const QString &text);

    int sendRequest(const char *command, QByteArray &body);
    int sendAuthorizedRequest(
        const char *command, QByteArray &body, const QString &passwordHash, unsigned int deviceID);
    QString sendAuthorizedRequestGetString(
        const char *command, QByteArray &body, const QString &passwordHash, unsigned int deviceID);

    QString decrypt(QString block) override;
    QByteArray encrypt(QString text, QString keyName, int *error) override;

    // ---- account commands ----
    QString tryRegistration(QString deviceName, QString distributor, QString userName,
        qvVarCharMD5 passwordHash, QString email, bool emailSearchable, QString clientVersion,
        QString language, QString session, QString platform, QString canvass) override;
    QString doRegister(QString ticket, QString email, bool emailSearchable, QString passwordHash,
        QString userName, QString deviceName, QString distributor, QString clientVersion, QString language,
        QString session, QString platform, QString canvass);
    QString tryConnect(QString ticket, QString userName, qvVarCharMD5 passwordHash, QString tmpPassword,
        QString deviceName, QString distributor, QString clientVersion, QString platform,
        bool removeDevice) override;
    int tryActivation(QString activationCode, unsigned int deviceID, qvVarCharMD5 passwordHash,
        QString clientVersion) override;
    int tryActivation(
        QString activationCode, unsigned int deviceID, QString passwordHash, QString clientVersion) override;
    int doActivation(
        QString activationCode, unsigned int deviceID, QString passwordHash, QString clientVersion);
    int isActivatedbyLink(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion) override;
    int isActivatedbyLink(unsigned int deviceID, QString passwordHash, QString clientVersion) override;
    int getActivationMail(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion) override;
    int getActivationMail(unsigned int deviceID, QString passwordHash, QString clientVersion) override;
    int removeRegistration(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion) override;
    int sendPassword(QString userName, QString email, QString clientVersion) override;
    int changeEmail(
        unsigned int deviceID, QString passwordHash, QString clientVersion, QString email) override;
    int setTicket(
        unsigned int deviceID, QString passwordHash, QString ticket, QString clientVersion) override;
    int checkInternetConnection() override;
    QString searchByPhrase(unsigned int deviceID, QString passwordHash, QString serverName, QString phrase,
        QString clientVersion) override;
    QString getinfo(unsigned int deviceID, qvVarCharMD5 passwordHash, unsigned int unused,
        QString clientVersion) override;
    QString getDepot(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion) override;
    QString getDepot(unsigned int deviceID, QString passwordHash, QString clientVersion) override;

    // ---- device keys ----
    static QString getMyUniqueDevice(int deviceID);
    QString getMyPublicKey(int deviceID, bool create);
    QString extractPublicKey(int deviceID);
    QString extractPublicKey(unsigned int deviceID) override;
    void removeMyKey(int deviceID);
    void installUserKey(int deviceID, QString passwordHash, QString deviceAtServer);
    int getDeviceID(int deviceID, QString passwordHash, QString userAtServer, QString clientVersion);

    // ---- invitation and message commands ----
    int invite(unsigned int deviceID, QString passwordHash, QString userAtServer, QString message,
        QString clientVersion, QString spaceHash) override;
    int notifyEMailChange(unsigned int deviceID, QString passwordHash, QString userAtServer, QString message,
        QString clientVersion) override;
    int send(unsigned int deviceID, QString passwordHash, QString userAtServer, QString message,
        QString clientVersion, const char *command, QString spaceHash);
    int sendToDevice(unsigned int deviceID, QString passwordHash, QString deviceKeyName, QString message,
        QString clientVersion, const char *command, QString spaceHash);
    int sendfd(unsigned int deviceID, QString passwordHash, unsigned int userID, QString message,
        QString clientVersion, QString spaceHash) override;
    int sendsf(unsigned int deviceID, QString passwordHash, QString email, QString message,
        QString clientVersion, QString spaceHash) override;
    int sendEmail(unsigned int deviceID, QString passwordHash, QString emailOrUser, QString text,
        QString clientVersion, QString spaceName, QString distributor, _EInvitationType_ type) override;
    int revoke(unsigned int deviceID, QString passwordHash, QString emailOrUser, QString clientVersion,
        QString spaceHash, bool ownSpace) override;
    QString recieve(unsigned int deviceID, QString passwordHash, QString clientVersion, QString distributor,
        QString media, QString platform, int lastMessageID) override;
    int deleteMessage(
        unsigned int deviceID, QString passwordHash, unsigned int messageID, QString clientVersion) override;
    // A "regserver" value of a message answer: host[:port] only; empty when it is not one.
    static QString checkedRegServerHost(const QString &value);
    // Takes a new registration host only after it answered a fresh challenge encrypted for the
    // pinned key of the main server (so it holds that key's private half); true when the host is
    // the one in use afterwards. A host that fails leaves the one in use as it is; that is told
    // at `refusedLevel` (a poll steered to the same host again and again tells it once).
    bool steerRegServerHost(const QString &host, QtMsgType refusedLevel = QtWarningMsg);
    // The command of that challenge, and the random bytes it carries (sent as hex).
    static constexpr const char *cHostChallengeCommand = "challenge";
    static constexpr int cChallengeBytes = 32;
    static QByteArray freshChallenge();
    // Answers of a device the server knows the key of must come encrypted.
    void requireArmouredFor(unsigned int deviceID);

    // ---- hosting service requests ----
    int createSpace(unsigned int deviceID, QString baseUrl, QString unused, unsigned int repositoryID,
        QString contract, QString password, QString title, unsigned int sizeEstimate, QString version,
        QString keyName, QString userName, QString email, QString language, unsigned int userID,
        QString *answer) override;
    QString getSpaceStatistic(
        unsigned int deviceID, QString server, QString version, QString spaceList) override;
    int getMediaUpdate(unsigned int deviceID, QString host, QString version, QString mediaFolder,
        QString distributor, QString language) override;
    QString sendNotification(unsigned int deviceID, QString passwordHash, QString clientVersion,
        QString distributor, QString host, unsigned int type, QString receivers, QString subject,
        QString text) override;
    void storeHostServerKey(QString host) override;

private:
    // Host and path in use (the test files' when allowed and not empty).
    static QPair<QString, QString> hostAndPath();
    // A request to the server in use: false (and logged) when there is no access object.
    bool hasAccess() const;
    int intResult(CXMLReader &reader, bool exchanged);
    // The decimal value of the tag; -1 (logged with the answer) when it is missing or no number.
    int requiredIntValue(CXMLReader &reader, const char *tag);
    // An authorised request to the server in use, for a text or a reader; false on any failure.
    bool exchangeAuthorized(const char *command, QByteArray &body, const QString &passwordHash,
        unsigned int deviceID, QString *text, CXMLReader *reader);
    // The message encrypted for the main registration server; empty with the key store's code
    // (or -1) in `failure` when that fails.
    QByteArray encryptForMainServer(const QString &message, int &failure);
    // "sendfd" and "sendsf": the message encrypted for the main server, after the sender's
    // "<enduser>" part with the recipient's elements, then the tail.
    int sendThroughMainServer(const char *command, unsigned int deviceID, const QString &passwordHash,
        const QString &message, const QString &clientVersion, const QByteArray &recipient,
        const QByteArray &tail);

    // Replaces the access object with one for the URL and key name.
    void makeAccess(const QString &keyName, const QString &url);

    CRegServerAccess *m_RegServerAccess;
    CRegistrationOptions m_Options;
    bool m_KeyStoreOpen;
    // Blocks that could not be decrypted, told once until one can.
    CRegServerSpell m_DecryptSpell;
};
