/*
 * Gives wizard pages their shared behaviour: a page initialises itself when its own id is
 * announced, shows the banner, and turns a window close into a signal carrying its id. The banner
 * depends on setWebView(); with no view set, the other banner methods do nothing. Pages share one
 * static banner address, so changing it affects the next load in each of them.
 */
#include "CWizardPageBase.h"

#include "IniFile/CGlobalData.h"
#include "cwiz/CBannerWebPage.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QWebPage>
#include <QWebView>

QUrl CWizardPageBase::s_WebUrl;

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
    CBannerWebPage::install(view);
    bool connectResult = connect(view, &QWebView::loadFinished, this, &CWizardPageBase::onPageLoaded);
    connectResult = connectResult
        && connect(view, &QWebView::linkClicked, this, &CWizardPageBase::doAdvertisementClicked);
    if (!connectResult)
        qvThrowAssert("connectResult", __FILE__, __LINE__);
}

void CWizardPageBase::loadBannerIfInstalled()
{
    if (m_WebView && s_WebUrl.isValid() && !s_WebUrl.isEmpty()
        && QFileInfo::exists(QV2GlobalData()->getPathForBannerWizard()))
        CBannerWebPage::load(m_WebView, s_WebUrl);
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
    if (show)
        CBannerWebPage::load(m_WebView, s_WebUrl);
}

void CWizardPageBase::onPageLoaded(bool)
{
    // QWebView emits linkClicked only for delegated links, and doAdvertisementClicked hangs on
    // that signal.
    if (m_WebView)
        m_WebView->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
}

void CWizardPageBase::closeEvent(QCloseEvent *event)
{
    // The frame decides: it hides every page and cancels a running creation.
    event->ignore();
    emit closeWiz(m_ID);
}

void CSpaceWizardPageBase::offerOwnDevices(QCheckBox *box, QLabel *why)
{
    const bool server = QV2GlobalData()->hasRegistrationServer();
    // The person's own choice stays while the account stays what it was.
    const bool offered = !box->testAttribute(Qt::WA_ForceDisabled);
    // WA_ForceDisabled still holds what the last setEnabled() left, so the two differ only when
    // the account kind changed: gaining a server ticks the box, losing it unticks it. A fresh box
    // counts as offered, so with a server its initial tick is left as found.
    if (offered != server)
        box->setChecked(server);
    box->setEnabled(server);
    box->setVisible(server);
    why->setVisible(!server);
}
