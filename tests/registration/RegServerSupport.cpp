/*
 * Runs a registration server in the test process: it reads HTTP requests from local sockets,
 * decrypts armoured bodies with a key pair of its own and answers with XML documents. A request
 * goes from onReadyRead() to serve(), which applies a fault set for its index, serves the key,
 * ping and link pages, and hands readable encrypted service requests to a scripted answer or to
 * dispatch(). The key, user, queue and account maps are shared by these steps, so one command
 * changes what later ones get. start() has to run before requests arrive, because it makes the key
 * that serve() decrypts with. The RegTest functions move the process into a test folder, point the
 * clients at the server and build test rows and answers.
 */
#include "RegServerSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "RegServerCom/CRegistration.h"
#include "cryptography/keystore/CSVarbinGuard.h"
#include "cryptography/keystore/KVLMKey.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Protects the private block of each test key pair; the constructor exports with it and decrypt()
// must pass the same phrase.
const char cServerPrivatePhrase[] = "fake-registration-server";
// Upper limit for the announced body length; a larger or negative Content-Length is answered with
// 400 and never reaches serve().
const int cMaxFakeRequestBody = 32 * 1024 * 1024;

// Key blocks are exported and imported under this phrase from the settings, so a block stays
// readable only while the setting is the same.
QByteArray blockPassPhrase()
{
    return CIniFileSettings::instance()->getKeyStoreBlockPassPhrase();
}

// Finds the tag at any depth and takes the first in document order. A missing tag gives a null
// element and so an empty string, which callers cannot tell from an empty element.
QString firstElement(const QDomDocument &dom, const QString &tag)
{
    return dom.elementsByTagName(tag).item(0).toElement().text();
}

} // namespace

// ---- Key pairs ---------------------------------------------------------------------------

CTestKeyPair::CTestKeyPair(const QString &name, int code)
{
    KVLMKey key;
    const QByteArray codeText = QByteArray::number(code) + '#';
    const QByteArray deviceName = name.toUtf8();
    if (!key.generate(256, codeText.constData(), "Test party", "made by the tests", deviceName.constData()))
        return;
    const QByteArray phrase = blockPassPhrase();
    // The same key is exported twice: with the block phrase alone for the block handed out, and
    // with the private phrase as well for the block that decrypt() imports.
    CSVarbinGuard<CSVarchar> publicBlock(key.exportKey(phrase.constData()));
    CSVarbinGuard<CSVarchar> privateBlock(key.exportKey(phrase.constData(), cServerPrivatePhrase));
    if (publicBlock->isNull() || privateBlock->isNull())
        return;
    m_Public = QByteArray(publicBlock->getCString());
    m_Private = QByteArray(privateBlock->getCString());
}

// Imports the private block anew on each call, so the pair itself holds only text. An import or
// decryption that fails gives a null array.
QByteArray CTestKeyPair::decrypt(const QByteArray &block) const
{
    KVLMKey key;
    const QByteArray phrase = blockPassPhrase();
    if (!key.importKey(phrase.constData(), m_Private.constData()))
        return QByteArray();
    // Only a pointer is passed on, without a length, so the block needs a terminator of its own.
    const QByteArray terminated = block + '\0';
    CSVarbinGuard<CSVarchar> plain(key.decrypt(terminated.constData(), cServerPrivatePhrase));
    if (plain->isNull())
        return QByteArray();
    // Built from data and size, so zero bytes inside the plain text are kept.
    return QByteArray(plain->getData(), plain->getSize());
}

// Needs only the receiver's public block, so the server can encrypt for a device whose private key
// it never sees. A block that cannot be imported gives a null array.
QByteArray CTestKeyPair::encryptFor(const QByteArray &publicBlock, const QByteArray &plain)
{
    KVLMKey key;
    const QByteArray phrase = blockPassPhrase();
    if (!key.importKey(phrase.constData(), publicBlock.constData(), true))
        return QByteArray();
    CSVarbinGuard<CSVarchar> block(key.encrypt(plain.constData(), plain.size()));
    return block->isNull() ? QByteArray() : QByteArray(block->getCString());
}

// ---- Server ------------------------------------------------------------------------------

QString CFakeRegServer::SRequest::value(const QString &tag) const
{
    // The document is parsed again on every call; one that is not XML gives an empty string, like
    // a missing tag.
    QDomDocument dom;
    if (!dom.setContent(document))
        return QString();
    return firstElement(dom, tag);
}

CFakeRegServer::CFakeRegServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_Server, &QTcpServer::newConnection, this, &CFakeRegServer::onNewConnection);
}

CFakeRegServer::~CFakeRegServer()
{
    // Aborting can emit disconnected, whose handler removes the socket from m_Buffers. keys()
    // returns a copy, so the loop does not run over the container being changed.
    for (QTcpSocket *socket : m_Buffers.keys())
        socket->abort();
    delete m_ServerKey;
}

// Before the first key exists only the name is kept, and serverKey() uses it later. Once there is
// a key, a new pair replaces it, so clients that hold the old public key no longer match.
void CFakeRegServer::setServerKeyName(const QString &name)
{
    m_ServerKeyName = name;
    if (m_ServerKey)
        makeServerKey();
}

// Also resets the served block to the new key, so a block set apart from the key has to be set
// after this has run.
void CFakeRegServer::makeServerKey()
{
    delete m_ServerKey;
    m_ServerKey = new CTestKeyPair(m_ServerKeyName, m_NextKeyCode++);
    m_ServedKey = m_ServerKey->publicBlock();
}

// Makes the pair at the first call. The reference is valid until the next makeServerKey() or
// useServerKeyOf(), which delete the pair.
const CTestKeyPair &CFakeRegServer::serverKey()
{
    if (!m_ServerKey)
        makeServerKey();
    return *m_ServerKey;
}

// Copies the pair, making it in the other server first if needed. Both servers can then decrypt
// the same requests, and each owns its copy.
void CFakeRegServer::useServerKeyOf(CFakeRegServer &other)
{
    delete m_ServerKey;
    m_ServerKey = new CTestKeyPair(other.serverKey());
    m_ServedKey = m_ServerKey->publicBlock();
}

// An invalid key stops the start before the socket listens. Port 0 lets the system pick a free
// port, so several servers can run side by side.
bool CFakeRegServer::start()
{
    return serverKey().isValid() && m_Server.listen(QHostAddress::LocalHost, 0);
}

// The port is chosen while start() listens, so take this value only afterwards.
QString CFakeRegServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

// Names are stored in lower case because the lookups lower them too. A second call for the same
// user replaces the device list.
void CFakeRegServer::addUser(const QString &userName, const QList<int> &devices)
{
    m_Users.insert(userName.toLower(), devices);
}

// Creates the user if it is new and ignores a device already listed. The order of adding counts,
// as "send" walks the devices in list order.
void CFakeRegServer::addDevice(const QString &userName, int deviceID)
{
    QList<int> &devices = m_Users[userName.toLower()];
    if (!devices.contains(deviceID))
        devices.append(deviceID);
}

// Numbers run per device from 1 and are not reused after a deletion, so each queue stays in
// ascending order, which the search in getMessage relies on.
int CFakeRegServer::queueMessage(int deviceID, const QByteArray &plain)
{
    const int id = ++m_NextMessageID[deviceID];
    m_Queues[deviceID].append(qMakePair(id, plain));
    return id;
}

QByteArray CFakeRegServer::document(const QByteArray &inner)
{
    return "<?xml version='1.0' encoding='UTF-8' ?><quorvex>" + inner + "</quorvex>";
}

CFakeRegServer::SAnswer CFakeRegServer::plain(const QByteArray &inner)
{
    SAnswer answer;
    answer.kind = SAnswer::ePlain;
    answer.document = document(inner);
    return answer;
}

// Only the kind differs from plain(); the encryption waits until answerFor(), when the asking
// device and its key are known.
CFakeRegServer::SAnswer CFakeRegServer::armoured(const QByteArray &inner)
{
    SAnswer answer = plain(inner);
    answer.kind = SAnswer::eArmoured;
    return answer;
}

CFakeRegServer::SAnswer CFakeRegServer::error(
    const QString &primary, const QString &secondary, const QString &message)
{
    SAnswer answer;
    answer.kind = SAnswer::eError;
    answer.primaryCode = primary;
    answer.secondaryCode = secondary;
    answer.message = message;
    return answer;
}

CFakeRegServer::SAnswer CFakeRegServer::armouredError(const QString &primary)
{
    SAnswer answer = error(primary);
    answer.kind = SAnswer::eArmouredError;
    return answer;
}

// The bytes become the body as they stand, without the root element that plain() adds.
CFakeRegServer::SAnswer CFakeRegServer::raw(const QByteArray &bytes)
{
    SAnswer answer;
    answer.kind = SAnswer::eRaw;
    answer.document = bytes;
    return answer;
}

// Connection: close matches onReadyRead(), which serves one request per connection and then
// disconnects.
QByteArray CFakeRegServer::httpReply(int status, const QByteArray &body)
{
    const QByteArray reason = status == 200 ? "OK" : status == 503 ? "Service Unavailable" : "Error";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

void CFakeRegServer::onNewConnection()
{
    // One signal can stand for several waiting connections, so the loop runs until none is left.
    while (QTcpSocket *socket = m_Server.nextPendingConnection()) {
        m_Buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        // The socket leaves both containers before it is deleted, so no dangling pointer stays
        // behind. deleteLater() is used because the socket is still emitting this signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            m_Buffers.remove(socket);
            m_Stalled.remove(socket);
            socket->deleteLater();
        });
    }
}

// Called for every piece of data that arrives. The pieces collect in the socket's buffer, and
// nothing is answered until the header and the announced body are complete.
void CFakeRegServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_Buffers.find(socket);
    if (it == m_Buffers.end() || m_Stalled.contains(socket))
        return;
    it.value() += socket->readAll();
    QByteArray &buffer = it.value();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    qint64 length = 0;
    // Starts at 1 to skip the request line. Splitting at the line feed leaves a carriage return on
    // each line, which trimmed() removes.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (length < 0 || length > cMaxFakeRequestBody) {
        socket->write(httpReply(400, QByteArray()));
        socket->disconnectFromHost();
        return;
    }
    // The 4 is the blank line after the header. With the header ending at 100 and a length of 50,
    // the buffer must hold 154 bytes; until then the next readyRead continues.
    if (buffer.size() - end - 4 < length)
        return;
    SRequest request;
    // Each complete request gets an index, recorded or not, and m_Faults is looked up by it.
    request.index = m_RequestCounter++;
    request.target = lines.value(0).trimmed().split(' ').value(1);
    // For a target "/a/confirm.htm?device=3" the path is "/a/confirm.htm" and the page
    // "confirm.htm", so the folder does not matter to serve().
    const QByteArray path = request.target.left(
        request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    request.page = QString::fromLatin1(path.mid(path.lastIndexOf('/') + 1));
    const QByteArray body = buffer.mid(end + 4, int(length));
    buffer.clear();
    request.raw = body;

    bool stall = false;
    // serve() fills in the command, device and decrypted document by reference, so the request is
    // recorded only after it.
    const QByteArray reply = serve(request, body, stall);
    if (m_Recording)
        m_Requests.append(request);
    if (stall) {
        // The socket stays open without a reply, and later data on it is ignored, so the client
        // has to run into its own timeout.
        m_Stalled.insert(socket);
    } else {
        socket->write(reply);
        // Closes only after the pending reply is written; abort() would drop it.
        socket->disconnectFromHost();
    }
    emit requestReceived(request.index);
}

// A device without a key on record gets an empty body, still sent with status 200.
QByteArray CFakeRegServer::armouredFor(int deviceID, const QByteArray &document) const
{
    const QByteArray key = m_DeviceKeys.value(deviceID);
    return key.isEmpty() ? QByteArray() : CTestKeyPair::encryptFor(key, document);
}

// Turns a prepared answer into body bytes. An armoured error carries the same code document as a
// plain one, encrypted for the asking device.
QByteArray CFakeRegServer::answerFor(const SRequest &request, const SAnswer &answer)
{
    switch (answer.kind) {
    case SAnswer::eRaw:
    case SAnswer::ePlain:
        return answer.document;
    case SAnswer::eArmoured:
        return armouredFor(request.deviceID, answer.document);
    case SAnswer::eError:
    case SAnswer::eArmouredError: {
        const QByteArray codes = document("<primarycode>" + answer.primaryCode.toUtf8()
            + "</primarycode><secondarycode>" + answer.secondaryCode.toUtf8() + "</secondarycode><message>"
            + answer.message.toUtf8() + "</message>");
        return answer.kind == SAnswer::eError ? codes : armouredFor(request.deviceID, codes);
    }
    }
    return QByteArray();
}

// Decoding comes first, then a fault, then the page. A request hit by a fault is therefore still
// recorded with its command and device, but changes no queue or account.
QByteArray CFakeRegServer::serve(SRequest &request, const QByteArray &body, bool &stall)
{
    QByteArray answer;
    // The first bytes of the body decide whether it is armoured. Other bodies are kept as plain
    // text, which the service page accepts only for getServerName.
    if (request.page == QLatin1String("service.htm") && body.startsWith("-----BEGIN ")) {
        request.encrypted = true;
        request.document = m_ServerKey->decrypt(body);
    } else {
        request.document = body;
    }
    QDomDocument dom;
    const bool parsed = dom.setContent(request.document);
    if (parsed) {
        request.command = firstElement(dom, QStringLiteral("command"));
        const QDomElement authorization
            = dom.elementsByTagName(QStringLiteral("authorization")).item(0).toElement();
        if (!authorization.isNull())
            request.deviceID = authorization.firstChildElement(QStringLiteral("deviceid")).text().toInt();
    }

    const auto fault = m_Faults.constFind(request.index);
    if (fault != m_Faults.constEnd()) {
        switch (fault.value()) {
        case eStall:
            stall = true;
            return QByteArray();
        case e503:
            return httpReply(503, "<html>busy</html>");
        case eEmpty:
            return httpReply(200, QByteArray());
        case eNulTail:
            // A complete document followed by a zero byte and text. The length 9 is given because
            // the literal would otherwise end at its leading zero.
            return httpReply(200, document("<intresult>5</intresult>") + QByteArray("\0<garbage", 9));
        case eMissingRoot:
            return httpReply(200, "<?xml version='1.0'?><answer><intresult>0</intresult></answer>");
        case eOversize:
            return httpReply(
                200, document("<intresult>0</intresult><pad>" + QByteArray(5 * 1024 * 1024, 'x') + "</pad>"));
        }
    }

    // Without person accounts this page matches no branch and gets the 404 below.
    if (request.page == QLatin1String("confirm.htm") && m_PersonAccounts) {
        return followLink(request);
    } else if (request.page == QLatin1String("serverkey.htm")) {
        // Serves m_ServedKey and not the key used for decrypting, so a test can let the server
        // show a key it does not hold.
        answer = document("<publickey>" + m_ServedKey + "</publickey>");
    } else if (request.page == QLatin1String("ping.htm")) {
        answer = document("<intresult>" + QByteArray::number(m_PingResult) + "</intresult>");
    } else if (request.page == QLatin1String(".htm")
        && request.command == QLatin1String("GetSpaceStatistik")) {
        answer = document("<spacelist><space><spaceid>1</spaceid></space></spacelist>");
    } else if (request.page == QLatin1String("service.htm") && !request.encrypted
        && request.command == QLatin1String("getServerName")) {
        answer = document("<servername>" + m_HostingName + "</servername>");
    } else if (request.page == QLatin1String("service.htm")) {
        if (!request.encrypted || !parsed) {
            answer = answerFor(request,
                error(QStringLiteral("-100"), QStringLiteral("1"), QStringLiteral("request not readable")));
        } else if (!m_Script.isEmpty()) {
            // Scripted answers are used up in order, one per readable encrypted request. While any
            // are left, dispatch() is not reached and the state stays as it is.
            answer = answerFor(request, m_Script.takeFirst());
        } else {
            answer = dispatch(request, dom);
        }
    } else {
        return httpReply(404, QByteArray());
    }
    return httpReply(200, answer);
}

// Answers a command by its name. Fixed answers from m_CommandAnswers win over the account
// commands, and those over the built-in ones, so a fixed answer also suppresses the side effects
// of its command.
QByteArray CFakeRegServer::dispatch(SRequest &request, const QDomDocument &dom)
{
    const QString command = request.command;
    const auto value = [&dom](const char *tag) { return firstElement(dom, QString::fromLatin1(tag)); };
    QByteArray inner;
    if (m_CommandAnswers.contains(command)) {
        inner = m_CommandAnswers.value(command);
    } else if (m_PersonAccounts && accountCommand(request, dom, inner)) {
        // answered by the account road
    } else if (command == QLatin1String("register") || command == QLatin1String("connect")) {
        inner = "<intresult>0</intresult><deviceid>4711</deviceid><userid>815</userid>";
    } else if (command == QLatin1String("activate") || command == QLatin1String("isActivated")) {
        const QByteArray key = value("publickey").toUtf8();
        // The key is stored under the device from the authorization element; a request without a
        // positive device number stores nothing.
        if (!key.isEmpty() && request.deviceID > 0)
            m_DeviceKeys.insert(request.deviceID, key);
        inner = "<intresult>0</intresult>";
    } else if (command == QLatin1String("getactivation")) {
        inner = "<intresult>1</intresult>";
    } else if (command == QLatin1String("getkey")) {
        inner = "<publickey>" + m_DeviceKeys.value(value("id").toInt()) + "</publickey>";
    } else if (command == QLatin1String("getdeviceid")) {
        const QList<int> devices = m_Users.value(value("username").toLower());
        inner = "<id>" + QByteArray::number(devices.isEmpty() ? -1 : devices.first()) + "</id>";
    } else if (command == QLatin1String("send") || command == QLatin1String("notify")) {
        // The next device of the same user that still needs the message.
        const int device = dom.elementsByTagName(QStringLiteral("device"))
                               .item(0)
                               .firstChildElement(QStringLiteral("id"))
                               .text()
                               .toInt();
        // Names the device to send to next. With devices 3, 5 and 8, a message for 3 answers 5,
        // and one for 8 answers 0, which ends the chain.
        int next = 0;
        for (const QList<int> &devices : qAsConst(m_Users)) {
            const int at = devices.indexOf(device);
            if (at >= 0)
                next = devices.value(at + 1, 0);
        }
        const QByteArray block = value("message").toLatin1();
        // The sender has already encrypted the block, so it is marked as sealed and getMessage
        // passes it on without encrypting it a second time.
        if (m_DeliverSent && command == QLatin1String("send") && device > 0 && !block.isEmpty()) {
            const int id = queueMessage(device, block);
            m_Sealed.insert(qMakePair(device, id));
        }
        inner = "<intresult>" + QByteArray::number(next) + "</intresult>";
    } else if (command == QLatin1String("getrepository")) {
        inner = "<depot>" + m_Depot.toBase64() + "</depot>";
    } else if (command == QLatin1String("search")) {
        inner = "<users><user>" + value("searchphrase").toUtf8().toHex() + "</user></users>";
    } else if (command == QLatin1String("getinfo")) {
        inner = "<userinfo><deviceid>" + value("deviceid").toUtf8() + "</deviceid></userinfo>";
    } else if (command == QLatin1String("getMessage")) {
        const int last = value("lastmessageid").toInt();
        const QList<QPair<int, QByteArray>> &queue = m_Queues[request.deviceID];
        int at = 0;
        // Skips what the client already has. With messages 1, 2 and 3 queued and a last number of
        // 1, message 2 is sent. It stays queued until deleteMessage names it.
        while (at < queue.size() && queue.at(at).first <= last)
            ++at;
        // A held device is told that nothing is waiting, while its queue stays untouched.
        if (at == queue.size() || m_Held.contains(request.deviceID)) {
            inner = "<status>0</status><messageid>-1</messageid>" + m_Steering;
        } else {
            const bool sealed = m_Sealed.contains(qMakePair(request.deviceID, queue.at(at).first));
            const QByteArray block
                = sealed ? queue.at(at).second : armouredFor(request.deviceID, queue.at(at).second);
            inner = "<status>1</status><messageid>" + QByteArray::number(queue.at(at).first)
                + "</messageid><message>" + block + "</message>" + m_Steering;
        }
    } else if (command == QLatin1String("challenge")) {
        // Only a server that could decrypt the request knows the value to send back.
        inner = "<challenge>" + value("challenge").toLatin1() + "</challenge>";
    } else if (command == QLatin1String("getSpaceStatistic")) {
        inner = "<spacelist><space><spaceid>2</spaceid></space></spacelist>";
    } else if (command == QLatin1String("newspace")) {
        inner = "<intresult>0</intresult><spaceid>5</spaceid>";
    } else if (command == QLatin1String("sendNotification")) {
        inner = "<intresult>1</intresult><failurelist>x@y</failurelist>";
    } else if (command == QLatin1String("getMediaUpdate")) {
        inner = m_Media;
    } else if (command == QLatin1String("deleteMessage")) {
        QList<QPair<int, QByteArray>> &queue = m_Queues[request.deviceID];
        const int id = value("messageid").toInt();
        int at = 0;
        while (at < queue.size() && queue.at(at).first != id)
            ++at;
        if (at < queue.size())
            queue.removeAt(at);
        inner = "<intresult>0</intresult>";
    } else if (!command.isEmpty()) {
        // Other named commands count as done, so a client can go on without a branch here for each
        // of them.
        inner = "<intresult>0</intresult>";
    } else {
        return answerFor(
            request, error(QStringLiteral("-101"), QStringLiteral("1"), QStringLiteral("no command")));
    }
    const QByteArray answer = document(inner);
    // The check comes after the command has run, so an activate request that brings the key can
    // already have its own answer encrypted with it.
    if (m_EncryptAnswers && request.deviceID > 0 && m_DeviceKeys.contains(request.deviceID))
        return armouredFor(request.deviceID, answer);
    return answer;
}

// Plays accounts with passwords, devices and activation mails. Returns false without touching
// inner for commands it does not know, and dispatch() then goes on to its built-in answers.
bool CFakeRegServer::accountCommand(const SRequest &request, const QDomDocument &dom, QByteArray &inner)
{
    const QString command = request.command;
    const auto value = [&dom](const char *tag) { return firstElement(dom, QString::fromLatin1(tag)); };
    // The user and device numbers are written only for a positive device, so refusals carry the
    // status alone.
    const auto status = [](int code, int userID = 0, int deviceID = 0) {
        QByteArray text = "<status>" + QByteArray::number(code) + "</status>";
        if (deviceID > 0)
            text += "<userid>" + QByteArray::number(userID) + "</userid><deviceid>"
                + QByteArray::number(deviceID) + "</deviceid>";
        return text;
    };
    if (command == QLatin1String("register") || command == QLatin1String("connect")) {
        const QString user = value("username").toLower();
        const QString hash = value("md5password").toLower();
        // Status 1 means a missing name or hash, -1 a name already registered, -2 an unknown user,
        // -3 a wrong hash and 0 success.
        if (user.isEmpty() || hash.isEmpty()) {
            inner = status(1);
            return true;
        }
        const bool known = m_AccountData.contains(user);
        if (command == QLatin1String("register") && known) {
            inner = status(-1);
            return true;
        }
        if (command == QLatin1String("connect")
            && (!known || m_AccountData.value(user).passwordHash != hash)) {
            inner = status(known ? -3 : -2);
            return true;
        }
        // Only a register gets here with an unknown user, since connect was refused above. A
        // connect adds one more device to the existing account.
        if (!known)
            m_AccountData.insert(user, SAccount {m_NextUserID++, hash, value("email")});
        const int device = m_NextDeviceID++;
        m_Users[user].append(device);
        // The code follows from the device number and has six digits: device 1 gives 7919 + 100000
        // = 107919.
        m_Codes.insert(device, QString::number(device * 7919 % 100000 + 100000));
        inner = status(0, m_AccountData.value(user).userID, device);
        return true;
    }
    if (command == QLatin1String("getactivation")) {
        QString email;
        for (auto it = m_Users.cbegin(); it != m_Users.cend(); ++it)
            if (it.value().contains(request.deviceID))
                email = m_AccountData.value(it.key()).email;
        // A device that never came from register or connect has no code, so no mail is recorded
        // and the answer is 0.
        if (!m_Codes.contains(request.deviceID)) {
            inner = "<intresult>0</intresult>";
            return true;
        }
        m_Mails.append(SMail {email, request.deviceID,
            QStringLiteral("http://%1%2confirm.htm?device=%3&code=%4")
                .arg(host(), servicePath())
                .arg(request.deviceID)
                .arg(m_Codes.value(request.deviceID))});
        inner = "<intresult>1</intresult>";
        return true;
    }
    if (command == QLatin1String("isActivated")) {
        const QByteArray key = value("publickey").toUtf8();
        // The key is kept even while the device is unconfirmed, so armoured answers work before
        // the link is followed.
        if (!key.isEmpty() && request.deviceID > 0)
            m_DeviceKeys.insert(request.deviceID, key);
        // 0: confirmed; any other value: the link was not followed yet.
        inner
            = "<intresult>" + QByteArray(m_Confirmed.contains(request.deviceID) ? "0" : "1") + "</intresult>";
        return true;
    }
    if (command == QLatin1String("getinfo")) {
        QString email;
        for (auto it = m_Users.cbegin(); it != m_Users.cend(); ++it)
            if (it.value().contains(request.deviceID))
                email = m_AccountData.value(it.key()).email;
        inner = "<userinfo><deviceid>" + value("deviceid").toUtf8() + "</deviceid><email>"
            + email.toHtmlEscaped().toUtf8() + "</email></userinfo>";
        return true;
    }
    return false;
}

// Confirms a device only if the number and the code both match. The code is not used up, so
// following the link again succeeds as well.
QByteArray CFakeRegServer::followLink(const SRequest &request)
{
    const QUrlQuery query(QUrl(QString::fromLatin1(request.target)).query());
    const int device = query.queryItemValue(QStringLiteral("device")).toInt();
    if (device <= 0 || !m_Codes.contains(device)
        || m_Codes.value(device) != query.queryItemValue(QStringLiteral("code")))
        return httpReply(404, "<html><body>unknown link</body></html>");
    m_Confirmed.insert(device);
    return httpReply(200, "<html><body>Your device is confirmed.</body></html>");
}

// ---- Process set-up --------------------------------------------------------------------

void RegTest::setSetting(const QString &key, const QVariant &value)
{
    {
        // The inner block ends the life of this object, and its destructor writes the value to the
        // file before the shared settings are flushed.
        QSettings file(CIniFileSettings::instance()->fileName(), QSettings::IniFormat);
        file.setValue(key, value);
    }
    CIniFileSettings::instance()->flushSettings();
}

// Has to run before anything opens the settings or the global data, since both take their folders
// from the environment. It returns false if either still lies outside the given folder, and
// nothing is written to them then.
bool RegTest::prepareProcess(const QString &dir, int timeoutMs)
{
    qputenv("HOME", QFile::encodeName(dir + QStringLiteral("/home")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir + QStringLiteral("/run")));
    // If set, this variable would take precedence over the configuration folder below HOME.
    qunsetenv("XDG_CONFIG_HOME");
    QDir().mkpath(dir + QStringLiteral("/home"));
    // Settings or global data opened before the move would write into the real home folder.
    if (!CIniFileSettings::instance()->fileName().startsWith(dir)
        || !QV2GlobalData()->dataDirectory().startsWith(dir))
        return false;
    QDir().mkpath(QV2GlobalData()->dataDirectory());
    // The test server speaks plain HTTP without TLS.
    setSetting(QStringLiteral("communication/regServerScheme"), QStringLiteral("http"));
    setSetting(QStringLiteral("communication/timeout"), timeoutMs);
    return true;
}

// The server must have been started, because its host value contains the port.
void RegTest::pointClientsAt(const CFakeRegServer &server)
{
    QV2GlobalData()->setRegServerUrl(server.host());
    QV2GlobalData()->setRegServerPath(CFakeRegServer::servicePath());
    // The first client takes the path from the global data; the host goes to every client.
    CRegistration registration;
    registration.setRegServerUrl(server.host());
}

void RegTest::addRegServerHostRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("taken");
    QTest::newRow("not a host") << "path" << false;
    QTest::newRow("user information") << "userinfo" << false;
    QTest::newRow("host with another key") << "otherkey" << false;
    QTest::newRow("host that serves the pinned key without holding it") << "publickeyonly" << false;
    QTest::newRow("host that sends back an old challenge") << "oldchallenge" << false;
    QTest::newRow("host of the same server") << "samekey" << true;
}

// Prepares the second server for a row of addRegServerHostRows() and returns the host value to
// announce, or an empty string if it cannot start. A kind without a branch, such as "otherkey",
// leaves the server with a key of its own.
QString RegTest::regServerHostValue(const QString &kind, CFakeRegServer &first, CFakeRegServer &second)
{
    if (kind == QLatin1String("samekey") || kind == QLatin1String("oldchallenge"))
        second.useServerKeyOf(first);
    if (kind == QLatin1String("oldchallenge"))
        second.setCommandAnswer(
            QStringLiteral("challenge"), "<challenge>" + CRegistration::freshChallenge() + "</challenge>");
    if (!second.start())
        return QString();
    if (kind == QLatin1String("publickeyonly"))
        second.setServedKeyBlock(first.serverKey().publicBlock());
    if (kind == QLatin1String("path"))
        return second.host() + QStringLiteral("/evil?x=");
    if (kind == QLatin1String("userinfo"))
        return QStringLiteral("user:pw@") + second.host();
    return second.host();
}

void RegTest::addPlainAnswerRows()
{
    QTest::addColumn<QByteArray>("code"); // the primary code, null: no code element
    QTest::newRow("no code") << QByteArray();
    QTest::newRow("code 0") << QByteArray("0");
    QTest::newRow("code 1") << QByteArray("1");
    QTest::newRow("code -1") << QByteArray("-1");
    QTest::newRow("code resend") << QByteArray("-12555");
    QTest::newRow("code account not active") << QByteArray("-24901");
    QTest::newRow("code no number") << QByteArray("abc");
    // Empty but not null, so steeringAnswer() still writes the code elements, unlike in the first
    // row.
    QTest::newRow("code empty") << QByteArray("");
}

// Puts the optional error codes in front of the steering elements. There is no root element, so
// the result has to be wrapped, as plain() does. Only a null code leaves the codes out.
QByteArray RegTest::steeringAnswer(const QByteArray &code, const QString &host)
{
    const QByteArray codes = code.isNull()
        ? QByteArray()
        : "<primarycode>" + code + "</primarycode><secondarycode>1</secondarycode><message>x</message>";
    return codes
        + "<status>1</status><ticket>9</ticket><intervall>3000</intervall><mediaresult>1</mediaresult>"
          "<debug>1</debug><versionupdate>1</versionupdate><regserver>"
        + host.toUtf8() + "</regserver>";
}
