#pragma once

#include "ui_ItemWidgetUserDetailsBottom.h"
#include "ui_ItemWidgetUserDetailsTop.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

// The header of a member row in the members view: status icon, name and the spaces the member
// shares with the user.
class CItemWidgetUserInfoTop : public QFrame
{
    Q_OBJECT

public:
    explicit CItemWidgetUserInfoTop(QWidget *parent);
    ~CItemWidgetUserInfoTop() override;

    void setUserName(QString name);
    QString getUserName() const { return m_UserName; }
    void setSpaces(QList<QString> spaces);
    void changeCurrentSpace(QString spaceName) const;
    QString getCurrentSpace() const;
    void setUserStatusForIcon(quint32 status, bool localUser);
    bool isLocalUser() const { return m_LocalUser; }
    void setStyleSheet(const QString &styleSheet);
    void setStyleSheetProperty(const char *name, const QVariant &value);
    int calcLblWidth() const;
    Ui_itemWidgetUserDetailsTop &form() { return m_Ui; }

public slots:
    void onCurrentIndexChanged(const QString &itemText);
    void onEditProfile();

signals:
    void currentIndexChanged(QString itemText, QString userName);
    void editProfile(QString username, QString spaceName);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showName();

    bool m_LocalUser = false;
    QString m_UserName;
    Ui_itemWidgetUserDetailsTop m_Ui;
};

// The profile panel below a member's header: names, addresses, notes, his right and, on the
// local user's own panel, the edit button.
class CItemWidgetUserInfoBottom : public QWidget
{
    Q_OBJECT

public:
    explicit CItemWidgetUserInfoBottom(QWidget *parent);
    ~CItemWidgetUserInfoBottom() override;

    void setName(QString text);
    void setSurName(QString text);
    void setEmail(QString text);
    void setPhoneNumber(QString text);
    void setMobileNumber(QString text);
    void setMiscellaneous(QString text);
    void setRights(QString text);
    void setIsLocalUser(bool local);
    void setUserHasSpaces(bool hasSpaces);
    Ui_itemWidgetUserDetailsBottom &form() { return m_Ui; }

signals:
    void editProfile();

private:
    Ui_itemWidgetUserDetailsBottom m_Ui;
};
