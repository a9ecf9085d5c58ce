#pragma once
// The user list beside the member invitation wizard, and the frameless tool window that carries it
// along the wizard's right edge.
#include "ui_FormMemberWizardSideWindow.h"

#include <QModelIndexList>
#include <QWidget>

class QAbstractItemModel;

class CMemberWizardSideWindow : public QWidget
{
    Q_OBJECT

public:
    explicit CMemberWizardSideWindow(QWidget *parent);

    void setTreeModel(QAbstractItemModel *model);
    void clearSelection();
    void sortUsers();
    QModelIndexList getSelectedIndexes() const;
    Ui_FormMemberWizardSideWindow &form() { return ui; }

signals:
    void activatedTreeView(QModelIndex index);
    void clickedSideBar(QModelIndex index);
    void sideBarHidden();

public slots:
    void onCloseSidebar();

private:
    Ui_FormMemberWizardSideWindow ui;
};

// A frameless tool window beside its parent window, as high as the parent, that follows it.
class CMemberSidePanel : public QWidget
{
    Q_OBJECT

public:
    CMemberSidePanel(QWidget *parentWindow, QWidget *content);

    void doShow();
    void doHide();
    void forcedHide();
    void onParentMoved();

private:
    QWidget *m_ParentWindow;
};
