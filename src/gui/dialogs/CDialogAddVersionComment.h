#pragma once

#include "ui_CDialogVersionMessage.h"

#include <QDialog>
#include <QList>
#include <QString>

class QListWidgetItem;

// The version comment dialog: the user writes a comment on a file, or reads a version's comment
// (details mode); in both modes the text can go by e-mail to chosen members of the space. The
// space mail and publish dialogs build on it. Everything shown is passed in; the caller reads the
// text and the chosen members back.
class CDialogAddVersionComment : public QDialog
{
    Q_OBJECT

public:
    explicit CDialogAddVersionComment(QWidget *parent);
    ~CDialogAddVersionComment() override;

    virtual int doShowDlg(QString spaceName, QString fileName, QList<QString> &users, QString message,
        bool readOnly, int maxLength);
    QString getMessageText() const;
    virtual void setDlgText(QString text);
    virtual void resetDlg();
    bool isInputValid(QString &text);
    void setUsers(const QList<QString> &users);

    Ui_CDialogVersionMessage &form() { return m_Ui; }
    int maxLength() const { return m_MaxLength; }

protected slots:
    void validateInput();
    virtual void onAccept();
    virtual void onActivateSendMail(int state);

private slots:
    void on_lstWidgetUsers_itemClicked(QListWidgetItem *item);

protected:
    void showEvent(QShowEvent *event) override;
    void applyMaxLength(int maxLength);
    void showSpaceName(const QString &spaceName);
    // The checked members after an accepted showing with the send-mail box checked.
    void collectUsers(int result, QList<QString> &users) const;

    Ui_CDialogVersionMessage m_Ui;
    int m_MaxLength;
    bool m_ReadOnly;
    QString m_SpaceName;
};

// The space mail dialog: a notification to chosen members of a space.
class CDialogAddSpaceComment : public CDialogAddVersionComment
{
    Q_OBJECT

public:
    explicit CDialogAddSpaceComment(QWidget *parent);
    ~CDialogAddSpaceComment() override;

    virtual int doShowDlg(
        QString spaceName, QList<QString> &users, QString message, bool readOnly, int maxLength);
};

// The publish dialog: the public address of a version about to be published (or published, in
// details mode), to open, copy or announce by e-mail.
class CDialogPublishVersionMail : public CDialogAddVersionComment
{
    Q_OBJECT

public:
    explicit CDialogPublishVersionMail(QWidget *parent);
    ~CDialogPublishVersionMail() override;

    virtual int doShowDlg(QString spaceName, QString fileName, QString url, bool details, int maxLength);
    QString url() const { return m_Url; }

protected slots:
    void onActivateSendMail(int state) override;
    void onAccept() override;

private slots:
    void onOpenUrl();
    void onCopyLinkToClipboard();

private:
    void openEmail(const QString &subject, const QString &body);

    QString m_Url;
    QString m_FileName;
};
