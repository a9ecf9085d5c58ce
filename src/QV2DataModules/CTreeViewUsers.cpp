/*
 * Forwards the parent and the model unchanged to Qt's tree view.
 */
#include "CTreeViewUsers.h"

CTreeViewUsers::CTreeViewUsers(QWidget *parent)
    : QTreeView(parent)
{
}

void CTreeViewUsers::setModel(QAbstractItemModel *model)
{
    QTreeView::setModel(model);
}
