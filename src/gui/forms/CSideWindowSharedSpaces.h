/*
 * Declares a page that lists spaces and emits the id of the chosen one together with the user ids
 * it was last given.
 */
#pragma once

#include "ui_SideWindowSharedSpaces.h"

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QWidget>

class CSpaceProxyByUser;
class QItemSelectionModel;

// The spaces a member of the members view shares with the local user.
class CSideWindowSharedSpaces : public QWidget
{
    Q_OBJECT

public:
    explicit CSideWindowSharedSpaces(QWidget *parent);
    ~CSideWindowSharedSpaces() override;

    void setModel(const CSpaceProxyByUser *model);
    void setSelectionModel(const QItemSelectionModel *selectionModel);
    void setUserName(QString name);
    // Selects the first row, while setSpaceIDSelected looks for a given id.
    void setSpaceID(QList<unsigned int> spaceIDs, QList<unsigned int> userIDs);
    void setSpaceIDSelected(QList<unsigned int> spaceIDs, unsigned int spaceID, QList<unsigned int> userIDs);
    void selectSpaceInTreeView(QString spaceName);
    void selectItem(QModelIndex index);
    Ui_formSideWindowSharedSpaces &form() { return m_Ui; }

signals:
    void selected(QModelIndex index);
    // spaceID is 0 when there is no row to select; userID is the list from the latest setSpaceID
    // or setSpaceIDSelected.
    void spaceIDChanged(quint32 spaceID, QList<quint32> userID);

protected slots:
    void onClicked(QModelIndex index);
    void onSelected(QModelIndex index);
    void resizeEvent(QResizeEvent *event) override;

protected:
    void changeEvent(QEvent *event) override;

private:
    // Borrowed: the page does not delete it and changes its space ids.
    CSpaceProxyByUser *m_Model = nullptr;
    QList<quint32> m_UserIDs;
    QString m_UserName;
    Ui_formSideWindowSharedSpaces m_Ui;
};
