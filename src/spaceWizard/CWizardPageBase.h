#pragma once
// A page of the space wizard: a top-level window of its own with a page id, the id of the page
// that led to it, the operations by which the frame drives it, and the banner view. The banner
// loads only the wizard's banner address, runs no scripts or plug-ins, and hands every link click
// to the wizard instead of following it.
#include <QUrl>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QWebView;

class CWizardPageBase : public QWidget
{
    Q_OBJECT

public:
    explicit CWizardPageBase(QWidget *parent);
    ~CWizardPageBase() override;

    virtual int nextID() const = 0;
    virtual QPushButton *nextButton() = 0;
    virtual QPushButton *prevButton() = 0;
    virtual QPushButton *cancelButton() = 0;
    virtual bool validatePage() = 0;
    virtual void initPage() = 0;
    virtual bool goNextPage() { return true; }
    virtual void setPrevID(int id) { m_PrevID = id; }
    virtual int getPrevID() const { return m_PrevID; }

    int getID() const { return m_ID; }
    void setID(int id) { m_ID = id; }
    void setWebView(QWebView *view);
    QWebView *webView() const { return m_WebView; }

    // The banner address shared by every page.
    static QUrl s_WebUrl;
    // Loads the banner address when the wizard banner is installed.
    void loadBannerIfInstalled();

signals:
    void closeWiz(int SenderID);
    void validationChanged(bool val, int PageID);
    void doAdvertisementClicked(QUrl url);

public slots:
    void onShowPage(int PageID);
    void onShowBanner(bool show);
    void onPageLoaded(bool ok);

protected:
    void closeEvent(QCloseEvent *event) override;

    int m_ID = -1;
    int m_PrevID = -1;
    QWebView *m_WebView = nullptr;
};

class CSpaceWizardPageBase : public CWizardPageBase
{
    Q_OBJECT

public:
    explicit CSpaceWizardPageBase(QWidget *parent)
        : CWizardPageBase(parent)
    {
    }

protected:
    // "Invite all my devices" goes through the registration server: offered (ticked at first) to
    // an account that has one; a local account has none, so the box is off and hidden, and `why`
    // says so in its place.
    static void offerOwnDevices(QCheckBox *box, QLabel *why);
};
