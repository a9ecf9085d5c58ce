#include "CHistoryModelController.h"

#include "CHistoryItem.h"
#include "CHistoryModel.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>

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
