#pragma once
// The question into which space members are invited: only the spaces in which the local user
// holds the right to invite are offered.
#include "ui_DialogMembersInvite.h"

#include "spaceTypes/CRightMap.h"
#include <QDialog>

#include <QSortFilterProxyModel>

#include <functional>

class CInvitableSpaceProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CInvitableSpaceProxy(QObject *parent);
    // The rights of the local user in a space; the space facade's answer unless a test set another.
    static void setRightsSource(std::function<bool(unsigned int, QFlags<CRightMap::ERightFlag> &)> source);
    static bool localRights(unsigned int spaceID, QFlags<CRightMap::ERightFlag> &rights);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

class CDialogMembersInvite : public QDialog
{
    Q_OBJECT

public:
    explicit CDialogMembersInvite(QWidget *parent);
    void setSpaceModel(QAbstractItemModel *spaces, QAbstractItemModel *members);
    Ui_Dialog &form() { return ui; }

signals:
    void dialogNextGiveData(QString name, quint32 spaceID);

public slots:
    void onNextClicked();
    void dialogClose();
    void onClearDialog();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui_Dialog ui;
};
