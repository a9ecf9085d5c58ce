#include "CRegServerAccess.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CXMLReader.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "cryptography/keystore/CSVarbinGuard.h"
#include "cryptography/keystore/KVLM.h"
#include "misc/CPrototypeFactory.h"
#include "threading/CLogThrottle.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVDeferredDelete.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <cstring>
#include <memory>

const char *const CRegServerAccess::cMasterKeyName = "regserver::QuorvexMaster";

namespace {

// Why an answer is refused (the detail of its spell).
enum ERefusedAnswer
{
    eAnswerSize = 1,
    eAnswerUndecryptable,
    eAnswerPlain,
    eAnswerNoXml,
    eAnswerCodeNoNumber,
    eAnswerNoBlock
};

// Spells of what a server answers (see CRegServerSpell).
enum EAnswerSpell
{
    eSpellAnswerRefused,
    eSpellServerCode
};

// The key store's last error as "ERROR <code> : <message>", at the level its cause calls for.
void logKeyStoreError(KVLM &store, QtMsgType level)
{
    QV_LOG(level) << "ERROR" << store.getError().getCode() << ":" << store.getError().getMessage();
}

// A refused request is told once in this time for each setting.
const qint64 cRefusalLogIntervalMs = 10 * 60 * 1000;

// Bytes up to the first zero byte.
QByteArray upToZeroByte(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

} // namespace

CRegServerAccess::CRegServerAccess(
    const QString &keyName, const QString &baseUrl, const QString &passPhrase, QObject *parent)
    : QObject(parent)
    , rsa_KeyName(keyName)
    , rsa_PassPhrase(passPhrase)
    , rsa_Version(cVersion)
    , rsa_Protocol(nullptr)
{
    // The protocol object takes its time-out once, at its initialisation: so does the bound.
    m_WaitLimitMs = int(qMin<quint64>(CIniFileSettings::instance()->getTimeOut(), 3600000)) + cWaitMarginMs;
    m_WaitLimit.setSingleShot(true);
    connect(&m_WaitLimit, &QTimer::timeout, this, &CRegServerAccess::onWaitLimit);

    AProtocol *made = CPrototypeFactory<AProtocol, false>::instance()->make(0);
    CHttp *http = qobject_cast<CHttp *>(made);
    if (!http) {
        delete made;
        QV_LOG_CRITICAL << "Could not get a http-Object!";
        return;
    }
    rsa_Protocol = http;
    bool connectionResult
        = bool(connect(rsa_Protocol, &AProtocol::doInternalError, this, &CRegServerAccess::onInternalError));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(connect(rsa_Protocol, &AProtocol::doProxyAuthenticationFailed, this,
        &CRegServerAccess::onProxyAuthenticationFailed));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(connect(rsa_Protocol, &AProtocol::doTimeOut, this, &CRegServerAccess::onTimeOut));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(
        connect(rsa_Protocol, &AProtocol::doPostSuccessful, this, &CRegServerAccess::onOperationSuccessful));
    QV_THROW_ASSERT(connectionResult);
    rsa_BaseUrl = baseUrl;
}

CRegServerAccess::~CRegServerAccess()
{
    if (rsa_Protocol) {
        disconnect(rsa_Protocol, nullptr, this, nullptr);
        rsa_Protocol->abort();
        // Made in the thread that made this access, which may have ended by now (a log poller's
        // owner that stopped first).
        qvDeleteInItsThread(rsa_Protocol);
        rsa_Protocol = nullptr;
    }
}

void CRegServerAccess::abort()
{
    if (rsa_Protocol)
        rsa_Protocol->abort();
}

QString CRegServerAccess::timeNow()
{
    return timeNow(QDateTime::currentDateTimeUtc());
}

QString CRegServerAccess::timeNow(const QDateTime &now)
{
    return now.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).left(22);
}

QByteArray CRegServerAccess::xmlEscape(const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void CRegServerAccess::appendElement(QByteArray &body, const char *name, const QByteArray &value)
{
    body += '<';
    body += name;
    body += '>';
    body += xmlEscape(value);
    body += "</";
    body += name;
    body += '>';
}

void CRegServerAccess::appendElement(QByteArray &body, const char *name, const QString &value)
{
    appendElement(body, name, value.toUtf8());
}

QString CRegServerAccess::answerForLog(const QString &document) const
{
    // A decrypted answer may hold keys of spaces and accounts: only its size is logged.
    if (m_LastAnswerArmoured)
        return QStringLiteral("<encrypted answer of %1 characters>").arg(document.size());
    return CHttp::logExcerpt(document.toUtf8());
}

bool CRegServerAccess::buildMessage(const char *command, const QByteArray &body, QByteArray &out) const
{
    const QDateTime now = m_Clock ? m_Clock() : QDateTime::currentDateTimeUtc();
    out += "<?xml version='1.0' encoding='UTF-8' ?>";
    out += "<quorvex>";
    out += "<version>" + QByteArray::number(rsa_Version) + "</version>";
    if (command)
        out += QByteArray("<command>") + command + "</command>";
    out += "<requesttime>" + timeNow(now).toLatin1() + "</requesttime>";
    if (!body.isEmpty())
        out += body;
    out += "</quorvex>";
    return true;
}

bool CRegServerAccess::mayAsk(const QString &settingKey, const char *what)
{
    // A local account has no device at a registration server, and the built-in addresses know
    // nothing of it: only an address the user set is asked.
    if (settingKey.isEmpty() || !QV2GlobalData()->isLocalAccount()
        || CIniFileSettings::instance()->isSetByUser(settingKey))
        return true;
    // Roads that meet this again and again (a network change asks for a ping) say so once a while.
    static QMutex mutex;
    static CLogThrottle throttle(cRefusalLogIntervalMs);
    static QElapsedTimer clock;
    QMutexLocker locker(&mutex);
    if (!clock.isValid())
        clock.start();
    int heldBack = 0;
    if (throttle.admit(settingKey, clock.elapsed(), &heldBack))
        QV_LOG_WARNING << "local account: no server set" << QStringLiteral("(\"%1\"):").arg(settingKey)
                       << what << "not sent"
                       << (heldBack > 0 ? QStringLiteral("(%1 more since the last such line)").arg(heldBack)
                                        : QString());
    return false;
}

bool CRegServerAccess::sendAndReceive(const QString &path, const QByteArray &bytes, QByteArray &answer)
{
    if (!mayAsk(m_AddressSetting, "request"))
        return false;
    // No host is no server: a page joined to a bare scheme would be taken for the host.
    if (rsa_BaseUrl.isEmpty() || QUrl(rsa_BaseUrl).host().isEmpty()) {
        QV_LOG_WARNING << "no server address: request not sent";
        return false;
    }
    CTransferUrl2 url;
    url.setUrl(rsa_BaseUrl + path);
    // No protocol object is ours to answer for; an address that makes no URL is the one given.
    if (!rsa_Protocol || !url.isValid()) {
        QV_LOG(rsa_Protocol ? QtWarningMsg : QtCriticalMsg) << "Failed to makeURL!";
        return false;
    }
    if (rsa_Loop.isRunning()) {
        qvPrintAssert("!rsa_Loop.isRunning()", __FILE__, __LINE__);
        return false;
    }
    url.setKVID(QString());
    rsa_Reply.clear();
    m_Outcome = -1;
    QByteArray data = bytes;
    rsa_Protocol->uploadPerPost(url, data);
    if (m_Outcome < 0) {
        m_WaitLimit.start(m_WaitLimitMs);
        rsa_Loop.exec();
        m_WaitLimit.stop();
    }
    const int code = m_Outcome;
    m_Outcome = -1;
    if (code != 0) {
        // The cause was logged at its own level when the exchange ended.
        QV_LOG_WARNING << "rsa_Loop != 0";
        return false;
    }
    if (rsa_Reply.isEmpty() || rsa_Reply.size() > cMaxAnswerSize) {
        // What the server sent, refused.
        QV_LOG_WARNING << "Invalid rsa_Reply.size()" << rsa_Reply.size();
        rsa_Reply.clear();
        return false;
    }
    answer = rsa_Reply;
    rsa_Reply.clear();
    return true;
}

void CRegServerAccess::finish(int code)
{
    if (m_Outcome >= 0)
        return;
    m_Outcome = code;
    if (rsa_Loop.isRunning())
        rsa_Loop.exit(code);
}

void CRegServerAccess::onOperationSuccessful(QByteArray data)
{
    if (m_Outcome >= 0)
        return;
    rsa_Reply = data;
    CNetworkState::instance()->setRegserverState(CNetworkState::eReachable);
    finish(0);
}

void CRegServerAccess::onInternalError(AProtocol::TInternalErrorType error)
{
    // A server that cannot be reached (no network, none at that address) is a state of the
    // network, followed by the registration server state; any other error is the server's answer,
    // refused: neither is a fault of ours.
    QV_LOG_WARNING << "Error while Reg-Server-Operation..." << int(error);
    CNetworkState::instance()->setRegserverState(CNetworkState::eNotReachable);
    finish(1);
}

void CRegServerAccess::onProxyAuthenticationFailed()
{
    // The proxy the person set refuses the login the person gave.
    QV_LOG_WARNING << "Proxy authentication failed...";
    CNetworkState::instance()->setRegserverState(CNetworkState::eNotReachable);
    finish(1);
}

void CRegServerAccess::onTimeOut()
{
    QV_LOG_WARNING << "Reg-Server-Operation timed out...";
    CNetworkState::instance()->setRegserverState(CNetworkState::eNotReachable);
    finish(1);
}

void CRegServerAccess::onWaitLimit()
{
    // The protocol's own timer should have ended the wait long ago.
    abort();
    onTimeOut();
}

int CRegServerAccess::sendClearRequest(const QString &service, const QByteArray &bytes,
    QByteArray &answerBuffer, QString *text, CXMLReader *reader)
{
    Q_UNUSED(answerBuffer)
    m_LastAnswerArmoured = false;
    QByteArray answer;
    if (!sendAndReceive(service + QLatin1String(".htm"), bytes, answer)) {
        QV_LOG_WARNING << "Failed to sendAndReceive!";
        return -1;
    }
    return readAnswer(answer, text, reader);
}

int CRegServerAccess::readAnswer(const QByteArray &received, QString *text, CXMLReader *reader)
{
    // What a server answers is refused input when it is not an answer; a poll meets the same
    // again and again, so each kind is told once until an answer passes. (QV_LOG reads its level
    // twice: the spell's is taken once.)
    m_LastAnswerArmoured = false;
    if (received.isEmpty() || received.size() > cMaxAnswerSize) {
        const QtMsgType level = m_Spell.level(eSpellAnswerRefused, eAnswerSize);
        QV_LOG(level) << "Invalid rsa_Reply.size()" << received.size();
        return -1;
    }
    QByteArray answer = received;
    if (answer.startsWith("-----BEGIN ")) {
        KVLM store;
        const QByteArray block = upToZeroByte(answer);
        const QByteArray phrase = rsa_PassPhrase.toUtf8();
        CSVarbinGuard<CSVarchar> plain(store.decrypt(block.constData(), phrase.constData()));
        if (plain->isNull()) {
            logKeyStoreError(store, m_Spell.level(eSpellAnswerRefused, eAnswerUndecryptable));
            return -1;
        }
        answer = QByteArray(plain->getData(), plain->getSize());
        m_LastAnswerArmoured = true;
    } else if (m_ArmouredRequired) {
        // Anybody on the way can write a plain answer: none of its fields is read, not even
        // an error code (a forged "0" would pass for a success).
        const QtMsgType level = m_Spell.level(eSpellAnswerRefused, eAnswerPlain);
        QV_LOG(level) << "Plain answer refused: the server answers this device encrypted";
        return -1;
    }
    answer = upToZeroByte(answer);

    std::unique_ptr<CXMLReader> own;
    if (!reader) {
        own.reset(new CXMLReader);
        reader = own.get();
    }
    if (!reader->loadInXMLByString(QString::fromLatin1(answer))) {
        const QtMsgType level = m_Spell.level(eSpellAnswerRefused, eAnswerNoXml);
        QV_LOG(level) << "Could not load XML from reg server";
        return -1;
    }
    const QString primary = reader->getValue(QStringLiteral("primarycode"));
    if (!primary.isEmpty()) {
        const QString secondary = reader->getValue(QStringLiteral("secondarycode"));
        const QString message = reader->getValue(QStringLiteral("message"));
        bool numeric = false;
        const int code = primary.trimmed().toInt(&numeric, 10);
        // The server's refusal, which the caller handles: told once while it gives the same.
        const QtMsgType level
            = m_Spell.level(eSpellServerCode, numeric ? qint64(code) : (qint64(1) << 32) + qHash(primary));
        QV_LOG(level) << qPrintable(
            QStringLiteral("REG SERVER EXCEPTION \"%1\" (\"%2\"): \"%3\"")
                .arg(CHttp::logExcerpt(primary.toUtf8(), 32), CHttp::logExcerpt(secondary.toUtf8(), 32),
                    CHttp::logExcerpt(message.toUtf8(), 256)));
        if (!numeric) {
            // Not a code at all: a failed request, never a success.
            const QtMsgType refused = m_Spell.level(eSpellAnswerRefused, eAnswerCodeNoNumber);
            QV_LOG(refused) << "primarycode is no number";
            return -1;
        }
        m_Spell.end(eSpellAnswerRefused);
        return code;
    }
    if (!answer.contains("<quorvex>")) {
        const QtMsgType level = m_Spell.level(eSpellAnswerRefused, eAnswerNoBlock);
        QV_LOG(level) << "<quorvex>-Block missing. Answer is: "
                      << qPrintable(
                             QLatin1Char('"') + answerForLog(QString::fromLatin1(answer)) + QLatin1Char('"'));
        return -1;
    }
    m_Spell.endAll();
    if (text)
        *text = QString::fromUtf8(answer);
    return 0;
}

int CRegServerAccess::sendPlainRequest(
    const QString &service, const char *command, QByteArray &body, QString *text, CXMLReader *reader)
{
    QByteArray document;
    buildMessage(command, body, document);
    return sendClearRequest(service, document, body, text, reader);
}

bool CRegServerAccess::importPinnedMasterKey()
{
    const QByteArray pinned = CIniFileSettings::instance()->getRegServerMasterKey();
    KVLM store;
    if (!store.importKey(pinned.constData(), cMasterKeyName)) {
        // The pinned key is the installation's own.
        logKeyStoreError(store, QtCriticalMsg);
        return false;
    }
    return true;
}

bool CRegServerAccess::ensurePinnedMasterKey()
{
    KVLM store;
    return store.keyExist(cMasterKeyName) || importPinnedMasterKey();
}

bool CRegServerAccess::installServerKey()
{
    // The main server's key is pinned: a key page could hand out anybody's key.
    if (rsa_KeyName == QLatin1String(cMasterKeyName))
        return importPinnedMasterKey();

    CXMLReader reader;
    QByteArray body;
    const bool required = m_ArmouredRequired;
    m_ArmouredRequired = false;
    const int result = sendPlainRequest(QStringLiteral("serverkey"), nullptr, body, nullptr, &reader);
    m_ArmouredRequired = required;
    // Without the server's key (no answer, or a key refused) the request waits for the server.
    if (result != 0) {
        m_KeyFailureLevel = QtWarningMsg;
        return false;
    }
    const QByteArray block = reader.getValue(QStringLiteral("publickey")).toUtf8();
    const QByteArray name = rsa_KeyName.toUtf8();
    KVLM store;
    // The block must carry the name it is looked up under: a server cannot plant
    // a key under another server's or a device's name.
    if (!store.importKey(block.constData(), name.constData())) {
        m_KeyFailureLevel = QtWarningMsg;
        logKeyStoreError(store, m_KeyFailureLevel);
        return false;
    }
    return true;
}

bool CRegServerAccess::checkStoredMasterKey()
{
    // A key file of an older installation may hold a main-server key taken from a key
    // page: it is replaced by the pinned one.
    m_MasterKeyChecked = true;
    KVLM store;
    const QByteArray pinned = CIniFileSettings::instance()->getRegServerMasterKey();
    if (!store.keyExist(cMasterKeyName) || store.samePublicKey(cMasterKeyName, pinned.constData()))
        return true;
    // Refused and mended here: nothing the program failed at.
    QV_LOG_WARNING << "the stored key of the registration server is not the pinned one: replaced";
    store.deleteKey(cMasterKeyName);
    return importPinnedMasterKey();
}

bool CRegServerAccess::encryptForServer(const QByteArray &document, QByteArray &block)
{
    const QByteArray name = rsa_KeyName.toUtf8();
    KVLM store;
    // The key store is ours: a failure is a fault, unless the server's key did not come.
    m_KeyFailureLevel = QtCriticalMsg;
    if (rsa_KeyName == QLatin1String(cMasterKeyName) && !m_MasterKeyChecked && !checkStoredMasterKey())
        return false;
    if (!store.keyExist(name.constData()) && !installServerKey())
        return false;
    CSVarbinGuard<CSVarchar> encrypted(
        store.encrypt(document.constData(), document.size(), name.constData()));
    if (encrypted->isNull()) {
        logKeyStoreError(store, QtCriticalMsg);
        return false;
    }
    block = QByteArray(encrypted->getCString());
    return true;
}

int CRegServerAccess::sendRequest(const char *command, QByteArray &body, QString *text, CXMLReader *reader)
{
    QByteArray document;
    if (!buildMessage(command, body, document)) {
        QV_LOG_CRITICAL << "Failed to buildMessage!";
        return -1;
    }
    int result = -1;
    for (int attempt = 1; attempt <= cMaxAttempts; ++attempt) {
        QByteArray block;
        if (!encryptForServer(document, block)) {
            QV_LOG(m_KeyFailureLevel) << "Failed to encryptForServer!";
            return -1;
        }
        QByteArray unused;
        result = sendClearRequest(QStringLiteral("service"), block, unused, text, reader);
        if (result != cResendCode)
            break;
    }
    return result;
}

bool CRegServerAccess::sendAuthorizedRequest(const char *command, const QByteArray &body,
    const QString &passwordHash, int deviceNumber, QString *text, CXMLReader *reader)
{
    QByteArray full = "<authorization>";
    appendElement(full, "deviceid", QByteArray::number(deviceNumber));
    appendElement(full, "md5password", passwordHash.toLatin1());
    full += "</authorization>";
    full += body;
    m_LastResult = sendRequest(command, full, text, reader);
    return m_LastResult == 0;
}
