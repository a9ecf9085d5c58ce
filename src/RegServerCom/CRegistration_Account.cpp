// Account commands: registration, connection, activation, password reminder,
// e-mail and ticket changes, removal, connectivity, search, account data, depot.

#include "CRegistration.h"

#include "CRegServerAccess.h"

#include "IniFile/CXMLReader.h"
#include "cryptography/keystore/CSVarbinGuard.h"
#include "cryptography/keystore/KVLM.h"
#include "threading/LogMessageTemplate.h"

namespace {

const char *const cMainServer = "QuorvexMaster";

void addAccountElement(QByteArray &body, const char *name, const QString &value)
{
    CRegServerAccess::appendElement(body, name, value);
}

void addOptionalAccountElement(QByteArray &body, const char *name, const QString &value)
{
    if (!value.isEmpty())
        CRegServerAccess::appendElement(body, name, value);
}

QString trueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString CRegistration::tryRegistration(QString deviceName, QString distributor, QString userName,
    qvVarCharMD5 passwordHash, QString email, bool emailSearchable, QString clientVersion, QString language,
    QString session, QString platform, QString canvass)
{
    QString answer = doRegister(QString(), email, emailSearchable, passwordHash.toHex(), userName, deviceName,
        distributor, clientVersion, language, session, platform, canvass);
    chopAfter(answer, "</quorvex>");
    return answer;
}

QString CRegistration::doRegister(QString ticket, QString email, bool emailSearchable, QString passwordHash,
    QString userName, QString deviceName, QString distributor, QString clientVersion, QString language,
    QString session, QString platform, QString canvass)
{
    QByteArray body = "<enduser>";
    addOptionalAccountElement(body, "ticket", ticket);
    addOptionalAccountElement(body, "email", email);
    addAccountElement(body, "emailsearchable", trueFalse(emailSearchable));
    addOptionalAccountElement(body, "md5password", passwordHash);
    addOptionalAccountElement(body, "username", userName);
    addOptionalAccountElement(body, "devicename", QStringToKVTUCS4(deviceName));
    addOptionalAccountElement(body, "distributor", distributor);
    addOptionalAccountElement(body, "clientversion", clientVersion);
    addOptionalAccountElement(body, "language", language);
    addOptionalAccountElement(body, "session", session);
    addOptionalAccountElement(body, "platform", platform);
    addOptionalAccountElement(body, "canvass", canvass);
    body += "</enduser>";

    setRegServer(QString::fromLatin1(cMainServer));
    if (!hasAccess())
        return QString();
    m_RegServerAccess->setArmouredAnswerRequired(false);
    QString text;
    if (m_RegServerAccess->sendRequest("register", body, &text, nullptr) != 0)
        return QString();
    return text;
}

QString CRegistration::tryConnect(QString ticket, QString userName, qvVarCharMD5 passwordHash,
    QString tmpPassword, QString deviceName, QString distributor, QString clientVersion, QString platform,
    bool removeDevice)
{
    setRegServer(QString::fromLatin1(cMainServer));
    QByteArray body = "<enduser>";
    addOptionalAccountElement(body, "ticket", ticket);
    addOptionalAccountElement(body, "username", userName);
    addOptionalAccountElement(body, "md5password", passwordHash.toHex());
    addOptionalAccountElement(body, "tmppassword", tmpPassword);
    addOptionalAccountElement(body, "devicename", QStringToKVTUCS4(deviceName));
    addOptionalAccountElement(body, "distributor", distributor);
    addAccountElement(body, "removedevice", trueFalse(removeDevice));
    addOptionalAccountElement(body, "clientversion", clientVersion);
    addOptionalAccountElement(body, "platform", platform);
    body += "</enduser>";
    if (!hasAccess())
        return QString();
    m_RegServerAccess->setArmouredAnswerRequired(false);
    QString text;
    if (m_RegServerAccess->sendRequest("connect", body, &text, nullptr) != 0)
        return QString();
    return text;
}

int CRegistration::tryActivation(
    QString activationCode, unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion)
{
    return doActivation(activationCode, deviceID, passwordHash.toHex(), clientVersion);
}

int CRegistration::tryActivation(
    QString activationCode, unsigned int deviceID, QString passwordHash, QString clientVersion)
{
    return doActivation(activationCode, deviceID, passwordHash, clientVersion);
}

int CRegistration::doActivation(
    QString activationCode, unsigned int deviceID, QString passwordHash, QString clientVersion)
{
    // The server learns the device's key with the activation; it is made here when missing.
    const QString publicKey = getMyPublicKey(int(deviceID), true);
    QByteArray body = "<enduser>";
    addAccountElement(body, "actcode", activationCode);
    addAccountElement(body, "clientversion", clientVersion);
    addAccountElement(body, "publickey", publicKey);
    body += "</enduser>";
    setRegServer(QString::fromLatin1(cMainServer));
    return sendAuthorizedRequest("activate", body, passwordHash, deviceID);
}

int CRegistration::isActivatedbyLink(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion)
{
    return isActivatedbyLink(deviceID, passwordHash.toHex(), clientVersion);
}

int CRegistration::isActivatedbyLink(unsigned int deviceID, QString passwordHash, QString clientVersion)
{
    setRegServer(QString::fromLatin1(cMainServer));
    const QString publicKey = getMyPublicKey(int(deviceID), true);
    QByteArray body;
    addAccountElement(body, "clientversion", clientVersion);
    addAccountElement(body, "publickey", publicKey);
    return sendAuthorizedRequest("isActivated", body, passwordHash, deviceID);
}

int CRegistration::getActivationMail(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion)
{
    return getActivationMail(deviceID, passwordHash.toHex(), clientVersion);
}

int CRegistration::getActivationMail(unsigned int deviceID, QString passwordHash, QString clientVersion)
{
    setRegServer(QString::fromLatin1(cMainServer));
    QByteArray body;
    addAccountElement(body, "clientversion", clientVersion);
    return sendAuthorizedRequest("getactivation", body, passwordHash, deviceID);
}

int CRegistration::removeRegistration(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion)
{
    setRegServer(QString::fromLatin1(cMainServer));
    QByteArray body;
    addAccountElement(body, "clientversion", clientVersion);
    const int result = sendAuthorizedRequest("remove", body, passwordHash.toHex(), deviceID);
    if (result == 0)
        removeMyKey(int(deviceID));
    return result;
}

int CRegistration::sendPassword(QString userName, QString email, QString clientVersion)
{
    setRegServer(QString::fromLatin1(cMainServer));
    QByteArray body = "<enduser>";
    addAccountElement(body, "clientversion", clientVersion);
    addOptionalAccountElement(body, "email", email);
    addOptionalAccountElement(body, "username", userName);
    body += "</enduser>";
    return sendRequest("sendPasswd", body);
}

int CRegistration::changeEmail(
    unsigned int deviceID, QString passwordHash, QString clientVersion, QString email)
{
    setRegServer(QString::fromLatin1(cMainServer));
    QByteArray body;
    addAccountElement(body, "clientversion", clientVersion);
    addAccountElement(body, "email", email);
    return sendAuthorizedRequest("changeEmail", body, passwordHash, deviceID);
}

int CRegistration::setTicket(
    unsigned int deviceID, QString passwordHash, QString ticket, QString clientVersion)
{
    setRegServer(QString::fromLatin1(cMainServer));
    QByteArray body;
    addAccountElement(body, "ticket", ticket);
    addAccountElement(body, "clientversion", clientVersion);
    return sendAuthorizedRequest("setTicket", body, passwordHash, deviceID);
}

int CRegistration::checkInternetConnection()
{
    setRegServer(QString::fromLatin1(cMainServer));
    if (!hasAccess())
        return -1;
    m_RegServerAccess->setArmouredAnswerRequired(false);
    CXMLReader reader;
    QByteArray body;
    const bool exchanged
        = m_RegServerAccess->sendPlainRequest(QStringLiteral("ping"), nullptr, body, nullptr, &reader) == 0;
    return intResult(reader, exchanged);
}

QString CRegistration::searchByPhrase(
    unsigned int deviceID, QString passwordHash, QString serverName, QString phrase, QString clientVersion)
{
    setRegServer(serverName);
    QByteArray body;
    addAccountElement(body, "clientversion", clientVersion);
    addAccountElement(body, "searchphrase", phrase);
    return sendAuthorizedRequestGetString("search", body, passwordHash, deviceID);
}

QString CRegistration::getinfo(
    unsigned int deviceID, qvVarCharMD5 passwordHash, unsigned int unused, QString clientVersion)
{
    Q_UNUSED(unused)
    setRegServer(QString::fromLatin1(cMainServer));
    QByteArray body;
    addAccountElement(body, "deviceid", QString::number(deviceID));
    addAccountElement(body, "clientversion", clientVersion);
    QString text;
    if (!exchangeAuthorized("getinfo", body, passwordHash.toHex(), deviceID, &text, nullptr))
        return QString();
    return text;
}

QString CRegistration::getDepot(unsigned int deviceID, qvVarCharMD5 passwordHash, QString clientVersion)
{
    return getDepot(deviceID, passwordHash.toHex(), clientVersion);
}

QString CRegistration::getDepot(unsigned int deviceID, QString passwordHash, QString clientVersion)
{
    setRegServer(QString::fromLatin1(cMainServer));
    QByteArray body;
    addAccountElement(body, "clientversion", clientVersion);
    CXMLReader reader;
    if (!exchangeAuthorized("getrepository", body, passwordHash, deviceID, nullptr, &reader))
        return QString();
    const QByteArray depot = reader.getValue(QStringLiteral("depot")).toLatin1();
    if (depot.isEmpty())
        return QString();
    KVLM store;
    CSVarbinGuard<CSVarchar> text;
    if (!text->setCString(depot.constData())) {
        QV_LOG_CRITICAL << "ERROR -6 : out of memory";
        return QString();
    }
    CSVarbinGuard<CSVarbin> decoded(store.b64Decode(*text));
    if (decoded->isNull()) {
        // The server's text, refused.
        QV_LOG_WARNING << "ERROR" << store.getError().getCode() << ":" << store.getError().getMessage();
        return QString();
    }
    QByteArray bytes(decoded->getData(), decoded->getSize());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString document = QString::fromLatin1(bytes);
    chopAfter(document, "</document>");
    return document;
}
