/*
 * Shows lock entries as rows in a small tip window at the mouse and turns clicks on them into
 * requests. showTip() fills the table with cells that each carry their own entry, and entryAt()
 * reads it back for both the double click and the archive action. Archiving and showing a file
 * with an ID are left to whoever receives the signals; only the plain folder of an entry without
 * an ID is opened from here.
 */
#include "CToolTipWidget.h"

#include "COpenUrl.h"

#include "misc/CPathOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

// The cell keeps its own copy of the entry, so a click needs no lookup in m_LockEntries and does
// not depend on the row order.
CToolTipWidget::CTableWidgetItemLockEntry::CTableWidgetItemLockEntry(
    const QString &text, const CLockEntry &entry)
    : QTableWidgetItem(text, QTableWidgetItem::UserType)
    , m_Entry(entry)
{
}

CToolTipWidget::CTableWidgetItemLockEntry::~CTableWidgetItemLockEntry() = default;

CToolTipWidget::CToolTipWidget(QWidget *parent)
    : QWidget(parent, Qt::ToolTip)
{
    setUpGUI();
}

CToolTipWidget::~CToolTipWidget() = default;

void CToolTipWidget::setUpGUI()
{
    setStyleSheet(
        QStringLiteral("QTableWidget { background: rgb(255, 255, 196); }\n"
                       "#lblLockedFiles { background-color: qlineargradient(x1: 0, y1: 0.4, x2: 0, y2: 0.6, "
                       "stop: 0 #DADEE6 stop: 1 #B9C3D1); }"));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Raised);
    gridLayout = new QGridLayout(frame);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    lblLockedFiles = new QLabel(frame);
    // The style sheet above finds the label by this object name; renaming it in one place only
    // would lose the gradient.
    lblLockedFiles->setObjectName(QStringLiteral("lblLockedFiles"));
    lblLockedFiles->setStyleSheet(QString());
    gridLayout->addWidget(lblLockedFiles, 0, 0);
    m_ItemWidget = new QTableWidget(frame);
    m_ItemWidget->setObjectName(QStringLiteral("m_ItemWidget"));
    m_ItemWidget->setColumnCount(2);
    m_ItemWidget->setHorizontalHeaderItem(0, new QTableWidgetItem);
    m_ItemWidget->setHorizontalHeaderItem(1, new QTableWidgetItem);
    m_ItemWidget->setFrameShape(QFrame::Panel);
    m_ItemWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_ItemWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ItemWidget->setAutoScrollMargin(0);
    m_ItemWidget->setAlternatingRowColors(true);
    m_ItemWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ItemWidget->setIconSize(QSize(16, 16));
    m_ItemWidget->setShowGrid(false);
    m_ItemWidget->setGridStyle(Qt::NoPen);
    m_ItemWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridLayout->addWidget(m_ItemWidget, 1, 0);
    lblLockedFiles->setText(QCoreApplication::translate("Form", "Locked Files"));
    m_ItemWidget->horizontalHeader()->hide();
    m_ItemWidget->verticalHeader()->hide();
    // Without this policy the table does not emit customContextMenuRequested, and the menu would
    // not open.
    m_ItemWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    m_ContextMenu = new QMenu(m_ItemWidget);
    m_ArchiveNowAction = new QAction(QStringLiteral("Archive File Now"), this);
    m_ContextMenu->addAction(m_ArchiveNowAction);
    verticalLayout->addWidget(frame);
    connect(m_ItemWidget, &QTableWidget::cellDoubleClicked, this, &CToolTipWidget::onDoubleClick);
    connect(m_ItemWidget, &QTableWidget::customContextMenuRequested, this,
        &CToolTipWidget::onCustomContextMenuRequested);
    connect(m_ArchiveNowAction, &QAction::triggered, this, &CToolTipWidget::onArchiveNowTriggered);
    m_TimeOut = new QTimer(this);
    m_TimeOut->setSingleShot(true);
    m_TimeOut->setInterval(cTimeOutMs);
    connect(m_TimeOut, &QTimer::timeout, this, &CToolTipWidget::onTimeOut);
}

void CToolTipWidget::showTip(QList<CLockEntry> &entries)
{
    // Entries passed while the tip is visible are dropped, not queued; the caller has to offer
    // them again.
    if (isVisible())
        return;
    // Deletes the old cells but keeps the header items, and with them any pointer entryAt() gave
    // out becomes invalid.
    m_ItemWidget->clearContents();
    m_LockEntries = entries;
    // The set-up made two columns; from the first showing on there is one, and the second goes
    // together with its header item.
    m_ItemWidget->setColumnCount(1);
    m_ItemWidget->setColumnWidth(0, 305);
    if (!m_ItemWidget->horizontalHeaderItem(0))
        m_ItemWidget->setHorizontalHeaderItem(0, new QTableWidgetItem);
    m_ItemWidget->horizontalHeaderItem(0)->setText(QCoreApplication::translate("Form", "File"));
    m_ItemWidget->horizontalHeaderItem(0)->setSizeHint(QSize(305, 18));
    m_ItemWidget->setRowCount(m_LockEntries.size());
    const QFontMetrics metrics(m_ItemWidget->font());
    // 305 - 10 = 295: a name 294 pixels wide is shown as it is, one of 295 or more goes through
    // elidedText(). Cutting in the middle keeps the space at the front and the end of the file
    // name readable.
    const int width = m_ItemWidget->columnWidth(0) - 10;
    for (int row = 0; row < m_LockEntries.size(); ++row) {
        const CLockEntry &entry = m_LockEntries.at(row);
        // The three parts are joined without separators, so any slash between them must come with
        // the parts. Passing them to one arg() call replaces all markers in one pass: a file name
        // that itself contains "%1" is not filled in again.
        const QString whole = QDir::toNativeSeparators(
            tr("%1%2%3").arg(entry.getSpaceName(), entry.getPath(), entry.getFileName()));
        const QString text = metrics.horizontalAdvance(whole) < width
            ? whole
            : metrics.elidedText(whole, Qt::ElideMiddle, width);
        auto *item = new CTableWidgetItemLockEntry(text, entry);
        // The names come from the disk: the cell shows them as text, the tool tip too.
        item->setToolTip(whole.toHtmlEscaped());
        // The table takes ownership of the cell, and puts it in place of the one cleared above.
        m_ItemWidget->setItem(row, 0, item);
        m_ItemWidget->setRowHeight(row, 18);
    }
    m_ReadyToHide = false;
    const QPoint corner = QCursor::pos();
    setGeometry(QRect(corner, QSize(310, 69)));
    m_TimeOut->start();
    show();
}

void CToolTipWidget::hideTip()
{
    // The rows stay in the table until the next showTip(), so entries can still be read while the
    // tip is hidden.
    hide();
}

// Gives the entry inside the cell, or null with a log line when there is no cell at that place or
// it is of another type. The pointer lives only as long as the cell, so use it at once and do not
// keep it.
const CLockEntry *CToolTipWidget::entryAt(int row, int column) const
{
    // item() gives null for an empty cell or a place outside the table, and dynamic_cast passes
    // null through, so one check covers all these cases.
    const auto *item = dynamic_cast<const CTableWidgetItemLockEntry *>(m_ItemWidget->item(row, column));
    if (!item) {
        QV_LOG_CRITICAL << "wrong object";
        return nullptr;
    }
    return &item->entry();
}

void CToolTipWidget::onForceArchiveJobClick(int row, int column)
{
    const CLockEntry *entry = entryAt(row, column);
    if (entry)
        emit doForceArchiveJob(
            entry->getSpaceID(), entry->getPath(), entry->getFileName(), entry->getFileID());
}

void CToolTipWidget::onArchiveNowTriggered()
{
    const QList<QTableWidgetItem *> selected = m_ItemWidget->selectedItems();
    // With the single column that showTip() sets, each selected row yields one item and so one
    // request. A second column of such cells would ask twice for each row.
    for (QTableWidgetItem *item : selected) {
        QV_LOG_DEBUG << item->text();
        onForceArchiveJobClick(item->row(), item->column());
    }
}

void CToolTipWidget::onDoubleClick(int row, int column)
{
    const CLockEntry *entry = entryAt(row, column);
    if (!entry)
        return;
    // A file with an ID is shown by the receiver of the signal; with ID 0 there is only the path
    // to go by, and its folder is opened below.
    if (entry->getFileID() != 0) {
        emit doShowInFileSystem(entry->getFileID(), entry->getSpaceID(), false);
        return;
    }
    QString root;
    // An empty root has to stop here: the comparison below would turn it into "/", with which
    // every absolute Unix path begins.
    if (!CSingleton<CExternalSpaceController>::instance()->getSpacePathForSpace(entry->getSpaceID(), root)
        || root.isEmpty()) {
        QV_LOG_WARNING << "no folder for the space" << entry->getSpaceID();
        return;
    }
    const QString folder = CPathOperations::makeAbsolutePath(root, entry->getPath(), false);
    // The entry's folder must lie inside its space.
    const QString cleanRoot = QDir::cleanPath(root) + QLatin1Char('/');
    const QString cleanFolder = QDir::cleanPath(folder) + QLatin1Char('/');
    if (!cleanFolder.startsWith(cleanRoot)) {
        QV_LOG_WARNING << "refusing a folder outside its space";
        return;
    }
    COpenUrl::openLocalFolder(folder);
}

void CToolTipWidget::onCustomContextMenuRequested(QPoint point)
{
    QV_LOG_DEBUG << "In Menu" << m_ItemWidget->pos() << point;
    // exec() returns only when the menu closes; the chosen action arrives in
    // onArchiveNowTriggered() through its triggered signal.
    m_ContextMenu->exec(m_ItemWidget->mapToGlobal(m_ItemWidget->pos()) - QPoint(0, 55));
}

void CToolTipWidget::onTimeOut()
{
    if (m_ReadyToHide)
        hideTip();
    else
        m_ReadyToHide = true;
}

void CToolTipWidget::enterEvent(QEvent *)
{
    m_ReadyToHide = false;
}

void CToolTipWidget::leaveEvent(QEvent *)
{
    // The mouse leaving the tip closes it: the user is done with it.
    hideTip();
    m_ReadyToHide = false;
}
