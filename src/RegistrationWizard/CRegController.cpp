/*
 * Takes a device through its registration and keeps the state of the set-up pages between the
 * steps. readInSetupFile supplies the server address that hasRegServerConnection tests.
 * registration and reRegistration send the password hash, let readAccountAnswer check the answer
 * and pass a good one to storeAccount, which sets m_DeviceID and writes the start-up file. Later
 * requests, such as activation or getDepot, authenticate with m_DeviceID and a hash computed anew
 * from m_UserPassword, so both must still be set. The result flags feed allChecksSuccessful and
 * cancelActivation.
 */
#include "CRegController.h"

#include "CRegControllerClient.h"
#include "CSetupWriter.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "IniFile/CPasswordDigest.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "IniFile/CXMLReader.h"
#include "cryptography/CHasher.h"
#include "gui/forms/COpenUrl.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <unistd.h>

const char *const CRegController::C_DEFAULT_INIFILENAME = "setup.ini";

namespace {

const char *const cUnknownDevice = "unknown_device";
const char *const cStartupFile = "startUp.xml";
const char *const cStartupFileOld = "startUp.xml.old";
const char *const cKeyStoreFile = "KVLM.Keys";
// Server answers are logged only this far.
const int cLoggedAnswerLength = 512;
// Longest e-mail address taken from the server.
const int cMaxEmailLength = 254;
// The two page counters stop at this value instead of running on.
const quint32 cMaxCount = 3;
// Longest address taken from an account answer.
const int cMaxUrlLength = 2048;

// A static inside a function is built on first use, so the factory can be set during start-up
// whatever the order of initialization.
CRegController::ClientFactory &clientFactory()
{
    static CRegController::ClientFactory factory;
    return factory;
}

std::unique_ptr<IRegControllerClient> makeClient()
{
    const CRegController::ClientFactory &factory = clientFactory();
    // An unset factory is an empty function and must not be called; the real client is the
    // fallback.
    if (factory)
        return factory();
    return std::unique_ptr<IRegControllerClient>(new CRegControllerClient);
}

QString loggedAnswer(const QString &answer)
{
    // An answer of 512 characters is logged whole; one of 513 becomes 512 characters plus the
    // three dots.
    return answer.length() > cLoggedAnswerLength ? answer.left(cLoggedAnswerLength) + QStringLiteral("...")
                                                 : answer;
}

// A registration-server id: a decimal number that fits 32 bits, else 0.
unsigned int serverID(const QString &text)
{
    // " 42 " gives 42, while "-1", "4294967296" and an empty text give 0. Callers read 0 as "no
    // id".
    bool ok = false;
    const unsigned int id = text.trimmed().toUInt(&ok, 10);
    return ok ? id : 0;
}

// A distributor code the server names: short, letters, digits, '-' and '_' only.
bool isDistributorCode(const QString &code)
{
    // An empty code passes as well, since the length may be 0.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{0,32}$"));
    return pattern.match(code).hasMatch();
}

// Line breaks and tabs are control characters, so the stored address stays on a single line. The
// form of the address itself is not tested.
bool isPlainAddress(const QString &email)
{
    if (email.length() > cMaxEmailLength)
        return false;
    for (const QChar c : email) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString clientVersion()
{
    return QV2GlobalData()->getProgramVersion();
}

} // namespace

// Affects only controllers built afterwards; an existing one keeps the client it was given. An
// empty factory brings back the default client.
void CRegController::setClientFactory(ClientFactory factory)
{
    clientFactory() = std::move(factory);
}

CRegController::CRegController(QObject *parent)
    : CRegController(makeClient(), parent)
{
}

// The controller owns the client and deletes it with itself. The pointer must not be null, as the
// requests use it without a test.
CRegController::CRegController(std::unique_ptr<IRegControllerClient> client, QObject *parent)
    : QObject(parent)
    , m_Registration(std::move(client))
    , m_DeviceID(0)
    , m_ShowEMail(false)
    , m_InternetOk(false)
    , m_RegServerOk(false)
    , m_UserNameOk(false)
    , m_Activated(false)
    , m_PasswordOk(false)
    , m_ActivationExists(false)
    , m_ActivationMailSent(false)
    , m_IsNewRegistration(false)
    , m_CountNextIdOnActivation(0)
    , m_CountNextIdOnInstCheck(0)
{
}

CRegController::~CRegController() = default;

// Returns the value after counting: 1, 2, 3 and then 3 for any further call, until resetFields
// starts again at zero.
quint32 CRegController::setCountCallNextIdOnActivation()
{
    m_CountNextIdOnActivation = qMin(m_CountNextIdOnActivation + 1, cMaxCount);
    return m_CountNextIdOnActivation;
}

quint32 CRegController::setCountCallNextIdOnInstCheck()
{
    m_CountNextIdOnInstCheck = qMin(m_CountNextIdOnInstCheck + 1, cMaxCount);
    return m_CountNextIdOnInstCheck;
}

// Clears what belongs to one registration attempt, both passwords included. The distributor and
// the server addresses stay, as they come from the installation and not from the user.
void CRegController::resetFields()
{
    QV_LOG_DEBUG;
    m_DeviceID = 0;
    m_UserName.clear();
    m_SessionCookie.clear();
    m_UserEMail.clear();
    m_InviteCode.clear();
    m_UserPassword.clear();
    m_TmpPassword.clear();
    m_DeviceName.clear();
    m_ActivationCode.clear();
    m_ShowEMail = false;
    m_InternetOk = false;
    m_RegServerOk = false;
    m_UserNameOk = false;
    m_Activated = false;
    m_PasswordOk = false;
    m_ActivationExists = false;
    m_ActivationMailSent = false;
    m_IsNewRegistration = false;
    m_CountNextIdOnActivation = 0;
    m_CountNextIdOnInstCheck = 0;
}

bool CRegController::readDeviceName()
{
    // gethostname is told of 100 bytes for a buffer of 101, which leaves room for the terminator.
    char name[101] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        m_DeviceName = QString::fromLatin1(cUnknownDevice);
        return false;
    }
    // POSIX leaves open whether a name that was cut ends with a zero byte, so one is set in any
    // case.
    name[sizeof(name) - 1] = '\0';
    m_DeviceName = QString::fromLocal8Bit(name);
    return true;
}

// A missing name does not stop the registration: the account is then sent and stored as
// "unknown_device".
void CRegController::readDeviceNameOrWarn()
{
    if (!readDeviceName())
        QV_LOG_WARNING << "Failed to read DeviceName from System!";
}

QString CRegController::getValidationString(int n) const
{
    // Seeded by the second: two strings asked for within one second are the same.
    QRandomGenerator generator(quint32(QDateTime::currentSecsSinceEpoch()));
    QString text;
    // The remainder runs from 0 to 24, so the letters go from A (65) to Y (89). With n at zero or
    // below the text is empty.
    for (int i = 0; i < n; ++i)
        text += QChar(65 + int(generator.generate() % 25));
    return text;
}

// True only if the distributor and the three server values are all present. The distributor comes
// from the global data and is set even when there is no file.
bool CRegController::readInSetupFile(const QString &path)
{
    const QString file = path.isEmpty() ? QString::fromLatin1(C_DEFAULT_INIFILENAME) : path;
    m_Distributor = QV2GlobalData()->getDistributor();
    // The set-up file is optional (an installation may bring one): without it the values stay
    // empty, which is no fault of the file; one that is there but cannot be read still is.
    if (!QFileInfo::exists(file)) {
        QV_LOG_DEBUG << "no set-up file" << file;
        // Values of an earlier read are dropped, so that they do not pass for the content of the
        // missing file.
        m_RegServerName.clear();
        m_InternetServerURL.clear();
        m_RegServerURL.clear();
        return false;
    }
    CSetupWriter *writer = new CSetupWriter(file);
    m_RegServerName = writer->getValue(C_XML_INI_REGSERVERNAME);
    m_InternetServerURL = writer->getValue(C_XML_INI_INTERNETSERVERURL);
    m_RegServerURL = writer->getValue(C_XML_INI_REGSERVERURL);
    delete writer;
    return !m_Distributor.isEmpty() && !m_RegServerName.isEmpty() && !m_RegServerURL.isEmpty()
        && !m_InternetServerURL.isEmpty();
}

QByteArray CRegController::passwordSalt()
{
    return CPasswordDigest::salt().toLatin1();
}

void CRegController::getCryptedPW(QByteArray &digest) const
{
    // The digest the core's password check and the socket API's login compute as well.
    digest = CPasswordDigest::digest(m_UserPassword);
}

// The salt follows the password and the text is hashed as Latin-1. Changing the order or the
// encoding gives another hash for the same password, and stored ones no longer match.
void CRegController::getCryptedSHA256PW(QByteArray &digest) const
{
    const QString salted = m_UserPassword + CPasswordDigest::salt();
    digest.clear();
    CHasher::generateHash(salted.toLatin1(), digest, CHasher::eSHA256);
}

// Ends at the first zero byte, as a C string would: with a zero at index 10, only the first 10 of
// the 32 bytes remain. Whoever compares a digest with the stored text has to cut it the same way.
QString CRegController::sha256Text(const QByteArray &digest)
{
    const int zero = digest.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? digest : digest.left(zero));
}

bool CRegController::hasInternetConnection()
{
    // Lowered before the request, so an earlier success is not taken for the present state while
    // the call runs.
    m_InternetOk = false;
    m_InternetOk = m_Registration->checkInternetConnection() == 0;
    return m_InternetOk;
}

// Needs m_RegServerURL, so readInSetupFile has to come first.
bool CRegController::hasRegServerConnection()
{
    m_RegServerOk = false;
    m_RegServerOk = m_Registration->checkRegServer(QString::fromLatin1(m_RegServerURL.toLatin1())) == 0;
    return m_RegServerOk;
}

// The first two flags come from the connection checks, the last two from registration or
// reRegistration, so this can be true only after both stages.
bool CRegController::allChecksSuccessful() const
{
    return m_InternetOk && m_RegServerOk && m_UserNameOk && m_PasswordOk;
}

// Takes the first element of that name at any depth. A missing element and an empty one both give
// an empty text.
QString CRegController::getXMLValue(QDomDocument &document, const QString &tag)
{
    const QDomNodeList nodes = document.elementsByTagName(tag);
    if (nodes.isEmpty())
        return QString();
    const QDomElement element = nodes.at(0).toElement();
    return element.isNull() ? QString() : element.text();
}

// Returns the server's status, or 1 if the answer is unusable. Both ids are zeroed at once, but
// url and *distributor keep the caller's values when the answer is rejected before it is parsed.
// Status 0 without a usable device id also becomes 1.
int CRegController::readAccountAnswer(
    const QString &answer, QString &url, unsigned int &userID, unsigned int &deviceID, QString *distributor)
{
    userID = 0;
    deviceID = 0;
    if (answer.isEmpty()) {
        QV_LOG_WARNING << "Response is empty !!!";
        return 1;
    }
    QDomDocument document;
    // The bounds are checked before QDomDocument sees the text, because the parser would build the
    // whole tree of an oversized document first.
    if (!CXmlBounds::check(answer.toUtf8(), TXmlLimits::document(), nullptr) || !document.setContent(answer)
        || !answer.contains(QLatin1String("<quorvex>"))) {
        QV_LOG_WARNING << "Response not valid:" << loggedAnswer(answer);
        return 1;
    }
    bool ok = false;
    // A missing status element gives an empty text, which is no number and so counts as a failure,
    // not as 0.
    int result = getXMLValue(document, QStringLiteral("status")).toInt(&ok, 10);
    if (!ok) {
        QV_LOG_WARNING << "Status not valid:" << loggedAnswer(answer);
        result = 1;
    }
    userID = serverID(getXMLValue(document, QStringLiteral("userid")));
    deviceID = serverID(getXMLValue(document, QStringLiteral("deviceid")));
    url = getXMLValue(document, QStringLiteral("url"));
    if (url.length() > cMaxUrlLength) {
        QV_LOG_WARNING << "address of the answer refused: longer than" << cMaxUrlLength;
        url.clear();
    }
    // Only reRegistration asks for the code. A refused one empties *distributor rather than
    // leaving the old value.
    if (distributor) {
        const QString code = getXMLValue(document, QStringLiteral("distributor"));
        if (isDistributorCode(code)) {
            *distributor = code;
        } else {
            QV_LOG_WARNING << "distributor code of the answer refused:" << loggedAnswer(code);
            distributor->clear();
        }
    }
    // An account the server did not give a device id cannot be stored or withdrawn.
    if (result == 0 && deviceID == 0) {
        QV_LOG_WARNING << "Device id not valid:" << loggedAnswer(answer);
        result = 1;
    }
    return result;
}

// Puts the account into the global data, saves it and reads it back. md5 is stored as hexadecimal
// text, sha256 cut by sha256Text. A null distributor keeps the present one.
void CRegController::storeAccount(unsigned int userID, unsigned int deviceID, const QByteArray &md5,
    const QByteArray &sha256, const QString *distributor)
{
    CGlobalData *data = QV2GlobalData();
    m_DeviceID = deviceID;
    data->setRegServerUserID(userID);
    data->setRegServerDeviceID(deviceID);
    data->setLocalUserPasswordMD5(QString::fromLatin1(md5.toHex()));
    data->setLocalUserPasswordSHA256(sha256Text(sha256));
    data->setLocalUserName(m_UserName);
    data->setLocalDeviceName(m_DeviceName);
    // Each stored account gets a new global device id, also when the same machine registers again.
    data->setGlobalDeviceID(CGlobalIDGenerator::createGlobalID());
    data->setLocalUserEmail(m_UserEMail);
    if (distributor)
        data->setDistributor(*distributor);
    // After a failed save the file still holds the old state, and reading it back would replace
    // the account just set. This run therefore goes on with the values in memory.
    if (!data->saveStartupSettings()) {
        QV_LOG_WARNING << "saveStartupSettings failed";
        return;
    }
    // The start-up file cannot carry the control characters of the digest text: this run goes
    // on with the account as every later run (and every other device after its restart) reads it.
    if (!data->loadStartupSettings())
        QV_LOG_WARNING << "start-up file not read back";
}

// Registers a new user. m_PasswordOk is set without asking the server, so only m_UserNameOk
// depends on the outcome, and nothing is stored unless the result is 0.
int CRegController::registration(QString &url)
{
    QV_LOG_DEBUG << "enter";
    // The device id comes only from the server's answer: a failed request leaves none, so a
    // Cancel afterwards withdraws nothing.
    m_PasswordOk = true;
    m_UserNameOk = false;
    readDeviceNameOrWarn();
    QByteArray md5;
    QByteArray sha256;
    getCryptedPW(md5);
    getCryptedSHA256PW(sha256);
    CGlobalData *data = QV2GlobalData();
    const QString answer = m_Registration->tryRegistration(m_DeviceName, m_Distributor, m_UserName,
        qvVarCharMD5(md5), m_UserEMail, m_ShowEMail, clientVersion(), QLocale::system().name(),
        m_SessionCookie, data->getPlatform(), m_InviteCode);
    unsigned int userID = 0;
    unsigned int deviceID = 0;
    const int result = readAccountAnswer(answer, url, userID, deviceID, nullptr);
    m_UserNameOk = result == 0;
    if (result == 0)
        storeAccount(userID, deviceID, md5, sha256, nullptr);
    return result;
}

// Connects this device to an existing user. Status 0 stores the account; -7 sets
// m_ActivationExists and counts name and password as correct, but stores nothing; any other status
// marks both as wrong, since the server does not say here which one failed.
int CRegController::reRegistration(QString &url, bool removeDevice)
{
    QString distributor = QV2GlobalData()->getDistributor();
    readDeviceNameOrWarn();
    QByteArray md5;
    QByteArray sha256;
    getCryptedPW(md5);
    getCryptedSHA256PW(sha256);
    const QString answer = m_Registration->tryConnect(m_UserName, qvVarCharMD5(md5), m_TmpPassword,
        m_DeviceName, m_Distributor, clientVersion(), QV2GlobalData()->getPlatform(), removeDevice);
    unsigned int userID = 0;
    unsigned int deviceID = 0;
    int result = readAccountAnswer(answer, url, userID, deviceID, &distributor);
    m_ActivationExists = result == -7;
    m_UserNameOk = result == 0 || result == -7;
    m_PasswordOk = m_UserNameOk;
    if (result == 0)
        storeAccount(userID, deviceID, md5, sha256, &distributor);
    return result;
}

// Repeats the connection with removeDevice set and drops the address from the answer.
bool CRegController::getNewDeviceRegistration()
{
    QString url;
    return reRegistration(url, true) == 0;
}

int CRegController::sendPassword() const
{
    return m_Registration->sendPassword(m_UserName, m_UserEMail, clientVersion());
}

// Success is a result above zero here, not zero as in the activation calls. The flag also keeps
// cancelActivation from withdrawing the registration afterwards.
bool CRegController::getActivationMail()
{
    QV_LOG_DEBUG;
    QByteArray md5;
    getCryptedPW(md5);
    m_ActivationMailSent
        = m_Registration->getActivationMail(m_DeviceID, qvVarCharMD5(md5), clientVersion()) > 0;
    return m_ActivationMailSent;
}

// Ignores the result and leaves m_ActivationMailSent as it is, unlike getActivationMail.
void CRegController::onSendActivationAgain()
{
    QByteArray md5;
    getCryptedPW(md5);
    m_Registration->getActivationMail(m_DeviceID, qvVarCharMD5(md5), clientVersion());
}

bool CRegController::isActivatedbyLink()
{
    QV_LOG_DEBUG;
    QByteArray md5;
    getCryptedPW(md5);
    m_Activated = m_Registration->isActivatedbyLink(m_DeviceID, qvVarCharMD5(md5), clientVersion()) == 0;
    // The return value is the reverse of the flag: true means not activated yet. Read m_Activated
    // for the positive answer.
    return !m_Activated;
}

// An empty code is turned down without a request. After a successful activation the access key is
// fetched at once, but a failure of getDepot does not undo the activation.
bool CRegController::activateQV(const QString &code)
{
    if (code.isEmpty()) {
        m_Activated = false;
        return false;
    }
    m_ActivationCode = code;
    QByteArray md5;
    getCryptedPW(md5);
    QV_LOG_DEBUG << "before tryActivation";
    const int result = m_Registration->tryActivation(
        QString::fromLatin1(code.toLatin1()), m_DeviceID, qvVarCharMD5(md5), clientVersion());
    // The code is remembered only if the server took it.
    if (result != 0)
        m_ActivationCode.clear();
    else
        getDepot();
    m_Activated = result == 0;
    return m_Activated;
}

// The signal is sent on failure too, with false, so a waiting page always gets an answer.
void CRegController::onSetActivationFile(QString code)
{
    m_Activated = activateQV(code);
    emit activationChanged(m_Activated);
}

// Fetches the server access key that belongs to the account. False means an empty or unreadable
// document; the result of saving is not part of the return value.
bool CRegController::getDepot()
{
    QByteArray md5;
    getCryptedPW(md5);
    QV_LOG_DEBUG << "before getDepot";
    const QString document = m_Registration->getDepot(m_DeviceID, qvVarCharMD5(md5), clientVersion());
    if (document.isEmpty())
        return false;
    CGlobalData *data = QV2GlobalData();
    CServerAccessKeyFile key;
    // The key file gets the stored user name and the master pass phrase before the document is
    // loaded.
    key.setCryptUserName(data->getLocalUserName());
    key.setCryptPassPhrase(data->getQuorvexMasterPassPhrase());
    if (!key.loadFromString(document))
        return false;
    // An access key of that name stays as it is.
    key.save(data->getDefaultSAKName(), true, false);
    return true;
}

// Brings the stored e-mail address up to date. It returns true in every case, so the result does
// not tell whether an address was found or saved.
bool CRegController::getInfo()
{
    QByteArray md5;
    getCryptedPW(md5);
    const QString answer
        = m_Registration->getinfo(m_DeviceID, qvVarCharMD5(md5), m_DeviceID, clientVersion());
    if (answer.isEmpty())
        return true;
    CXMLReader reader;
    if (!reader.loadInXMLByString(answer))
        return true;
    const QString email = reader.getValueByTag(QStringLiteral("email"));
    if (email.isEmpty())
        return true;
    if (!isPlainAddress(email)) {
        QV_LOG_WARNING << "e-mail address of the account information refused";
        return true;
    }
    CGlobalData *data = QV2GlobalData();
    // The address takes effect in memory first; if saving fails, it lasts only for this run.
    data->setLocalUserEmail(email);
    if (!data->saveStartupSettings())
        QV_LOG_WARNING << "saveStartupSettings failed";
    return true;
}

bool CRegController::getMediaUpdate()
{
    CGlobalData *data = QV2GlobalData();
    return m_Registration->getMediaUpdate(m_DeviceID, data->getMediaServerUrl(), clientVersion(),
               data->localMediaFileFolder(true), data->getDistributor(),
               data->getSelectedLanguage().toLower())
        == 0;
}

// Withdraws the account at the server and then deletes its local files. Without a device id or a
// password there is nothing to authenticate with, and nothing happens. The local part goes ahead
// whatever the server answers.
void CRegController::removeActivation()
{
    if (m_DeviceID == 0 || m_UserPassword.isEmpty())
        return;
    QByteArray md5;
    getCryptedPW(md5);
    QV_LOG_DEBUG;
    m_Registration->removeRegistration(m_DeviceID, qvVarCharMD5(md5), clientVersion());
    CGlobalData *data = QV2GlobalData();
    // Only the start-up file that holds this device is ours to delete.
    if (data->getRegServerDeviceID() != m_DeviceID) {
        QV_LOG_WARNING << "start-up file holds another device; kept";
        return;
    }
    const QString folder = data->getUserAppPath();
    // Without a start-up file the key store file is left alone too.
    if (!QFileInfo::exists(folder + QLatin1String(cStartupFile)))
        return;
    QFile::remove(folder + QLatin1String(cStartupFile));
    QFile::remove(folder + QLatin1String(cStartupFileOld));
    QFile::remove(folder + QLatin1String(cKeyStoreFile));
}

// Withdraws only a new registration whose activation mail has not gone out; a device connected to
// an existing user is kept.
void CRegController::cancelActivation()
{
    if (m_IsNewRegistration && !m_ActivationMailSent)
        removeActivation();
}

bool CRegController::openServerUrl(const QString &url)
{
    // Strict mode rejects a malformed address, where the default mode would try to repair it.
    // isAllowed then has to approve it, since the text comes from the server's answer.
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || !COpenUrl::isAllowed(address, false)) {
        QV_LOG_WARNING << "address of the registration server not opened";
        return false;
    }
    return COpenUrl::openUrl(address);
}
