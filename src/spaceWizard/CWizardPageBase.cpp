#include "CWizardPageBase.h"

#include "IniFile/CGlobalData.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

QUrl CWizardPageBase::s_WebUrl;

namespace {

// A web page that goes nowhere but to the banner address (and the blank start page).
class CBannerPage : public QWebPage
{
public:
    explicit CBannerPage(QObject *parent)
        : QWebPage(parent)
    {
        setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
        QWebSettings *s = settings();
        s->setAttribute(QWebSettings::JavascriptEnabled, false);
        s->setAttribute(QWebSettings::PluginsEnabled, false);
        s->setAttribute(QWebSettings::JavaEnabled, false);
        s->setAttribute(QWebSettings::LocalStorageEnabled, false);
        s->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, false);
        s->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, false);
        s->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    }

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override
    {
        const QUrl url = request.url();
        if (type == NavigationTypeOther && (url == CWizardPageBase::s_WebUrl || url == QUrl(QStringLiteral("about:blank"))))
            return QWebPage::acceptNavigationRequest(frame, request, type);
        QV_LOG_DEBUG << "banner navigation refused:" << url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        return false;
    }
    QObject *createPlugin(const QString &, const QUrl &, const QStringList &, const QStringList &) override
    {
        return nullptr;
    }
    QWebPage *createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

CWizardPageBase::CWizardPageBase(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
{
}

CWizardPageBase::~CWizardPageBase() = default;

void CWizardPageBase::setWebView(QWebView *view)
{
    m_WebView = view;
    if (!view)
        return;
    view->setPage(new CBannerPage(view));
    bool connectResult = connect(view, &QWebView::loadFinished, this, &CWizardPageBase::onPageLoaded);
    connectResult = connectResult && connect(view, &QWebView::linkClicked, this, &CWizardPageBase::doAdvertisementClicked);
    if (!connectResult)
        qvThrowAssert("connectResult", __FILE__, __LINE__);
}

void CWizardPageBase::loadBannerIfInstalled()
{
    if (m_WebView && s_WebUrl.isValid() && !s_WebUrl.isEmpty()
        && QFileInfo::exists(QV2GlobalData()->getPathForBannerWizard()))
        m_WebView->setUrl(s_WebUrl);
}

void CWizardPageBase::onShowPage(int PageID)
{
    if (PageID == m_ID)
        initPage();
}

void CWizardPageBase::onShowBanner(bool show)
{
    if (!m_WebView)
        return;
    m_WebView->setVisible(show);
    if (show && s_WebUrl.isValid() && !s_WebUrl.isEmpty())
        m_WebView->setUrl(s_WebUrl);
}

void CWizardPageBase::onPageLoaded(bool)
{
    if (m_WebView)
        m_WebView->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
}

void CWizardPageBase::closeEvent(QCloseEvent *event)
{
    // The frame decides: it hides every page and cancels a running creation.
    event->ignore();
    emit closeWiz(m_ID);
}
