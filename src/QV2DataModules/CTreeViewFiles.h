#pragma once

#include <QItemSelection>
#include <QPixmap>
#include <QRect>
#include <QTreeView>

#include <functional>

class CTreeModelFiles;
class QPainter;
class QSortFilterProxyModel;

// The tree of every space's folders, files and trash in the main window: decides per drag
// position whether a drop copies, moves or is refused, draws its own drop indicator and lets the
// file model controller see keys first.
class CTreeViewFiles : public QTreeView
{
    Q_OBJECT
    friend class CFileModelController;

public:
    // Whether an action (by the main window's action name) is allowed on items of a space: 0 allows.
    using ActionCheck
        = std::function<int(const QString &actionName, quint32 spaceID, const QList<quint32> &ids)>;

    CTreeViewFiles(CTreeModelFiles *model, QWidget *parent);
    ~CTreeViewFiles() override;

    void setCurrentSpaceIndex(const QModelIndex &index);
    QModelIndex adjustDragAction(QDropEvent *event);
    // Replaces the check of drags and pastes (tests answer it themselves).
    void setActionCheck(ActionCheck check) { m_Check = std::move(check); }
    int checkAction(const QString &actionName, quint32 spaceID, const QList<quint32> &ids) const;
    // The action validator's answer for the local user in the space.
    static int defaultActionCheck(const QString &actionName, quint32 spaceID, const QList<quint32> &ids);
    QRect dropRect() const { return m_DropRect; }
    QSortFilterProxyModel *proxy() const { return m_Proxy; }
    QString backgroundText() const { return m_BackgroundText; }
    // The view's state as it shows it, in the person's language ("Connection lost"); empty: none.
    QString stateCaption() const { return m_StateCaption; }
    // Where the state is drawn: in the room below the last row, never over a row; empty where it
    // is shown without the room for it.
    QRect stateArea() const;

signals:
    void doKeyPressEvent(qint32 key, qint32 modifier, bool &handled);
    void doTreeViewSelectionChanged();

public slots:
    // The state's picture (a colour band of the connection's state); empty: none.
    void onChangeBackground(QString image);
    // The state's name, written on its picture; empty: none.
    void onChangeStateCaption(QString caption);
    // Words shown below the state (what a lost connection lost, and why); empty: none.
    void onChangeBackgroundText(QString text);

protected slots:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    // The state keeps its place in the room below the rows: scrolled rows do not carry it along.
    void scrollContentsBy(int dx, int dy) override;

private:
    QModelIndex toModel(const QModelIndex &viewIndex) const;
    QModelIndex toView(const QModelIndex &modelIndex) const;

    CTreeModelFiles *m_Model;
    QSortFilterProxyModel *m_Proxy;
    QRect m_DropRect;
    ActionCheck m_Check;
    QString m_BackgroundText;
    QString m_StateCaption;
    QPixmap m_StatePicture;

    // The top of the room below the last row shown.
    int rowsBottom() const;
    void paintState(QPainter &painter) const;
};
