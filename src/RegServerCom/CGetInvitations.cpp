#include "CGetInvitations.h"

#include "CInvitationDocument.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CXMLReader.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "RegServerCom/CRegServerAccess.h"
#include "RegServerCom/CRegistration.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "dbapi/CDBAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceTypes/EInvitationType.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cxxabi.h>
#include <exception>

namespace {

const char cMessageBlockBegin[] = "-----BEGIN KVLM MESSAGE-----";

// Why a delivered message stays on the server (the detail of its spell).
enum ENotTaken
{
    eNoUsableID = 1,
    eTooLarge,
    eNotDecrypted,
    eNotStored
};

// A number element of the answer: `fallback` when absent, 0 (reported) when it is no number.
qint64 pollNumber(CXMLReader &reader, const char *tag, qint64 fallback)
{
    const QString text = reader.getValue(QString::fromLatin1(tag)).trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const qint64 value = text.left(20).toLongLong(&ok, 10);
    if (!ok) {
        // The server's text, refused: no fault of ours.
        QV_LOG_WARNING << "answer element" << tag << "is no number: taken as 0";
        return 0;
    }
    return value;
}

// A global id from outside: letters, digits, '-' and '_', at most 64 characters (or none).
bool isPlainGlobalID(const QString &id)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{0,64}$"));
    return plain.match(id).hasMatch();
}

// Scheme, host and port (a missing port is the scheme's own) name one server.
bool isSameServer(const QUrl &a, const QUrl &b)
{
    const auto portOf = [](const QUrl &url) {
        return url.port(url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443);
    };
    return !a.host().isEmpty() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

} // namespace

CGetInvitations::CGetInvitations(CDBAPI *dataBase)
    : m_DataBase(dataBase)
{
}

CGetInvitations::~CGetInvitations()
{
    if (m_DeleteOperation) {
        disconnect(m_DeleteOperation, nullptr, this, nullptr);
        m_DeleteOperation->deleteLater();
        m_DeleteOperation = nullptr;
    }
}

void CGetInvitations::abort()
{
    CRegServerOperation::abort();
    m_IsFollowUpPoll = false;
}

bool CGetInvitations::findSpace(const QString &globalID, unsigned int &spaceID) const
{
    spaceID = 0;
    if (globalID.isEmpty())
        return false;
    if (m_SpaceLookup)
        return m_SpaceLookup(globalID, spaceID);
    return CExternalSpaceController::instance()->getSpaceIDByGlobalID(globalID, spaceID);
}

bool CGetInvitations::getInvitations(bool isFollowUpPoll)
{
    if (isRunning()) {
        // A poll now while the regular poll runs: the answer under way serves both.
        QV_LOG_DEBUG << "getInvitations: a poll still runs";
        return false;
    }
    CGlobalData *data = QV2GlobalData();
    const QString media = data->getMD5MediaHashes(false);
    if (!getRegServerURL())
        return false;
    QByteArray body;
    CRegServerAccess::appendElement(body, "clientversion", data->getProgramVersion());
    CRegServerAccess::appendElement(body, "distributor", data->getDistributor());
    if (!media.isEmpty())
        CRegServerAccess::appendElement(body, "media", media);
    CRegServerAccess::appendElement(body, "platform", data->getPlatform());
    CRegServerAccess::appendElement(body, "lastmessageid", QByteArray::number(m_LastMessageID));
    if (!post("getMessage", body))
        return false;
    m_IsFollowUpPoll = isFollowUpPoll;
    return true;
}

void CGetInvitations::onOperationSuccessful(const QByteArray &data)
{
    CNetworkState::instance()->setRegserverState(CNetworkState::eReachable);
    CXMLReader reader;
    const int result = readAnswer(data, reader);
    if (result == -24901) {
        // The server's answer at every poll until the account is active again.
        const QtMsgType level = m_Spell.level(eSpellAccountNotActive);
        QV_LOG(level) << "Account ist nicht aktiv.";
        QV_LOG(level) << "Primary Error Code: " << result;
        emit doAccountNotActive(true);
        emit doInvitationPollFinished(false);
        return;
    }
    if (result != 0) {
        // readAnswer logged what it refused; a decrypted answer is never logged.
        QV_LOG_DEBUG << "Invalid xml data recieved: " << data.size() << "bytes, result" << result;
        emit doInvitationPollFinished(false);
        return;
    }
    m_Spell.end(eSpellAccountNotActive);

    // Every value the server chooses is bounded before use.
    const qint64 interval = pollNumber(reader, "intervall", 0);
    const int seconds = int(qBound<qint64>(0, interval, 1000000) / 5);
    if (seconds != 0) {
        const int bounded = qBound(cMinPollInterval, seconds, cMaxPollInterval);
        if (bounded != CIniFileSettings::instance()->getPollIntervall()) {
            QV_LOG_DEBUG << "PollIntervall changed: " << bounded;
            CIniFileSettings::instance()->setPollIntervall(bounded);
        }
    }

    const QString message = reader.getValue(QStringLiteral("message"));
    if (!message.isEmpty() && message.startsWith(QLatin1String(cMessageBlockBegin))) {
        const qint64 id = pollNumber(reader, "messageid", -1);
        int command = 0;
        EStoreOutcome outcome = eNotTaken;
        // A message that stays on the server comes again with the next poll.
        if (id < 1 || id > qint64(std::numeric_limits<int>::max())) {
            const QtMsgType level = m_Spell.level(eSpellMessageNotTaken, eNoUsableID);
            QV_LOG(level) << "message without a usable message id: not taken";
        } else if (message.size() > CRegServerAccess::cMaxAnswerSize) {
            const QtMsgType level = m_Spell.level(eSpellMessageNotTaken, eTooLarge);
            QV_LOG(level) << "message too large: not taken";
        } else {
            outcome = processInvitationAnswer(message, unsigned(id), command);
        }
        if (outcome != eNotTaken)
            m_Spell.end(eSpellMessageNotTaken);
        // Only a message that was stored, or removed for good, is passed: any other comes again.
        if (outcome != eNotTaken && id > m_LastMessageID)
            m_LastMessageID = int(id);
        if (outcome != eStored) {
            QV_LOG_DEBUG << "No Invitations found.";
            emit doInvitationPollFinished(false);
            return;
        }
        bool gotInvitation = command == INV_TYPE_INVITE || command == INV_TYPE_INVITE_STOREFORWARD
            || command == INV_TYPE_INVITE_ENCRYPTED;
        if (m_IsFollowUpPoll) {
            m_IsFollowUpPoll = false;
            emit doPollForStatistic();
        }
        if (QV2GlobalData()->isVersionExpired())
            emit doVersionExpired(false, QString());
        if (QV2GlobalData()->isPasswordWrong())
            emit doPasswordIncorrect(false);
        const qint64 ticket = pollNumber(reader, "ticket", 0);
        if (ticket != 0)
            emit doTicketChanged(qint32(qBound<qint64>(
                std::numeric_limits<qint32>::min(), ticket, std::numeric_limits<qint32>::max())));
        processInvitationsFromDatabase(gotInvitation);
        applySteering(reader, true);
        return;
    }

    m_Spell.end(eSpellMessageNotTaken);
    bool errorCondition = false;
    const qint64 status = pollNumber(reader, "status", 0);
    if (status == -2) {
        QV_LOG_WARNING;
        emit doDeviceNotFound();
        errorCondition = true;
    } else if (status == -3) {
        QV_LOG_WARNING;
        emit doPasswordIncorrect(true);
        errorCondition = true;
    }
    if (errorCondition) {
        emit doInvitationPollFinished(false);
        return;
    }
    applySteering(reader, false);
}

void CGetInvitations::applySteering(CXMLReader &reader, bool result)
{
    if (m_IsFollowUpPoll) {
        emit doNoNewMessagesOnRegServer();
        m_IsFollowUpPoll = false;
        emit doPollForStatistic();
    }
    if (pollNumber(reader, "mediaresult", 0) != 0)
        emit doPollForMedia();

    CGlobalData *data = QV2GlobalData();
    const QString regServer = reader.getValue(QStringLiteral("regserver")).trimmed();
    if (!regServer.isEmpty()) {
        const QString host = CRegistration::checkedRegServerHost(regServer);
        // A server that names a host it cannot stand for names it again at every poll.
        const qint64 named = qint64(qHash(regServer));
        const QtMsgType refused = m_Spell.told(eSpellSteeringRefused, named) ? QtDebugMsg : QtWarningMsg;
        // A new host is taken only when it holds the registration server's pinned key.
        if (!host.isEmpty() && host != data->getRegServerUrl()
            && regServerCom().steerRegServerHost(host, refused)) {
            m_Spell.end(eSpellSteeringRefused);
            QV_LOG_DEBUG << "Setting new RegServerURL: "
                         << qPrintable(QLatin1Char('"') + host + QLatin1Char('"'));
            data->setRegServerUrl(host);
            if (!data->saveStartupSettings())
                QV_LOG_WARNING << "failed saveStartupSettings";
        } else if (host != data->getRegServerUrl()) {
            const QtMsgType level = m_Spell.level(eSpellSteeringRefused, named);
            QV_LOG(level) << "registration server address of the answer not taken";
        } else {
            m_Spell.end(eSpellSteeringRefused);
        }
    } else {
        m_Spell.end(eSpellSteeringRefused);
    }

    const QString update = reader.getValue(QStringLiteral("versionupdate")).trimmed();
    if (!update.isEmpty()) {
        const int state = int(qBound<qint64>(-1, pollNumber(reader, "versionupdate", 0), 2));
        if (state != data->getUpdateAvailable()) {
            data->setUpdateAvailable(state);
            if (!data->saveStartupSettings())
                QV_LOG_WARNING << "failed saveStartupSettings";
        }
        if (state == 1)
            emit doUpdateAvailable();
    }

    emit doDebugLevelChanged(quint32(qBound<qint64>(0, pollNumber(reader, "debug", 4), cMaxDebugLevel)));
    emit doInvitationPollFinished(result);
}

CGetInvitations::EStoreOutcome CGetInvitations::processInvitationAnswer(
    const QString &block, unsigned int messageID, int &command)
{
    command = 0;
    const QString plain = regServerCom().decrypt(block);
    if (plain.isEmpty()) {
        // Not this device's key, or the key store cannot be read: kept on the server.
        const QtMsgType level = m_Spell.level(eSpellMessageNotTaken, eNotDecrypted);
        QV_LOG(level) << "message" << messageID << "could not be decrypted";
        return eNotTaken;
    }
    QString stored;
    if (!CInvitationDocument::extract(plain, stored)) {
        // The decrypted text may hold keys: only its size is logged.
        QV_LOG_WARNING << "failed to extract message text:" << plain.size() << "characters; message"
                       << messageID << "dropped";
        removeOnServer(messageID);
        return eDropped;
    }

    CGlobalData *data = QV2GlobalData();
    QString userName;
    QString regServerName = data->getRegServerName();
    QString spaceTitle;
    QString globalSpaceID;
    QDateTime invitationTime = QDateTime::currentDateTime();
    bool store = true;

    CInvitationDocument document;
    if (document.load(stored)) {
        userName = document.value(QStringLiteral("UserName"));
        const QString divider = data->getRegServerUsernameDivider();
        if (userName.contains(divider)) {
            const QStringList parts = userName.split(divider, Qt::KeepEmptyParts);
            if (parts.size() != 2) {
                QV_LOG_WARNING << "Could not split " << qPrintable(CHttp::logExcerpt(userName.toUtf8(), 64));
                store = false;
            } else {
                userName = parts.at(0);
                regServerName = parts.at(1);
            }
        }
        spaceTitle = document.value(QStringLiteral("SpaceTitle"));
        command = document.command();
        globalSpaceID = document.value(QStringLiteral("GlobalSpaceID")).trimmed();
        if (!isPlainGlobalID(globalSpaceID)) {
            QV_LOG_WARNING << "message" << messageID << "names no plain global space id: dropped";
            store = false;
        }
        if (userName.size() > cMaxColumnText || regServerName.size() > cMaxColumnText) {
            QV_LOG_WARNING << "message" << messageID << "names a user longer than" << cMaxColumnText
                           << ": dropped";
            store = false;
        }
        spaceTitle.truncate(cMaxColumnText);
        if (store && command == INV_TYPE_INVITE_STOREFORWARD) {
            if (convertStoreForward(stored, document))
                command = INV_TYPE_INVITE;
            else
                store = false;
        }
        if (store && (command == INV_TYPE_INVITE || command == INV_TYPE_INVITE_ENCRYPTED)) {
            const QString created = document.value(data->cXMLIniTagCreationTimeVersion()).trimmed();
            if (!created.isEmpty()) {
                QDateTime at = QDateTime::fromString(created, Qt::ISODate);
                if (at.isValid()) {
                    QV_LOG_DEBUG << "Change invitation time to UTC in database!";
                    at.setTimeSpec(Qt::UTC);
                    invitationTime = at.toLocalTime();
                }
            }
        }
    }

    if (store) {
        unsigned int id = 0;
        bool inserted = false;
        // The level of why the row is not there: a database server that is away is expected,
        // and it is met again at every poll while it is away.
        QtMsgType failure = QtCriticalMsg;
        try {
            inserted = m_DataBase
                && m_DataBase->insertInvitation(messageID, regServerName, stored, unsigned(command),
                    spaceTitle, userName, globalSpaceID, invitationTime, id);
        } catch (CException *e) {
            if (CException::logLevelOf(e) != QtCriticalMsg)
                failure = m_Spell.level(eSpellMessageNotTaken, eNotStored);
            QV_LOG(failure) << "Failed to insertInvitation failed.";
            QV_LOG(failure) << e->what();
            delete e;
        } catch (abi::__forced_unwind &) {
            throw;
        } catch (std::exception &e) {
            QV_LOG_CRITICAL << "Failed to insertInvitation failed.";
            QV_LOG_CRITICAL << e.what();
        } catch (...) {
            QV_LOG_CRITICAL << "Failed to insertInvitation failed. Unkown exception.";
        }
        if (!inserted) {
            // Kept on the server and not passed: the message comes again.
            QV_LOG(failure) << "message" << messageID << "could not be stored: it stays on the server";
            return eNotTaken;
        }
    }

    removeOnServer(messageID);
    return store ? eStored : eDropped;
}

void CGetInvitations::removeOnServer(unsigned int messageID)
{
    QV_LOG_DEBUG << "Calling deleteInvitation";
    if (!m_DeleteOperation) {
        m_DeleteOperation = new CDeleteInvitationOnServer;
        const bool connectionResult
            = bool(connect(m_DeleteOperation, &CRegServerOperation::doProxyAuthenticationFailed, this,
                &CRegServerOperation::doProxyAuthenticationFailed));
        QV_THROW_ASSERT(connectionResult);
    }
    m_DeleteOperation->deleteByID(messageID);
}

void CGetInvitations::onInternalError(AProtocol::TInternalErrorType error)
{
    // A server that is away or refuses is no fault of ours: told once while it lasts. (QV_LOG
    // reads its level twice: the spell's is taken once.)
    const QtMsgType level = m_Spell.level(eSpellUnanswered);
    QV_LOG(level) << "Error while getting Invitation..." << int(error);
    // A busy server is reachable: the poller asks for a balanced one.
    if (error != AProtocol::eServiceUnavailable)
        CNetworkState::instance()->setRegserverState(CNetworkState::eNotReachable);
    m_IsFollowUpPoll = false;
    emit doInternalError(error);
}

void CGetInvitations::onTimeOut()
{
    const QtMsgType level = m_Spell.level(eSpellUnanswered);
    QV_LOG(level) << "Error while getting Invitation...";
    m_IsFollowUpPoll = false;
    // The default server is the one the poll falls back to; a saved server on its host with
    // another port or scheme is another server.
    const QUrl fallback(
        CRegistration::joinUrl(CIniFileSettings::instance()->getDefaultRegServerUrl(), QString()));
    if (isSameServer(m_RegServerURL.getUrl(), fallback)) {
        CNetworkState::instance()->setRegserverState(CNetworkState::eNotReachable);
        emit doTimeOut(false);
        return;
    }
    // Another server than the default one that does not answer: the poller looks for a balanced one.
    emit doInternalError(AProtocol::eServiceUnavailable);
}
