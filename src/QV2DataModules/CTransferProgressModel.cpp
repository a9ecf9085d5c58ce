/*
 * Holds the transfers as table rows and paints their status column. Rows are the model's own
 * copies of the items given to appendItem; progress and error texts lie beside them in hashes
 * under the same m_GlobalID, so figures may arrive before their row. A state is one QPoint: y
 * above 2 is the amount done out of x, and y from -1 to 2 is a fixed state. The proxies show the
 * rows of one direction, and the delegate turns the point into a bar or a text. Methods call each
 * other with m_Mutex held, so it has to be recursive.
 */
#include "CTransferProgressModel.h"

#include "CHistoryItemLook.h"
#include "CQuorvexIcons.h"
#include "IniFile/CIniFileSettings.h"
#include "dbapi/CDBFileEntry.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CDBUploadEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/QVExceptionGuard.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMutexLocker>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace {
// In order: state icon, file name, progress, size, space name.
const int cColumns = 5;
// Transfers whose row never comes (their end was reported first) are forgotten wholesale beyond
// this many.
const int cEarlyProgressLimit = 1000;
// The state of a failed transfer: an error text, or none (a cleared text).
bool failedState(const QPoint &progress)
{
    // insertError stores exactly this point. With an empty text m_Errors gets no entry, and the
    // point alone marks the failure.
    return progress == QPoint(0, -1);
}
} // namespace

CTransferProgressModel::CTransferProgressModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    CHistoryItemLook::install();
}

CTransferProgressModel::~CTransferProgressModel()
{
    delete m_DataBase;
    m_DataBase = nullptr;
    // appendItem made these copies, so the model frees them.
    qDeleteAll(m_Items);
    m_Items.clear();
    m_Keys.clear();
    m_Errors.clear();
    m_Progress.clear();
    m_EarlyProgress.clear();
}

bool CTransferProgressModel::initModel()
{
    return true;
}

CDBAPI *CTransferProgressModel::database()
{
    // Created on first use and kept until the destructor. resetError and onShowInFileSystem call
    // this with m_Mutex held, so they cannot create it twice.
    if (!m_DataBase)
        m_DataBase = new CDBHistoryAPI(QStringLiteral("TransferProgressConnection"), m_DataBaseName);
    return m_DataBase;
}

QString CTransferProgressModel::sizeText(qint64 bytes)
{
    // As the GUI kit writes sizes: whole bytes, else one decimal in the user's locale.
    const auto tr = [](const char *t) { return QCoreApplication::translate("CGuiHelper", t); };
    if (bytes < 1024)
        return QCoreApplication::translate("CGuiHelper", "%L1 Bytes", nullptr, int(bytes))
            .arg(bytes, 0, 10, QLatin1Char(' '));
    // 1536 bytes become 1.5 KB. The limits are tested before rounding, so 1048575 bytes still
    // count as KB.
    if (bytes < 1048576)
        return tr("%L1 KB").arg(double(bytes) / 1024, 0, 'f', 1, QLatin1Char(' '));
    if (bytes < 1073741824)
        return tr("%L1 MB").arg(double(bytes) / 1048576, 0, 'f', 1, QLatin1Char(' '));
    return tr("%L1 GB").arg(double(bytes) / 1073741824, 0, 'f', 1, QLatin1Char(' '));
}

int CTransferProgressModel::rowOfKey(const QString &key) const
{
    // appendItem refuses a key that is already there, so the first match is the only one.
    for (int i = m_Items.size() - 1; i >= 0; --i)
        if (m_Items.at(i)->m_GlobalID == key)
            return i;
    return -1;
}

QModelIndex CTransferProgressModel::index(int row, int column, const QModelIndex &parent) const
{
    QMutexLocker locker(&m_Mutex);
    // A table: rows only under the root, and only the columns it has (the raw columns of a row
    // are read through role 63 of column 0's row, see data()).
    if (parent.isValid() || row < 0 || row >= m_Items.size() || column < 0 || column >= cColumns
        || !m_Items.at(row))
        return QModelIndex();
    // The index carries the item's pointer, which dangles once dropRow has deleted the row.
    return createIndex(row, column, m_Items.at(row));
}

int CTransferProgressModel::rowCount(const QModelIndex &parent) const
{
    QMutexLocker locker(&m_Mutex);
    return parent.isValid() ? 0 : m_Items.size();
}

int CTransferProgressModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : cColumns;
}

Qt::ItemFlags CTransferProgressModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

bool CTransferProgressModel::offline(const CHistoryItem *item, bool &spaceDisabled) const
{
    // Stays true unless the controller answers otherwise, so a space it has no answer for is not
    // taken as disabled. spaceDisabled is set in either case and tells the caller which of the two
    // reasons holds.
    bool enabled = true;
    spaceDisabled = CExternalSpaceController::instance()->getTransferEnabledForSpace(item->m_SpaceID, enabled)
        && !enabled;
    return spaceDisabled || !CIniFileSettings::instance()->getOnlineState();
}

QVariant CTransferProgressModel::data(const QModelIndex &index, int role) const
{
    QMutexLocker locker(&m_Mutex);
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    if (role == Qt::FontRole) {
        QFont font;
        font.setWeight(50);
        return font;
    }
    // A view may still ask with an index from before a removal; a row past the end gives an empty
    // value.
    const CHistoryItem *item = index.row() < m_Items.size() ? m_Items.at(index.row()) : nullptr;
    if (!item)
        return QVariant();
    const QString &key = item->m_GlobalID;
    if (role == Qt::ToolTipRole) {
        bool spaceDisabled = false;
        if (!offline(item, spaceDisabled))
            return QString();
        // The space's own setting is named first, even when the whole program is offline too.
        return spaceDisabled ? tr("Space ist offline") : tr("Quorvex ist offline");
    }
    switch (index.column()) {
    case 0:
        if (role == Qt::DecorationRole) {
            bool spaceDisabled = false;
            CQuorvexIcons *icons = CQuorvexIcons::instance();
            // The order is the precedence: offline hides an error, and an error hides the
            // direction.
            if (offline(item, spaceDisabled))
                return icons->getIcon(Icons::Spaces::SYNC_OFF);
            if (m_Errors.contains(key))
                return icons->getIcon(Icons::Files::COPY_WARNING);
            return icons->getIcon(
                item->m_TransferState == 0 ? Icons::Files::UPLOAD_DEFAULT : Icons::Files::DOWNLOAD_DEFAULT);
        }
        return item->data(0, role);
    case 1:
        return item->data(1, role);
    case 2:
        // The delegate reads this point. A row without figures gives (0, 0), which it shows as
        // being in preparation.
        if (role == Qt::DisplayRole)
            return m_Progress.value(key, QPoint(0, 0));
        // Roles other than the display role get the error text first; stateText relies on this
        // when it asks with cRawFieldRole.
        if (m_Errors.contains(key))
            return m_Errors.value(key);
        if (m_Progress.contains(key))
            return m_Progress.value(key);
        return QString();
    case 3:
        if (role == Qt::DisplayRole)
            return sizeText(item->m_Size);
        if (role == Qt::EditRole)
            return false;
        return QVariant();
    default:
        // The item knows nothing of the progress and size columns, so the table's column 4 is the
        // item's column 2.
        return item->data(2, role);
    }
}

bool CTransferProgressModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    QMutexLocker locker(&m_Mutex);
    if (!index.isValid() || index.row() >= m_Items.size())
        return false;
    m_Items.at(index.row())->setData(value, role, index.column());
    return true;
}

QVariant CTransferProgressModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    QMutexLocker locker(&m_Mutex);
    if (role == Qt::FontRole) {
        QFont font;
        font.setWeight(50);
        return font;
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft);
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case 0:
            return QString();
        case 1:
            return tr("File-Name");
        case 2:
            return tr("Status");
        case 3:
            return tr("Size");
        case 4:
            return tr("Space-Name");
        default:
            return QString();
        }
    }
    return QVariant();
}

bool CTransferProgressModel::itemInModel(CHistoryItem *item)
{
    QMutexLocker locker(&m_Mutex);
    return m_Keys.contains(item->m_GlobalID);
}

// Call with m_Mutex held, a valid row, and between beginRemoveRows and endRemoveRows. It leaves
// m_Errors and m_Progress alone, so the caller clears them first, while the item's key can still
// be read.
void CTransferProgressModel::dropRow(int row)
{
    CHistoryItem *gone = m_Items.takeAt(row);
    m_Keys.remove(gone->m_GlobalID);
    delete gone;
}

QModelIndex CTransferProgressModel::appendItem(CHistoryItem *item)
{
    QMutexLocker locker(&m_Mutex);
    // The null test has to come first, since itemInModel reads the item's key. An invalid index
    // tells the caller that nothing was added.
    if (!item || itemInModel(item))
        return QModelIndex();
    const int n = m_Items.size();
    beginInsertRows(QModelIndex(), n, n);
    // The model stores a copy; the caller keeps its own item and remains responsible for it.
    m_Items.append(new CHistoryItem(*item));
    m_Keys.insert(item->m_GlobalID);
    // A reused key starts afresh: what a removed row of that key left is not its state. Figures
    // the transfer reported before its row came are, and the row shows them from its start.
    const auto early = m_EarlyProgress.find(item->m_GlobalID);
    if (early != m_EarlyProgress.end()) {
        m_Progress.insert(item->m_GlobalID, early.value());
        m_EarlyProgress.erase(early);
    }
    // Views read the new row on this signal, so its early figures must already be in m_Progress.
    endInsertRows();
    return index(n, 0);
}

// The number is ignored and the key alone decides. When it is not found, result keeps its old
// value.
bool CTransferProgressModel::getIndexByGlobalID(unsigned int, const QString &key, QModelIndex &result)
{
    QMutexLocker locker(&m_Mutex);
    const int row = rowOfKey(key);
    if (row < 0)
        return false;
    result = index(row, 0);
    return true;
}

void CTransferProgressModel::changeState(
    const QString &key, const QPoint &progress, const QString &error, int lastColumn)
{
    QMutexLocker locker(&m_Mutex);
    if (rowOfKey(key) < 0) {
        // Figures kept for a row still to come are older than this state.
        m_EarlyProgress.remove(key);
        return;
    }
    // An old error goes with each new state, so a transfer that moves on after a failure loses its
    // warning icon.
    m_Errors.remove(key);
    if (!error.isEmpty())
        m_Errors.insert(key, error);
    m_Progress.insert(key, progress);
    // Reports all rows up to lastColumn, not just the changed one. It is sent with m_Mutex held; a
    // directly connected view reads data() on the same thread and locks it again.
    emit dataChanged(index(0, 0), index(m_Items.size() - 1, lastColumn));
}

void CTransferProgressModel::setStarting(QString key)
{
    changeState(key, QPoint(0, 1), QString(), 3);
}

void CTransferProgressModel::insertTransferProgress(QString key, int, int total, int done)
{
    QMutexLocker locker(&m_Mutex);
    if (rowOfKey(key) < 0) {
        // The row is on another road and may come later: the latest figures wait for it.
        if (m_EarlyProgress.size() >= cEarlyProgressLimit && !m_EarlyProgress.contains(key))
            m_EarlyProgress.clear();
        // With 1000 keys waiting, a new key empties the hash and is then stored alone, while newer
        // figures for a waiting key just replace the old ones.
        m_EarlyProgress.insert(key, QPoint(total, done));
        return;
    }
    changeState(key, QPoint(total, done), QString(), 3);
}

void CTransferProgressModel::setProgressOff(QString key)
{
    changeState(key, QPoint(0, 2), QString(), 4);
}

void CTransferProgressModel::insertError(QString key, QString text)
{
    // y = -1 makes the delegate print the text kept in m_Errors instead of a bar.
    changeState(key, QPoint(0, -1), text, 3);
}

void CTransferProgressModel::resetError()
{
    QMutexLocker locker(&m_Mutex);
    // Only uploads listed by the database are walked, so a failed transfer without such an entry
    // keeps its error.
    QList<CDBUploadEntry *> uploads;
    bool changed = false;
    qvExceptionGuard(__FUNCTION__, "getAllUploads", "Unkown exception.", [&] {
        if (!database()->getAllUploads(uploads))
            return;
        for (const CDBUploadEntry *upload : qAsConst(uploads)) {
            QByteArray file = upload->getFile();
            // Cuts the name at its first zero byte: with one left in, the key would not equal the
            // row's m_GlobalID.
            const int end = file.indexOf('\0');
            if (end >= 0)
                file.truncate(end);
            const QString key = QString::fromUtf8(file);
            // Only a failed upload starts again. One under way keeps its figures: a stalled line
            // sends no new ones, and the row would tell of no progress that was made.
            if (!m_Errors.contains(key) && !failedState(m_Progress.value(key)))
                continue;
            m_Errors.remove(key);
            // Written directly rather than through changeState, so that one signal after the loop
            // covers all restarted uploads.
            m_Progress.insert(key, QPoint(0, 1));
            changed = true;
        }
    });
    // The list's entries are freed here, outside the guarded block, because the return inside it
    // leaves only the lambda.
    qDeleteAll(uploads);
    if (changed && !m_Items.isEmpty())
        emit dataChanged(index(0, 0), index(m_Items.size() - 1, 3));
}

void CTransferProgressModel::deleteItem(QString key)
{
    QMutexLocker locker(&m_Mutex);
    const int row = rowOfKey(key);
    if (row < 0) {
        // Ended before its row came: the row, if it still comes, has nothing to show.
        m_EarlyProgress.remove(key);
        return;
    }
    // Qt needs the announcement before the list changes, while the row still exists.
    beginRemoveRows(QModelIndex(), row, row);
    m_Errors.remove(key);
    m_Progress.remove(key);
    dropRow(row);
    endRemoveRows();
}

void CTransferProgressModel::deleteItemsBySpaceID(unsigned int spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QList<int> rows;
    for (int i = 0; i < m_Items.size(); ++i)
        if (m_Items.at(i)->data(0, CHistoryItem::cRawFieldRole).toUInt() == spaceID)
            rows << i;
    // Goes from the last row to the first, so the collected numbers stay right: with rows 1 and 3,
    // removing 3 first leaves row 1 in place, whereas removing 1 first would move the other to 2.
    for (int i = rows.size() - 1; i >= 0; --i) {
        const int row = rows.at(i);
        beginRemoveRows(QModelIndex(), row, row);
        // A key used again later starts afresh: nothing of the removed row's state stays.
        m_Errors.remove(m_Items.at(row)->m_GlobalID);
        m_Progress.remove(m_Items.at(row)->m_GlobalID);
        dropRow(row);
        endRemoveRows();
    }
}

void CTransferProgressModel::refresh()
{
    // An empty table has no last row to build an index from, so nothing is sent.
    const int n = rowCount();
    if (n > 0)
        emit dataChanged(index(0, 0), index(n - 1, cColumns - 1));
}

QList<CHistoryItem *> &CTransferProgressModel::getAllItems()
{
    // The list and its items still belong to the model; a caller must not delete them, and a
    // pointer taken from it ends with its row.
    QMutexLocker locker(&m_Mutex);
    return m_Items;
}

void CTransferProgressModel::onShowInFileSystem(QModelIndex index)
{
    QMutexLocker locker(&m_Mutex);
    if (!index.isValid() || index.row() >= m_Items.size())
        return;
    const CHistoryItem *item = m_Items.at(index.row());
    const quint32 spaceID = item->m_SpaceID;
    const QString key = item->m_GlobalID;
    // Stays 0 if either look-up fails. The row's key is a version's id, so it leads first to the
    // global file id and from there to the entry with the local id.
    quint32 fileID = 0;
    qvExceptionGuard(__FUNCTION__, "getGlobalFileIDByGlobalVersionID", "Unkown exception.", [&] {
        QByteArray globalFileID;
        if (!database()->getGlobalFileIDByGlobalVersionID(spaceID, key.toLatin1(), globalFileID))
            return;
        CDBFileEntry entry;
        if (database()->getFileEntryByGlobalID(spaceID, globalFileID, entry))
            fileID = entry.getID();
    });
    // A file that is not found is no file to show: no request with file id 0.
    if (fileID != 0)
        emit doShowInFileSystem(fileID, spaceID, false);
}

quint32 CTransferProgressModel::directionOfRow(int row) const
{
    QMutexLocker locker(&m_Mutex);
    return row >= 0 && row < m_Items.size()
        ? m_Items.at(row)->data(CHistoryItem::eRawTransferState, CHistoryItem::cRawFieldRole).toUInt()
        : 0;
}

// ---- the upload and download lists ----------------------------------------------------------

CTransferProgressFilterProxy::CTransferProgressFilterProxy(quint32 direction, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_Direction(direction)
{
}

QVariant CTransferProgressFilterProxy::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !sourceModel())
        return QVariant();
    // Asks the source directly with the mapped index, so every role, cRawFieldRole included,
    // reaches the transfer model.
    return sourceModel()->data(mapToSource(index), role);
}

void CTransferProgressFilterProxy::reset()
{
    beginResetModel();
    endResetModel();
}

bool CTransferProgressFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const auto *transfers = qobject_cast<const CTransferProgressModel *>(sourceModel());
    // Takes top-level rows only, and none at all while the source is some other model.
    return !sourceParent.isValid() && transfers && transfers->directionOfRow(sourceRow) == m_Direction;
}

// ---- the status column's painter ------------------------------------------------------------

CTransferBarDelegate::CTransferBarDelegate(QObject *parent)
    : QAbstractItemDelegate(parent)
{
}

QString CTransferBarDelegate::percentText(const QPoint &p)
{
    // A total of 0 gives 0 instead of a division by zero. The cast cuts decimals, so 999 of 1000
    // reads 99% and 100% appears only once done reaches the total.
    const int percent = p.x() == 0 ? 0 : int(double(p.y()) / double(p.x()) * 100.0);
    return QStringLiteral("%1%").arg(percent);
}

void CTransferBarDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != 2)
        return;
    // Filled first, because the bar or text is drawn over it.
    if (option.state & QStyle::State_Selected) {
        const QPalette::ColorGroup group
            = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    }
    const QPoint p = index.data(Qt::DisplayRole).toPoint();
    // (200, 50) draws a bar at 25%; values up to 2 are states and go to stateText.
    if (p.y() > 2) {
        // The Qt 5 form of the bar's style option (the V2 type is this one now).
        QStyleOptionProgressBar bar;
        // Leaves 8 pixels free on the left and 5 on the other sides: a cell of 100 by 20 gets a
        // bar of 87 by 10.
        bar.rect = option.rect.adjusted(8, 5, -5, -5);
        bar.minimum = 0;
        bar.maximum = p.x();
        bar.progress = p.y();
        bar.text = percentText(p);
        bar.textAlignment = Qt::AlignCenter;
        bar.textVisible = true;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, nullptr);
        return;
    }
    const QString text = stateText(index);
    if (text.isNull())
        return;
    QApplication::style()->drawItemText(
        painter, option.rect, Qt::AlignLeft | Qt::AlignVCenter, QApplication::palette(), true, text);
}

QString CTransferBarDelegate::stateText(const QModelIndex &index)
{
    // Only y chooses the text; x plays no part in a state.
    switch (index.data(Qt::DisplayRole).toPoint().y()) {
    case 0:
        return tr("in Vorbereitung");
    case -1:
        return index.data(CHistoryItem::cRawFieldRole).toString();
    case 1:
        return tr("Starte");
    case 2:
        return tr("No Progress available for this Host.");
    default:
        // A null text makes paint draw nothing.
        return QString();
    }
}

QSize CTransferBarDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A state or error text asks for its whole width; the bar needs no more than the default.
    const QString text = index.column() == 2 && index.data(Qt::DisplayRole).toPoint().y() <= 2
        ? stateText(index)
        : QString();
    const int textWidth = text.isEmpty() ? 0 : QFontMetrics(option.font).horizontalAdvance(text) + 8;
    // A text 150 pixels wide asks for 158, one of 50 gives 58 and gets the minimum of 80.
    return QSize(qMax(80, textWidth), 20);
}
