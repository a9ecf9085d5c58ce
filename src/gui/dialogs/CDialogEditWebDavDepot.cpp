#include "gui/dialogs/CDialogEditWebDavDepot.h"

#include "gui/dialogs/CModalPrompt.h"
#include "gui/dialogs/CWebDavProviderRules.h"

#include "IniFile/CFSFileNameValidation.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "misc/CPath.h"
#include "spaceFacts/SpaceDepotAccess.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFile>

namespace {

QString withSlash(QString url)
{
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

// The log page size of an "Object Depth" index.
quint64 pageSizeOfIndex(int index)
{
    return index == 1 ? 999 : index == 2 ? 500 : CNetworkSettings::cDefaultLogPageSize;
}

} // namespace

CDialogEditWebDavDepot::CDialogEditWebDavDepot(
    IDepotAccessKeys &keys, INetworkAccess &network, QWidget *parent)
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
    controls.urlLabel = m_Ui.lblWebDavTextUrl;
    controls.name = m_Ui.lnEditWebDavDepotName;
    controls.password = m_Ui.lnEditWebDavPassword;
    controls.url = m_Ui.lnEditWebDavUrl;
    controls.chkBoxMakeDefault = m_Ui.chkBoxMakeDefault;
    controls.chkBoxShowPassword = m_Ui.chkBoxShowPassword;
    controls.pshBtnNext = m_Ui.pshBtnNext;
    controls.pshBtnClose = m_Ui.pshBtnClose;
    controls.pshBtnDecline = m_Ui.pshBtnDecline;
    setControls(controls);
    bool connectionResult = connect(
        m_Ui.lnEditWebDavUrl, &QLineEdit::textEdited, this, &CDialogEditWebDavDepot::validateWebDavUrl);
    connectionResult = connectionResult
        && connect(m_Ui.lnEditWebDavUserName, &QLineEdit::textEdited, this,
            &CDialogEditWebDavDepot::validateWebDavUserName);
    connectionResult = connectionResult
        && connect(m_Ui.lnEditWebDavPassword, &QLineEdit::textEdited, this,
            &CDialogEditWebDavDepot::validateWebDavPassword);
    connectionResult = connectionResult
        && connect(m_Ui.lnEditWebDavDepotName, &QLineEdit::textEdited, this,
            &CDialogEditWebDavDepot::validateWebDavDepotName);
    connectionResult = connectionResult
        && connect(m_Ui.lnEditWebDavStartDir, &QLineEdit::textEdited, this,
            &CDialogEditWebDavDepot::validateWebDavStartDir);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);

    m_Ui.lnEditWebDavUrl->setValidator(DepotDialog::regExpValidator(
        QStringLiteral("^(http://|https://)(\\w([.-]\\w)*)+(:?([0-9]+|))(/(\\w|[\\-.~@ \\+#])+)*(\\w|[/])$"),
        this));
    m_Ui.lnEditWebDavUserName->setValidator(
        DepotDialog::regExpValidator(QStringLiteral("^([^:\\s])([^:]+)([^:\\s])$"), this));
    m_Ui.lnEditWebDavPassword->setValidator(DepotDialog::regExpValidator(QStringLiteral("^([^@])+$"), this));
    m_Ui.lnEditWebDavDepotName->setValidator(DepotDialog::accessNameValidator(this));

    setTabOrder(m_Ui.lnEditWebDavDepotName, m_Ui.lnEditWebDavUserName);
    setTabOrder(m_Ui.lnEditWebDavUserName, m_Ui.lnEditWebDavPassword);
    setTabOrder(m_Ui.lnEditWebDavPassword, m_Ui.chkBoxShowPassword);
    setTabOrder(m_Ui.chkBoxShowPassword, m_Ui.lnEditWebDavUrl);
    setTabOrder(m_Ui.lnEditWebDavUrl, m_Ui.lnEditWebDavStartDir);
    setTabOrder(m_Ui.lnEditWebDavStartDir, m_Ui.chkBoxMakeDefault);
    setTabOrder(m_Ui.chkBoxMakeDefault, m_Ui.pshBtnNext);
    setTabOrder(m_Ui.pshBtnNext, m_Ui.pshBtnClose);
    setTabOrder(m_Ui.pshBtnClose, m_Ui.pshBtnDecline);
    initialize();
}

CDialogEditWebDavDepot::~CDialogEditWebDavDepot()
{
    dropTestManager();
}

void CDialogEditWebDavDepot::stopWork()
{
    dropTestManager();
    CDepotDialogBase::stopWork();
}

void CDialogEditWebDavDepot::initialize()
{
    m_CreateNew = false;
    m_DepotName.clear();
    m_DepotUrl.clear();
    m_DepotUserName.clear();
    m_DepotPassword.clear();
    m_StartDir.clear();
    m_UserName = QV2GlobalData()->getLocalUserNameAtRegserver();
    m_LogPageSize = CNetworkSettings::cDefaultLogPageSize;
    m_Authentication = CNetworkSettings::eAuthenticationDefault;
    m_SAKFilePath.clear();
    m_SpaceName.clear();
    stopTimer();
    m_DepotSaved = false;
    m_Ui.lnEditWebDavDepotName->setFocus(Qt::OtherFocusReason);
}

void CDialogEditWebDavDepot::resetDlg()
{
    resetControls();
}

void CDialogEditWebDavDepot::setupDlgCreateNewWebDavDepot()
{
    m_Ui.lblEditWebDavDepotHeadline->setText(tr("Create new WebDav Access"));
    m_Ui.lblEditWebDavDepotText->setText(
        tr("Hier kommt der Text rein, der aussagt das man hier ein neues WebDav Access anlegen kann."));
    m_Ui.grpBoxAdvancedOptions->setEnabled(true);
    m_Ui.lnEditWebDavUrl->setText(QStringLiteral("https://"));
    if (m_DepotName.isEmpty())
        m_DepotName = tr("MyWebDav");
    if (m_StartDir.isEmpty())
        m_StartDir = QV2GlobalData()->getDefaultWebDavStartDir();
    if (m_DepotUrl.isEmpty())
        m_DepotUrl = QStringLiteral("https://");
    m_LogPageSize = CNetworkSettings::cDefaultLogPageSize;
    m_Authentication = CNetworkSettings::eAuthenticationDefault;
}

void CDialogEditWebDavDepot::setupDlgEditWebDavDepot()
{
    m_Ui.lblEditWebDavDepotHeadline->setText(tr("Edit your WebDav Access"));
    m_Ui.lblEditWebDavDepotText->setText(
        tr("Hier kommt der Text rein, der aussagt das man hier sein WebDav Access bearbeiten kann."));
    m_Ui.grpBoxAdvancedOptions->setEnabled(false);
    m_Ui.lnEditWebDavStartDir->setEnabled(true);
    m_Ui.pshBtnNext->setEnabled(true);
    m_Ui.pshBtnNext->show();
    m_Ui.pshBtnClose->hide();
    m_Ui.pshBtnClose->setEnabled(false);
}

void CDialogEditWebDavDepot::setSpaceAccess(const QString &spaceName)
{
    m_SpaceName = spaceName;
    m_SAKFilePath.clear();
}

void CDialogEditWebDavDepot::setupDlgEditSpaceAccess()
{
    setupDlgEditWebDavDepot();
    m_Ui.lblEditWebDavDepotHeadline->setText(tr("Change the login of the space's depot"));
    m_Ui.lblEditWebDavDepotText->setTextFormat(Qt::PlainText);
    m_Ui.lblEditWebDavDepotText->setText(
        tr("This device reaches the depot of the space \"%1\" with the access details that came with "
           "its space access file. Enter the depot's new user name and password: they are tested in the "
           "depot's folder and then used for the spaces of this device on that depot.")
            .arg(m_SpaceName));
    m_Ui.chkBoxMakeDefault->setChecked(false);
    m_Ui.chkBoxMakeDefault->hide();
}

QString CDialogEditWebDavDepot::startDirOfAddress() const
{
    return isSpaceAccess() ? m_StartDir : m_StartDir.toLower();
}

void CDialogEditWebDavDepot::prepare(bool createNew)
{
    m_CreateNew = createNew && !isSpaceAccess();
    resetDlg();
    m_Ui.chkBoxMakeDefault->show();
    if (isSpaceAccess()) {
        setupDlgEditSpaceAccess();
    } else if (m_CreateNew) {
        setupDlgCreateNewWebDavDepot();
        m_Ui.lnEditWebDavDepotName->setText(m_DepotName);
        depotFileExists();
    } else {
        if (m_SAKFilePath.isEmpty()) {
            const CGlobalData *data = QV2GlobalData();
            m_SAKFilePath = data->getLocalSAKFileFolder(true) + m_DepotName
                + (m_DepotUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
                        ? data->getWebDavsSAKFileExtension()
                        : data->getWebDavSAKFileExtension());
        }
        setupDlgEditWebDavDepot();
    }
    m_Ui.lblSubline->setText(m_DepotName);
    m_Ui.lnEditWebDavDepotName->setText(m_DepotName);
    m_Ui.lnEditWebDavUrl->setText(m_DepotUrl);
    m_Ui.lnEditWebDavUserName->setText(m_DepotUserName);
    m_Ui.lnEditWebDavPassword->setText(m_DepotPassword);
    m_Ui.lnEditWebDavStartDir->setText(m_StartDir);
    if (m_LogPageSize == 999)
        m_Ui.cmbBoxObjectDepth->setCurrentIndex(1);
    else if (m_LogPageSize == 2000)
        m_Ui.cmbBoxObjectDepth->setCurrentIndex(0);
    else if (m_LogPageSize == 500)
        m_Ui.cmbBoxObjectDepth->setCurrentIndex(2);
    m_Ui.chkBoxAuthentification->setChecked(m_Authentication == 1);
}

int CDialogEditWebDavDepot::doShowDlg(bool createNew)
{
    prepare(createNew);
    return exec();
}

void CDialogEditWebDavDepot::changeInputEnabledState(bool enabled)
{
    const bool advanced = enabled && m_CreateNew && m_Ui.grpBoxAdvancedOptions->isChecked();
    m_Ui.lnEditWebDavDepotName->setEnabled(enabled && m_CreateNew);
    m_Ui.lnEditWebDavStartDir->setEnabled(enabled && m_CreateNew);
    m_Ui.chkBoxAuthentification->setEnabled(advanced);
    m_Ui.cmbBoxObjectDepth->setEnabled(advanced);
    // A space's own access keeps its depot's address: only the login changes.
    m_Ui.lnEditWebDavUrl->setEnabled(enabled && !isSpaceAccess());
    m_Ui.lnEditWebDavUserName->setEnabled(enabled);
    m_Ui.lnEditWebDavPassword->setEnabled(enabled);
    m_Ui.chkBoxMakeDefault->setEnabled(enabled && !isSpaceAccess());
}

void CDialogEditWebDavDepot::validateWebDavUrl(const QString &)
{
    m_Ui.pshBtnNext->setEnabled(isInputValid());
}

void CDialogEditWebDavDepot::validateWebDavUserName(const QString &)
{
    m_Ui.pshBtnNext->setEnabled(isInputValid());
}

void CDialogEditWebDavDepot::validateWebDavPassword(const QString &)
{
    m_Ui.pshBtnNext->setEnabled(isInputValid());
}

void CDialogEditWebDavDepot::validateWebDavDepotName(const QString &text)
{
    if (!text.isEmpty()) {
        m_DepotName = text;
        m_Ui.lblSubline->setText(text);
    } else {
        m_Ui.lnEditWebDavDepotName->setText(m_DepotName);
        m_Ui.lblSubline->setText(m_DepotName);
        m_Ui.lnEditWebDavDepotName->selectAll();
        m_Ui.lnEditWebDavDepotName->setFocus(Qt::OtherFocusReason);
    }
    m_Ui.pshBtnNext->setEnabled(isInputValid());
}

void CDialogEditWebDavDepot::validateWebDavStartDir(const QString &text)
{
    if (text.isEmpty()) {
        m_Ui.lnEditWebDavStartDir->setText(m_StartDir);
        m_Ui.lnEditWebDavStartDir->selectAll();
        m_Ui.lnEditWebDavStartDir->setFocus(Qt::OtherFocusReason);
    }
    m_Ui.pshBtnNext->setEnabled(isInputValid());
}

bool CDialogEditWebDavDepot::isInputValid()
{
    const QString user = m_Ui.lnEditWebDavUserName->text();
    const QString password = m_Ui.lnEditWebDavPassword->text();
    if (!m_CreateNew) {
        if (m_Ui.lnEditWebDavDepotName->text() == m_DepotName && user == m_DepotUserName
            && password == m_DepotPassword && m_Ui.lnEditWebDavUrl->text() == m_DepotUrl
            && m_Ui.lnEditWebDavStartDir->text() == m_StartDir)
            return false;
        return !user.isEmpty() || password.isEmpty();
    }
    if (depotFileExists()) {
        displayError(tr("Es existiert bereits eine Datei mit diesem Namen."));
        return false;
    }
    m_Ui.frameInfo->hide();
    return !m_Ui.lnEditWebDavDepotName->text().isEmpty() && (!user.isEmpty() || password.isEmpty())
        && !m_Ui.lnEditWebDavUrl->text().isEmpty() && !m_Ui.lnEditWebDavStartDir->text().isEmpty();
}

bool CDialogEditWebDavDepot::depotFileExists()
{
    const CGlobalData *data = QV2GlobalData();
    const bool secure = m_DepotUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    // Either extension takes the name; the URL's own names the file.
    return secure ? pickFreeKeyFile({data->getWebDavsSAKFileExtension(), data->getWebDavSAKFileExtension()})
                  : pickFreeKeyFile({data->getWebDavSAKFileExtension(), data->getWebDavsSAKFileExtension()});
}

bool CDialogEditWebDavDepot::accessAllowed(const char *logLine)
{
    bool allowed = m_Keys.reload();
    if (!allowed) {
        QV_LOG_WARNING << (logLine ? logLine : "failed to load server access keys.");
    } else if (m_CreateNew) {
        // The same depot folder for the same user is one access, whatever its password.
        if (m_Keys.knowsWebDavDepot(DepotDialog::lowerCaseScheme(withSlash(m_Ui.lnEditWebDavUrl->text())),
                m_Ui.lnEditWebDavStartDir->text().toLower(), m_Ui.lnEditWebDavUserName->text())) {
            QV_LOG_WARNING << (logLine ? logLine : "could not create depot.");
            allowed = false;
        }
    }
    if (allowed)
        return true;
    displayError(tr("Das Anlegen des Depots wird feige verweigert!"));
    CModalPrompt::message(QMessageBox::Critical, this, tr("Anlegen fehlgeschlagen!"),
        tr("Sie bereits ein identische Depotfiles fuer diesen WebDAV-Zugang!"));
    return false;
}

void CDialogEditWebDavDepot::onTest()
{
    // A space's own access is no key file: the key files have no say in it.
    if (!isSpaceAccess() && !accessAllowed(nullptr))
        return;
    m_Ui.frameInfo->setToolTip(QString());
    m_Ui.lblInfoIcon->setPixmap(m_Pixmaps.info);
    m_DepotName = m_Ui.lnEditWebDavDepotName->text();
    m_DepotUrl = withSlash(DepotDialog::lowerCaseScheme(m_Ui.lnEditWebDavUrl->text()));
    m_DepotUserName = m_Ui.lnEditWebDavUserName->text();
    m_DepotPassword = m_Ui.lnEditWebDavPassword->text();
    m_StartDir = m_Ui.lnEditWebDavStartDir->text();

    if (!m_TestManager) {
        m_TestManager = m_Network.makeCompatibilityTest(QV2GlobalData()->getLocalDeviceName());
        if (!m_TestManager)
            qvThrowAssert("m_TestManager", __FILE__, __LINE__);
        bool connectionResult = connect(
            m_TestManager, &IDavCompatibilityTest::passed, this, &CDialogEditWebDavDepot::onTestFinished);
        connectionResult = connectionResult
            && connect(
                m_TestManager, &IDavCompatibilityTest::failed, this, &CDialogEditWebDavDepot::onTestFailed);
        connectionResult = connectionResult
            && connect(
                m_TestManager, &IDavCompatibilityTest::progress, this, &CDialogEditWebDavDepot::onProgress);
        if (!connectionResult)
            qvThrowAssert("connectionResult", __FILE__, __LINE__);
    }
    // The depot's own folder (the address and the start folder) is what the test may touch.
    QUrl url(m_DepotUrl, QUrl::StrictMode);
    url.setPath(withSlash(url.path()) + startDirOfAddress() + QLatin1Char('/'));
    url.setUserName(m_DepotUserName);
    url.setPassword(m_DepotPassword);
    if (!url.isValid() || url.host().isEmpty()) {
        qvPrintAssert("transferURL.isValid()", __FILE__, __LINE__);
        displayError(tr("Could not parse url!"));
        return;
    }
    m_TestFailed = false;
    m_Ui.frameInfo->show();
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->hide();
    m_Ui.lblInfo->setText(tr("Testing host ..."));
    m_Ui.pshBtnNext->setEnabled(false);
    if (m_Network.isOfficialHost(url.host())) {
        onTestFinished();
        return;
    }
    m_TestManager->start(
        url, QV2GlobalData()->getUserAppPath() + QV2GlobalData()->getWebDAVUserXMLFileName());
}

void CDialogEditWebDavDepot::onProgress(int current, const QString &)
{
    m_Ui.frameInfo->show();
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->hide();
    m_Ui.lblInfo->setText(
        tr("Test %1 von %2 ...").arg(current).arg(m_TestManager ? m_TestManager->steps() : 0));
}

void CDialogEditWebDavDepot::onTestFailed(const QString &server, const QString &cause)
{
    QV_LOG_DEBUG << "compatibility test failed for" << server << ":" << cause;
    m_TestFailed = true;
    m_Ui.frameInfo->setToolTip(QString());
    displayError(tr("The test of %1 failed: %2").arg(server, cause));
}

void CDialogEditWebDavDepot::dropTestManager()
{
    if (!m_TestManager)
        return;
    m_TestManager->abort();
    m_TestManager->disconnect(this);
    // It may be reporting right now: delete it from the event loop.
    m_TestManager->deleteLater();
    m_TestManager = nullptr;
}

void CDialogEditWebDavDepot::onTestFinished()
{
    dropTestManager();
    m_Network.reloadUserSettings();
    m_Ui.pshBtnNext->setEnabled(true);
    if (m_TestFailed)
        return;
    m_Ui.lblInfo->setText(tr("Test finished, creating Depot."));
    onSave();
}

void CDialogEditWebDavDepot::onSave()
{
    m_DepotName = m_Ui.lnEditWebDavDepotName->text();
    m_DepotUrl = DepotDialog::lowerCaseScheme(m_Ui.lnEditWebDavUrl->text());
    if (!m_DepotUrl.startsWith(QLatin1String("https://")) && !m_DepotUrl.startsWith(QLatin1String("http://")))
        m_DepotUrl.prepend(QStringLiteral("https://"));
    m_DepotUrl = withSlash(m_DepotUrl);
    m_Ui.lnEditWebDavUrl->setText(m_DepotUrl);
    const CWebDavProviderRules::_Verdict_ verdict = CWebDavProviderRules().judge(m_DepotUrl);
    if (verdict == CWebDavProviderRules::eRefusedOverHttps || verdict == CWebDavProviderRules::eRefused) {
        displayError(CWebDavProviderRules::refusalText(verdict));
        m_Ui.lnEditWebDavUrl->selectAll();
        m_Ui.lnEditWebDavUrl->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (verdict == CWebDavProviderRules::eObjectLimit) {
        CModalPrompt::message(QMessageBox::Warning, this, tr("Achtung!"),
            CWebDavProviderRules::objectLimitText(QUrl(m_DepotUrl).host()), QMessageBox::Ok);
        if (m_Ui.cmbBoxObjectDepth->currentIndex() == 0)
            m_Ui.cmbBoxObjectDepth->setCurrentIndex(1);
    }
    m_DepotUserName = m_Ui.lnEditWebDavUserName->text();
    m_DepotPassword = m_Ui.lnEditWebDavPassword->text();
    m_StartDir = m_Ui.lnEditWebDavStartDir->text();
    if (m_CreateNew) {
        if (m_Ui.grpBoxAdvancedOptions->isChecked()) {
            m_LogPageSize = pageSizeOfIndex(m_Ui.cmbBoxObjectDepth->currentIndex());
            m_Authentication
                = CNetworkSettings::TAuthentication(m_Ui.chkBoxAuthentification->isChecked() ? 1 : 0);
        } else {
            m_LogPageSize = CNetworkSettings::cDefaultLogPageSize;
            m_Authentication = CNetworkSettings::eAuthenticationDefault;
        }
    }
    // An edit keeps the depot's page size and authentication: the log on the server is laid out by them.
    m_Ui.frameInfo->show();
    if (!m_CreateNew || (isValidDepotName() && !depotFileExists())) {
        m_Ui.lblInfoIcon->setPixmap(m_Pixmaps.info);
        changeInputEnabledState(false);
        m_Ui.pshBtnNext->setEnabled(false);
        createOrTestWebDavDepot();
        return;
    }
    displayError(tr("Es existiert bereits eine Datei mit diesem Namen."));
    m_Ui.lnEditWebDavDepotName->setText(m_DepotName);
    m_Ui.lblSubline->setText(m_DepotName);
    m_Ui.lnEditWebDavDepotName->selectAll();
    m_Ui.lnEditWebDavDepotName->setFocus(Qt::OtherFocusReason);
}

bool CDialogEditWebDavDepot::createOrTestWebDavDepot()
{
    IServerProbe::release(m_Probe);
    const bool secure = m_DepotUrl.startsWith(QLatin1String("https://"));
    QString address = m_DepotUrl;
    address.replace(0, secure ? 5 : 4, secure ? QStringLiteral("davs") : QStringLiteral("dav"));
    m_TransferUrl.setUrl(address);
    CPath path(m_TransferUrl.getPathText());
    path.setIsDir(true);
    path.append(CPath(startDirOfAddress() + QLatin1Char('/')));
    m_TransferUrl.setPath(path);
    m_TransferUrl.setUserName(m_DepotUserName);
    m_TransferUrl.setPassword(m_DepotPassword);
    if (!m_TransferUrl.isValid()) {
        qvPrintAssert("m_URL.isValid()", __FILE__, __LINE__);
        displayError(tr("Could not parse url!"));
        return false;
    }
    m_Ui.lblInfo->setText(m_CreateNew ? tr("Creating depot") : tr("Updating depot"));
    startProgress();
    m_Probe = m_Network.makeProbe(secure ? INetworkAccess::eWebDavs : INetworkAccess::eWebDav);
    if (!m_Probe) {
        QV_LOG_CRITICAL << "Could not make Protocol WebDAV(s)!";
        stopTimer();
        displayError(tr("Could not connect to Host!"));
        return false;
    }
    bool connectionResult
        = connect(m_Probe, &IServerProbe::folderMade, this, &CDialogEditWebDavDepot::onDirectoryCreated);
    connectionResult = connectionResult
        && connect(m_Probe, &IServerProbe::transferError, this, &CDialogEditWebDavDepot::onInternalError);
    connectionResult = connectionResult
        && connect(m_Probe, &IServerProbe::proxyAuthenticationFailed, this,
            &CDialogEditWebDavDepot::onProxyAuthenticationFailed);
    connectionResult = connectionResult
        && connect(m_Probe, &IServerProbe::timeOut, this, &CDialogEditWebDavDepot::onTimeOut);
    connectionResult = connectionResult
        && connect(m_Probe, &IServerProbe::folderChecked, this, &CDialogEditWebDavDepot::onDirectoryExists);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    m_Probe->checkFolder(m_TransferUrl);
    return true;
}

void CDialogEditWebDavDepot::onDirectoryExists(bool exists)
{
    m_DirectoryExisted = exists;
    if (exists) {
        onDirectoryCreated(true);
    } else if (m_CreateNew) {
        m_Probe->makeFolder(m_TransferUrl);
    } else {
        stopTimer();
        displayError(tr("Directory does not exist!"));
    }
}

void CDialogEditWebDavDepot::onDirectoryCreated(bool success)
{
    stopTimer();
    if (!success) {
        displayError(tr("Could not create Directory!"));
        return;
    }
    if (!isSpaceAccess() && !accessAllowed("Das Anlegen des Depots wird feige verweigert!"))
        return;
    m_Ui.lblInfoProgress->clear();
    m_Ui.lblInfoProgress->hide();
    if (isSpaceAccess()) {
        QString url;
        quint32 depotType = 0;
        QByteArray user;
        QByteArray password;
        if (!announcedAccess(url, depotType, user, password)) {
            displayError(tr("Error: the new login could not be stored."));
            return;
        }
        emit doSpaceDepotDataChanged(
            url, depotType, user, password, m_Authentication, quint32(m_LogPageSize));
        showSaved(tr("Changes successfully updated."));
        return;
    }
    if (!writeKeyFile())
        return;
    if (m_CreateNew)
        showSaved((m_DirectoryExisted ? tr("Depot-Directory already exists. Reusing.\n") : QString())
            + tr("Depot successfully created."));
    else
        showSaved(tr("Changes successfully updated."));
}

bool CDialogEditWebDavDepot::writeKeyFile()
{
    const CGlobalData *data = QV2GlobalData();
    CServerAccessKeyFile key(m_SAKFilePath);
    key.setCryptUserName(data->getLocalUserName());
    key.setCryptPassPhrase(data->getQuorvexMasterPassPhrase());
    if (!m_CreateNew) {
        if (!key.load()) {
            // An unreadable key is not replaced by one without its global depot id and page size.
            QV_LOG_WARNING << "failed to load the server access key to edit";
            displayError(tr("Error: failed to load server access key."));
            m_Ui.pshBtnNext->setFocus(Qt::OtherFocusReason);
            return false;
        }
        m_LogPageSize = key.getLogPageSize();
        m_Authentication = CNetworkSettings::TAuthentication(key.getAuthentication());
    }
    const bool secure = m_DepotUrl.startsWith(QLatin1String("https://"));
    key.setType(secure ? CServerAccessKeyFile::eWebDavs : CServerAccessKeyFile::eWebDav);
    key.setDefault(false);
    key.setDistributor(data->getDistributor());
    key.setClientVersion(DepotDialog::clientVersion());
    key.setVersion(data->getSAKFileVersion());
    key.setCreated(QDateTime::currentDateTimeUtc());
    if (secure)
        m_DepotUrl.replace(0, 8, QStringLiteral("davs://"));
    key.setHostUrl(m_DepotUrl);
    key.setHostName(m_DepotName);
    key.setUserName(m_DepotUserName);
    key.setPassword(m_DepotPassword);
    key.setStartDir(m_StartDir.toLower());
    key.setOwnerName(m_UserName);
    key.setLogPageSize(quint32(m_LogPageSize));
    key.setAuthentication(m_Authentication);
    if (m_CreateNew)
        key.setGlobalDepotID(CGlobalIDGenerator::createGlobalID().toLatin1());
    if (!key.save(true, !m_CreateNew)) {
        displayError(tr("Error: failed to save server access key."));
        m_Ui.pshBtnNext->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (m_CreateNew)
        return true;
    if (key.getGlobalDepotID().isEmpty()) {
        QV_LOG_WARNING << "No Global-Depot-ID!";
        return true;
    }
    QString url;
    quint32 depotType = 0;
    QByteArray user;
    QByteArray password;
    if (!announcedAccess(url, depotType, user, password))
        return true;
    emit doDepotDataChanged(key.getGlobalDepotID(), url, depotType, user, password,
        CNetworkSettings::TAuthentication(key.getAuthentication()), key.getLogPageSize());
    return true;
}

bool CDialogEditWebDavDepot::announcedAccess(
    QString &url, quint32 &depotType, QByteArray &user, QByteArray &password) const
{
    url = withSlash(m_DepotUrl);
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        url.replace(0, 7, QStringLiteral("dav://"));
    else if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        url.replace(0, 8, QStringLiteral("davs://"));
    const bool plain = url.startsWith(QLatin1String("dav://"), Qt::CaseInsensitive);
    depotType = plain ? CServerAccessKeyFile::eWebDav : CServerAccessKeyFile::eWebDavs;
    url.remove(0, plain ? 6 : 7);
    // A space's folder may lie right under the server's root.
    if (!m_StartDir.isEmpty())
        url += m_StartDir + QLatin1Char('/');
    return SpaceDepotAccess::encryptLogin(m_DepotUserName, m_DepotPassword, user, password);
}

void CDialogEditWebDavDepot::onInternalError(int error)
{
    stopTimer();
    displayError(DepotDialog::internalErrorText(error, m_CreateNew));
}

void CDialogEditWebDavDepot::onProxyAuthenticationFailed()
{
    stopTimer();
    // Told in the status line alone, each attempt anew, never as the depot's login refused.
    m_Ui.frameInfo->setToolTip(QString());
    displayError(DepotDialog::proxyLoginText(m_DepotUrl));
}

void CDialogEditWebDavDepot::onTimeOut()
{
    stopTimer();
    displayError(tr("Could not connect to Host!"));
}
