#pragma once
// The space wizard's last page, for a new space and for an existing folder: what is being created,
// a progress animation while the controller creates the space, then success or the failure text;
// "Fertig" ends the wizard, "Mitglieder Einladen" goes on to invite members.
#include "CWizardPageBase.h"
#include "ui_SpaceWizardSummaryExisting.h"
#include "ui_SpaceWizardSummaryNew.h"

#include <QPixmap>

class QLabel;
class QPlainTextEdit;

class CSpaceSummaryBase : public CSpaceWizardPageBase
{
    Q_OBJECT

public:
    ~CSpaceSummaryBase() override;

    int nextID() const override { return -1; }
    QPushButton *nextButton() override { return m_Next; }
    QPushButton *prevButton() override { return m_Prev; }
    QPushButton *cancelButton() override;
    bool validatePage() override { return true; }

    // The member name part after the user-name divider, used in failure texts.
    static QString ownerSuffix(const QString &ownerName);
    QString statusText() const;
    bool isConnecting() const { return m_TimerID != 0; }

public slots:
    virtual void onSetSpaceDataSummaryInSum(
        QString iSpaceName, QString iLocalPath, QString iServerName, QString iOwnerName);
    void onCreatedSpace(bool success, QString errorMsg);
    void onClearSummary();
    void cancelClicked();

protected:
    struct SWidgets
    {
        QLabel *subline;
        QLabel *spaceName;
        QPlainTextEdit *path;
        QPlainTextEdit *server;
        QLabel *infoIcon;
        QLabel *status;
        QLabel *progress;
        QWebView *banner;
        QPushButton *prev;
        QPushButton *invite;
        QPushButton *next;
    };

    explicit CSpaceSummaryBase(QWidget *parent);
    // Both forms name their widgets alike.
    template <class Form> void adoptForm(Form &form)
    {
        adopt({form.lblSubline, form.lbSpaceName, form.txtEditPath, form.txtEditServer,
            form.lblSummaryInfoIcon, form.lblHostConnection, form.lblHostConnectionProgress,
            form.webViewWizard, form.pshBtnPrev, form.pshBtnClose, form.pshBtnNext});
    }
    void adopt(const SWidgets &widgets);
    // Finishing is the default button, going back is never offered.
    void prepareButtons();
    void startConnecting();
    void stopTimer();
    void fillSummary(const QString &spaceName, const QString &localPath, const QString &serverName,
        const QString &ownerName);
    virtual void emitInvite() = 0;
    void timerEvent(QTimerEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    SWidgets m_W {};
    QPushButton *m_Next = nullptr;
    QPushButton *m_Prev = nullptr;
    QPixmap m_PixmapConnecting;
    QPixmap m_PixmapError;
    QPixmap m_PixmapSuccess;
    int m_TimerID = 0;
    int m_StatusMaxWidth = 0;
    int m_StatusMinWidth = 0;
    QString m_OwnerSuffix;
};

class CSpaceSummaryNew : public CSpaceSummaryBase
{
    Q_OBJECT

public:
    explicit CSpaceSummaryNew(QWidget *parent);
    void initPage() override;
    Ui_SpaceWizardSummaryNew &ui() { return m_Ui; }

signals:
    void onCancelClicked();

protected:
    void emitInvite() override { emit onCancelClicked(); }

private:
    Ui_SpaceWizardSummaryNew m_Ui;
};

class CSpaceSummaryExisting : public CSpaceSummaryBase
{
    Q_OBJECT

public:
    explicit CSpaceSummaryExisting(QWidget *parent);
    void initPage() override;
    Ui_SpaceWizardSummaryExisting &ui() { return m_Ui; }

signals:
    void onCancelClickedExisting();

public slots:
    void onSetSpaceDataSummaryInSum(
        QString iSpaceName, QString iLocalPath, QString iServerName, QString iOwnerName) override;

protected:
    void emitInvite() override { emit onCancelClickedExisting(); }

private:
    Ui_SpaceWizardSummaryExisting m_Ui;
};
