#include "CBannerWebPage.h"

#include "threading/LogMessageTemplate.h"

#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

CBannerWebPage::CBannerWebPage(QObject *parent)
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

CBannerWebPage *CBannerWebPage::install(QWebView *view)
{
    auto *page = new CBannerWebPage(view);
    view->setPage(page);
    return page;
}

void CBannerWebPage::load(QWebView *view, const QUrl &url)
{
    auto *page = view ? qobject_cast<CBannerWebPage *>(view->page()) : nullptr;
    if (!page || !url.isValid() || url.isEmpty())
        return;
    page->m_Allowed = url;
    page->mainFrame()->load(url);
}

bool CBannerWebPage::acceptNavigationRequest(
    QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    const QUrl url = request.url();
    if (type != NavigationTypeLinkClicked && (url == m_Allowed || url == QUrl(QStringLiteral("about:blank"))))
        return QWebPage::acceptNavigationRequest(frame, request, type);
    QV_LOG_DEBUG << "banner navigation refused:" << url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    return false;
}

QObject *CBannerWebPage::createPlugin(const QString &, const QUrl &, const QStringList &, const QStringList &)
{
    return nullptr;
}
