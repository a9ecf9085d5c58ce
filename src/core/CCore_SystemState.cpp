// The core's system-state and account slots: log level, online state and sync-now, the
// registration server's reports (version, device, account, password), the balanced
// registration server, the login step of a server-side space deletion, the list filters and
// the remote-support tool.
#include "CCore.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CPasswordDigest.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "QV2Interfaces/ICoreViews.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "RegServerCom/CRegistration.h"
#include "core/CRegServerThreads.h"
#include "misc/CPrototypeFactory.h"
#include "system/linux/CPrivateFile.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Where the remote-support tool lives, when one is installed; empty: none.
const char cSettingsGroupPaths[] = "paths";
const char cSettingOne2OneTool[] = "one2OneTool";

const quint64 cBalanceReplyMaxLength = 1048576;
// With the reset in onSyncNow: at most five balance requests between two sync-now requests.
const quint32 cMaxRepollBalanceRequests = 4;

const quint32 cTrayMessageType = 1;
const quint32 cTrayMessageSpace = 0;
const quint32 cTrayMessageInterval = 10000;
const int cWarningBox = 1;
const int cCriticalBox = 2;

// Marker file of a log level in the user's data folder; empty for a level without one.
QString logLevelMarker(quint32 level)
{
    switch (level) {
    case 0:
        return QStringLiteral("loglevel_none");
    case 1:
        return QStringLiteral("loglevel_fatal");
    case 2:
        return QStringLiteral("loglevel_critical");
    case 3:
        return QStringLiteral("loglevel_warning");
    case 4:
        return QStringLiteral("loglevel_debug");
    default:
        return QString();
    }
}

QString settingText(const char *group, const char *key)
{
    return CIniFileSettings::instance()
        ->readSettings(QString::fromLatin1(group))
        .value(QString::fromLatin1(key))
        .toString();
}

// A registration server the program may talk to: an https URL with a host and nothing that
// would make it point elsewhere than it says (no user info).
bool isAcceptableRegServerUrl(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

// Loads the default depot's access key from the registration server's answer and keeps it as
// the default access key file (an existing file stays).
void storeDefaultDepot(IRegServerCom &registration, const QString &regServerUrl)
{
    CGlobalData *global = QV2GlobalData();
    QV_LOG_DEBUG << "before getDepot";
    registration.setRegServerUrl(regServerUrl);
    const QString depot = registration.getDepot(
        global->getRegServerDeviceID(), global->getLocalUserPasswordMD5(), global->getProgramVersion());
    if (depot.isEmpty())
        return;
    CServerAccessKeyFile key;
    key.setCryptUserName(global->getLocalUserName());
    key.setCryptPassPhrase(global->getQuorvexMasterPassPhrase());
    if (!key.loadFromString(depot))
        return;
    if (!key.save(global->getDefaultSAKName(), true, false))
        QV_LOG_WARNING << "failed to save the default server access key file";
}

} // namespace

// ---- Registration client ---------------------------------------------------------------

void CCore::setRegServerCom(IRegServerCom *client)
{
    m_RegServerCom = client;
}

IRegServerCom *CCore::regServerCom()
{
    if (m_RegServerCom)
        return m_RegServerCom;
    if (!m_OwnRegServerCom)
        m_OwnRegServerCom.reset(new CRegistration);
    return m_OwnRegServerCom.get();
}

// ---- Log level -------------------------------------------------------------------------

void CCore::onLogLevelChanged(quint32 level)
{
    const quint32 previous = m_LogLevel;
    m_LogLevel = level;
    const QString folder = QV2GlobalData()->getUserAppPath();

    // The start-up reads the markers at the next start; a file that cannot be handled is
    // only a lost preference.
    const QString oldMarker = logLevelMarker(previous);
    if (!oldMarker.isEmpty() && QFileInfo::exists(folder + oldMarker))
        QFile::remove(folder + oldMarker);

    // Made anew: what another user put at its name while the folder stood open goes aside.
    const QString newMarker = logLevelMarker(level);
    if (!newMarker.isEmpty()) {
        const int fd = CPrivateFile::openAnew(folder + newMarker, O_WRONLY);
        if (fd >= 0)
            ::close(fd);
        else
            QV_LOG_WARNING << "failed to make the log level marker" << folder + newMarker
                           << qt_error_string(errno);
    }
}

void CCore::onDebugLevelChanged(quint32 debuglevel)
{
    if (debuglevel == m_LogLevel)
        return;
    QV_LOG_WARNING << qPrintable(
        QStringLiteral("************** LOG-LEVEL CHANGED ON SERVER TO: %1 **************").arg(debuglevel));
    emit doChangeLogLevel(debuglevel);
}

// ---- Online state and sync-now ---------------------------------------------------------

void CCore::onSyncStateChanged(CNetworkState::ESyncState state)
{
    if (state == CNetworkState::eOnline) {
        if (QV2GlobalData()->isVersionExpired()) {
            emit doSystemVersionExpired(true);
            return;
        }
        if (m_RegServerThreads->isRunning())
            return;
        m_RegServerThreads->start();
    } else {
        if (!m_RegServerThreads->isRunning())
            return;
        m_RegServerThreads->onTermination();
    }
    if (m_Views)
        m_Views->historyRefresh();
    initializeTransferProgress();
}

void CCore::onSyncNow(bool user_request)
{
    if (checkSpaceOnline(0)) {
        QV_LOG_DEBUG << "Sync!";
        m_BalanceRequestCount = 0;
        onResetTransferMessage();
        emit doSendInvitationPollNowToThread(false);
        emit doRetrySync();
        initializeTransferProgress();
    } else if (user_request) {
        emit doSyncNowDone();
    }
}

void CCore::onStopSyncOnFailure(bool stopOnFailure, bool showAgain)
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    if (stopOnFailure) {
        settings->setSyncStopOnFailure(true);
    } else {
        settings->setSyncStopOnFailure(false);
        onSyncNow(false);
    }
    settings->setShowDlgStopAtPathToLong(showAgain);
}

// ---- Remote support and list filters ---------------------------------------------------

void CCore::onOne2OneSupport()
{
    // No remote-support tool ships for this platform: only a configured one is started.
    const QString tool = settingText(cSettingsGroupPaths, cSettingOne2OneTool);
    if (tool.isEmpty()) {
        QV_LOG_DEBUG << "no remote-support tool configured";
        return;
    }
    if (!QProcess::startDetached(tool, QStringList(), QV2GlobalData()->workingDirectory()))
        QV_LOG_WARNING << "failed to start the remote-support tool" << tool;
}

void CCore::onHistoryPatternChanged(QString pattern, quint32 index)
{
    if (pattern.isEmpty()) {
        if (m_Views)
            m_Views->historySetPattern(pattern);
        if (m_Views)
            m_Views->filesSetPattern(pattern);
        if (m_Views)
            m_Views->membersSetPattern(pattern);
        return;
    }
    switch (index) {
    case 0:
        if (m_Views)
            m_Views->filesSetPattern(pattern);
        break;
    case 1:
        if (m_Views)
            m_Views->membersSetPattern(pattern);
        break;
    case 2:
        if (m_Views)
            m_Views->historySetPattern(pattern);
        break;
    default:
        break;
    }
}

// ---- Reports of the registration server ------------------------------------------------

void CCore::onSystemVersionExpired(bool isExpired, QString updateUrl)
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    if (isExpired) {
        settings->setVersionExpired(true);
        settings->setVersionUpdateURL(updateUrl);
        CNetworkState::instance()->setSyncState(CNetworkState::eStopped);
        m_RegServerThreads->onTermination();
    } else {
        settings->setVersionExpired(false);
        settings->setVersionUpdateURL(QString());
        CNetworkState::instance()->setSyncState(CNetworkState::eOnline);
        m_RegServerThreads->start();
    }
    emit doSystemVersionExpired(isExpired);
}

void CCore::onSystemDeviceNotFound()
{
    emit doSystemDeviceNotFound();
    // Without them the next start registers this device again.
    const QString folder = QV2GlobalData()->getUserAppPath();
    for (const char *name : {"startUp.xml", "startUp.xml.old", "KVLM.Keys"}) {
        const QString path = folder + QString::fromLatin1(name);
        if (QFileInfo::exists(path) && !QFile::remove(path))
            QV_LOG_WARNING << "failed to delete" << path;
    }
    emit doExit();
}

void CCore::onSystemAccountNotActive(bool accountNotActive)
{
    if (!accountNotActive)
        return;
    CGlobalData *global = QV2GlobalData();
    const QString title = tr("Aktivierung");

    // Help sends the activation e-mail again and asks once more.
    for (;;) {
        global->setAccountActive(false);
        m_RegServerThreads->onTermination();

        const int answer = emit doShowMessageBox(title,
            tr("Ihre Quorvex Installation wurde noch nicht aktiviert.\nBitte klicken Sie auf den per EMail "
               "zugeschickten Aktivierungslink!\n\nKlicken Sie auf den Hilfe-Button um sich die EMail "
               "nochmals zusenden zu lassen!"),
            cWarningBox, int(CCore::eBoxOk | CCore::eBoxCancel | CCore::eBoxHelp));

        if (answer == CCore::eBoxHelp) {
            IRegServerCom &registration = *regServerCom();
            registration.setRegServerUrl(global->getRegServerUrl());
            const int sent = registration.getActivationMail(global->getRegServerDeviceID(),
                global->getLocalUserPasswordMD5(), global->getProgramVersion());
            if (sent < 1)
                emit doShowMessageBox(title,
                    tr("Zusendung an Ihre Email schlug fehl. Bitte wenden Sie sich an den Quorvex-Support!"),
                    cCriticalBox, int(CCore::eBoxOk));
            else
                emit doShowMessageBox(title,
                    tr("Die Email wird an Ihre registrierte EMail-Adresse verschickt!"), cCriticalBox,
                    int(CCore::eBoxOk));
            continue;
        }

        if (answer == CCore::eBoxOk) {
            IRegServerCom &registration = *regServerCom();
            registration.setRegServerUrl(global->getRegServerUrl());
            const int activated = registration.isActivatedbyLink(global->getRegServerDeviceID(),
                global->getLocalUserPasswordMD5(), global->getProgramVersion());
            if (activated != 0) {
                emit doShowMessageBox(title,
                    tr("Ihre Quorvex Installation ist noch nicht aktiviert! Bitte klicken Sie auf den "
                       "Aktivierungslink!"),
                    cCriticalBox, int(CCore::eBoxOk));
                return;
            }
            storeDefaultDepot(registration, global->getRegServerUrl());
            global->setAccountActive(true);
            emit doShowMessage(cTrayMessageType,
                tr("Ihre Quorvex Installation wurde aktiviert. Alle Quorvex Funktionen stehen zur "
                   "Verfuegung!"),
                cTrayMessageSpace, cTrayMessageInterval);
            m_RegServerThreads->start();
            return;
        }

        emit doShowMessageBox(title, tr("Sie haben die Aktivierung abgebrochen! Quorvex wird beendet!"),
            cWarningBox, int(CCore::eBoxOk));
        quit();
        return;
    }
}

void CCore::getCryptedPW(const QString &password, QByteArray &out)
{
    out = CPasswordDigest::digest(password);
}

void CCore::onSystemPasswordIncorrect(bool isPasswordWrong)
{
    CGlobalData *global = QV2GlobalData();
    if (!isPasswordWrong) {
        global->setPasswordWrong(false);
        emit doShowMessage(cTrayMessageType,
            tr("Neues Passwort erfolgreich geprueft! Alle Quorvex Funktionen stehen wieder zur Verfuegung!"),
            cTrayMessageSpace, cTrayMessageInterval);
        return;
    }

    CNetworkState::instance()->setSyncState(CNetworkState::eStopped);
    const QString title = tr("Falsches Passwort");
    if (!global->setPasswordWrong(true)) {
        emit doShowMessageBox(title,
            tr("Sie haben das Passwort 3 mal falsch eingegeben! Quorvex wird beendet!"), cCriticalBox,
            int(CCore::eBoxOk));
        quit();
        return;
    }

    const unsigned int retry = global->getPasswordRetryCount();
    const QString text = (retry == 1)
        ? tr("Das Passwort fuer den User wurde auf dem Quorvex Registration Server geaendert.\nBitte geben "
             "Sie "
             "das rcihtige Passwort ein um Quorvex weiter zu nutzen:\n\nVersuch %1 von 3")
        : tr(
            "Das eingebene Passwort stimmt nicht mit dem Passwort auf dem Quorvex Registration Server "
            "ueberein.\nBitte geben Sie das richtige Passwort ein um Quorvex weiter zu nutzen:\n\nVersuch %1 "
            "von 3");
    bool ok = false;
    const QString password = emit doGetPassword(text.arg(retry), ok);
    if (!ok || password.isEmpty()) {
        emit doShowMessageBox(title, tr("Sie haben kein Passwort eingegeben! Quorvex wird beendet!"),
            cCriticalBox, int(CCore::eBoxOk));
        quit();
        return;
    }

    QByteArray hash;
    getCryptedPW(password, hash);
    global->setLocalUserPasswordMD5(QString::fromLatin1(hash.toHex()));
    if (global->saveStartupSettings()) {
        emit doShowMessage(cTrayMessageType,
            tr("Neues Passwort wird ueberprueft! Bitte Rueckmeldung abwarten ... "), cTrayMessageSpace,
            cTrayMessageInterval);
        CNetworkState::instance()->setSyncState(CNetworkState::eOnline);
    } else {
        emit doShowMessage(cTrayMessageType, tr("Schreiben des neuen Passworts schlug fehl!"),
            cTrayMessageSpace, cTrayMessageInterval);
    }
}

// ---- Balanced registration server ------------------------------------------------------

void CCore::getBalancedRegServerURL(bool repoll)
{
    // The list names registration servers: a local account asks none of them.
    if (!QV2GlobalData()->mayAskServer(QStringLiteral("communication/balanceServer"))) {
        QV_LOG_DEBUG << "local account: no balanced registration server asked";
        return;
    }
    AProtocol *&protocol = repoll ? m_BalanceRepollProtocol : m_BalanceProtocol;
    if (!protocol) {
        protocol = CPrototypeFactory<AProtocol, false>::instance()->make(0);
        if (!protocol) {
            QV_LOG_CRITICAL << "Http wird nicht unterstuetzt!";
            return;
        }
        const bool connectionResult = repoll ? bool(connect(protocol, &AProtocol::doDownloadComplete, this,
                                          &CCore::onBalanceRegServerURLFinishedRepollInvitations))
                                             : bool(connect(protocol, &AProtocol::doDownloadComplete, this,
                                                 &CCore::onBalanceRegServerURLFinished));
        if (!connectionResult)
            qvThrowAssert("connectionResult", __FILE__, __LINE__);
    }
    ++m_BalanceRequestCount;
    const CTransferUrl2 url = CTransferUrl2::mkBalanceUrl(m_BalanceRequestCount,
        QV2GlobalData()->getRegServerDeviceID(), CIniFileSettings::instance()->getBalanceServer());
    // No host is no server.
    if (url.getHost().isEmpty()) {
        QV_LOG_WARNING << "no balance server address (\"communication/balanceServer\"), nothing asked";
        return;
    }
    protocol->download(0, cBalanceReplyMaxLength, url, true);
}

void CCore::onSendTransferManagerInitialized()
{
    getBalancedRegServerURL(false);
}

void CCore::onGetNewBalancedRegServerURL()
{
    if (m_BalanceRequestCount <= cMaxRepollBalanceRequests)
        getBalancedRegServerURL(true);
}

void CCore::onBalanceRegServerURLFinished(ITransferData *data)
{
    if (!data) {
        qvPrintAssert("data", __FILE__, __LINE__);
        return;
    }
    auto *transferData = dynamic_cast<CHostServerTransferData *>(data);
    if (!transferData || data->getType() != ITransferData::eHostServer) {
        qvPrintAssert("transferData", __FILE__, __LINE__);
        IGuardedEmit::deleteEvent(data);
        return;
    }
    const QByteArray reply = transferData->getData();
    IGuardedEmit::deleteEvent(data);

    if (reply.isEmpty()) {
        QV_LOG_WARNING << "empty balance reply: registration server kept";
        return;
    }
    QDomDocument dom;
    QString refused;
    if (!CXmlBounds::check(reply, TXmlLimits::document(), &refused) || !dom.setContent(reply)) {
        QV_LOG_WARNING << "balance reply is no XML: registration server kept" << refused;
        return;
    }

    // The reply steers every later request with the user's credentials: only a sound https
    // address is taken; anything else leaves the reply unused.
    const QString url = getXMLValue(dom, QStringLiteral("url")).trimmed();
    if (!isAcceptableRegServerUrl(url)) {
        QV_LOG_WARNING << "balance reply without a valid https registration server:"
                       << QUrl(url).toString(QUrl::RemoveUserInfo) << "- registration server kept";
        return;
    }
    CGlobalData *global = QV2GlobalData();
    global->setRegServerUrl(url);

    const QString distributor = getXMLValue(dom, QStringLiteral("distributor"));
    if (distributor.size() == 4 && distributor.compare(global->getDistributor(), Qt::CaseInsensitive) != 0) {
        global->setDistributor(distributor);
        const QString defaultKey = global->getDefaultSAKName();
        if (!defaultKey.isEmpty() && QFileInfo::exists(defaultKey))
            QFile::remove(defaultKey);
        storeDefaultDepot(*regServerCom(), url);
    }
    if (!global->saveStartupSettings())
        QV_LOG_WARNING << "failed saveStartupSettings";
}

void CCore::onBalanceRegServerURLFinishedRepollInvitations(ITransferData *data)
{
    onBalanceRegServerURLFinished(data);
    emit doSendInvitationPollNowToThread(true);
}

QString CCore::getXMLValue(QDomDocument &dom, QString nodeName)
{
    const QDomElement element = dom.elementsByTagName(nodeName).item(0).toElement();
    return element.isNull() ? QString() : element.text();
}
