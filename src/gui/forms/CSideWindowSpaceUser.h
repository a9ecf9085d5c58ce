/*
 * Declares two pages that show tree views over borrowed models: the members of a space with their
 * context menu, and the devices of given users in a space. The member page enables its menu items
 * from the local rights it was last given, and hands a chosen right on as a signal without
 * applying it. The device page has no signals of its own and is driven by its setters.
 */
#pragma once

#include "spaceTypes/CRightMap.h"

#include "ui_SideWindowSpaceUsers.h"
#include "ui_SideWindowUserDevices.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

class CDeviceProxyBySpaceAndUserID;
class CUserProxySpaceDelegate;
class QAction;
class QActionGroup;
class QItemSelectionModel;
class QMenu;

// The members of the space selected in the files tree, with the member actions and the rights
// submenu. The page does not own its model or selection model.
class CSideWindowSpaceUser : public QWidget
{
    Q_OBJECT

public:
    explicit CSideWindowSpaceUser(QWidget *parent);
    ~CSideWindowSpaceUser() override;

    // Call it after setModel, which makes the view drop the selection model set before.
    void setUserSelectionModel(const QItemSelectionModel *selectionModel);
    QItemSelectionModel *getSelectionModel() const;
    void setModel(const CUserProxySpaceDelegate *model);
    // Does nothing if either group is null; it may be called again to refill the menus.
    void setMenu(const QActionGroup *userActions, const QActionGroup *rightsActions);
    void setSpaceName(QString name);
    QString getSpaceName() const { return m_SpaceName; }
    CRightMap::ERightFlags getLocalRights() const { return m_LocalRights; }
    QMenu *contextMenu() const { return m_ContextMenu; }
    QMenu *rightsMenu() const { return m_RightsMenu; }
    // Enables the items for the member in a row; false when the row has no member.
    bool chooseMenuForRow(const QModelIndex &index);
    Ui_formSideWindowSpaceUsers &form() { return m_Ui; }

public slots:
    void onRightChangedInModel();
    // Has to run before the menu opens, for these rights decide what is enabled there.
    void onGiveRightForSpace(quint32 spaceID, CRightMap::ERightFlags iUserRight);

protected slots:
    void onCustomContextMenuRequested(QPoint point);
    void onExpanded(QModelIndex index);
    void chooseMenuByRightStandard();
    void chooseMenuByRightLocal();
    void chooseMenuByRightUncontracted();
    void resizeEvent(QResizeEvent *event) override;

signals:
    // Forwarded from the triggered signal of the rights group given to setMenu.
    void rightTriggered(QAction *action);

private:
    QItemSelectionModel *m_SelectionModel = nullptr;
    QMenu *m_ContextMenu = nullptr;
    QMenu *m_RightsMenu = nullptr;
    const QActionGroup *m_RightsActions = nullptr;
    // This and the next two stay null unless setMenu got exactly three user actions.
    QAction *m_KickAction = nullptr;
    QAction *m_DetailsAction = nullptr;
    QAction *m_DeleteAction = nullptr;
    CUserProxySpaceDelegate *m_Model = nullptr;
    CRightMap::ERightFlags m_LocalRights;
    // The full name, kept because the label may show a clipped one.
    QString m_SpaceName;
    Ui_formSideWindowSpaceUsers m_Ui;
};

// The devices of a member in one space.
class SideWindowUserDevices : public QWidget
{
public:
    explicit SideWindowUserDevices(QWidget *parent);
    ~SideWindowUserDevices() override;

    void setModel(const CDeviceProxyBySpaceAndUserID *model);
    void setDeviceSelectionModel(const QItemSelectionModel *selectionModel);
    // Also expands the whole tree, with or without a model.
    void setSpaceID(unsigned int spaceID, QList<unsigned int> userIDs);
    void setUserName(QString name);
    void setSpaceName(QString name);
    Ui_formSideWindowUserDevices &form() { return m_Ui; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CDeviceProxyBySpaceAndUserID *m_Model = nullptr;
    QString m_UserName;
    QString m_SpaceName;
    Ui_formSideWindowUserDevices m_Ui;
};
