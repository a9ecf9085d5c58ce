#pragma once

#include <QMap>
#include <QString>
#include <QTableWidget>
#include <QVariant>
#include <QWidget>

class CInvitationEntry;
class QLabel;

// The two side pages beside the invitation page of the main window, as far as the invitation
// dialog uses them: the list of pending invitations and the profile of the one selected.
class CSideWindowInvitationsList : public QTableWidget
{
    Q_OBJECT

public:
    explicit CSideWindowInvitationsList(QWidget *parent = nullptr);

    // One row per entry (space name, inviter), each cell carrying the entry's list index; with a
    // row not negative, that row becomes current.
    void setSpaces(const QList<CInvitationEntry *> &list, int row);
    // Selects the row that carries this list index unless it is selected already.
    void setSelectedRow(int index);

signals:
    void doInvitationSelect(qint32 index);

private slots:
    void onCurrentCellChanged(int row, int column, int previousRow, int previousColumn);
};

class CSideWindowInvitationProfile : public QWidget
{
    Q_OBJECT

public:
    explicit CSideWindowInvitationProfile(QWidget *parent = nullptr);

    // Adds the non-empty profile fields under their settings keys.
    void getUserSettings(QMap<QString, QVariant> &settings) const;
    void resetProfile();
    void setSpace(const QString &spaceName);
    // A profile field as the user typed it (key of the settings file, value).
    void setProfileValue(const QString &key, const QString &value);
    QString space() const;

private:
    QMap<QString, QString> m_Profile;
    QLabel *m_Space;
};
