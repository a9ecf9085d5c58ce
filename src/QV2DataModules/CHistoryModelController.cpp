#include "CHistoryModelController.h"

#include "CHistoryItem.h"
#include "CHistoryModel.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <algorithm>

CHistoryModelController::CHistoryModelController(QObject *parent)
    : QObject(parent)
    , m_Model(new CHistoryModel)
    , m_TransferModel(new QStandardItemModel)
    , m_Proxy(new QSortFilterProxyModel)
    , m_ProxyType(eProxyAll)
{
    qRegisterMetaType<QModelIndex>("QModelIndex");
    m_Proxy->setSourceModel(m_Model);
    m_Proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The message count reaches the controller's listeners (the main window's counter).
    if (!connect(m_Model, &CHistoryModel::doMessageCountChanged, this,
            &CHistoryModelController::doMessageCountChanged))
        qvThrowAssert("connResult", __FILE__, __LINE__);
}

CHistoryModelController::~CHistoryModelController()
{
    finalize();
}

void CHistoryModelController::finalize()
{
    QWriteLocker locker(&m_Lock);
    delete m_Proxy;
    m_Proxy = nullptr;
    delete m_TransferModel;
    m_TransferModel = nullptr;
    delete m_Model;
    m_Model = nullptr;
}

void CHistoryModelController::setActualProxy(_THistoryProxyType_ type)
{
    QWriteLocker locker(&m_Lock);
    m_ProxyType = type;
}

CHistoryModelController::_THistoryProxyType_ CHistoryModelController::getActualProxy() const
{
    QReadLocker locker(&m_Lock);
    return m_ProxyType;
}

void CHistoryModelController::setProxyPattern(QString pattern)
{
    QWriteLocker locker(&m_Lock);
    m_Pattern = pattern;
    if (m_Proxy)
        m_Proxy->setFilterFixedString(pattern);
}

QString CHistoryModelController::getProxyPattern() const
{
    QReadLocker locker(&m_Lock);
    return m_Pattern;
}

void CHistoryModelController::refresh()
{
    QReadLocker locker(&m_Lock);
    QV_LOG_DEBUG << "transfer list refresh not available yet";
}

void CHistoryModelController::prependEvent(const CHistoryItem &item)
{
    QWriteLocker locker(&m_Lock);
    if (!m_Model)
        return;
    QList<QStandardItem *> cells;
    for (int column = 0; column <= 4; ++column) {
        auto *cell = new QStandardItem;
        // Only the plain display text and the icon reach the cell.
        cell->setData(item.data(column, Qt::DisplayRole).toString(), Qt::DisplayRole);
        if (column == 0)
            cell->setData(item.data(0, Qt::DecorationRole), Qt::DecorationRole);
        cell->setData(item.data(column, Qt::FontRole), Qt::FontRole);
        cell->setData(item.m_HistoryID, Qt::UserRole);
        cell->setData(item.m_SpaceID, cRoleHistorySpaceID);
        cells.append(cell);
    }
    m_Model->insertRow(0, cells);
}

void CHistoryModelController::onRemoveTransferEntry(QString globalID)
{
    QWriteLocker locker(&m_Lock);
    if (!m_TransferModel)
        return;
    // Rows carry their global id in the first column.
    for (int row = m_TransferModel->rowCount() - 1; row >= 0; --row) {
        if (m_TransferModel->item(row, 0) && m_TransferModel->item(row, 0)->text() == globalID)
            m_TransferModel->removeRow(row);
    }
}

void CHistoryModelController::clear()
{
    QWriteLocker locker(&m_Lock);
    if (m_Model)
        m_Model->removeRows(0, m_Model->rowCount());
}

void CHistoryModelController::setAllItemsAsRead()
{
    QWriteLocker locker(&m_Lock);
    if (!m_Model)
        return;
    // Unread entries carry their own font; read ones show in the view's font.
    for (int row = 0; row < m_Model->rowCount(); ++row) {
        for (int column = 0; column < m_Model->columnCount(); ++column) {
            if (QStandardItem *cell = m_Model->item(row, column))
                cell->setData(QVariant(), Qt::FontRole);
        }
    }
}

void CHistoryModelController::deleteItemsByRow(QList<quint32> rows)
{
    QWriteLocker locker(&m_Lock);
    if (!m_Model)
        return;
    // From the bottom up, so that the rows still to go keep their numbers.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (*it < quint32(m_Model->rowCount()))
            m_Model->removeRow(int(*it));
    }
}

void CHistoryModelController::deleteItemsBySpaceID(quint32 spaceID)
{
    QWriteLocker locker(&m_Lock);
    if (m_Model) {
        for (int row = m_Model->rowCount() - 1; row >= 0; --row) {
            const QStandardItem *cell = m_Model->item(row, 0);
            if (cell && cell->data(cRoleHistorySpaceID).isValid()
                && cell->data(cRoleHistorySpaceID).toUInt() == spaceID)
                m_Model->removeRow(row);
        }
    }
    if (m_TransferModel) {
        for (int row = m_TransferModel->rowCount() - 1; row >= 0; --row) {
            const QStandardItem *cell = m_TransferModel->item(row, eTransferGlobalID);
            if (cell && cell->data(eRoleSpaceID).isValid() && cell->data(eRoleSpaceID).toUInt() == spaceID)
                m_TransferModel->removeRow(row);
        }
    }
}

int CHistoryModelController::transferRowLocked(const QString &globalID) const
{
    if (!m_TransferModel || globalID.isEmpty())
        return -1;
    for (int row = 0; row < m_TransferModel->rowCount(); ++row) {
        const QStandardItem *cell = m_TransferModel->item(row, eTransferGlobalID);
        if (cell && cell->text() == globalID)
            return row;
    }
    return -1;
}

void CHistoryModelController::prependTransferEvent(
    quint32 spaceID, QString globalVersionID, QString fileName, quint32 state, qint64 size, QString spaceName)
{
    QModelIndex announce;
    {
        QWriteLocker locker(&m_Lock);
        if (!m_TransferModel)
            return;
        QList<QStandardItem *> cells;
        auto *id = new QStandardItem(globalVersionID);
        id->setData(spaceID, eRoleSpaceID);
        id->setData(state, eRoleState);
        id->setData(0, eRoleMinimum);
        id->setData(0, eRoleMaximum);
        id->setData(0, eRoleValue);
        id->setData(false, eRoleProgressOff);
        id->setData(false, eRoleStarting);
        cells << id << new QStandardItem(fileName) << new QStandardItem(spaceName)
              << new QStandardItem(QString::number(size)) << new QStandardItem(QString());
        m_TransferModel->insertRow(0, cells);
        if (state == cTransferStateDownload && !m_PendingDownloadSelection.isEmpty()
            && m_PendingDownloadSelection == globalVersionID) {
            m_PendingDownloadSelection.clear();
            announce = m_TransferModel->index(0, eTransferGlobalID);
        }
    }
    // Outside the lock: the receiver may read the list.
    if (announce.isValid())
        emit doShowInDownload(announce);
}

void CHistoryModelController::setTransferRole(const QString &globalID, int role, const QVariant &value)
{
    QWriteLocker locker(&m_Lock);
    const int row = transferRowLocked(globalID);
    if (row >= 0)
        m_TransferModel->item(row, eTransferGlobalID)->setData(value, role);
}

void CHistoryModelController::insertTransferProgress(QString globalID, qint32 minimum, qint32 maximum, qint32 value)
{
    QWriteLocker locker(&m_Lock);
    const int row = transferRowLocked(globalID);
    if (row < 0)
        return;
    QStandardItem *cell = m_TransferModel->item(row, eTransferGlobalID);
    cell->setData(minimum, eRoleMinimum);
    cell->setData(maximum, eRoleMaximum);
    cell->setData(value, eRoleValue);
    cell->setData(false, eRoleStarting);
}

void CHistoryModelController::insertError(QString globalID, QString text)
{
    QWriteLocker locker(&m_Lock);
    const int row = transferRowLocked(globalID);
    if (row >= 0)
        m_TransferModel->item(row, eTransferError)->setText(text);
}

void CHistoryModelController::deleteItemByGlobalID(QString globalID)
{
    QWriteLocker locker(&m_Lock);
    const int row = transferRowLocked(globalID);
    if (row >= 0)
        m_TransferModel->removeRow(row);
}

void CHistoryModelController::setProgressOff(QString globalID)
{
    setTransferRole(globalID, eRoleProgressOff, true);
}

void CHistoryModelController::setStarting(QString globalID)
{
    setTransferRole(globalID, eRoleStarting, true);
}

void CHistoryModelController::resetError()
{
    QWriteLocker locker(&m_Lock);
    if (!m_TransferModel)
        return;
    for (int row = 0; row < m_TransferModel->rowCount(); ++row) {
        if (QStandardItem *cell = m_TransferModel->item(row, eTransferError))
            cell->setText(QString());
    }
}

void CHistoryModelController::selectTransferItemDownload(quint32 spaceID, QString globalID, QModelIndex &index)
{
    QWriteLocker locker(&m_Lock);
    if (!m_TransferModel)
        return;
    for (int row = 0; row < m_TransferModel->rowCount(); ++row) {
        const QStandardItem *cell = m_TransferModel->item(row, eTransferGlobalID);
        if (cell && cell->text() == globalID && cell->data(eRoleSpaceID).toUInt() == spaceID
            && cell->data(eRoleState).toUInt() == cTransferStateDownload) {
            index = cell->index();
            m_PendingDownloadSelection.clear();
            return;
        }
    }
    m_PendingDownloadSelection = globalID;
}

QString CHistoryModelController::pendingDownloadSelection() const
{
    QReadLocker locker(&m_Lock);
    return m_PendingDownloadSelection;
}
