#include "CRegistration.h"
#include "CRegServerAccess.h"
#include "KeyFileLock.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CXMLReader.h"
#include "cryptography/keystore/CSFileDump.h"
#include "cryptography/keystore/CSVarbinGuard.h"
#include "cryptography/keystore/KVLM.h"
#include "misc/CServerAddress.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

const char *const CRegistration::cMasterServerName = "QuorvexMaster";

namespace {

// The registration host and path shared by every client object, under one lock.
struct SRegServerLocation
{
    QMutex mutex;
    QString url;
    QString path;
};

SRegServerLocation &regServerLocation()
{
    static SRegServerLocation location;
    return location;
}

// The content of a test file in the working folder (up to its first zero byte); empty
// when it cannot be read. Read only when the settings allow the test files.
QString readWorkingFolderFile(const char *name, bool allowed)
{
    if (!allowed)
        return QString();
    const QByteArray path = QFile::encodeName(QDir::current().filePath(QString::fromLatin1(name)));
    CSVarbinGuard<CSVarbin> content;
    CSErrorBuffer error;
    if (!CSFileDump::readFile(path.constData(), &*content, error) || content->isNull())
        return QString();
    QByteArray bytes(content->getData(), content->getSize());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes).trimmed();
}

void logRegistrationKeyStoreError(KVLM &store, QtMsgType level)
{
    QV_LOG(level) << "ERROR" << store.getError().getCode() << ":" << store.getError().getMessage();
}

} // namespace

CRegistration::CRegistration()
    : CRegistration(CRegistrationOptions())
{
}

CRegistration::CRegistration(const CRegistrationOptions &options)
    : m_RegServerAccess(nullptr)
    , m_Options(options)
    , m_KeyStoreOpen(false)
{
    initRegistration();
    const QByteArray keyFile
        = QFile::encodeName(QV2GlobalData()->dataDirectory() + QStringLiteral("KVLM.Keys"));
    const QByteArray phrase = CIniFileSettings::instance()->getKeyStoreBlockPassPhrase();
    CSErrorBuffer error;
    if (!KVLM::initKVLM(phrase.constData(), keyFile.constData(), KeyFileLock::processLock(), error)) {
        QV_LOG_CRITICAL << "ERROR" << error.getCode() << ":" << error.getMessage();
        return;
    }
    m_KeyStoreOpen = true;
    makeAccess(QString::fromLatin1(CRegServerAccess::cMasterKeyName),
        getURLForRegServer(QString::fromLatin1(cMasterServerName)));
}

CRegistration::~CRegistration()
{
    delete m_RegServerAccess;
}

void CRegistration::makeAccess(const QString &keyName, const QString &url)
{
    delete m_RegServerAccess;
    m_RegServerAccess
        = new CRegServerAccess(keyName, url, QString::fromStdString(KVLM::getDefaultPrivatePassPhrase()));
    m_RegServerAccess->setAddressSetting(QString::fromLatin1(cRegServerAddressSetting));
    if (m_Options.clock)
        m_RegServerAccess->setClock(m_Options.clock);
}

void CRegistration::initRegistration()
{
    SRegServerLocation &location = regServerLocation();
    QMutexLocker locker(&location.mutex);
    if (!location.url.isEmpty())
        return;
    location.url = QV2GlobalData()->getRegServerUrl();
    location.path = QV2GlobalData()->getRegServerPath();
}

QString CRegistration::getHost()
{
    return hostAndPath().first;
}

QString CRegistration::getPath()
{
    return hostAndPath().second;
}

QPair<QString, QString> CRegistration::hostAndPath()
{
    // The test files are read anew at every call, when the settings allow them at all.
    const bool testFiles = CIniFileSettings::instance()->useRegServerTestHostFiles();
    QPair<QString, QString> result(readWorkingFolderFile("_testing_host.txt", testFiles),
        readWorkingFolderFile("_testing_path.txt", testFiles));
    SRegServerLocation &location = regServerLocation();
    QMutexLocker locker(&location.mutex);
    if (result.first.isEmpty())
        result.first = location.url;
    if (result.second.isEmpty())
        result.second = location.path;
    return result;
}

QString CRegistration::getURLForRegServer(const QString &serverName)
{
    Q_UNUSED(serverName)
    const QPair<QString, QString> location = hostAndPath();
    return joinUrl(location.first, location.second);
}

QString CRegistration::joinUrl(const QString &host, const QString &path)
{
    // A host or a URL; without a scheme the settings choose (https unless told otherwise). No host
    // is no server: "https://" joined with a page would make the page's name the host
    // ("https://service.htm"), and its look-up would leave the machine.
    const CServerAddress server
        = CServerAddress::parse(host, CIniFileSettings::instance()->getRegServerScheme());
    if (!server.isValid())
        return QString();
    QString url = server.toString();
    if (!url.endsWith(QLatin1Char('/')) && !path.startsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url + path;
}

void CRegistration::setRegServer(const QString &server)
{
    if (!m_KeyStoreOpen)
        return;
    const QString name = server.contains(QLatin1String("::")) ? right(server, "::") : server;
    const QString url = getURLForRegServer(name);
    if (m_RegServerAccess && m_RegServerAccess->baseUrl() == url)
        return;
    makeAccess(QStringLiteral("regserver::") + name, url);
}

void CRegistration::setRegServerUrl(QString host)
{
    SRegServerLocation &location = regServerLocation();
    QMutexLocker locker(&location.mutex);
    location.url = host;
}

int CRegistration::checkRegServer(QString server)
{
    Q_UNUSED(server)
    return 0;
}

int CRegistration::getIntValueFromXML(CXMLReader *reader, const char *tag, int defaultValue)
{
    if (!reader)
        return defaultValue;
    const QString text = reader->getValue(QString::fromLatin1(tag));
    if (text.isEmpty())
        return defaultValue;
    return text.trimmed().toInt(nullptr, 10);
}

QString CRegistration::left(const QString &text, const char *separator)
{
    const int at = text.indexOf(QString::fromLatin1(separator));
    return at < 0 ? text : text.left(at);
}

QString CRegistration::right(const QString &text, const char *separator)
{
    const QString sep = QString::fromLatin1(separator);
    const int at = text.indexOf(sep);
    return at < 0 ? QString() : text.mid(at + sep.size());
}

void CRegistration::chopAfter(QString &text, const char *separator)
{
    const QString sep = QString::fromLatin1(separator);
    const int at = text.indexOf(sep);
    if (at >= 0)
        text.truncate(at + sep.size());
}

QString CRegistration::QStringToKVTUCS4(const QString &text)
{
    QString out;
    const QVector<uint> codePoints = text.toUcs4();
    for (const uint codePoint : codePoints)
        out += QStringLiteral("\\u") + QStringLiteral("%1").arg(codePoint, 4, 16, QLatin1Char('0'));
    return out;
}

bool CRegistration::hasAccess() const
{
    if (m_RegServerAccess)
        return true;
    QV_LOG_CRITICAL << "no registration server access: the key store is not open";
    return false;
}

void CRegistration::requireArmouredFor(unsigned int deviceID)
{
    KVLM store;
    const QByteArray name = getMyUniqueDevice(int(deviceID)).toUtf8();
    m_RegServerAccess->setArmouredAnswerRequired(store.keyExist(name.constData()));
}

int CRegistration::intResult(CXMLReader &reader, bool exchanged)
{
    // A result that is no number is no success either.
    return exchanged ? requiredIntValue(reader, "intresult") : -1;
}

int CRegistration::requiredIntValue(CXMLReader &reader, const char *tag)
{
    const QString value = reader.getValue(QString::fromLatin1(tag));
    bool numeric = false;
    const int result = value.trimmed().toInt(&numeric, 10);
    if (value.isEmpty() || !numeric) {
        // The server's answer, refused.
        QV_LOG_WARNING << qPrintable(
            QStringLiteral("ERROR in XML. Expected <%1>-value is missing: ").arg(QString::fromLatin1(tag)))
                       << qPrintable(QLatin1Char('"') + m_RegServerAccess->answerForLog(reader.toString())
                              + QLatin1Char('"'));
        return -1;
    }
    return result;
}

bool CRegistration::exchangeAuthorized(const char *command, QByteArray &body, const QString &passwordHash,
    unsigned int deviceID, QString *text, CXMLReader *reader)
{
    if (!hasAccess())
        return false;
    requireArmouredFor(deviceID);
    return m_RegServerAccess->sendAuthorizedRequest(command, body, passwordHash, int(deviceID), text, reader);
}

QByteArray CRegistration::encryptForMainServer(const QString &message, int &failure)
{
    // Messages for the main server may be the first thing a client sends it.
    if (m_KeyStoreOpen)
        CRegServerAccess::ensurePinnedMasterKey();
    int error = 0;
    const QByteArray block = encrypt(message, QString::fromLatin1(CRegServerAccess::cMasterKeyName), &error);
    failure = block.isEmpty() ? (error < 0 ? error : -1) : 0;
    return block;
}

int CRegistration::sendRequest(const char *command, QByteArray &body)
{
    if (!hasAccess())
        return -1;
    m_RegServerAccess->setArmouredAnswerRequired(false);
    CXMLReader reader;
    const bool exchanged = m_RegServerAccess->sendRequest(command, body, nullptr, &reader) == 0;
    return intResult(reader, exchanged);
}

int CRegistration::sendAuthorizedRequest(
    const char *command, QByteArray &body, const QString &passwordHash, unsigned int deviceID)
{
    CXMLReader reader;
    const bool exchanged = exchangeAuthorized(command, body, passwordHash, deviceID, nullptr, &reader);
    return intResult(reader, exchanged);
}

QString CRegistration::sendAuthorizedRequestGetString(
    const char *command, QByteArray &body, const QString &passwordHash, unsigned int deviceID)
{
    QString text;
    if (!exchangeAuthorized(command, body, passwordHash, deviceID, &text, nullptr))
        return QString();
    chopAfter(text, "</quorvex>");
    return text;
}

QByteArray CRegistration::encrypt(QString text, QString keyName, int *error)
{
    const QByteArray plain = text.toUtf8();
    const QByteArray name = keyName.toUtf8();
    KVLM store;
    CSVarbinGuard<CSVarchar> block(store.encrypt(plain.constData(), name.constData()));
    if (block->isNull()) {
        if (error)
            *error = store.getError().getCode();
        // A member's device key the server did not hand out is missing, not broken.
        logRegistrationKeyStoreError(
            store, KVLM::keyNotFound(store.getError().getCode()) ? QtWarningMsg : QtCriticalMsg);
        return QByteArray();
    }
    return QByteArray(block->getCString());
}

QString CRegistration::decrypt(QString block)
{
    const QByteArray armoured = block.toUtf8();
    KVLM store;
    CSVarbinGuard<CSVarchar> plain(store.decrypt(armoured.constData()));
    if (plain->isNull()) {
        // A block that is not for this device, refused; a poll meets it again until it is gone.
        logRegistrationKeyStoreError(store, m_DecryptSpell.level(0));
        return QString();
    }
    m_DecryptSpell.end(0);
    return QString::fromLatin1(plain->getCString());
}
