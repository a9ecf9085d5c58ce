#pragma once

#include <QTreeView>

// The tree view that shows a members proxy.
class CTreeViewUsers : public QTreeView
{
    Q_OBJECT

public:
    explicit CTreeViewUsers(QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
};
