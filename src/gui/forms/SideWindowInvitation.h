#pragma once

#include "ui_SideNoInformation.h"
#include "ui_SideWindowInvitationList.h"
#include "ui_SideWindowUserProfile.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

class CInvitationEntry;
class QTableWidgetItem;

// The empty side page.
class CSideWindowNoInformation : public QWidget
{
    Q_OBJECT

public:
    explicit CSideWindowNoInformation(QWidget *parent);
    ~CSideWindowNoInformation() override;

private:
    Ui_formSideNoInformation m_Ui;
};

// The pending invitations (space and inviter); reports the one the user picks by its position
// in the list last given.
class CSideWindowInvitationsList : public QWidget
{
    Q_OBJECT

public:
    explicit CSideWindowInvitationsList(QWidget *parent = nullptr);
    ~CSideWindowInvitationsList() override;

    void setSpaces(const QList<CInvitationEntry *> &invitations, int row);
    void setSelectedRow(int index);
    // The table's rows and cells.
    int rowCount() const;
    QTableWidgetItem *item(int row, int column) const;
    Ui_formSideWindowInvnitationList &form() { return uiInvitations; }

signals:
    void doInvitationSelect(qint32 index);

protected slots:
    void onInvitationClicked(int row, int column);

private:
    Ui_formSideWindowInvnitationList uiInvitations;
};

// The local user's own profile that goes along when an invitation is accepted.
class CSideWindowInvitationProfile : public QWidget
{
    Q_OBJECT

public:
    explicit CSideWindowInvitationProfile(QWidget *parent = nullptr);
    ~CSideWindowInvitationProfile() override;

    void resetProfile();
    void getUserSettings(QMap<QString, QVariant> &map) const;
    // A profile value as the user edited it, under its settings key; keys other than the six
    // fields go along as they are.
    void setProfileValue(const QString &key, const QString &value);
    QString space() const { return m_SpaceName; }
    Ui_frmSideWindowUserProfile &form() { return m_Ui; }

public slots:
    void setSpace(QString spaceName);

protected slots:
    void resizeEvent(QResizeEvent *event) override;

signals:
    void doEditProfile();

private:
    QString *field(const QString &key);

    Ui_frmSideWindowUserProfile m_Ui;
    QString m_LastName;
    QString m_FirstName;
    QString m_EMail;
    QString m_Phone;
    QString m_Mobile;
    QString m_Miscellaneous;
    QString m_SpaceName;
    QMap<QString, QString> m_OtherValues;
};
