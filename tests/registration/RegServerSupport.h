#pragma once

// A registration server on 127.0.0.1 at a free port, with a key store of its
// own (its key pairs live in memory, never in the process's key store). It
// serves the key page "serverkey", the page "ping" and "service", whose
// encrypted requests it decrypts and dispatches on their command; it keeps
// users with their devices, the devices' public keys and per-device message
// queues, answers in plain or armoured for the device's key, and follows a
// script of answers and faults. Every request is recorded raw and decrypted.

#include <QByteArray>
#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// One key pair of a test party, generated in memory.
class CTestKeyPair
{
public:
    CTestKeyPair(const CTestKeyPair &other) = default;
    // A pair whose blocks carry `name`; the key code is "<code>#".
    CTestKeyPair(const QString &name, int code);
    QByteArray publicBlock() const { return m_Public; }
    // Decrypts a message block for this pair; empty on failure.
    QByteArray decrypt(const QByteArray &block) const;
    // Encrypts for a public key block; empty on failure.
    static QByteArray encryptFor(const QByteArray &publicBlock, const QByteArray &plain);
    bool isValid() const { return !m_Public.isEmpty() && !m_Private.isEmpty(); }

private:
    QByteArray m_Public;
    QByteArray m_Private;
};

class CFakeRegServer : public QObject
{
    Q_OBJECT

public:
    enum EFault
    {
        eStall, // the request is never answered
        e503, // "503 Service Unavailable"
        eEmpty, // status 200 with an empty body
        eNulTail, // the answer followed by a zero byte and garbage
        eMissingRoot, // a well-formed document without the "<quorvex>" root
        eOversize // an answer larger than any registration answer may be
    };

    // A scripted answer of a service request.
    struct SAnswer
    {
        enum EKind
        {
            ePlain, // the document as it is, never encrypted
            eArmoured, // the document encrypted for the requesting device's key
            eError, // an error document with the codes, plain
            eArmouredError, // the error document encrypted for the requesting device's key
            eRaw // bytes as they are
        };
        EKind kind = ePlain;
        QByteArray document;
        QString primaryCode;
        QString secondaryCode;
        QString message;
    };

    struct SRequest
    {
        int index = 0;
        QByteArray target; // path and query as sent
        QString page; // the last path element, e.g. "service.htm"
        QByteArray raw; // the body as posted
        QByteArray document; // the request document (decrypted when it came encrypted)
        bool encrypted = false;
        QString command;
        int deviceID = -1; // from the authorisation block, -1 without one
        QString value(const QString &tag) const; // first element of that name in the document
    };

    explicit CFakeRegServer(QObject *parent = nullptr);
    ~CFakeRegServer() override;

    bool start();
    quint16 port() const { return m_Server.serverPort(); }
    // "127.0.0.1:<port>": the registration host as the client is given it.
    QString host() const;
    static QString servicePath() { return QStringLiteral("/kvas/qv2as/reg/"); }

    // The server's own pair, named "regserver::QuorvexMaster" unless told otherwise. Made on
    // first use (start() at the latest): the key blocks take their pass phrase from the
    // settings, which must not be opened before the test has moved the home folder.
    const CTestKeyPair &serverKey();
    void setServerKeyName(const QString &name);
    // Shares another server's pair (a second host of the same registration server).
    void useServerKeyOf(CFakeRegServer &other);
    // The block the key page hands out (the server's own unless replaced).
    void setServedKeyBlock(const QByteArray &block) { m_ServedKey = block; }

    // Users, devices and keys.
    void addUser(const QString &userName, const QList<int> &devices);
    // One more device of the user (a user not known yet is added with it).
    void addDevice(const QString &userName, int deviceID);
    void setDeviceKey(int deviceID, const QByteArray &publicBlock)
    {
        m_DeviceKeys.insert(deviceID, publicBlock);
    }
    QByteArray deviceKey(int deviceID) const { return m_DeviceKeys.value(deviceID); }
    // Answers to a device whose key the server knows come armoured (default on).
    void setEncryptAnswers(bool on) { m_EncryptAnswers = on; }
    // A message waiting for a device, sent encrypted for its key by "getMessage" while its id
    // is above the request's "lastmessageid"; "deleteMessage" removes it by its id. Returns the id.
    int queueMessage(int deviceID, const QByteArray &plain);
    int queuedMessages(int deviceID) const { return m_Queues.value(deviceID).size(); }
    // A message a device sends ("send": already sealed for the recipient's key) is queued for
    // the recipient device as it came, as the real server passes it on (default off: the
    // answer only names the next device).
    void setDeliverSentMessages(bool on) { m_DeliverSent = on; }
    // While held, "getMessage" of the device finds no message (its queue stays as it is).
    void holdMessages(int deviceID, bool held)
    {
        if (held)
            m_Held.insert(deviceID);
        else
            m_Held.remove(deviceID);
    }
    void clearMessages(int deviceID) { m_Queues.remove(deviceID); }
    // The elements (inside "<quorvex>") every "getMessage" answer carries besides the message.
    void setMessageSteering(const QByteArray &elements) { m_Steering = elements; }
    void setDepotDocument(const QByteArray &document) { m_Depot = document; }
    // Hosting service: the server name "getServerName" reports (empty: none).
    void setHostingServerName(const QByteArray &name) { m_HostingName = name; }
    // Media service: the elements "main" and "wizard" of a "getMediaUpdate" answer.
    void setMediaAnswer(const QByteArray &inner) { m_Media = inner; }
    // The "intresult" of the page "ping" (1 unless told otherwise).
    void setPingResult(int result) { m_PingResult = result; }

    // Accounts as a person makes them (default off): "register" makes a new user (status -1 for
    // a name already taken), "connect" adds a device to a known user (-2 unknown user, -3 wrong
    // password); each device gets an id of its own and its user's id. "getactivation" sends an
    // e-mail with a confirmation link (into mails()); "isActivated" answers 0 only once the link
    // was followed (a GET of "confirm.htm?device=<id>&code=<code>" on this server).
    void setAccounts(bool on) { m_PersonAccounts = on; }
    struct SMail
    {
        QString to;
        int deviceID = 0;
        QString link;
    };
    QList<SMail> mails() const { return m_Mails; }
    // The account's device ids in the order they were registered (empty for an unknown user).
    QList<int> devicesOf(const QString &userName) const { return m_Users.value(userName.toLower()); }

    // The answer of a command instead of the built-in one (the document inside "<quorvex>");
    // a null answer brings the built-in one back.
    void setCommandAnswer(const QString &command, const QByteArray &inner)
    {
        if (inner.isNull())
            m_CommandAnswers.remove(command);
        else
            m_CommandAnswers.insert(command, inner);
    }
    // Answers of the next service requests, in order, instead of the built-in ones.
    void pushAnswer(const SAnswer &answer) { m_Script.append(answer); }
    static SAnswer plain(const QByteArray &inner);
    static SAnswer armoured(const QByteArray &inner);
    static SAnswer error(const QString &primary, const QString &secondary = QStringLiteral("1"),
        const QString &message = QStringLiteral("refused"));
    static SAnswer armouredError(const QString &primary);
    static SAnswer raw(const QByteArray &bytes);
    // The index the next request gets (requests are counted from 0 for the server's life).
    int nextRequestIndex() const { return m_RequestCounter; }
    // The request of this index meets the fault.
    void addFault(int requestIndex, EFault fault) { m_Faults.insert(requestIndex, fault); }

    QList<SRequest> requests() const { return m_Requests; }
    int requestCount() const { return m_Requests.size(); }
    SRequest lastRequest() const { return m_Requests.value(m_Requests.size() - 1); }
    void clearRequests() { m_Requests.clear(); }
    // Keep no records (long benchmark runs).
    void setRecording(bool on) { m_Recording = on; }

    // "<?xml ...?><quorvex>" + inner + "</quorvex>".
    static QByteArray document(const QByteArray &inner);

signals:
    void requestReceived(int index);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    QByteArray serve(SRequest &request, const QByteArray &body, bool &stall);
    QByteArray dispatch(SRequest &request, const QDomDocument &dom);
    // The account commands of setAccounts(); false when the command is not one of them.
    bool accountCommand(const SRequest &request, const QDomDocument &dom, QByteArray &inner);
    QByteArray followLink(const SRequest &request);
    QByteArray answerFor(const SRequest &request, const SAnswer &answer);
    QByteArray armouredFor(int deviceID, const QByteArray &document) const;
    void makeServerKey();
    static QByteArray httpReply(int status, const QByteArray &body);

    QTcpServer m_Server;
    CTestKeyPair *m_ServerKey = nullptr;
    QString m_ServerKeyName = QStringLiteral("regserver::QuorvexMaster");
    QByteArray m_ServedKey;
    QMap<QString, QList<int>> m_Users;
    QHash<int, QByteArray> m_DeviceKeys;
    QHash<int, QList<QPair<int, QByteArray>>> m_Queues;
    // (device, message id) of queued messages that came sealed from a sender.
    QSet<QPair<int, int>> m_Sealed;
    QSet<int> m_Held;
    QHash<int, int> m_NextMessageID;
    QByteArray m_Steering;
    QByteArray m_Depot;
    QByteArray m_HostingName;
    QByteArray m_Media;
    QMap<QString, QByteArray> m_CommandAnswers;
    QList<SAnswer> m_Script;
    QMap<int, EFault> m_Faults;
    QList<SRequest> m_Requests;
    QHash<QTcpSocket *, QByteArray> m_Buffers;
    QSet<QTcpSocket *> m_Stalled;
    int m_PingResult = 1;
    int m_RequestCounter = 0;
    int m_NextKeyCode = 9000;
    bool m_EncryptAnswers = true;
    bool m_Recording = true;
    bool m_DeliverSent = false;
    bool m_PersonAccounts = false;
    struct SAccount
    {
        int userID = 0;
        QString passwordHash;
        QString email;
    };
    QMap<QString, SAccount> m_AccountData;
    QHash<int, QString> m_Codes; // device -> code of its confirmation link
    QSet<int> m_Confirmed;
    QList<SMail> m_Mails;
    int m_NextDeviceID = 5001;
    int m_NextUserID = 801;
};

namespace RegTest {

// Points the process's user folder into `dir` and the settings at plain HTTP to the
// test servers; sets the registration timeout in ms. Call before anything opens the settings;
// false when something did (the settings would be the real user's).
bool prepareProcess(const QString &dir, int timeoutMs = 3000);
// Writes a key of the user's settings file, as the program reads it.
void setSetting(const QString &key, const QVariant &value);
// The registration host and path in use, set for every client object and the global data.
void pointClientsAt(const CFakeRegServer &server);
// Rows ("kind", "taken") of the registration hosts a message answer may name.
void addRegServerHostRows();
// The "regserver" value of a row's kind for the second server; the server shares the first
// one's key pair for the kinds "samekey" and "oldchallenge" (which answers every challenge with
// one value of its own), serves only the first one's public key for "publickeyonly".
QString regServerHostValue(const QString &kind, CFakeRegServer &first, CFakeRegServer &second);

// Rows ("code") of plain answers to a device with its own key: without a primary code and
// with every kind of one.
void addPlainAnswerRows();
// The inside of a message poll answer with a row's code that would change every setting such
// an answer may change, and steer to `host`.
QByteArray steeringAnswer(const QByteArray &code, const QString &host);

} // namespace RegTest
