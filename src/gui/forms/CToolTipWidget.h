#pragma once

#include "CLockEntry.h"

#include <QList>
#include <QPoint>
#include <QTableWidgetItem>
#include <QWidget>

class QFrame;
class QGridLayout;
class QLabel;
class QMenu;
class QTableWidget;
class QTimer;
class QVBoxLayout;

// The small tip window that lists the files whose archiving waits because they are locked. From
// a row the user archives the file at once (context menu) or reveals it (double click). The tip
// closes by itself after a time-out once the mouse is not over it, or when the mouse leaves it.
class CToolTipWidget : public QWidget
{
    Q_OBJECT

public:
    // A table cell with the lock entry it shows.
    class CTableWidgetItemLockEntry : public QTableWidgetItem
    {
    public:
        CTableWidgetItemLockEntry(const QString &text, const CLockEntry &entry);
        ~CTableWidgetItemLockEntry() override;
        const CLockEntry &entry() const { return m_Entry; }

    private:
        CLockEntry m_Entry;
    };

    explicit CToolTipWidget(QWidget *parent);
    ~CToolTipWidget() override;

    void setUpGUI();
    // Fills and shows the tip under the mouse; nothing while it is shown.
    void showTip(QList<CLockEntry> &entries);
    void hideTip();

    QTableWidget *table() const { return m_ItemWidget; }
    QMenu *contextMenu() const { return m_ContextMenu; }
    QAction *archiveNowAction() const { return m_ArchiveNowAction; }
    // The time-out after showing; tests drive it by hand.
    QTimer *timeOut() const { return m_TimeOut; }
    // The time the tip waits before it may close, in milliseconds.
    static constexpr int cTimeOutMs = 3000;

public slots:
    void onTimeOut();
    void onDoubleClick(int row, int column);
    void onForceArchiveJobClick(int row, int column);
    void onCustomContextMenuRequested(QPoint point);
    void onArchiveNowTriggered();

signals:
    void doShowInFileSystem(quint32 fileID, quint32 spaceID, bool isTrashed);
    void doForceArchiveJob(quint32 spaceID, QString path, QString fileName, quint32 fileID);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    const CLockEntry *entryAt(int row, int column) const;

    QList<CLockEntry> m_LockEntries;
    bool m_ReadyToHide = false;
    QVBoxLayout *verticalLayout = nullptr;
    QFrame *frame = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *lblLockedFiles = nullptr;
    QTableWidget *m_ItemWidget = nullptr;
    QMenu *m_ContextMenu = nullptr;
    QAction *m_ArchiveNowAction = nullptr;
    QTimer *m_TimeOut = nullptr;
};
