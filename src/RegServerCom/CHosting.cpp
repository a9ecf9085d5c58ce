/*
 * Assembles XML request bodies for hosting servers and for the notification and media services of
 * the registration server, sends them, and turns the answers into strings or files. Each call
 * builds its own access object from a key name, an address and a pass phrase, so no state is kept
 * between calls. Plain requests use the hosting address as key name too, while space requests need
 * the name of the server's key, which the statistics call first asks the server for. Failures come
 * back as an empty string or a nonzero code, with details at most in the log.
 */
#include "CHosting.h"

#include "CRegServerAccess.h"
#include "CRegistration.h"

#include "IniFile/CXMLReader.h"
#include "cryptography/keystore/CSFileDump.h"
#include "cryptography/keystore/CSVarbinGuard.h"
#include "cryptography/keystore/KVLM.h"
#include "threading/LogMessageTemplate.h"

#include <QDomElement>
#include <QFile>

#include <memory>

const char *const CHosting::cHostingServicePath = "/kvas/k1_as/k1a/";
const char *const CHosting::cRegistrationServicePath = "/kvas/qv2as/reg/";

namespace {

QString hostingPassPhrase()
{
    return QString::fromStdString(KVLM::getDefaultPrivatePassPhrase());
}

QString hostingBaseUrl(const QString &host)
{
    return CRegistration::joinUrl(host, QString::fromLatin1(CHosting::cHostingServicePath));
}

void addHostingElement(QByteArray &body, const char *name, const QString &value)
{
    CRegServerAccess::appendElement(body, name, value);
}

// The own public key block without creating one; false (logged) on a key-store error other
// than a missing key.
bool exportOwnPublicKey(unsigned int deviceID, QString &block)
{
    // The key is filed in the key store under the unique name of the device.
    const QByteArray name = CRegistration::getMyUniqueDevice(int(deviceID)).toUtf8();
    KVLM store;
    CSVarbinGuard<CSVarchar> exported(store.exportKey(name.constData()));
    if (!exported->isNull()) {
        block = QString::fromLatin1(exported->getCString());
        return true;
    }
    block.clear();
    // A missing key counts as success with an empty block, and the caller then sends an empty
    // public key element. The error code belongs to the export above, so no other store call may
    // come in between.
    if (KVLM::keyNotFound(store.getError().getCode()))
        return true;
    QV_LOG_CRITICAL << "ERROR" << store.getError().getCode() << ":" << store.getError().getMessage();
    return false;
}

} // namespace

// Returns the code of the access object, which callers read as 0 for success. The text and reader
// pointers may be null when that form of the answer is not wanted. Address and key name stand in
// the opposite order in the constructor; both are strings, so the compiler would not notice a
// swap.
int CHosting::sendRequest(const QString &baseUrl, const QString &keyName, const char *command,
    QByteArray &body, const QString &passPhrase, QString *text, CXMLReader *reader)
{
    CRegServerAccess access(keyName, baseUrl, passPhrase);
    return access.sendRequest(command, body, text, reader);
}

int CHosting::sendPlainRequest(const QString &host, const QString &service, const char *command,
    QByteArray &body, QString *text, CXMLReader *reader)
{
    const QString base = hostingBaseUrl(host);
    // The address serves as key name as well. storeHostServerKey uses the same pair, and the two
    // must stay alike for the installed key to be found under this name.
    CRegServerAccess access(base, base, hostingPassPhrase());
    return access.sendPlainRequest(service, command, body, text, reader);
}

void CHosting::storeHostServerKey(const QString &host)
{
    const QString base = hostingBaseUrl(host);
    CRegServerAccess access(base, base, hostingPassPhrase());
    access.installServerKey();
}

// Returns -1 without sending anything when the key store fails; otherwise the code of the request.
// A device that has no key yet does not stop the call.
int CHosting::newSpace(unsigned int deviceID, const QString &baseUrl, const QString &unused,
    unsigned int repositoryID, const QString &contract, const QString &password, const QString &title,
    unsigned int sizeEstimate, const QString &version, const QString &keyName, const QString &userName,
    const QString &email, const QString &language, unsigned int userID, QString *answer)
{
    Q_UNUSED(unused)
    QString publicKey;
    if (!exportOwnPublicKey(deviceID, publicKey))
        return -1;
    QByteArray body = "<enduser>";
    addHostingElement(body, "deviceid", QString::number(deviceID));
    addHostingElement(body, "email", email);
    CRegServerAccess::appendElement(body, "language", language.toLatin1());
    addHostingElement(body, "username", userName);
    body += "<firstname></firstname><lastname></lastname><birthday></birthday><gender></gender>";
    addHostingElement(body, "id", QString::number(userID));
    addHostingElement(body, "publickey", publicKey);
    body += "</enduser><repository>";
    addHostingElement(body, "id", QString::number(repositoryID));
    addHostingElement(body, "contract", contract);
    addHostingElement(body, "password", password);
    body += "</repository><space>";
    addHostingElement(body, "title", title);
    addHostingElement(body, "sizeestimate", QString::number(sizeEstimate));
    addHostingElement(body, "version", version);
    body += "</space>";
    return sendRequest(baseUrl, keyName, "newspace", body, hostingPassPhrase(), answer, nullptr);
}

QString CHosting::getSpaceStatistic(
    int deviceID, const QString &server, const QString &version, const QString &spaceList)
{
    const QString host = CRegistration::right(server, "://");
    if (!server.contains(QLatin1String("qvp://"))) {
        QByteArray body = "<space>";
        addHostingElement(body, "version", version);
        addHostingElement(body, "list", spaceList);
        body += "</space>";
        QString text;
        if (sendPlainRequest(host, QStringLiteral("/"), "GetSpaceStatistik", body, &text, nullptr) != 0)
            return QString();
        return text;
    }
    CXMLReader reader;
    // The body is taken by non-const reference, so even an empty one has to be a named variable.
    QByteArray empty;
    if (sendPlainRequest(host, QStringLiteral("service"), "getServerName", empty, nullptr, &reader) != 0)
        return QString();
    const QString serverName = reader.getValue(QStringLiteral("servername"));
    // The server answered but gave no name. The caller gets a regular answer with the space id -1,
    // which differs from the empty string of a failed request.
    if (serverName.isEmpty())
        return QStringLiteral(
            "<quorvex><spacelist><space><spaceid>-1</spaceid></space></spacelist></quorvex>");
    QString publicKey;
    if (!exportOwnPublicKey(unsigned(deviceID), publicKey))
        return QString();
    QByteArray body = "<enduser>";
    addHostingElement(body, "deviceid", QString::number(deviceID));
    addHostingElement(body, "publickey", publicKey);
    body += "</enduser><space>";
    addHostingElement(body, "version", version);
    addHostingElement(body, "list", spaceList);
    body += "</space>";
    QString text;
    if (sendRequest(
            hostingBaseUrl(host), serverName, "getSpaceStatistic", body, hostingPassPhrase(), &text, nullptr)
        != 0)
        return QString();
    return text;
}

QString CHosting::sendNotification(int deviceID, const QString &passwordHash, const QString &clientVersion,
    const QString &distributor, const QString &host, int type, const QString &receivers,
    const QString &subject, const QString &text)
{
    QByteArray body = "<enduser>";
    addHostingElement(body, "clientversion", clientVersion);
    addHostingElement(body, "distributor", distributor);
    body += "</enduser><message>";
    addHostingElement(body, "type", QString::number(type));
    CRegServerAccess::appendElement(body, "recievers", receivers.toLatin1());
    // Mail header form for text beyond ASCII: the subject's UTF-8 bytes in Base64 between fixed
    // marks. "Hi" becomes =?UTF-8?B?SGk=?=.
    CRegServerAccess::appendElement(body, "subject", "=?UTF-8?B?" + subject.toUtf8().toBase64() + "?=");
    CRegServerAccess::appendElement(body, "text", text.toLatin1());
    body += "</message>";
    CRegServerAccess access(QString::fromLatin1(CRegServerAccess::cMasterKeyName),
        CRegistration::joinUrl(host, QString::fromLatin1(cRegistrationServicePath)), hostingPassPhrase());
    access.setAddressSetting(QStringLiteral("communication/notificationServer"));
    CXMLReader reader;
    // This call reports success as true, whereas sendRequest reports it as 0; the two tests must
    // not be mixed up.
    if (!access.sendAuthorizedRequest("sendNotification", body, passwordHash, deviceID, nullptr, &reader))
        return QString();
    // The caller gets a small new document, not the server's own. The reader's values are escaped
    // again, since a "<" in the failure list would otherwise break it.
    const QByteArray answer = "<?xml version='1.0' encoding='UTF-8' ?><quorvex><status>"
        + CRegServerAccess::xmlEscape(reader.getValue(QStringLiteral("intresult")).toUtf8())
        + "</status><failurelist>"
        + CRegServerAccess::xmlEscape(reader.getValue(QStringLiteral("failurelist")).toUtf8())
        + "</failurelist></quorvex>";
    const int zero = answer.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? answer : answer.left(zero));
}

// Accepts only names that stay inside the folder they are appended to. A null character is refused
// because the system's file calls would end the name there. Two dots within a longer name, as in
// "a..b", are allowed.
bool CHosting::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Takes the content as Base64. Problems are only logged, so the caller does not learn whether a
// file was written.
void CHosting::writeFileToDisk(const QString &content, const QString &path)
{
    // An absent element arrives here as empty text; returning keeps a file already on disk from
    // being replaced by nothing.
    if (content.isEmpty())
        return;
    KVLM store;
    CSVarbinGuard<CSVarchar> text;
    // The temporary Latin-1 copy lives until the end of this condition, long enough for the call;
    // its pointer must not be kept beyond it.
    if (!text->setCString(content.toLatin1().constData()))
        return;
    CSVarbinGuard<CSVarbin> bytes(store.b64Decode(*text));
    if (bytes->isNull()) {
        QV_LOG_WARNING << "ERROR" << store.getError().getCode() << ":" << store.getError().getMessage();
        return;
    }
    CSErrorBuffer error;
    if (!CSFileDump::writeFileAtomic(QFile::encodeName(path).constData(), *bytes, error))
        QV_LOG_WARNING << "Error writing media file to disk: " << error.getCode() << ":"
                       << error.getMessage();
}

// Returns 1 only when the request itself fails. Refused names and files that could not be written
// still end in 0. The folder needs its closing separator, because names are appended to it
// directly.
int CHosting::getMediaUpdate(int deviceID, const QString &host, const QString &version,
    const QString &mediaFolder, const QString &distributor, const QString &language)
{
    QByteArray body = "<enduser>";
    addHostingElement(body, "deviceid", QString::number(deviceID));
    addHostingElement(body, "version", version);
    addHostingElement(body, "distrib", distributor);
    addHostingElement(body, "language", language);
    body += "</enduser>";
    CXMLReader reader;
    CRegServerAccess access(QString::fromLatin1(CRegServerAccess::cMasterKeyName),
        CRegistration::joinUrl(host, QString::fromLatin1(cRegistrationServicePath)), hostingPassPhrase());
    access.setAddressSetting(QStringLiteral("communication/mediaServer"));
    if (access.sendRequest("getMediaUpdate", body, nullptr, &reader) != 0)
        return 1;
    // Either item may be absent from the answer, and a refused name skips just its own item, so
    // the other is still processed.
    for (const char *element : {"main", "wizard"}) {
        const QDomNode node = reader.getNodeByTagName(QString::fromLatin1(element));
        if (node.isNull())
            continue;
        const QDomElement item = node.toElement();
        const QString name = item.firstChildElement(QStringLiteral("name")).text();
        // The name comes from the server and becomes part of a path, so it is checked before
        // either file is written.
        if (!isPlainFileName(name)) {
            QV_LOG_WARNING << "media file name refused:"
                           << qPrintable(CRegServerAccess::xmlEscape(name.left(64).toUtf8()));
            continue;
        }
        writeFileToDisk(item.firstChildElement(QStringLiteral("file")).text(), mediaFolder + name);
        writeFileToDisk(item.firstChildElement(QStringLiteral("html")).text(),
            mediaFolder + CRegistration::left(name, ".") + QStringLiteral(".html"));
    }
    return 0;
}
