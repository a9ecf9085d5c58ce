#include "gui/dialogs/CDialogEditQVPSDepot.h"

#include "gui/dialogs/CModalPrompt.h"

#include "IniFile/CFSFileNameValidation.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "IniFile/CXMLReader.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "cryptography/CHasher.h"
#include "cryptography/keystore/CSAES.h"
#include "threading/CXmlBounds.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

namespace {

// The one element of the decrypted answer that proves the server read this request.
QString answeredRequestTime(const QByteArray &plain)
{
    // A server's answer: bounded before the reader sees it (an answer refused repeats nothing).
    QString refused;
    if (!CXmlBounds::check(plain, TXmlLimits::document(), &refused)) {
        QV_LOG_WARNING << "ping answer refused:" << refused;
        return QString();
    }
    QXmlStreamReader reader(plain);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement
            && reader.name() == QLatin1String("requesttime"))
            return reader.readElementText();
    }
    return QString();
}

} // namespace

CDialogEditQVPSDepot::CDialogEditQVPSDepot(IDepotAccessKeys &keys, INetworkAccess &network, QWidget *parent)
    : CDepotDialogBase(keys, network, parent)
{
    m_Ui.setupUi(this);
    m_Ui.bottom->setAttribute(Qt::WA_StyledBackground);
    SControls controls;
    controls.frameInfo = m_Ui.frameInfo;
    controls.lblInfo = m_Ui.lblInfo;
    controls.lblInfoIcon = m_Ui.lblInfoIcon;
    controls.lblInfoProgress = m_Ui.lblInfoProgress;
    controls.lblSubline = m_Ui.lblSubline;
    controls.urlLabel = m_Ui.lblQVPSTextUrl;
    controls.name = m_Ui.lnEditQVPSDepotName;
    controls.password = m_Ui.lnEditQVPSPassword;
    controls.url = m_Ui.lnEditQVPSUrl;
    controls.chkBoxMakeDefault = m_Ui.chkBoxMakeDefault;
    controls.chkBoxShowPassword = m_Ui.chkBoxShowPassword;
    controls.pshBtnNext = m_Ui.pshBtnNext;
    controls.pshBtnClose = m_Ui.pshBtnClose;
    controls.pshBtnDecline = m_Ui.pshBtnDecline;
    setControls(controls);
    bool connectionResult
        = connect(m_Ui.lnEditQVPSUrl, &QLineEdit::textEdited, this, &CDialogEditQVPSDepot::validateQVPSUrl);
    connectionResult = connectionResult
        && connect(m_Ui.lnEditQVPSPassword, &QLineEdit::textEdited, this,
            &CDialogEditQVPSDepot::validateQVPSPassword);
    connectionResult = connectionResult
        && connect(m_Ui.lnEditQVPSDepotName, &QLineEdit::textEdited, this,
            &CDialogEditQVPSDepot::validateQVPSDepotName);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);

    m_Ui.lnEditQVPSUrl->setValidator(
        DepotDialog::regExpValidator(QStringLiteral("^(http://)(\\w([.-]\\w)*)+$"), this));
    m_Ui.lnEditQVPSPassword->setValidator(DepotDialog::regExpValidator(QStringLiteral("^([^@])+$"), this));
    m_Ui.lnEditQVPSDepotName->setValidator(DepotDialog::accessNameValidator(this));
    m_Ui.lnEditQVPSPort->setValidator(DepotDialog::regExpValidator(QStringLiteral("^[0-9]+"), this));

    setTabOrder(m_Ui.lnEditQVPSDepotName, m_Ui.lnEditQVPSPassword);
    setTabOrder(m_Ui.lnEditQVPSPassword, m_Ui.chkBoxShowPassword);
    setTabOrder(m_Ui.chkBoxShowPassword, m_Ui.lnEditQVPSUrl);
    setTabOrder(m_Ui.lnEditQVPSUrl, m_Ui.lnEditQVPSPort);
    setTabOrder(m_Ui.lnEditQVPSPort, m_Ui.chkBoxMakeDefault);
    setTabOrder(m_Ui.chkBoxMakeDefault, m_Ui.pshBtnNext);
    setTabOrder(m_Ui.pshBtnNext, m_Ui.pshBtnClose);
    setTabOrder(m_Ui.pshBtnClose, m_Ui.pshBtnDecline);
    initialize();
}

CDialogEditQVPSDepot::~CDialogEditQVPSDepot() = default;

void CDialogEditQVPSDepot::initialize()
{
    m_CreateNew = false;
    m_DepotName.clear();
    m_DepotUrl.clear();
    m_DepotPassword.clear();
    m_SAKFilePath.clear();
    m_UserName = QV2GlobalData()->getLocalUserNameAtRegserver();
    m_TimerID = 0;
    m_DepotSaved = false;
    m_Ui.lnEditQVPSDepotName->setFocus(Qt::OtherFocusReason);
}

void CDialogEditQVPSDepot::resetDlg()
{
    resetControls();
}

void CDialogEditQVPSDepot::setupDlgCreateNewQVPSDepot()
{
    m_Ui.lblEditQVPSDepotHeadline->setText(tr("Create new QVPS Access"));
    m_Ui.lblEditQVPSDepotText->setText(
        tr("Hier kommt der Text rein, der aussagt das man hier ein neues QVPS Depot anlegen kann."));
    m_Ui.lnEditQVPSUrl->setText(QStringLiteral("http://"));
    if (m_DepotName.isEmpty())
        m_DepotName = tr("MyQVPSDepot");
    if (m_DepotUrl.isEmpty())
        m_DepotUrl = QStringLiteral("http://");
    if (m_DepotPort.isEmpty())
        m_DepotPort = QStringLiteral("37655");
}

void CDialogEditQVPSDepot::setupDlgEditQVPSDepot()
{
    m_Ui.lblEditQVPSDepotHeadline->setText(tr("Edit your QVPS Access"));
    m_Ui.lblEditQVPSDepotText->setText(
        tr("Hier kommt der Text rein, der aussagt das man hier sein QVPS Depot bearbeiten kann."));
    m_Ui.pshBtnNext->setEnabled(true);
    m_Ui.pshBtnNext->show();
    m_Ui.pshBtnClose->hide();
    m_Ui.pshBtnClose->setEnabled(false);
}

void CDialogEditQVPSDepot::prepare(bool createNew)
{
    m_CreateNew = createNew;
    resetDlg();
    if (m_CreateNew) {
        setupDlgCreateNewQVPSDepot();
        m_Ui.lnEditQVPSDepotName->setText(m_DepotName);
        depotFileExists();
    } else {
        if (m_SAKFilePath.isEmpty())
            m_SAKFilePath = QV2GlobalData()->getLocalSAKFileFolder(true) + m_DepotName
                + QV2GlobalData()->getQVPSSAKFileExtension();
        setupDlgEditQVPSDepot();
    }
    m_Ui.lblSubline->setText(m_DepotName);
    m_Ui.lnEditQVPSDepotName->setText(m_DepotName);
    m_Ui.lnEditQVPSUrl->setText(m_DepotUrl);
    m_Ui.lnEditQVPSPort->setText(m_DepotPort);
    m_Ui.lnEditQVPSPassword->setText(m_DepotPassword);
}

int CDialogEditQVPSDepot::doShowDlg(bool createNew)
{
    prepare(createNew);
    return exec();
}

void CDialogEditQVPSDepot::changeInputEnabledState(bool enabled)
{
    m_Ui.lnEditQVPSDepotName->setEnabled(enabled && m_CreateNew);
    m_Ui.lnEditQVPSUrl->setEnabled(enabled);
    m_Ui.lnEditQVPSPort->setEnabled(enabled);
    m_Ui.lnEditQVPSPassword->setEnabled(enabled);
    m_Ui.chkBoxMakeDefault->setEnabled(enabled);
}

bool CDialogEditQVPSDepot::depotFileExists()
{
    return pickFreeKeyFile({QV2GlobalData()->getQVPSSAKFileExtension()});
}

void CDialogEditQVPSDepot::validateQVPSDepotName(const QString &text)
{
    if (!text.isEmpty()) {
        m_DepotName = text;
        m_Ui.lblSubline->setText(text);
    } else {
        m_Ui.lnEditQVPSDepotName->setText(m_DepotName);
        m_Ui.lblSubline->setText(m_DepotName);
        m_Ui.lnEditQVPSDepotName->selectAll();
        m_Ui.lnEditQVPSDepotName->setFocus(Qt::OtherFocusReason);
    }
    m_Ui.pshBtnNext->setEnabled(isInputValid());
}

void CDialogEditQVPSDepot::validateQVPSUrl(const QString &)
{
    m_Ui.pshBtnNext->setEnabled(isInputValid());
}

void CDialogEditQVPSDepot::validateQVPSPassword(const QString &)
{
    m_Ui.pshBtnNext->setEnabled(isInputValid());
}

bool CDialogEditQVPSDepot::isInputValid()
{
    if (!m_CreateNew) {
        if (m_Ui.lnEditQVPSDepotName->text() == m_DepotName
            && m_Ui.lnEditQVPSPassword->text() == m_DepotPassword && m_Ui.lnEditQVPSUrl->text() == m_DepotUrl)
            return false;
        return !m_Ui.lnEditQVPSPassword->text().isEmpty();
    }
    if (depotFileExists()) {
        displayError(tr("Es existiert bereits eine Datei mit diesem Namen."));
        return false;
    }
    m_Ui.frameInfo->hide();
    return !m_Ui.lnEditQVPSDepotName->text().isEmpty() && !m_Ui.lnEditQVPSPassword->text().isEmpty()
        && !m_Ui.lnEditQVPSUrl->text().isEmpty();
}

QString CDialogEditQVPSDepot::urlWithPort() const
{
    QString url = m_DepotUrl;
    if (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    if (!m_DepotPort.isEmpty())
        url += QLatin1Char(':') + m_DepotPort;
    return url;
}

bool CDialogEditQVPSDepot::accessAllowed(const QString &boxText)
{
    bool allowed = m_Keys.reload();
    if (allowed && m_CreateNew) {
        QString url = DepotDialog::lowerCaseScheme(m_Ui.lnEditQVPSUrl->text());
        if (url.endsWith(QLatin1Char('/')))
            url.chop(1);
        if (!m_Ui.lnEditQVPSPort->text().isEmpty())
            url += QLatin1Char(':') + m_Ui.lnEditQVPSPort->text();
        allowed = !m_Keys.knowsOwnServerDepot(url);
    }
    if (allowed)
        return true;
    const QString refusal = tr("Das Anlegen des Depots wird verweigert!");
    QV_LOG_WARNING << refusal;
    displayError(refusal);
    CModalPrompt::message(QMessageBox::Critical, this, tr("Anlegen fehlgeschlagen!"), boxText);
    return false;
}

QByteArray CDialogEditQVPSDepot::pingRequest(const QString &requestTime)
{
    return "<?xml version='1.0' "
           "encoding='utf-8'?><quorvex><version>1000</version><command>ping</command><requesttime>"
        + requestTime.toLatin1() + "</requesttime></quorvex>";
}

void CDialogEditQVPSDepot::onTest()
{
    m_PingFailed = false;
    if (!accessAllowed(tr("Sie haben bereits ein identisches Depotfile fuer diesen QVPS-Zugang!")))
        return;
    m_Ui.frameInfo->setToolTip(QString());
    m_Ui.lblInfoIcon->setPixmap(m_Pixmaps.info);
    m_DepotName = m_Ui.lnEditQVPSDepotName->text();
    m_DepotUrl = DepotDialog::lowerCaseScheme(m_Ui.lnEditQVPSUrl->text());
    m_DepotPort = m_Ui.lnEditQVPSPort->text();
    m_DepotPassword = m_Ui.lnEditQVPSPassword->text();
    if (m_DepotUrl.endsWith(QLatin1Char('/')))
        m_DepotUrl.chop(1);
    IServerProbe::release(m_Probe);

    // The personal server's scheme gives the URL its type; it travels as http.
    QString address = urlWithPort();
    if (address.startsWith(QLatin1String("http://")))
        address.remove(0, 7);
    address.prepend(QStringLiteral("qvp://"));
    CTransferUrl2 transferUrl;
    transferUrl.setUrl(address);
    transferUrl.setPassword(m_DepotPassword);
    transferUrl.setKVID(QString());
    if (!transferUrl.isValid()) {
        qvPrintAssert("transferUrl.isValid()", __FILE__, __LINE__);
        displayError(tr("Could not parse url!"));
        return;
    }
    m_Ui.frameInfo->show();
    m_Ui.lblInfo->setText(tr("Testing depot"));
    startProgress();

    m_Probe = m_Network.makeProbe(INetworkAccess::eHttp);
    if (!m_Probe) {
        QV_LOG_CRITICAL << "Could not make Protocol QVPS!";
        stopTimer();
        displayError(tr("Could not connect to Host!"));
        return;
    }
    bool connRes = connect(m_Probe, &IServerProbe::pinged, this, &CDialogEditQVPSDepot::onPingFinished);
    connRes
        = connRes && connect(m_Probe, &IServerProbe::proxyError, this, &CDialogEditQVPSDepot::onPingError);
    connRes = connRes && connect(m_Probe, &IServerProbe::timeOut, this, &CDialogEditQVPSDepot::onPingTimeOut);
    connRes = connRes
        && connect(m_Probe, &IServerProbe::proxyAuthenticationFailed, this,
            &CDialogEditQVPSDepot::onProxyAuthenticationFailed);
    connRes = connRes
        && connect(m_Probe, &IServerProbe::transferError, this, &CDialogEditQVPSDepot::onInternalError);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    QV_LOG_DEBUG << "testing" << transferUrl;

    m_RequestTime = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    const QByteArray request = pingRequest(m_RequestTime);
    m_Key.clear();
    CHasher::generateHash(m_DepotPassword.toLatin1(), m_Key, CHasher::eMD5);
    QByteArray encrypted(CSAES::aes_encrypt_dest_len(request.size()), '\0');
    CSAESBuffer aes;
    if (m_Key.size() != 16
        || !aes.aes_encrypt_data(reinterpret_cast<const unsigned char *>(m_Key.constData()), m_Key.size(),
            reinterpret_cast<const unsigned char *>(request.constData()), request.size(),
            reinterpret_cast<unsigned char *>(encrypted.data()), encrypted.size())) {
        int code = 0;
        const char *message = "";
        aes.aes_get_error(code, message);
        QV_LOG_CRITICAL << "encryption failed, code" << code;
        QV_LOG_CRITICAL << message;
        stopTimer();
        displayError(tr("Encryption error: Failed to encrypt request for the QVPS server!"));
        return;
    }
    m_Probe->ping(transferUrl, encrypted);
}

void CDialogEditQVPSDepot::onPingFinished(QByteArray body)
{
    stopTimer();
    if (body.isEmpty()) {
        displayError(tr("Server response is empty! Check QVPS log file."));
        m_PingFailed = true;
    } else if (body.left(5).compare("<?xml", Qt::CaseInsensitive) == 0) {
        m_PingFailed = true;
        CXMLReader reader;
        if (!reader.loadInXMLByString(QString::fromUtf8(body))) {
            displayError(tr("XML error: Failed to read XML reply from QVPS server!"));
        } else {
            const QString status = reader.getValueByTag(QStringLiteral("status"));
            if (status.toUInt() != 0) {
                displayError(tr("Unkwown status returned: %1").arg(status));
            } else {
                switch (reader.getValueByTag(QStringLiteral("errorcode")).toInt()) {
                case -25107:
                    displayError(tr("Server returned: Out of memory while parsing XML request!"));
                    break;
                case -25106:
                    displayError(tr("Server returned: Out of memory during encryption/decryption!"));
                    break;
                case -25105:
                    displayError(tr("Server returned: AES key length incorrect!"));
                    break;
                case -25104:
                    displayError(
                        tr("Decryption failed: The password you entered seems to be different to the one you "
                           "defined in the QVPS!"));
                    break;
                case -25103:
                    displayError(tr("Server returned: Too few bytes written!"));
                    break;
                case -25102:
                    displayError(tr("Server returned: Encrypted message too short!"));
                    break;
                case -25101:
                    displayError(tr("Server returned: Decryption failed due to unknown version!"));
                    break;
                default:
                    // A server's words: bounded before they are shown.
                    displayError(tr("Unkwown error occured: %1")
                                     .arg(reader.getValueByTag(QStringLiteral("message")).left(200)));
                    break;
                }
            }
        }
    } else {
        QByteArray plain(CSAES::aes_decrypt_dest_len(body.size()), '\0');
        CSAESBuffer aes;
        const bool decrypted = !plain.isEmpty()
            && aes.aes_decrypt_data(reinterpret_cast<const unsigned char *>(m_Key.constData()), m_Key.size(),
                reinterpret_cast<const unsigned char *>(body.constData()), body.size(),
                reinterpret_cast<unsigned char *>(plain.data()), plain.size());
        if (!decrypted) {
            int code = 0;
            const char *message = "";
            aes.aes_get_error(code, message);
            QV_LOG_WARNING << "decryption failed, code" << code;
            QV_LOG_WARNING << message;
            displayError(tr("Decryption error: Failed to decrypt request from the QVPS server!"));
            m_PingFailed = true;
        } else if (answeredRequestTime(plain) != m_RequestTime) {
            // Bytes that merely decrypt prove nothing: the answer must repeat this request.
            QV_LOG_WARNING << "ping answer does not repeat the request time";
            displayError(tr("Decryption error: Failed to decrypt request from the QVPS server!"));
            m_PingFailed = true;
        }
    }
    m_Network.reloadUserSettings();
    m_Ui.pshBtnNext->setEnabled(true);
    if (m_PingFailed)
        return;
    m_Ui.lblInfo->setText(tr("Test finished, creating Depot."));
    onSave();
}

void CDialogEditQVPSDepot::onSave()
{
    m_DepotName = m_Ui.lnEditQVPSDepotName->text();
    m_DepotUrl = DepotDialog::lowerCaseScheme(m_Ui.lnEditQVPSUrl->text());
    m_DepotPort = m_Ui.lnEditQVPSPort->text();
    if (!m_DepotUrl.startsWith(QLatin1String("http://")))
        m_DepotUrl.prepend(QStringLiteral("http://"));
    if (m_DepotUrl.endsWith(QLatin1Char('/')))
        m_DepotUrl.chop(1);
    m_Ui.lnEditQVPSUrl->setText(m_DepotUrl);
    m_DepotPassword = m_Ui.lnEditQVPSPassword->text();
    m_Ui.frameInfo->show();
    if (!m_CreateNew || (isValidDepotName() && !depotFileExists())) {
        m_Ui.lblInfoIcon->setPixmap(m_Pixmaps.info);
        changeInputEnabledState(false);
        m_Ui.pshBtnNext->setEnabled(false);
        onDirectoryCreated();
        return;
    }
    displayError(tr("Es existiert bereits eine Datei mit diesem Namen."));
    m_Ui.lnEditQVPSDepotName->setText(m_DepotName);
    m_Ui.lblSubline->setText(m_DepotName);
    m_Ui.lnEditQVPSDepotName->selectAll();
    m_Ui.lnEditQVPSDepotName->setFocus(Qt::OtherFocusReason);
}

void CDialogEditQVPSDepot::onDirectoryCreated()
{
    stopTimer();
    if (!accessAllowed(m_CreateNew
                ? tr("Sie haben bereits ein identische Depotfiles fuer diesen QVPS-Zugang!")
                : tr("Sie bereits ein identische Depotfiles fuer diesen QVPS-Zugang!")))
        return;
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->hide();

    CServerAccessKeyFile key(m_SAKFilePath);
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    if (!m_CreateNew && !key.load()) {
        // An unreadable key is not replaced by one without its global depot id.
        QV_LOG_WARNING << "failed to load the server access key to edit";
        displayError(tr("Error: failed to load server access key."));
        m_Ui.pshBtnNext->setFocus(Qt::OtherFocusReason);
        return;
    }
    key.setType(CServerAccessKeyFile::eQVP);
    key.setDefault(false);
    key.setDistributor(QV2GlobalData()->getDistributor());
    key.setClientVersion(DepotDialog::clientVersion());
    key.setVersion(QV2GlobalData()->getSAKFileVersion());
    key.setCreated(QDateTime::currentDateTimeUtc());
    if (m_CreateNew)
        key.setGlobalDepotID(CGlobalIDGenerator::createGlobalID().toLatin1());
    key.setHostUrl(urlWithPort());
    key.setHostName(m_DepotName);
    key.setPassword(m_DepotPassword);
    key.setOwnerName(m_UserName);
    if (!key.save(true, !m_CreateNew)) {
        displayError(tr("Error: failed to save server access key."));
        m_Ui.pshBtnNext->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!m_CreateNew) {
        QString url = urlWithPort();
        if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
            url = url.mid(7);
        if (key.getGlobalDepotID().isEmpty())
            QV_LOG_WARNING << "No Global-Depot-ID!";
        else
            emit doDepotDataChanged(key.getGlobalDepotID(), url, CServerAccessKeyFile::eQVP, QByteArray(),
                QByteArray(), CNetworkSettings::TAuthentication(0), 0);
    }
    showSaved(m_CreateNew ? tr("Depot successfully created.") : tr("Changes successfully updated."));
}

void CDialogEditQVPSDepot::onPingError(QNetworkReply::NetworkError error)
{
    stopTimer();
    m_PingFailed = true;
    m_Ui.frameInfo->setToolTip(tr("Possible Reasons are no Internet-Connection, the Server is not reachable "
                                  "or you have wrong password."));
    QV_LOG_DEBUG << "ping error" << int(error);
    displayError(tr("Could not connect to Host!"));
}

void CDialogEditQVPSDepot::onPingTimeOut()
{
    stopTimer();
    m_PingFailed = true;
    displayError(tr("Could not connect to Host!"));
}

void CDialogEditQVPSDepot::onProxyAuthenticationFailed()
{
    stopTimer();
    m_PingFailed = true;
    // Told in the status line alone, each attempt anew; an earlier failure's hint at a wrong
    // password does not stand beside it.
    m_Ui.frameInfo->setToolTip(QString());
    displayError(DepotDialog::proxyLoginText(urlWithPort()));
}

void CDialogEditQVPSDepot::onInternalError(int error)
{
    stopTimer();
    m_PingFailed = true;
    displayError(DepotDialog::internalErrorText(error, m_CreateNew));
}
