#pragma once
// The web page behind every wizard banner: no scripts, plug-ins, Java or local storage, local
// content reaches neither the web nor files, every link is handed to the owner (linkClicked), and
// the only navigation allowed is to the address the program itself loads.
#include <QUrl>
#include <QWebPage>

class QWebView;

class CBannerWebPage : public QWebPage
{
    Q_OBJECT

public:
    explicit CBannerWebPage(QObject *parent);

    // Gives the view a locked-down page (before anything is loaded into it).
    static CBannerWebPage *install(QWebView *view);
    // Loads the address into a view that install() prepared; other views are left alone.
    static void load(QWebView *view, const QUrl &url);

protected:
    bool acceptNavigationRequest(
        QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    QObject *createPlugin(const QString &, const QUrl &, const QStringList &, const QStringList &) override;
    QWebPage *createWindow(WebWindowType) override { return nullptr; }

private:
    QUrl m_Allowed;
};
