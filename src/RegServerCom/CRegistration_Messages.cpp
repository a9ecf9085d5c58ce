// Invitations, notices, revocations and e-mails to users and devices, and the
// synchronous fetch and removal of waiting messages.

#include "CRegistration.h"

#include "CRegServerAccess.h"

#include "IniFile/CXMLReader.h"
#include "cryptography/keystore/CSVarbinGuard.h"
#include "cryptography/keystore/KVLM.h"
#include "threading/LogMessageTemplate.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace {

// sendEmail, deleteMessage and recieve select this server before their request, whichever one an
// earlier call had chosen.
const char *const cMessageMainServer = "QuorvexMaster";

void addMessageElement(QByteArray &body, const char *name, const QString &value)
{
    CRegServerAccess::appendElement(body, name, value);
}

// A message of the server that cannot be decrypted, refused.
void logMessageKeyStoreError(KVLM &store)
{
    QV_LOG_WARNING << "ERROR" << store.getError().getCode() << ":" << store.getError().getMessage();
}

// For the answer that recieve puts together by hand; request bodies go through appendElement
// instead.
QString escapedText(const QString &value)
{
    return QString::fromUtf8(CRegServerAccess::xmlEscape(value.toUtf8()));
}

} // namespace

// Uses the same path as notifyEMailChange; only the command and the space hash differ.
int CRegistration::invite(unsigned int deviceID, QString passwordHash, QString userAtServer, QString message,
    QString clientVersion, QString spaceHash)
{
    return send(deviceID, passwordHash, userAtServer, message, clientVersion, "send", spaceHash);
}

int CRegistration::notifyEMailChange(
    unsigned int deviceID, QString passwordHash, QString userAtServer, QString message, QString clientVersion)
{
    return send(deviceID, passwordHash, userAtServer, message, clientVersion, "notify", QString());
}

// Sends the message to the user's devices one after another, encrypted separately for each.
// getDeviceID gives the first id and each sendToDevice result names the next. With ids 5 and 9,
// the message goes to "5::server", whose answer is 9, then to "9::server", whose answer 0 ends the
// loop and is returned. A negative value ends it the same way and reports an error.
int CRegistration::send(unsigned int deviceID, QString passwordHash, QString userAtServer, QString message,
    QString clientVersion, const char *command, QString spaceHash)
{
    const QString server = right(userAtServer, "::");
    const QString user = left(userAtServer, "::");
    int device = getDeviceID(int(deviceID), passwordHash, userAtServer, clientVersion);
    // The server names the next device each time; a repeated id or an endless run ends the loop.
    QSet<int> seen;
    while (device > 0) {
        // Tested before sending, so no device gets the message twice and at most cMaxSendDevices
        // devices are served in one call.
        if (seen.contains(device) || seen.size() >= cMaxSendDevices) {
            QV_LOG_WARNING << "send: the server repeats device" << device << "- stopped";
            return -1;
        }
        seen.insert(device);
        QV_LOG_DEBUG << qPrintable(
            QStringLiteral("Sending invitation to \"%1\" Device: %2").arg(user).arg(device));
        device = sendToDevice(deviceID, passwordHash, QString::number(device) + QStringLiteral("::") + server,
            message, clientVersion, command, spaceHash);
    }
    return device;
}

// Makes sure the recipient's key is at hand, encrypts the message for it and posts the block. The
// result has two meanings for send: above zero it is the next device id, otherwise the end or an
// error.
int CRegistration::sendToDevice(unsigned int deviceID, QString passwordHash, QString deviceKeyName,
    QString message, QString clientVersion, const char *command, QString spaceHash)
{
    const QString recipient = left(deviceKeyName, "::");
    const QByteArray name = deviceKeyName.toUtf8();
    KVLM store;
    // The key is fetched only if the store lacks it. installUserKey reports no failure, so a
    // missing key shows up below as an empty block.
    if (!store.keyExist(name.constData()))
        installUserKey(int(deviceID), passwordHash, deviceKeyName);
    int error = 0;
    const QByteArray block = encrypt(message, deviceKeyName, &error);
    // Only a negative code is passed on. A positive or zero error becomes -1, because send would
    // take a positive number for the next device id and zero for a normal end.
    if (block.isEmpty())
        return error < 0 ? error : -1;
    QByteArray body = "<device>";
    addMessageElement(body, "id", recipient);
    addMessageElement(body, "clientversion", clientVersion);
    body += "</device>";
    addMessageElement(body, "spacehash", spaceHash);
    CRegServerAccess::appendElement(body, "message", block);
    // installUserKey selects the server only when it has to fetch a key, so it is selected here
    // for each send.
    setRegServer(deviceKeyName);
    return sendAuthorizedRequest(command, body, passwordHash, deviceID);
}

// Shared by sendfd and sendsf, which encrypt for the main server and not for a single device. If
// encryption fails, nothing is sent and the code set by encryptForMainServer is returned.
int CRegistration::sendThroughMainServer(const char *command, unsigned int deviceID,
    const QString &passwordHash, const QString &message, const QString &clientVersion,
    const QByteArray &recipient, const QByteArray &tail)
{
    int failure = 0;
    const QByteArray block = encryptForMainServer(message, failure);
    if (block.isEmpty())
        return failure;
    QByteArray body = "<enduser>";
    addMessageElement(body, "clientversion", clientVersion);
    addMessageElement(body, "origin", QString::number(deviceID));
    // recipient and tail are inserted as they are, so callers must build them with
    // addMessageElement, which escapes the values. recipient ends up inside the enduser element,
    // tail behind it.
    body += recipient;
    body += "</enduser>";
    body += tail;
    CRegServerAccess::appendElement(body, "message", block);
    return sendAuthorizedRequest(command, body, passwordHash, deviceID);
}

// Addresses the recipient by user id, and the space hash travels inside the enduser element.
int CRegistration::sendfd(unsigned int deviceID, QString passwordHash, unsigned int userID, QString message,
    QString clientVersion, QString spaceHash)
{
    QByteArray recipient;
    addMessageElement(recipient, "userid", QString::number(userID));
    addMessageElement(recipient, "spacehash", spaceHash);
    return sendThroughMainServer(
        "sendfd", deviceID, passwordHash, message, clientVersion, recipient, QByteArray());
}

// Addresses the recipient by e-mail address. Here the space hash goes into tail and so follows the
// enduser element, unlike in sendfd; the two layouts are not interchangeable.
int CRegistration::sendsf(unsigned int deviceID, QString passwordHash, QString email, QString message,
    QString clientVersion, QString spaceHash)
{
    QByteArray recipient;
    addMessageElement(recipient, "email", email);
    QByteArray tail;
    addMessageElement(tail, "spacehash", spaceHash);
    return sendThroughMainServer("sendsf", deviceID, passwordHash, message, clientVersion, recipient, tail);
}

// The text is an element of its own, not a block encrypted for a key, so no public key is needed.
// Text and space name pass through QStringToKVTUCS4 first, and the invitation type is sent as its
// enum number.
int CRegistration::sendEmail(unsigned int deviceID, QString passwordHash, QString emailOrUser, QString text,
    QString clientVersion, QString spaceName, QString distributor, _EInvitationType_ type)
{
    QByteArray body;
    addMessageElement(body, "clientversion", clientVersion);
    addMessageElement(body, "emailoruser", emailOrUser);
    addMessageElement(body, "text", QStringToKVTUCS4(text));
    addMessageElement(body, "space", QStringToKVTUCS4(spaceName));
    addMessageElement(body, "distributor", distributor);
    addMessageElement(body, "invitationtype", QString::number(int(type)));
    setRegServer(QString::fromLatin1(cMessageMainServer));
    return sendAuthorizedRequest("sendEmail", body, passwordHash, deviceID);
}

int CRegistration::revoke(unsigned int deviceID, QString passwordHash, QString emailOrUser,
    QString clientVersion, QString spaceHash, bool ownSpace)
{
    QByteArray body = "<enduser>";
    addMessageElement(body, "clientversion", clientVersion);
    addMessageElement(body, "emailoruser", emailOrUser);
    addMessageElement(body, "spacehash", spaceHash);
    // The flag travels as the word "true" or "false", not as a number.
    addMessageElement(body, "ownspace", ownSpace ? QStringLiteral("true") : QStringLiteral("false"));
    body += "</enduser>";
    return sendAuthorizedRequest("revoke", body, passwordHash, deviceID);
}

// messageID is the number that recieve reports in its messageid element.
int CRegistration::deleteMessage(
    unsigned int deviceID, QString passwordHash, unsigned int messageID, QString clientVersion)
{
    setRegServer(QString::fromLatin1(cMessageMainServer));
    QByteArray body;
    addMessageElement(body, "clientversion", clientVersion);
    addMessageElement(body, "messageid", QString::number(messageID));
    return sendAuthorizedRequest("deleteMessage", body, passwordHash, deviceID);
}

QString CRegistration::checkedRegServerHost(const QString &value)
{
    // A host name or address with an optional port, nothing else: no scheme, path,
    // user information or query can reach the URL of later requests.
    static const QRegularExpression hostAndPort(QStringLiteral(
        "^([A-Za-z0-9](?:[A-Za-z0-9-]{0,62})(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,62}))*)(?::(\\d{1,5}))?$"));
    const QString text = value.trimmed();
    const QRegularExpressionMatch match = hostAndPort.match(text);
    // The limit of 253 characters covers the whole text, a port included; the pattern bounds only
    // the single labels, to 63 characters each.
    if (!match.hasMatch() || text.size() > 253)
        return QString();
    if (!match.captured(2).isEmpty()) {
        // The pattern lets five digits through, up to 99999, and also 0, so the range needs its
        // own test.
        const int port = match.captured(2).toInt();
        if (port < 1 || port > 65535)
            return QString();
    }
    return text;
}

// Moves the client to another registration host only after that host has proved itself. The text
// is checked first, then compared with the current host, then the pinned key is made available,
// and last the challenge is exchanged. On false the address in use stays as it was.
bool CRegistration::steerRegServerHost(const QString &host, QtMsgType refusedLevel)
{
    const QString checked = checkedRegServerHost(host);
    if (checked.isEmpty()) {
        // The refused text comes from outside, so it is cut to 64 characters and escaped before it
        // reaches the log.
        QV_LOG(refusedLevel) << "registration server address refused:"
                             << qPrintable(CRegServerAccess::xmlEscape(host.left(64).toUtf8()));
        return false;
    }
    // The current host needs no proof, so the address a server repeats in each answer costs no
    // extra request.
    if (checked == getHost())
        return true;
    if (!m_KeyStoreOpen || !CRegServerAccess::ensurePinnedMasterKey()) {
        QV_LOG_CRITICAL << "registration server address kept: the pinned key is not at hand";
        return false;
    }
    // Anybody can hand out the public key; only the registration server reads what is
    // encrypted for it. The new host has to send back a fresh challenge sealed that way.
    CRegServerAccess probe(QString::fromLatin1(CRegServerAccess::cMasterKeyName), joinUrl(checked, getPath()),
        QString::fromStdString(KVLM::getDefaultPrivatePassPhrase()));
    probe.setAddressSetting(QString::fromLatin1(cRegServerAddressSetting));
    // The probe runs on the clock given in the options, if there is one, instead of its own
    // default.
    if (m_Options.clock)
        probe.setClock(m_Options.clock);
    const QByteArray challenge = freshChallenge();
    QByteArray body;
    CRegServerAccess::appendElement(body, "challenge", challenge);
    CXMLReader reader;
    // Both conditions count: the request must succeed and the answer must hold exactly the text
    // just generated. An answer recorded from an earlier challenge therefore does not match.
    if (probe.sendRequest(cHostChallengeCommand, body, nullptr, &reader) != 0
        || reader.getValue(QStringLiteral("challenge")).toLatin1() != challenge) {
        QV_LOG(refusedLevel) << "registration server address kept: the new host did not read the challenge";
        return false;
    }
    // Comes last on purpose: until here the probe object alone has used the new address.
    setRegServerUrl(checked);
    return true;
}

// Fills the buffer from the system's random source in 32-bit steps, so cChallengeBytes must be a
// multiple of 4, or the last bytes stay uninitialized. The hexadecimal text is twice as long: 32
// bytes, for instance, would take 8 steps and give 64 characters.
QByteArray CRegistration::freshChallenge()
{
    QByteArray bytes(cChallengeBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), cChallengeBytes / 4);
    return bytes.toHex();
}

// Fetches the next waiting message, follows a change of registration server if the new host
// passes, decrypts the message and builds a new XML answer from the checked values. An empty text
// means that the exchange or the decryption failed. The message is not removed here; deleteMessage
// does that.
QString CRegistration::recieve(unsigned int deviceID, QString passwordHash, QString clientVersion,
    QString distributor, QString media, QString platform, int lastMessageID)
{
    QByteArray body;
    addMessageElement(body, "clientversion", clientVersion);
    addMessageElement(body, "distributor", distributor);
    // An empty media value leaves the element out, whereas the other elements are sent even when
    // empty.
    if (!media.isEmpty())
        addMessageElement(body, "media", media);
    addMessageElement(body, "platform", platform);
    addMessageElement(body, "lastmessageid", QString::number(lastMessageID));
    setRegServer(QString::fromLatin1(cMessageMainServer));
    CXMLReader reader;
    if (!exchangeAuthorized("getMessage", body, passwordHash, deviceID, nullptr, &reader))
        return QString();

    // A missing number gets a default instead of failing the call: 0 for status and ticket, 300
    // for the interval before it is bounded, and -1 for the message id, which means that there is
    // no message.
    const int status = getIntValueFromXML(&reader, "status", 0);
    const int ticket = getIntValueFromXML(&reader, "ticket", 0);
    // The server steers the poll: within bounds only.
    const int interval
        = qBound(cMinPollInterval, getIntValueFromXML(&reader, "intervall", 300), cMaxPollInterval);
    const int messageID = getIntValueFromXML(&reader, "messageid", -1);
    const int mediaResult = getIntValueFromXML(&reader, "mediaresult", 0);
    QString message = reader.getValue(QStringLiteral("message"));
    const QString regServer = reader.getValue(QStringLiteral("regserver"));
    const QString versionUpdate = reader.getValue(QStringLiteral("versionupdate"));
    QString debug = reader.getValue(QStringLiteral("debug"));

    // Stays empty unless steerRegServerHost accepts the host, so the caller never sees a refused
    // address in the answer.
    QString steeredHost;
    if (!regServer.isEmpty()) {
        if (steerRegServerHost(regServer))
            steeredHost = checkedRegServerHost(regServer);
    }
    if (!message.isEmpty() && messageID != -1) {
        const QByteArray block = message.toUtf8();
        const QByteArray phrase = QByteArray::fromStdString(KVLM::getDefaultPrivatePassPhrase());
        KVLM store;
        CSVarbinGuard<CSVarchar> plain(store.decrypt(block.constData(), phrase.constData()));
        // A message that cannot be decrypted drops the whole answer, status and ticket included.
        // An address accepted above is already in use by then.
        if (plain->isNull()) {
            logMessageKeyStoreError(store);
            return QString();
        }
        message = QString::fromLatin1(plain->getCString());
    }
    // A missing debug value is reported as "4", so the element in the answer is never empty.
    if (debug.isEmpty())
        debug = QStringLiteral("4");

    // Each arg works on its own literal before the pieces are joined, so a "%1" inside a message
    // is not taken for a placeholder. The texts are escaped, as the decrypted message may hold
    // markup characters. The server's mediaresult leaves here under the name media.
    return QStringLiteral("<?xml version='1.0' encoding='UTF-8' ?><quorvex>")
        + QStringLiteral("<status>%1</status>").arg(status)
        + QStringLiteral("<ticket>%1</ticket>").arg(ticket)
        + QStringLiteral("<intervall>%1</intervall>").arg(interval)
        + QStringLiteral("<media>%1</media>").arg(mediaResult) + QStringLiteral("<regserver>")
        + escapedText(steeredHost) + QStringLiteral("</regserver><versionupdate>")
        + escapedText(versionUpdate) + QStringLiteral("</versionupdate><debug>") + escapedText(debug)
        + QStringLiteral("</debug>") + QStringLiteral("<messageid>%1</messageid>").arg(messageID)
        + QStringLiteral("<message>") + escapedText(message) + QStringLiteral("</message></quorvex>");
}
