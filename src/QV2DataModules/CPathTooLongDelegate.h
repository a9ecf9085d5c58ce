#pragma once

#include <QStyledItemDelegate>

class QTreeView;

// Paints the folder, file and trash rows of the files tree, and marks light red the rows whose
// local path is too long for the file system and that are therefore not in the space folder.
class CPathTooLongDelegate : public QStyledItemDelegate
{
public:
    explicit CPathTooLongDelegate(QObject *parent);

    void setTreeViewFiles(const QTreeView *view) { m_TreeViewFiles = view; }
    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The icon state of a file row: 2 conflicted, 3 not yet numbered, 1 not in the folder, else 0.
    static int fileIconState(const QModelIndex &index);
    // Whether the row's name or its parent path is too long and it is not in the space folder.
    static bool isMarkedTooLong(const QModelIndex &index, bool isFolder);

private:
    // A space row's waiting work, after its name (QV_SPACE_WAITING).
    void drawSpaceWaiting(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    const QTreeView *m_TreeViewFiles;
};
