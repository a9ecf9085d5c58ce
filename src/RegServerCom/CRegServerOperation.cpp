#include "CRegServerOperation.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CXMLReader.h"
#include "ReaderWriter/HostServerCom/CHttp.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "RegServerCom/CRegServerAccess.h"
#include "RegServerCom/CRegistration.h"
#include "misc/CPrototypeFactory.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

namespace {

QString operationServicePage(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path + QStringLiteral("service.htm")
                                           : path + QStringLiteral("/service.htm");
}

} // namespace

CRegServerOperation::CRegServerOperation()
    : QObject(nullptr)
    , m_Protocol(nullptr)
    , m_ProgramVersion(QV2GlobalData()->getProgramVersion())
{
}

CRegServerOperation::~CRegServerOperation()
{
    if (m_Protocol) {
        disconnect(m_Protocol, nullptr, this, nullptr);
        m_Protocol->abort();
        m_Protocol->deleteLater();
        m_Protocol = nullptr;
    }
}

CRegistration &CRegServerOperation::regServerCom()
{
    // Made on first use, in the thread that uses the operation.
    if (!m_RegServerCom)
        m_RegServerCom.reset(new CRegistration);
    return *m_RegServerCom;
}

void CRegServerOperation::abort()
{
    if (!m_Protocol)
        return;
    m_Running = false;
    m_Protocol->abort();
}

bool CRegServerOperation::getRegServerURL()
{
    const QString host = QV2GlobalData()->getRegServerUrl();
    if (m_RegServerURL.isValidUrl() && !host.isEmpty() && host == m_UrlHost)
        return true;
    m_UrlHost = host;
    m_RegServerURL = CTransferUrl2();
    // No registration host is no server (a local account): nothing is asked, not the default.
    if (host.trimmed().isEmpty()) {
        m_UrlHost.clear();
        QV_LOG_DEBUG << "no registration server: nothing asked";
        return false;
    }
    if (!CRegistration::checkedRegServerHost(host).isEmpty())
        m_RegServerURL.setUrl(
            CRegistration::joinUrl(host, operationServicePage(QV2GlobalData()->getRegServerPath())));
    if (!m_RegServerURL.isValidUrl()) {
        m_UrlHost.clear();
        m_RegServerURL.setUrl(CRegistration::joinUrl(CIniFileSettings::instance()->getDefaultRegServerUrl(),
            operationServicePage(CIniFileSettings::instance()->getDefaultRegServerPath())));
    }
    if (!m_RegServerURL.isValidUrl()) {
        qvPrintAssert("m_RegServerURL.isValidUrl()", __FILE__, __LINE__);
        return false;
    }
    return true;
}

bool CRegServerOperation::prepareProtocol()
{
    if (m_Protocol)
        return true;
    AProtocol *made = CPrototypeFactory<AProtocol, false>::instance()->make(0);
    CHttp *http = qobject_cast<CHttp *>(made);
    if (!http) {
        delete made;
        QV_LOG_CRITICAL << "Could not get a http-Object!";
        return false;
    }
    m_Protocol = http;
    bool connectionResult
        = bool(connect(m_Protocol, &AProtocol::doInternalError, this, &CRegServerOperation::onProtocolError));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(connect(m_Protocol, &AProtocol::doProxyAuthenticationFailed, this,
        &CRegServerOperation::doProxyAuthenticationFailed));
    QV_THROW_ASSERT(connectionResult);
    connectionResult
        = bool(connect(m_Protocol, &AProtocol::doTimeOut, this, &CRegServerOperation::onProtocolTimeOut));
    QV_THROW_ASSERT(connectionResult);
    connectionResult = bool(
        connect(m_Protocol, &AProtocol::doPostSuccessful, this, &CRegServerOperation::onProtocolSuccess));
    QV_THROW_ASSERT(connectionResult);
    return true;
}

QByteArray CRegServerOperation::composeRequest(const char *command, const QByteArray &body) const
{
    QByteArray out = "<quorvex>";
    CRegServerAccess::appendElement(out, "version", m_ProgramVersion);
    out += QByteArray("<command>") + command + "</command>";
    out += "<requesttime></requesttime>";
    out += body;
    out += "</quorvex>";
    return out;
}

bool CRegServerOperation::post(const char *command, const QByteArray &body)
{
    if (m_Running) {
        QV_LOG_CRITICAL << "Reg-Server-Operation still running: request" << command << "not posted";
        return false;
    }
    if (!CRegServerAccess::mayAsk(QString::fromLatin1(CRegistration::cRegServerAddressSetting), command))
        return false;
    // Only to a whole address: never to an empty or relative one.
    if (!m_RegServerURL.isValidUrl() || m_RegServerURL.getHost().isEmpty()) {
        QV_LOG_WARNING << "no registration server address: request" << command << "not posted";
        return false;
    }
    CGlobalData *data = QV2GlobalData();
    QByteArray full = "<authorization>";
    CRegServerAccess::appendElement(full, "deviceid", QByteArray::number(data->getRegServerDeviceID()));
    CRegServerAccess::appendElement(full, "md5password", data->getLocalUserPasswordMD5().toLatin1());
    full += "</authorization>";
    full += body;
    const QByteArray document = composeRequest(command, full);

    // The request carries the password digest: it never travels in clear.
    CRegistration &com = regServerCom();
    CRegServerAccess *access = com.access();
    QByteArray block;
    if (!access || !access->encryptForServer(document, block) || block.isEmpty()) {
        QV_LOG_CRITICAL << "Could not encrypt the request" << command
                        << "for the registration server: not posted";
        return false;
    }
    com.requireArmouredFor(data->getRegServerDeviceID());
    if (!prepareProtocol())
        return false;
    QV_LOG_DEBUG << "Calling Regserver: "
                 << qPrintable(QLatin1Char('"') + m_RegServerURL.getHost() + QLatin1Char('"')) << command;
    m_RegServerURL.setKVID(QString());
    m_Running = true;
    m_Protocol->uploadPerPost(m_RegServerURL, block);
    return true;
}

int CRegServerOperation::readAnswer(const QByteArray &data, CXMLReader &reader)
{
    CRegServerAccess *access = regServerCom().access();
    return access ? access->readAnswer(data, nullptr, &reader) : -1;
}

bool CRegServerOperation::lastAnswerArmoured() const
{
    return m_RegServerCom && m_RegServerCom->access() && m_RegServerCom->access()->lastAnswerWasArmoured();
}

void CRegServerOperation::onProtocolSuccess(QByteArray data)
{
    if (!m_Running)
        return;
    m_Running = false;
    m_Spell.end(eSpellUnanswered);
    onOperationSuccessful(data);
}

void CRegServerOperation::onProtocolError(AProtocol::TInternalErrorType error)
{
    if (!m_Running)
        return;
    m_Running = false;
    onInternalError(error);
}

void CRegServerOperation::onProtocolTimeOut()
{
    if (!m_Running)
        return;
    m_Running = false;
    onTimeOut();
}

void CRegServerOperation::onOperationSuccessful(const QByteArray &data)
{
    CNetworkState::instance()->setRegserverState(CNetworkState::eReachable);
    QV_LOG_DEBUG << "Reg-Server-Operation answered with" << data.size() << "bytes";
}

void CRegServerOperation::onInternalError(AProtocol::TInternalErrorType error)
{
    CNetworkState::instance()->setRegserverState(CNetworkState::eNotReachable);
    // A server that is away or refuses is no fault of ours: told once while it lasts. (QV_LOG
    // reads its level twice: the spell's is taken once.)
    const QtMsgType level = m_Spell.level(eSpellUnanswered);
    QV_LOG(level) << "Error while Reg-Server-Operation..." << int(error);
}

void CRegServerOperation::onTimeOut()
{
    CNetworkState::instance()->setRegserverState(CNetworkState::eNotReachable);
    const QtMsgType level = m_Spell.level(eSpellUnanswered);
    QV_LOG(level) << "Reg-Server-Operation timed out...";
}

// ---- Deleting delivered messages -------------------------------------------------------

CDeleteInvitationOnServer::CDeleteInvitationOnServer() = default;

void CDeleteInvitationOnServer::deleteByID(unsigned int messageID)
{
    if (messageID == 0)
        return;
    if (m_Current == messageID || m_Pending.contains(messageID))
        return;
    if (m_Pending.size() >= cMaxPending) {
        // The removals are not answered: every further message would say so again.
        const QtMsgType level = m_Spell.level(eSpellRemovalsWaiting);
        QV_LOG(level) << "too many messages wait for their removal on the server: message" << messageID
                      << "stays there";
        return;
    }
    m_Spell.end(eSpellRemovalsWaiting);
    m_Pending.append(messageID);
    if (!isRunning())
        postNext();
}

void CDeleteInvitationOnServer::abort()
{
    m_Pending.clear();
    m_Current = 0;
    CRegServerOperation::abort();
}

void CDeleteInvitationOnServer::postNext()
{
    while (!m_Pending.isEmpty() && !isRunning()) {
        const unsigned int id = m_Pending.takeFirst();
        if (!getRegServerURL()) {
            emit doDeleteFinished(id, false);
            continue;
        }
        QByteArray body;
        CRegServerAccess::appendElement(body, "clientversion", m_ProgramVersion);
        CRegServerAccess::appendElement(body, "messageid", QByteArray::number(id));
        m_Current = id;
        if (!post("deleteMessage", body)) {
            m_Current = 0;
            emit doDeleteFinished(id, false);
        }
    }
}

void CDeleteInvitationOnServer::finishCurrent(bool answered)
{
    const unsigned int id = m_Current;
    m_Current = 0;
    emit doDeleteFinished(id, answered);
    postNext();
}

void CDeleteInvitationOnServer::onOperationSuccessful(const QByteArray &data)
{
    CRegServerOperation::onOperationSuccessful(data);
    finishCurrent(true);
}

void CDeleteInvitationOnServer::onInternalError(AProtocol::TInternalErrorType error)
{
    CRegServerOperation::onInternalError(error);
    finishCurrent(false);
}

void CDeleteInvitationOnServer::onTimeOut()
{
    CRegServerOperation::onTimeOut();
    finishCurrent(false);
}
