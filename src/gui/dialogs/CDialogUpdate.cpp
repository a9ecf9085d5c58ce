#include "gui/dialogs/CDialogUpdate.h"

#include "gui/dialogs/CDialogPlacement.h"
#include "gui/dialogs/CModalPrompt.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CXMLReader.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "gui/dialogs/INetworkAccess.h"
#include "misc/CServerAddress.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QWebFrame>
#include <QWebSettings>

namespace {

// Serves nothing: the page may not fetch images, styles or anything else from anywhere.
class CNoNetwork : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(
        Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkRequest refused(request);
        refused.setUrl(QUrl(QStringLiteral("about:blank")));
        return QNetworkAccessManager::createRequest(operation, refused, data);
    }
};

const quint32 cQuiet = 0;
const quint32 cAutomatic = 1;
const quint32 cByUser = 2;

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

CUpdateNotesPage::CUpdateNotesPage(QObject *parent)
    : QWebPage(parent)
{
    QWebSettings *web = settings();
    web->setAttribute(QWebSettings::JavascriptEnabled, false);
    web->setAttribute(QWebSettings::JavaEnabled, false);
    web->setAttribute(QWebSettings::PluginsEnabled, false);
    web->setAttribute(QWebSettings::LocalStorageEnabled, false);
    web->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, false);
    web->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, false);
    web->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    web->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    web->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    web->setAttribute(QWebSettings::AutoLoadImages, false);
    setNetworkAccessManager(new CNoNetwork(this));
    setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
}

bool CUpdateNotesPage::acceptNavigationRequest(
    QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    // Only the notes set by the dialog (and the blank start page) are loaded here.
    if (type == QWebPage::NavigationTypeOther && frame == mainFrame()
        && (request.url().isEmpty() || request.url() == QUrl(QStringLiteral("about:blank"))))
        return true;
    if (type == QWebPage::NavigationTypeLinkClicked)
        return false; // delegated: linkClicked reaches the dialog
    QV_LOG_WARNING << "release notes page: navigation refused";
    return false;
}

CDialogUpdate::CDialogUpdate(INetworkAccess &network, QWidget *parent)
    : QDialog(parent, CDialogPlacement::cDialogFlags)
    , m_Network(network)
{
    m_Ui.setupUi(this);
    m_Ui.bottom->setAttribute(Qt::WA_StyledBackground);
    // The lock-down comes before any content.
    m_Ui.webViewUpdateQuorvex->setPage(new CUpdateNotesPage(m_Ui.webViewUpdateQuorvex));
    m_Ui.webViewUpdateQuorvex->setContextMenuPolicy(Qt::NoContextMenu);
    m_Ui.lblTextSublineUpdate->hide();
    bool connectionResult
        = connect(m_Ui.pshBtnUpdate, &QPushButton::clicked, this, &CDialogUpdate::onAcceptClick);
    connectionResult = connectionResult
        && connect(m_Ui.pshBtnDecline, &QPushButton::clicked, this, &CDialogUpdate::onDeclineClick);
    connectionResult = connectionResult
        && connect(m_Ui.chkBoxDoNoShowAgain, &QCheckBox::clicked, this, &CDialogUpdate::onDontShowAgainClick);
    connectionResult = connectionResult
        && connect(m_Ui.webViewUpdateQuorvex, &QWebView::linkClicked, this, &CDialogUpdate::onLinkClicked);
    connectionResult = connectionResult
        && connect(m_Ui.webViewUpdateQuorvex, &QWebView::loadFinished, this, &CDialogUpdate::onPageLoaded);
    if (!connectionResult)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    m_Ui.pshBtnUpdate->setDefault(true);
    m_Ui.pshBtnUpdate->setAutoDefault(true);
    m_Ui.chkBoxDoNoShowAgain->setChecked(false);
    setWindowTitle(tr("Quorvex Update"));
}

CDialogUpdate::~CDialogUpdate()
{
    IServerProbe::release(m_Http);
}

CVersionNumber CDialogUpdate::runningVersion()
{
    CVersionNumber version;
    const QString path = QV2GlobalData()->getVersionFile();
    if (!version.readFromFile(path, QLatin1Char('.')))
        QV_LOG_CRITICAL << "failed to read VersionNumber from:" << path;
    return version;
}

QUrl CDialogUpdate::documentUrl(const CVersionNumber &running)
{
    const CGlobalData *data = QV2GlobalData();
    CIniFileSettings *settings = CIniFileSettings::instance();
    const CServerAddress testServer = CServerAddress::parse(settings->getUpdateTestServerURL());
    const bool internal = testServer.isValid() && data->getRegServerUrl() == testServer.host();
    QUrl url = CTransferUrl2::mkUpdateUrl(running.toString(QLatin1Char('.')), data->getSelectedLanguage(),
        data->getPlatform(), data->getDistributor(), internal)
                   .getUrl();
    // The setting is a host or a URL; one that names no host makes no address.
    return (internal ? testServer : CServerAddress::parse(settings->getUpdateServerURL())).at(url);
}

void CDialogUpdate::requestNewUpdateXML()
{
    if (!m_Http) {
        m_Http = m_Network.makeProbe(INetworkAccess::eHttp);
        if (!m_Http) {
            qvPrintAssert("m_Http", __FILE__, __LINE__);
            return;
        }
        bool connectionResult
            = connect(m_Http, &IServerProbe::downloaded, this, &CDialogUpdate::onDownloadFinished);
        connectionResult = connectionResult
            && connect(m_Http, &IServerProbe::transferError, this, &CDialogUpdate::onDownloadFailed);
        // A time-out or a refusing proxy ends a check as a failure too.
        connectionResult = connectionResult
            && connect(m_Http, &IServerProbe::timeOut, this, &CDialogUpdate::onDownloadFailed);
        connectionResult = connectionResult
            && connect(
                m_Http, &IServerProbe::proxyAuthenticationFailed, this, &CDialogUpdate::onDownloadFailed);
        if (!connectionResult)
            qvThrowAssert("connectionResult", __FILE__, __LINE__);
    }
    // A local account asks no built-in update server: only one the user set.
    if (!QV2GlobalData()->mayAskServer(QStringLiteral("communication/updateServer"))) {
        QV_LOG_WARNING
            << "local account: no update server set (\"communication/updateServer\"), nothing asked";
        onDownloadFailed();
        return;
    }
    const CTransferUrl2 url(documentUrl(runningVersion()));
    // No host is no server.
    if (url.getHost().isEmpty()) {
        QV_LOG_WARNING << "no update server address (\"communication/updateServer\"), nothing asked";
        onDownloadFailed();
        return;
    }
    m_Http->download(url, qint64(cMaxDocumentBytes));
}

void CDialogUpdate::onCheckForUpdates()
{
    m_CheckMode = cByUser;
    m_UpdateXML.clear();
    requestNewUpdateXML();
}

void CDialogUpdate::onDownloadFinished(const QByteArray &body)
{
    m_UpdateXML = body.left(int(cMaxDocumentBytes));
    updateAvailable();
}

void CDialogUpdate::onDownloadFailed()
{
    if (m_CheckMode != cByUser)
        return;
    m_CheckMode = cAutomatic;
    if (CIniFileSettings::instance()->isUpdateCheckActive()) {
        emit doShowMessage(
            1, tr("An error occurred, while checking for a new version of Quorvex."), 0, 10000);
        return;
    }
    QV_LOG_DEBUG << "Update globally disabled";
    showNoUpdateAvailable();
}

void CDialogUpdate::updateAvailable()
{
    if (m_CheckMode == cQuiet)
        return;
    if (!CIniFileSettings::instance()->isUpdateCheckActive()) {
        QV_LOG_DEBUG << "Update globally disabled";
        showNoUpdateAvailable();
        return;
    }
    if (QV2GlobalData()->getUpdateAvailable() == 0 && m_CheckMode != cByUser)
        return;
    if (m_UpdateXML.isEmpty()) {
        requestNewUpdateXML();
        return;
    }
    const int end = m_UpdateXML.indexOf('\0');
    const QString text = QString::fromLatin1(end < 0 ? m_UpdateXML : m_UpdateXML.left(end));
    QV_LOG_DEBUG << "update document of" << text.size() << "characters";
    CXMLReader reader;
    if (!reader.loadInXMLByString(text)) {
        QV_LOG_WARNING << "cannot read updateXML";
        showNoUpdateAvailable();
        return;
    }
    const QString number = reader.getValueByTag(QStringLiteral("number"));
    QString url = reader.getValueByTag(QStringLiteral("url"));
    const QString update = reader.getValueByTag(QStringLiteral("update"));
    QByteArray notes = QByteArray::fromBase64(reader.getValueByTag(QStringLiteral("text")).toLatin1());
    const int nul = notes.indexOf('\0');
    if (nul >= 0)
        notes.truncate(nul);
    const CVersionNumber offered = CVersionNumber::fromString(number, QLatin1Char('.'));
    const CVersionNumber running = runningVersion();
    const CVersionNumber skipped = m_CheckMode == cByUser
        ? CVersionNumber()
        : CIniFileSettings::instance()->getDisabledUpdateVersion();
    if (!skipped.isNull() && offered <= skipped) {
        QV_LOG_DEBUG << "update is disabled" << offered.toString(QLatin1Char('.'))
                     << skipped.toString(QLatin1Char('.'));
        showNoUpdateAvailable();
        return;
    }
    if (update == QLatin1String("no") || offered <= running) {
        showNoUpdateAvailable();
        return;
    }
    url.replace(QStringLiteral("----"), QV2GlobalData()->getDistributor());
    show(QString::fromLatin1(notes), offered, url);
}

void CDialogUpdate::show(const QString &html, const CVersionNumber &version, const QString &url)
{
    if (isVisible())
        return;
    // Over the window it was opened from, not in the middle of the screen.
    CDialogPlacement::placeOverParent(this);
    m_Ui.webViewUpdateQuorvex->setHtml(html, QUrl());
    m_OfferedVersion = version;
    const CVersionNumber skipped = CIniFileSettings::instance()->getDisabledUpdateVersion();
    m_Ui.chkBoxDoNoShowAgain->setChecked(!skipped.isNull() && version <= skipped);
    m_UpdateUrl = QUrl(url, QUrl::StrictMode);
    if (!isWebAddress(m_UpdateUrl)) {
        // A document cannot send the user anywhere but to a web page.
        QV_LOG_WARNING << "update document names no web page; the Update button stays off";
        m_UpdateUrl.clear();
    }
    m_Ui.pshBtnUpdate->setEnabled(!m_UpdateUrl.isEmpty());
    m_CheckMode = cQuiet;
    QDialog::show();
}

void CDialogUpdate::showNoUpdateAvailable()
{
    if (m_CheckMode == cByUser) {
        m_CheckMode = cAutomatic;
        emit doShowMessage(1, tr("Ihre Version ist aktuell. Keine Updates verfuegbar!"), 0, 10000);
        return;
    }
    m_CheckMode = cQuiet;
}

void CDialogUpdate::onAcceptClick()
{
    if (isWebAddress(m_UpdateUrl))
        CModalPrompt::openWebAddress(m_UpdateUrl.toString());
    hide();
}

void CDialogUpdate::onDeclineClick()
{
    m_CheckMode = cQuiet;
    hide();
}

void CDialogUpdate::onDontShowAgainClick(bool check)
{
    if (check) {
        m_CheckMode = cQuiet;
        CIniFileSettings::instance()->setDisabledUpdateVersion(m_OfferedVersion);
    } else {
        m_CheckMode = cAutomatic;
        CIniFileSettings::instance()->setDisabledUpdateVersion(CVersionNumber());
    }
}

void CDialogUpdate::onLinkClicked(const QUrl &url)
{
    if (isWebAddress(url))
        CModalPrompt::openWebAddress(url.toString());
    else
        QV_LOG_WARNING << "release notes link is no web page, not opened";
}

void CDialogUpdate::onPageLoaded(bool)
{
    if (QWebPage *page = m_Ui.webViewUpdateQuorvex->page())
        page->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
}
