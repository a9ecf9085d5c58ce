#include "CReciever.h"

#include "CRegistration.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CXMLReader.h"
#include "RegServerCom/CInvitationDocument.h"
#include "RegServerCom/CInvitationSeal.h"
#include "RegServerCom/InvitationGuard.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "dbapi/CDBAPI.h"
#include "threading/CException.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"

#include <QRegularExpression>

#include <cxxabi.h>
#include <exception>

namespace {

// Primary code of a duplicate row: the invitation was stored before.
const int cReceiverDuplicateEntry = 206;
const quint32 cReceiverUtf8Version = 1000;
const char cReceiverDateFormat[] = "yyyy-MM-ddTHH:mm:ss";
// Longest texts taken into the short columns of the invitation table.
const int cReceiverMaxColumnText = 255;

// Global ids become file names elsewhere: letters, digits, '-' and '_', at most 64.
bool isSafeReceivedGlobalID(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{0,64}\\z"));
    return pattern.match(id).hasMatch();
}

// A received date: "yyyy-MM-ddTHH:mm:ss", a trailing "Z" accepted, always UTC.
QDateTime receivedUtcDate(QString text)
{
    text = text.trimmed();
    if (text.endsWith(QLatin1Char('Z')))
        text.chop(1);
    QDateTime date = QDateTime::fromString(text, QString::fromLatin1(cReceiverDateFormat));
    if (!date.isValid())
        return QDateTime();
    date.setTimeSpec(Qt::UTC);
    return date;
}

} // namespace

CReciever::CReciever(QObject *parent, const QString &name, IRegServerCom *client)
    : QObject(parent)
    , m_DataBase(nullptr)
    , m_RegServer(client ? client : new CRegistration)
    , m_DeviceID(0)
    , m_DataBaseName(name)
{
}

CReciever::~CReciever()
{
    delete m_DataBase;
    delete m_RegServer;
}

CDBAPI *CReciever::dataBase()
{
    if (!m_DataBase) {
        CBasicThread *thread = CBasicThread::getCurrentThread();
        const int number = thread ? int(thread->getId()) : -1;
        const QString name = thread ? QString::fromLatin1(thread->getName()) : QStringLiteral("MainThread");
        const QString connection = QStringLiteral("%11_Reciever_%2").arg(name).arg(number);
        m_DataBase = new CDBAPI(connection, m_DataBaseName.isEmpty() ? QString() : m_DataBaseName);
    }
    return m_DataBase;
}

QString CReciever::getXMLValue(QDomDocument &document, const QString &tag)
{
    const QDomNodeList nodes = document.elementsByTagName(tag);
    if (nodes.isEmpty())
        return QString();
    const QDomElement element = nodes.at(0).toElement();
    return element.isNull() ? QString() : element.text();
}

int CReciever::getNewSpace(QString title, QString hostUrl, QString repositoryName, quint32 repositoryID,
    QString contractNumber, QString repositoryPassword, quint32 sizeEstimate, QString version,
    QString hostName, bool sendEmail, QString &reply)
{
    CGlobalData *data = QV2GlobalData();
    m_DeviceID = data->getRegServerDeviceID();
    QV_LOG_DEBUG << "CReciever createSpace";
    const QString email = sendEmail ? data->getLocalUserEmail() : QString();
    return m_RegServer->createSpace(m_DeviceID, hostUrl, repositoryName, repositoryID, contractNumber,
        repositoryPassword, title, sizeEstimate, version, hostName, data->getLocalUserName(), email,
        data->getSelectedLanguage(), data->getRegServerUserID(), &reply);
}

// ---- the message poll --------------------------------------------------------------------

bool CReciever::getInvitationMessageText(QString document, QString &text, quint32 spaceVersion)
{
    return readMessageText(document, text, spaceVersion, 0);
}

bool CReciever::readMessageText(const QString &document, QString &text, quint32 spaceVersion, int rereads)
{
    QString hex;
    if (!CInvitationDocument::hexDigits(document, hex)) {
        // The document carries keys and depot credentials: its length only.
        QV_LOG_WARNING << "failed to extract message text: document of" << document.size() << "characters";
        return false;
    }
    QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString xml;
    if (spaceVersion > 999) {
        xml = QString::fromUtf8(bytes);
    } else if (spaceVersion == 1) {
        xml = QString::fromLatin1(bytes);
    } else {
        QV_LOG_WARNING << "unknown spaceVersion:" << spaceVersion;
        return false;
    }
    xml.remove(QStringLiteral("<?xml version=\"1.0\"?>"));
    text = QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><document distributor=\"Zek\" version=\"1.0\">")
        + xml + QStringLiteral("</document>");
    CXMLReader reader;
    if (!reader.loadInXMLByString(text)) {
        QV_LOG_WARNING << "failed to loadInXMLByString: text of" << text.size() << "characters";
        return false;
    }
    bool ok = false;
    const quint32 named = reader.getValue(QStringLiteral("SpaceVersion")).trimmed().toUInt(&ok, 10);
    const quint32 version = ok ? named : 0;
    if (version == spaceVersion || (version > 999 && spaceVersion > 999))
        return true;
    // A document names its own decoding; it is read again once, never more.
    if (rereads > 0) {
        QV_LOG_WARNING << "unknown spaceVersion:" << version;
        text.clear();
        return false;
    }
    text.clear();
    return readMessageText(document, text, version, rereads + 1);
}

int CReciever::getInvitation(QString &messageText, int &media, int &lastMessageID, QString &regServer,
    QString &versionUpdate, quint32 &debugLevel)
{
    CGlobalData *data = QV2GlobalData();
    m_DeviceID = data->getRegServerDeviceID();
    const QString passwordMD5 = data->getLocalUserPasswordMD5();
    const QString version = data->getProgramVersion();
    const QDateTime current = now();

    QV_LOG_DEBUG << "Calling m_RegServer->recieve";
    m_RegServer->setRegServerUrl(data->getRegServerUrl());
    const QString reply = m_RegServer->recieve(m_DeviceID, passwordMD5, version, data->getDistributor(),
        data->getMD5MediaHashes(false), data->getPlatform(), lastMessageID);
    if (reply.isEmpty() || !reply.contains(QStringLiteral("<quorvex>")))
        return 0;
    QDomDocument dom;
    if (!CXmlBounds::check(reply.toUtf8(), TXmlLimits::document(), nullptr) || !dom.setContent(reply)) {
        // Not an answer: nothing is stored and no message (least of all another one) is deleted.
        QV_LOG_WARNING << "message poll answer is not XML, length" << reply.size();
        return 0;
    }

    media = getXMLValue(dom, QStringLiteral("media")).trimmed().toInt();
    regServer = getXMLValue(dom, QStringLiteral("regserver"));
    versionUpdate = getXMLValue(dom, QStringLiteral("versionupdate"));
    debugLevel = getXMLValue(dom, QStringLiteral("debug")).trimmed().toUInt();

    unsigned int interval = getXMLValue(dom, QStringLiteral("intervall")).trimmed().toUInt() / 5;
    interval = qBound(cMinPollInterval, interval, cMaxPollInterval);
    if (int(interval) != CIniFileSettings::instance()->getPollIntervall()) {
        QV_LOG_DEBUG << "PollIntervall changed: " << interval;
        invitationGuarded("setPollIntervall failed.", [&] {
            CIniFileSettings::instance()->setPollIntervall(int(interval));
            dataBase()->setPollIntervall(interval);
        });
    }

    const QString idText = getXMLValue(dom, QStringLiteral("messageid")).trimmed();
    bool idOk = false;
    const int messageID = idText.isEmpty() ? -1 : idText.toInt(&idOk, 10);
    lastMessageID = idText.isEmpty() || idOk ? messageID : -1;
    if (lastMessageID < 1) {
        messageText = getXMLValue(dom, QStringLiteral("message"));
        return 0;
    }

    int command = 0;
    bool store = true;
    bool undecryptable = false;
    QString text, sender, regServerName, spaceTitle, globalSpaceID;
    QDateTime invitationDate = current;
    if (getInvitationMessageText(getXMLValue(dom, QStringLiteral("message")), text, cReceiverUtf8Version)) {
        CXMLReader reader;
        if (reader.loadInXMLByString(text)) {
            const QString divider = data->getRegServerUsernameDivider();
            sender = reader.getValue(QStringLiteral("UserName"));
            regServerName = data->getRegServerName();
            if (sender.contains(divider)) {
                const QStringList parts = sender.split(divider, Qt::KeepEmptyParts, Qt::CaseSensitive);
                sender = parts.value(0);
                regServerName = parts.value(1);
            }
            spaceTitle = reader.getValue(QStringLiteral("SpaceTitle"));
            command = reader.getValue(QStringLiteral("Command")).trimmed().toInt();
            globalSpaceID = reader.getValue(QStringLiteral("GlobalSpaceID")).trimmed();
            if (!isSafeReceivedGlobalID(globalSpaceID)) {
                QV_LOG_WARNING << "invitation refused: its global space id is not a valid id";
                store = false;
                undecryptable = true;
            } else if (command == 10) {
                const QString hash = data->getLocalUserPasswordSHA256();
                const QString keyTag = data->cXMLIniTagKey();
                const QString encryptedText = reader.getValue(keyTag);
                const QByteArray keyBytes = QByteArray::fromHex(encryptedText.toLatin1());
                QByteArray plain;
                if (keyBytes.isEmpty())
                    QV_LOG_WARNING << "SpaceKey should not be empty!!!";
                CStaticDataCrypter crypter(hash,
                    CEncryptionSettings(CEncryptionSettings::eAES256, CEncryptionSettings::eCBC,
                        CEncryptionSettings::ePKCS7));
                // A valid padding alone does not prove the account's password: the key must be one.
                if (hash.isEmpty() || keyBytes.isEmpty() || !crypter.decrypt(keyBytes, plain)
                    || !CInvitationSeal::isSpaceKey(plain)) {
                    store = false;
                    undecryptable = true;
                } else {
                    const QString format = QStringLiteral("<%1>%2</%3>");
                    text.replace(format.arg(keyTag, encryptedText, keyTag),
                        format.arg(keyTag, QString::fromLatin1(plain), keyTag));
                    text.replace(QStringLiteral("<Command>%1</Command>").arg(10),
                        QStringLiteral("<Command>%1</Command>").arg(1));
                    command = 1;
                }
            }
            if (store && (command == 1 || command == 15)) {
                const QDateTime date
                    = receivedUtcDate(reader.getValue(data->cXMLIniTagCreationTimeVersion()));
                invitationDate = date.isValid() ? date.toLocalTime() : current;
            }
        } else {
            command = 0;
        }
    }

    bool stored = false;
    if (store) {
        try {
            unsigned int id = 0;
            stored = dataBase()->insertInvitation(unsigned(lastMessageID), regServerName, text,
                unsigned(command), spaceTitle.left(cReceiverMaxColumnText),
                sender.left(cReceiverMaxColumnText), globalSpaceID, invitationDate, id);
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (CException *e) {
            if (e->getPrimaryErrorCode() == cReceiverDuplicateEntry) {
                QV_LOG_DEBUG << "Invitation already downloaded";
                stored = true;
            } else {
                QV_LOG(CException::logLevelOf(e)) << e->what();
            }
            delete e;
        } catch (...) {
            QV_LOG_CRITICAL << "Unknown Exception!";
        }
        if (!stored) {
            QV_LOG_DEBUG << "getInvitation END" << command;
            return command;
        }
    }
    if (stored || undecryptable) {
        QV_LOG_DEBUG << "Calling deleteInvitation";
        deleteInvitation(quint32(lastMessageID));
        if (undecryptable)
            lastMessageID = 0;
    }
    const int result = lastMessageID > 0 ? command : 0;
    QV_LOG_DEBUG << "getInvitation END" << result;
    return result;
}

void CReciever::deleteInvitation(quint32 messageID)
{
    CGlobalData *data = QV2GlobalData();
    m_DeviceID = data->getRegServerDeviceID();
    QV_LOG_DEBUG << "deleteInvitation START";
    m_RegServer->setRegServerUrl(data->getRegServerUrl());
    m_RegServer->deleteMessage(
        m_DeviceID, data->getLocalUserPasswordMD5(), messageID, data->getProgramVersion());
    QV_LOG_DEBUG << "deleteInvitation END";
}

bool CReciever::getMediaUpdate()
{
    CGlobalData *data = QV2GlobalData();
    return m_RegServer->getMediaUpdate(data->getRegServerDeviceID(), data->getMediaServerUrl(),
               data->getProgramVersion(), data->localMediaFileFolder(true), data->getDistributor(),
               data->getSelectedLanguage().toLower())
        == 0;
}

bool CReciever::getSpaceStatistic(QString hostUrl, QString list, QString &reply)
{
    CGlobalData *data = QV2GlobalData();
    m_DeviceID = data->getRegServerDeviceID();
    reply = m_RegServer->getSpaceStatistic(m_DeviceID, hostUrl, data->getProgramVersion(), list);
    return !reply.isEmpty();
}

// ---- space creation in a thread ----------------------------------------------------------

CThreadedReceiver::CThreadedReceiver(QObject *parent, IRegServerCom *client)
    : CReciever(parent, QStringLiteral("ThreadedReceiver"), client)
    , m_RepositoryID(0)
    , m_SizeEstimate(0)
    , m_SendEmail(false)
    , m_Success(false)
    , m_Existing(false)
{
}

void CThreadedReceiver::reset()
{
    m_SpaceTitle.clear();
    m_HostUrl.clear();
    m_RepositoryName.clear();
    m_RepositoryID = 0;
    m_ContractNumber.clear();
    m_RepositoryPassword.clear();
    m_SizeEstimate = 0;
    m_ClientVersion.clear();
    m_HostName.clear();
    m_SpaceUrl.clear();
    m_SendEmail = false;
    m_Success = false;
    m_ErrorText.clear();
}

QString CThreadedReceiver::errorText(int code)
{
    switch (code) {
    case -24950:
        return tr("Repository not found.");
    case -24951:
        return tr("Contract number incorrect.");
    case -24952:
        return tr("Password incorrect.");
    case -24953:
        return tr("No active Host-Server found. Please contact the provider.");
    case -24954:
        return tr("Device not found.");
    case -24955:
        return tr("Please update your Quorvex Client version.");
    case -24957:
        // The service names no owner: the text without a name.
        return tr("You are not allowed to create a space in this account. Please contact the owner.");
    case -22000:
        return tr("Service not currently not available.");
    default:
        return tr("Failed to create a Space due to an unexpected error.");
    }
}

void CThreadedReceiver::getNewSpaceThreaded()
{
    m_ErrorText.clear();
    m_Success = false;
    QString reply;
    const int code = getNewSpace(m_SpaceTitle, m_HostUrl, m_RepositoryName, m_RepositoryID, m_ContractNumber,
        m_RepositoryPassword, m_SizeEstimate, m_ClientVersion, m_HostName, m_SendEmail, reply);
    if (code != 0)
        QV_LOG_WARNING << "Error creating space, error code: " << code;
    if (code == 0) {
        QDomDocument dom;
        if (!reply.isEmpty() && CXmlBounds::check(reply.toUtf8(), TXmlLimits::document(), nullptr)
            && dom.setContent(reply))
            m_SpaceUrl = getXMLValue(dom, QStringLiteral("spaceurl"));
        m_Success = !m_SpaceUrl.isEmpty();
        return;
    }
    m_ErrorText = errorText(code);
    switch (code) {
    case -24950:
    case -24951:
    case -24952:
    case -24953:
    case -24954:
    case -24955:
    case -22000:
        QV_LOG_WARNING << qPrintable(errorText(code));
        break;
    case -24957:
        QV_LOG_WARNING << "You are not allowed to create a space in this account. Please contact the owner.";
        break;
    default:
        QV_LOG_WARNING << "Failed to create a Space due to an unexpected error";
        break;
    }
}

CThreadedReceiverThread::CThreadedReceiverThread(QObject *parent)
    : CBasicThread(std::string("CThreadedReceiverThread"), false, nullptr)
{
    Q_UNUSED(parent)
}

CThreadedReceiverThread::~CThreadedReceiverThread()
{
    if (QThread::isRunning())
        exitThread(0, 1000, true);
}

int CThreadedReceiverThread::runMethod()
{
    QV_LOG_DEBUG << "";
    if (auto *receiver = qobject_cast<CThreadedReceiver *>(getImpl()))
        receiver->getNewSpaceThreaded();
    return 0;
}
