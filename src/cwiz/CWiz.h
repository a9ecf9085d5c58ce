#pragma once
// The dialog frame of the paged wizards (member invitation, registration): a header, one page at a
// time, an optional banner, an information band and the navigation buttons; named fields bound to
// input widgets, and a history of visited pages for Prev.
#include "ui_CWizardMaster.h"

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QMap>
#include <QVariant>

class CWiz;
class QLabel;
class QWebView;

class CWizPage : public QObject
{
    Q_OBJECT

public:
    CWizPage()
        : QObject(nullptr)
    {
    }

    virtual QWidget *pageWidget() const = 0;
    virtual CWiz *wizard() const = 0;
    virtual int nextId() const = 0;
    virtual bool isComplete() const { return true; }
    virtual void initializePage() { }
    virtual void cleanupPage() { }
    virtual bool validatePage() { return true; }

    bool m_IsCommitPage = false;
    bool m_IsFinalPage = false;
};

// The row of the field table for the object's class: -1 when it is none of the seven kinds.
int resolveWizardField(QObject *object);

class CWiz : public QDialog
{
    Q_OBJECT

public:
    enum NavButton
    {
        Next = 1,
        Cancel = 2,
        Close = 4,
        Send = 8,
        Prev = 16,
        Help = 32
    };
    Q_DECLARE_FLAGS(NavButtons, NavButton)

    enum ProgressBar
    {
        Busy = 0,
        Percent = 1
    };

    CWiz(const QString &title, QFlags<CWiz::NavButton> buttons, QWidget *parent);
    ~CWiz() override;

    virtual bool addPage(int id, CWizPage *page);
    virtual void gotoPage(int id);
    virtual void exitWizard(int result);

    QPushButton *navButtonById(CWiz::NavButton button) const;
    void enableButton(CWiz::NavButton button, bool enable);
    bool registerField(const QString &name, QWidget *widget);
    QVariant field(const QString &name) const;
    void setField(const QString &name, const QVariant &value);
    void setPageProgress(int page, int count);
    void startProgressBar(CWiz::ProgressBar kind, const QString &text);
    void updateProgressBar(int percent);
    void updateProgressBar(int percent, const QString &text);
    void closeProgressBar();
    void enableAdvertisement(bool on);
    void loadAd(const QUrl &url);

    int currentId() const { return m_CurrentId; }
    int previousId() const { return m_PreviousId; }
    QList<int> history() const { return m_History; }
    Ui_CWizardMaster &form() { return ui; }

    int m_CurrentId = -1;
    int m_PreviousId = -1;
    int m_PageNumber = 0;
    int m_PageCount = 0;

signals:
    void cancelButtonClicked();
    void closeButtonClicked();
    void prevButtonClicked();
    void nextButtonClicked();
    void sendButtonClicked();
    void helpButtonClicked();

public slots:
    void checkComplete();
    void next();

private slots:
    void nextButtonSlot();
    void prevButtonSlot();

protected:
    QMap<QString, QWidget *> m_Fields;
    QMap<int, CWizPage *> m_Pages;
    Ui_CWizardMaster ui;
    QFlags<CWiz::NavButton> m_Buttons;
    QList<int> m_History;
    QWebView *m_WebView = nullptr;
    QLabel *m_HeaderIcon = nullptr;
    QLabel *m_HeaderTitle = nullptr;
    QLabel *m_HeaderSubTitle = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CWiz::NavButtons)
