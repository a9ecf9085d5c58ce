/*
 * Draws the versions list and turns the rows chosen in it into signals. Model nodes reach the view
 * through a filter proxy; the delegate maps a proxy index back to its node to measure and paint
 * it. Commands read ids off the selected rows and emit them, leaving the work to whoever is
 * connected. When the shown files change or versions are read again, the choice is first noted as
 * ids, then looked up anew in the proxy. The mutex is recursive, so a slot run directly by a
 * signal sent under the lock can call back in.
 */
#include "CVersionModelController.h"

#include "CGuiHelper.h"
#include "dbapi/CVersionMetaEntry.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMutexLocker>
#include <QPainter>
#include <QRegularExpression>
#include <QTreeView>

#include <functional>

// ---- delegate ---------------------------------------------------------------------------------

CVersionDelegate::CVersionDelegate(QObject *parent, QSortFilterProxyModel *proxy)
    : QStyledItemDelegate(parent)
    , m_Proxy(proxy)
    , m_Tree(nullptr)
{
}

// Moves the delegate from one tree to another: the old viewport's filter and the old header's
// connection go before the new ones are made. A null tree just detaches; sizes then fall back to
// 17 pixels and paint draws nothing.
void CVersionDelegate::setVersionTree(QTreeView *tree)
{
    if (m_Viewport)
        m_Viewport->removeEventFilter(this);
    m_Tree = tree;
    m_Viewport = m_Tree ? m_Tree->viewport() : nullptr;
    if (m_Viewport)
        m_Viewport->installEventFilter(this);
    // A comment wraps in the room right of the first column: a column's new width changes its lines.
    disconnect(m_HeaderResized);
    if (m_Tree)
        m_HeaderResized
            = connect(m_Tree->header(), &QHeaderView::sectionResized, this, [this]() { relayoutLater(); });
}

void CVersionDelegate::relayoutLater()
{
    // The view lays its rows out at once on a size hint change. A column is widened from inside
    // the tree's own layout too (a column fitting the rows an expansion shows, a scroll bar
    // appearing): a layout begun there would replace the rows that layout is still filling.
    if (m_RelayoutPending)
        return;
    m_RelayoutPending = true;
    // With `this` as the context object, a call still queued when the delegate is destroyed is
    // dropped.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            // Cleared before the signal, so that a width changed by the layout it starts can queue
            // another one.
            m_RelayoutPending = false;
            emit sizeHintChanged(QModelIndex());
        },
        Qt::QueuedConnection);
}

bool CVersionDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The tree's width is compared, not the viewport's, because calcRows measures the room from
    // it. A resize of the height alone, or a scroll bar narrowing just the viewport, therefore
    // starts no layout here. The initial -1 lets the first resize through.
    if (m_Tree && m_Viewport && watched == m_Viewport.data() && event->type() == QEvent::Resize
        && m_Tree->width() != m_LaidOutWidth) {
        m_LaidOutWidth = m_Tree->width();
        relayoutLater();
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// A font 14 pixels high gives max(17, 16) = 17, one 20 pixels high gives 22.
int CVersionDelegate::lineHeight() const
{
    // 17 pixels fit the small face the list was laid out for; a taller desktop font gets its height.
    return m_Tree ? qMax(17, QFontMetrics(m_Tree->font()).height() + 2) : 17;
}

CVersionTreeBaseItem *CVersionDelegate::nodeOf(const QModelIndex &proxyIndex) const
{
    // The internal pointer is a tree node in the source model's indexes alone; the proxy keeps
    // data of its own there, so the index has to be mapped before the cast.
    const QModelIndex source = m_Proxy ? m_Proxy->mapToSource(proxyIndex) : proxyIndex;
    return source.isValid() ? static_cast<CVersionTreeBaseItem *>(source.internalPointer()) : nullptr;
}

namespace {
// Comments wrap between words; only a word wider than the room (a long link) is broken anywhere.
int wrapFlag(const QFontMetrics &metrics, const QString &text, int width)
{
    // The flag returned holds for the whole text: in a room of 100 pixels one word of 140 switches
    // all of it to breaking anywhere. An empty text has no words and keeps word wrap.
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &word : words)
        if (metrics.horizontalAdvance(word) > width)
            return Qt::TextWrapAnywhere;
    return Qt::TextWordWrap;
}
} // namespace

// Measures the comment, the text of column 1, in the room from that column's left edge to 21
// pixels short of the tree's width. With column 1 at 120 and a tree 421 wide, the edges are 120
// and 400, a room of 281 pixels as QRect counts both. The result may be taller than `rect`, which
// is how sizeHint learns the height needed. Without a node or tree, `rect` comes back and `text`
// stays untouched.
QRect CVersionDelegate::calcRows(unsigned int, QString &text, QRect rect, CVersionTreeBaseItem *node) const
{
    if (!node || !m_Tree)
        return rect;
    text = node->data(1, Qt::DisplayRole).toString();
    QRect area;
    area.setLeft(m_Tree->columnViewportPosition(1));
    area.setTop(qMax(0, rect.top()));
    area.setRight(m_Tree->width() - 21);
    area.setBottom(rect.bottom());
    const QFontMetrics metrics(m_Tree->font());
    return metrics.boundingRect(
        area, Qt::AlignLeft | Qt::AlignVCenter | wrapFlag(metrics, text, area.width()), text);
}

QSize CVersionDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    CVersionTreeBaseItem *node = nodeOf(index);
    // Columns 0 to 4 of a meta entry give the same height, so the row fits its comment whichever
    // of them the view asks. Three lines of 15 pixels make 45; a single one is raised to
    // lineHeight().
    if (node && node->data(0, QV_VERSION_ITEM_TYPE).toInt() == 3 && index.column() <= 4 && m_Tree) {
        QString text;
        const QRect r = calcRows(index.column(), text, QRect(0, 0, 45, 17), node);
        // The comment takes whatever room the columns leave it; it asks no column to widen.
        return QSize(45, qMax(lineHeight(), r.height()));
    }
    return QSize(45, lineHeight());
}

void CVersionDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    CVersionTreeBaseItem *node = nodeOf(index);
    if (!node || !m_Tree)
        return;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, option.palette.highlight());
    // File and version rows are left to the standard painting; what follows is for meta entries.
    if (node->data(0, QV_VERSION_ITEM_TYPE).toInt() != 3) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The conflict mark is read from the version above the entry. A selected row skips the tint,
    // which would cover the highlight just filled.
    if (node->m_ParentItem && node->m_ParentItem->data(index.column(), QV_VERSION_CONFLICTED).toBool()
        && !selected) {
        QBrush brush = option.palette.highlight();
        brush.setColor(QColor(255, 208, 208, 255));
        painter->fillRect(option.rect, brush);
    }
    const QFontMetrics metrics(m_Tree->font());
    int column = index.column();
    // The last column starting inside the tree's width draws the whole comment, since each cell
    // fills its background first and a later cell would paint over text drawn earlier. With column
    // 2 at 200, column 3 at 350 and a tree 300 wide, column 1 leaves it to column 2, which goes on
    // as if it were column 4.
    if (column >= 1 && column <= 3) {
        if (m_Tree->columnViewportPosition(column + 1) < m_Tree->width()
            && m_Tree->columnViewportPosition(column + 1) >= 0)
            return;
        column = 4;
    }
    // Comments are other members' text: drawn plain, never as markup.
    if (column == 0) {
        // The label starts 8 pixels into the cell, and the same 8 are taken off its room: a column
        // of 200 with the cell starting at 40 leaves 152 pixels.
        const QString label = CGuiHelper::clipTextToColumnWidth(node->data(0, Qt::DisplayRole).toString(),
            metrics, m_Tree->columnWidth(0) - option.rect.left() - 8, Qt::ElideRight);
        painter->drawText(
            option.rect.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, label);
    } else if (column == 4) {
        QString text;
        const QRect r = calcRows(column, text, option.rect, node);
        // The row's height comes from sizeHint; a paint never lays the rows out again.
        painter->save();
        // The comment usually begins left of the cell that draws it, so the clip is widened to the
        // comment's span, but kept to this row's height. The save and restore around it keep the
        // clip from reaching the cells painted next.
        painter->setClipRect(
            option.rect.united(QRect(r.left(), option.rect.top(), r.width(), option.rect.height())));
        painter->drawText(QRect(r.left(), option.rect.top(), r.width(), option.rect.height()),
            Qt::AlignLeft | Qt::AlignVCenter | wrapFlag(metrics, text, r.width()), text);
        painter->restore();
    }
}

// ---- controller -------------------------------------------------------------------------------

namespace {
// A connection that could not be made converts to false; it is reported at once instead of showing
// up later as a signal that never arrives.
void checkVersionConnection(const QMetaObject::Connection &connection)
{
    if (!connection)
        qvThrowAssert("connResult", __FILE__, __LINE__);
}
} // namespace

CVersionModelController::CVersionModelController(QObject *parent)
    : QObject(parent)
    , m_Model(this, QString())
    , m_SelectionModel(nullptr)
    , m_Proxy(nullptr)
    , m_Delegate(nullptr)
{
    // Signal to signal: the model's change notice is passed on as the controller's own, without
    // the list of roles.
    checkVersionConnection(connect(
        &m_Model, &QAbstractItemModel::dataChanged, this, &CVersionModelController::onDataFileChanged));
    m_Proxy.setSourceModel(&m_Model);
    // Built on the proxy, so the selected indexes are proxy indexes and have to be looked up in
    // the proxy, not in the model.
    m_SelectionModel = new QItemSelectionModel(&m_Proxy, this);
    // The delegate belongs to the controller's parent, not to the controller; with no parent the
    // destructor deletes it.
    m_Delegate = new CVersionDelegate(parent, &m_Proxy);
}

CVersionModelController::~CVersionModelController()
{
    // As a child object it would be deleted by the QObject base, after the members are gone;
    // deleting it here ends it while the proxy it works on still exists.
    delete m_SelectionModel;
    m_SelectionModel = nullptr;
    if (!m_Delegate->parent())
        delete m_Delegate;
    m_Proxy.setSourceModel(nullptr);
}

void CVersionModelController::setVersionTree(QTreeView *tree)
{
    m_Delegate->setVersionTree(tree);
}

// Notes the file before reading it, so shownFileID() names the last one asked for even when this
// returns false. Loading does not change the filter; onNewFileProxyIDS does that.
bool CVersionModelController::getVersionsForFile(quint32 fileID, quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    m_ShownFileID = fileID;
    m_ShownSpaceID = spaceID;
    return m_Model.versionsForFile(fileID, spaceID);
}

// Answers from the version's entries, whatever is selected: one entry with both the publish type
// and the publish name is enough.
bool CVersionModelController::getVersionIsPublished(quint32 fileID, quint32 versionID)
{
    QMutexLocker locker(&m_Mutex);
    for (CVersionTreeBaseItem *node : m_Model.getVersionMetaEntrysByLocalID(fileID, versionID)) {
        const CVersionMetaEntry *entry = static_cast<CVersionMetaItem *>(node)->m_Entry;
        if (entry && entry->getType() == QLatin1String(C_VERSION_META_TYPE_QV)
            && entry->getName() == QLatin1String(C_VERSION_META_NAME_PUBLISH))
            return true;
    }
    return false;
}

QList<CVersionTreeBaseItem *> CVersionModelController::getVersionMetaEntrysByLocalID(
    quint32 fileID, quint32 versionID)
{
    QMutexLocker locker(&m_Mutex);
    return m_Model.getVersionMetaEntrysByLocalID(fileID, versionID);
}

bool CVersionModelController::addVersionMeta(QString globalID, quint32 spaceID, quint32 versionID,
    quint32 fileID, QString creatorID, QDateTime created, QString name, QString value, QString type)
{
    QMutexLocker locker(&m_Mutex);
    return m_Model.addVersionMeta(
        globalID, spaceID, versionID, fileID, creatorID, created, name, value, type);
}

QModelIndexList CVersionModelController::selectedRows() const
{
    return m_SelectionModel ? m_SelectionModel->selectedRows(0) : QModelIndexList();
}

bool CVersionModelController::getSelectedVersionState(quint32 &fileID, quint32 &versionID, quint32 &itemType,
    bool &archived, bool &deleted, bool &published, bool &isCurrent, bool &isCurrentInFileSystem,
    bool &conflicted)
{
    QMutexLocker locker(&m_Mutex);
    // The outputs are cleared first, so with nothing selected the caller gets zeros and false, not
    // values from an earlier call. Of several selected rows the first one counts.
    fileID = versionID = itemType = 0;
    archived = deleted = published = isCurrent = isCurrentInFileSystem = conflicted = false;
    const QModelIndexList rows = selectedRows();
    if (rows.isEmpty())
        return false;
    const QModelIndex row = rows.first();
    fileID = row.data(QV_VERSION_FILE_ID).toUInt();
    versionID = row.data(QV_VERSION_ID).toUInt();
    itemType = row.data(QV_VERSION_ITEM_TYPE).toUInt();
    archived = row.data(QV_VERSION_ARCHIVED).toBool();
    deleted = row.data(QV_VERSION_DELETED).toBool();
    published = row.data(QV_VERSION_PUBLISHED).toBool();
    isCurrent = row.data(QV_VERSION_IS_CURRENT).toBool();
    isCurrentInFileSystem = row.data(QV_VERSION_IN_FS).toBool();
    conflicted = row.data(QV_VERSION_CONFLICTED).toBool();
    return true;
}

bool CVersionModelController::getSelectedVersionDetails(QString &text, bool &isComment)
{
    QMutexLocker locker(&m_Mutex);
    text.clear();
    isComment = false;
    // The list selects whole rows; a selection of one cell of a row names that row as well.
    QModelIndex row;
    const QModelIndexList rows = selectedRows();
    if (!rows.isEmpty())
        row = rows.first();
    else if (m_SelectionModel && !m_SelectionModel->selectedIndexes().isEmpty())
        row = m_SelectionModel->selectedIndexes().first().siblingAtColumn(0);
    if (!row.isValid())
        return false;
    QModelIndex entry;
    if (row.data(QV_VERSION_ITEM_TYPE).toInt() == cItemTypeMeta) {
        entry = row;
    } else if (row.data(QV_VERSION_ITEM_TYPE).toInt() == 2) {
        const QAbstractItemModel *model = row.model();
        // The first entry is held as a fallback until a comment turns up. Entries [address,
        // comment] give the comment, [address] alone gives the address, and a version without
        // entries leaves `entry` invalid.
        for (int i = 0; i < model->rowCount(row); ++i) {
            const QModelIndex child = model->index(i, 0, row);
            if (!entry.isValid())
                entry = child;
            if (child.data(QV_VERSION_IS_COMMENT).toBool()) {
                entry = child;
                break;
            }
        }
    }
    if (!entry.isValid() || entry.data(QV_VERSION_ITEM_TYPE).toInt() != cItemTypeMeta)
        return false;
    text = entry.sibling(entry.row(), 1).data(Qt::DisplayRole).toString();
    isComment = entry.data(QV_VERSION_IS_COMMENT).toBool();
    return true;
}

// Needs exactly one selected row: none or several give false, even if each of them is deleted.
bool CVersionModelController::getSelectedVersionIsDeleted()
{
    QMutexLocker locker(&m_Mutex);
    const QModelIndexList rows = selectedRows();
    return rows.size() == 1 && rows.first().data(QV_VERSION_DELETED).toBool();
}

bool CVersionModelController::getSelectedVersionIsPublished()
{
    QMutexLocker locker(&m_Mutex);
    const QModelIndexList rows = selectedRows();
    return rows.size() == 1 && rows.first().data(QV_VERSION_PUBLISHED).toBool();
}

// Three of the fields share one type and versionRow fills them by position, so a changed order
// here must be changed there too; the compiler would not notice a swap.
struct CVersionModelController::SVersionRow
{
    quint32 space;
    quint32 version;
    quint32 file;
    QString path;
};
namespace {
CVersionModelController::SVersionRow versionRow(const QModelIndex &row)
{
    return {row.data(QV_VERSION_SPACE_ID).toUInt(), row.data(QV_VERSION_ID).toUInt(),
        row.data(QV_VERSION_FILE_ID).toUInt(), row.data(QV_VERSION_PATH).toString()};
}
} // namespace

// The ids are copied out of the row before `emitOne` runs. Directly connected slots run inside the
// loop with the lock held, and the remaining indexes are valid only while the model's rows stay in
// place.
template <typename Emit> void CVersionModelController::forEachSelected(Emit emitOne)
{
    QMutexLocker locker(&m_Mutex);
    for (const QModelIndex &row : selectedRows())
        emitOne(versionRow(row), row);
}

void CVersionModelController::onVersionOpen()
{
    QV_LOG_DEBUG;
    // The open, open-with and download signals take the file before the version, while the
    // doSelectedV signals take the version first. Both are quint32, so a mix-up compiles.
    forEachSelected([this](const SVersionRow &v, const QModelIndex &) {
        emit doVersionOpen(v.space, v.file, v.version, v.path);
    });
}

void CVersionModelController::onVersionOpenWith()
{
    QV_LOG_DEBUG;
    forEachSelected([this](const SVersionRow &v, const QModelIndex &) {
        emit doVersionOpenWith(v.space, v.file, v.version, v.path);
    });
}

void CVersionModelController::onVersionDownload()
{
    QV_LOG_DEBUG;
    forEachSelected([this](const SVersionRow &v, const QModelIndex &) {
        emit doVersionDownload(v.space, v.file, v.version, v.path);
    });
}

void CVersionModelController::onGetSelectedVersionForCurrent()
{
    forEachSelected([this](const SVersionRow &v, const QModelIndex &) {
        emit doSelectedVForCurrent(v.space, v.version, v.file);
    });
}

void CVersionModelController::onGetSelectedVersionForDelete()
{
    forEachSelected([this](const SVersionRow &v, const QModelIndex &) {
        emit doSelectedVForDelete(v.space, v.version, v.file);
    });
}

void CVersionModelController::onGetSelectedVersionForComment()
{
    forEachSelected([this](const SVersionRow &v, const QModelIndex &) {
        emit doSelectedVForAddComment(v.space, v.version, v.file);
    });
}

void CVersionModelController::onGetSelectedVersionForUnPublish()
{
    // The path comes from the row above the selected one: for a version, its file's row.
    forEachSelected([this](const SVersionRow &v, const QModelIndex &row) {
        emit doUnPublishVersion(
            v.space, v.version, v.file, row.parent().data(QV_VERSION_PATH).toString(), false);
    });
}

void CVersionModelController::onGetSelectedVersionForSolveConf()
{
    QMutexLocker locker(&m_Mutex);
    const QModelIndexList rows = selectedRows();
    if (rows.isEmpty())
        return;
    // A conflict is settled for the file as a whole, so one row is enough and no version id is
    // sent.
    const SVersionRow v = versionRow(rows.first());
    emit doSelectedVForSolveConflict(v.space, v.file);
}

CVersionModelController::SChosen CVersionModelController::chosenOf(const QModelIndex &row)
{
    SChosen chosen;
    chosen.type = row.data(QV_VERSION_ITEM_TYPE).toInt();
    chosen.space = row.data(QV_VERSION_SPACE_ID).toUInt();
    chosen.file = row.data(QV_VERSION_FILE_ID).toUInt();
    // A file row keeps version 0, so it is matched by its file whatever version id it reports.
    // File 42 in space 5 becomes {1, 5, 42, 0, -1}; the second entry of its version 7 becomes {3,
    // 5, 42, 7, 1}.
    if (chosen.type != 1)
        chosen.version = row.data(QV_VERSION_ID).toUInt();
    if (chosen.type == cItemTypeMeta)
        chosen.entry = row.row();
    return chosen;
}

QList<CVersionModelController::SChosen> CVersionModelController::chosenRows() const
{
    QList<SChosen> chosen;
    if (!m_SelectionModel)
        return chosen;
    // The current row first: it stays the current one.
    const QModelIndex current = m_SelectionModel->currentIndex();
    // Position 0 is what chooseAgain makes current. If the current row is not selected, the first
    // selected row takes that place. The duplicate check below keeps the current row from being
    // listed twice.
    if (current.isValid() && m_SelectionModel->isRowSelected(current.row(), current.parent()))
        chosen << chosenOf(current.sibling(current.row(), 0));
    for (const QModelIndex &row : selectedRows()) {
        const SChosen one = chosenOf(row);
        if (!chosen.contains(one))
            chosen << one;
    }
    return chosen;
}

void CVersionModelController::chooseAgain(const QList<SChosen> &chosen)
{
    if (chosen.isEmpty() || !m_SelectionModel)
        return;
    QItemSelection selection;
    QModelIndex current;
    // Goes through the proxy's whole tree, since versions and entries lie below the file rows; a
    // std::function lets the lambda call itself.
    const std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < m_Proxy.rowCount(parent); ++row) {
            const QModelIndex index = m_Proxy.index(row, 0, parent);
            const int at = chosen.indexOf(chosenOf(index));
            if (at >= 0) {
                selection.select(index, index);
                if (at == 0)
                    current = index;
            }
            walk(index);
        }
    };
    walk(QModelIndex());
    // With none of the rows left, the selection is not touched.
    if (selection.isEmpty())
        return;
    // Just column 0 was collected; the Rows flag extends it to full rows, without which
    // selectedRows() would not report them.
    m_SelectionModel->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current index without altering the selection just restored.
    if (current.isValid())
        m_SelectionModel->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void CVersionModelController::onNewFileProxyIDS(QList<quint32> IDs)
{
    // The same files shown again keep the versions the person chose among them.
    const QList<SChosen> chosen = chosenRows();
    // The choice has to be read before this call, as rows the new filter drops leave the
    // selection.
    m_Proxy.setFileID(IDs);
    chooseAgain(chosen);
}

void CVersionModelController::onUpdateVersionsByPath(quint32 spaceID, QString parentPath)
{
    QMutexLocker locker(&m_Mutex);
    // Read again (a version arrived), the list keeps the person's choice.
    const QList<SChosen> chosen = chosenRows();
    if (m_Model.updateVersionsByParentFolderID(spaceID, parentPath)) {
        // Chosen again before the signal, so that its listeners already find the restored
        // selection.
        chooseAgain(chosen);
        emit doVersionsChanged();
    }
}

void CVersionModelController::onResetVersionModel()
{
    QMutexLocker locker(&m_Mutex);
    m_Model.resetVersionModel();
}
