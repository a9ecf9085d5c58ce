// The device's own key pair and the public keys of other devices.

#include "CRegistration.h"

#include "CRegServerAccess.h"

#include "IniFile/CXMLReader.h"
#include "cryptography/keystore/CSVarbinGuard.h"
#include "cryptography/keystore/KVLM.h"
#include "threading/LogMessageTemplate.h"

namespace {

const char *const cPublicKeyEndLine = "-----END KVLM PUBLIC KEY BLOCK-----";

// The error is read from the store object itself, so pass the same KVLM instance on which the call
// failed.
void logDeviceKeyError(KVLM &store, QtMsgType level = QtCriticalMsg)
{
    QV_LOG(level) << "ERROR" << store.getError().getCode() << ":" << store.getError().getMessage();
}

} // namespace

// Device 42 gives "42::" followed by cMasterServerName; creating, exporting and deleting the own
// key must agree on this name.
QString CRegistration::getMyUniqueDevice(int deviceID)
{
    // Whatever registration server is in use, the own key carries the main server's name.
    return QString::number(deviceID) + QStringLiteral("::") + QString::fromLatin1(cMasterServerName);
}

// Tries an export first and generates a key pair only if none exists and create is set, so
// repeated calls return the same key. An empty text means no key or an error.
QString CRegistration::getMyPublicKey(int deviceID, bool create)
{
    if (!m_KeyStoreOpen)
        return QString();
    const QByteArray name = getMyUniqueDevice(deviceID).toUtf8();
    KVLM store;
    CSVarbinGuard<CSVarchar> block(store.exportKey(name.constData()));
    if (!block->isNull())
        return QString::fromLatin1(block->getCString());
    // Only "not found" may lead on to generating. With any other error the key may well exist, and
    // a second one under the same name must not follow.
    if (!KVLM::keyNotFound(store.getError().getCode())) {
        logDeviceKeyError(store);
        return QString();
    }
    if (!create)
        return QString();
    const QByteArray owner = "Quorvex User #" + QByteArray::number(deviceID);
    const std::string passPhrase = KVLM::getDefaultPrivatePassPhrase();
    if (!store.generateKey(owner.constData(), "This key was created by your Quorvex software",
            name.constData(), passPhrase.c_str())) {
        logDeviceKeyError(store);
        return QString();
    }
    // The guard still holds the null result of the first export, so the new key has to be exported
    // again before its block can be returned.
    block.reset(store.exportKey(name.constData()));
    if (block->isNull()) {
        logDeviceKeyError(store);
        return QString();
    }
    return QString::fromLatin1(block->getCString());
}

// Never creates a key. The signedness of the argument picks the overload: an int gives the block
// as exported, an unsigned int gives it after chopAfter at the end line.
QString CRegistration::extractPublicKey(int deviceID)
{
    return getMyPublicKey(deviceID, false);
}

QString CRegistration::extractPublicKey(unsigned int deviceID)
{
    QString block = getMyPublicKey(int(deviceID), false);
    chopAfter(block, cPublicKeyEndLine);
    return block;
}

void CRegistration::removeMyKey(int deviceID)
{
    if (!m_KeyStoreOpen)
        return;
    const QByteArray name = getMyUniqueDevice(deviceID).toUtf8();
    KVLM store;
    store.deleteKey(name.constData());
}

// Fetches another device's public key into the key store. "17::Main" is split into id "17" and
// server "Main"; without "::" the whole text counts as the server. Nothing is returned, so a
// caller such as sendToDevice notices a failure only when encrypting for that name.
void CRegistration::installUserKey(int deviceID, QString passwordHash, QString deviceAtServer)
{
    const QString requested = left(deviceAtServer, "::");
    const QString server
        = deviceAtServer.contains(QLatin1String("::")) ? right(deviceAtServer, "::") : deviceAtServer;
    // The server is selected before the request, since the key is asked from the server named in
    // deviceAtServer.
    setRegServer(deviceAtServer);
    QByteArray body = "<device>";
    CRegServerAccess::appendElement(body, "id", requested);
    body += "</device>";
    CXMLReader reader;
    if (!exchangeAuthorized("getkey", body, passwordHash, unsigned(deviceID), nullptr, &reader))
        return;
    const QByteArray block = reader.getValue(QStringLiteral("publickey")).toUtf8();
    // The key is looked up as "<device id>::<server>": a block under any other name
    // (another device's, a server's, this device's own) is refused.
    const QByteArray expected = (requested + QStringLiteral("::") + server).toUtf8();
    KVLM store;
    // A refused block is logged as a warning only, while errors of the own key keep the critical
    // default level.
    if (!store.importKey(block.constData(), expected.constData()))
        logDeviceKeyError(store, QtWarningMsg);
}

// Asks the server named in userAtServer for a device of that user; send starts its walk over the
// devices with this id. A failed exchange gives -1, which ends that walk before anything is sent.
int CRegistration::getDeviceID(
    int deviceID, QString passwordHash, QString userAtServer, QString clientVersion)
{
    const QString user = left(userAtServer, "::");
    setRegServer(userAtServer);
    QByteArray body = "<enduser>";
    CRegServerAccess::appendElement(body, "username", user);
    CRegServerAccess::appendElement(body, "clientversion", clientVersion);
    body += "</enduser>";
    CXMLReader reader;
    if (!exchangeAuthorized("getdeviceid", body, passwordHash, unsigned(deviceID), nullptr, &reader))
        return -1;
    return requiredIntValue(reader, "id");
}
