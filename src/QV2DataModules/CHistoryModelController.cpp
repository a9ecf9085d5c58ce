#include "CHistoryModelController.h"

#include "CHistoryFilterProxy.h"
#include "CHistoryItem.h"
#include "CHistoryModel.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QStandardItemModel>

#include <algorithm>

// The program's one set of history proxies and its one history model, made before main in this
// order (the proxies first, the model last) and destroyed in the opposite order at exit.
CHistoryProxyMsgTxt CExternalHistoryController::s_ProxyMsgTxt;
CHistoryProxyUser CExternalHistoryController::s_ProxyUser;
CHistoryProxySpace CExternalHistoryController::s_ProxySpace;
CHistoryProxyAll CExternalHistoryController::s_ProxyAll;
CHistoryProxyDownload CExternalHistoryController::s_ProxyDownload;
CHistoryProxyUpload CExternalHistoryController::s_ProxyUpload;
CHistoryProxyError CExternalHistoryController::s_ProxyError;
CTransferStateFilterProxy CExternalHistoryController::s_TransferProxyUpload(
    CHistoryModelController::cTransferStateUpload);
CTransferStateFilterProxy CExternalHistoryController::s_TransferProxyDownLoad(
    CHistoryModelController::cTransferStateDownload);
CHistoryModel CHistoryModelController::s_HistoryModel(nullptr, 1000, QString());

CExternalHistoryController::CExternalHistoryController()
    : QObject(nullptr)
    , m_Lock(QReadWriteLock::Recursive)
{
}

CExternalHistoryController::~CExternalHistoryController() = default;

#define QV_HISTORY_GETTER(name, member)                                                                      \
    QAbstractItemModel *CExternalHistoryController::name() const                                             \
    {                                                                                                        \
        QReadLocker locker(&m_Lock);                                                                         \
        return &member;                                                                                      \
    }

QV_HISTORY_GETTER(getMsgTxtProxy, s_ProxyMsgTxt)
QV_HISTORY_GETTER(getUserProxy, s_ProxyUser)
QV_HISTORY_GETTER(getSpaceProxy, s_ProxySpace)
QV_HISTORY_GETTER(getAllProxy, s_ProxyAll)
QV_HISTORY_GETTER(getDownloadSearchProxy, s_ProxyDownload)
QV_HISTORY_GETTER(getUploadSearchProxy, s_ProxyUpload)
QV_HISTORY_GETTER(getErrorProxy, s_ProxyError)
QV_HISTORY_GETTER(getDownLoadProxy, s_TransferProxyDownLoad)
QV_HISTORY_GETTER(getUpLoadProxy, s_TransferProxyUpload)

#undef QV_HISTORY_GETTER

CHistoryModelController::CHistoryModelController(QObject *parent)
    : m_TransferModel(nullptr)
    , m_ActualProxy(PROXY_ALL)
{
    setParent(parent);
    qRegisterMetaType<QModelIndex>("QModelIndex");
    s_HistoryModel.initModel();
    m_TransferModel = new QStandardItemModel(0, eTransferColumns);

    CHistoryFilterProxy *const history[] = {&s_ProxyMsgTxt, &s_ProxyUser, &s_ProxySpace, &s_ProxyAll,
        &s_ProxyDownload, &s_ProxyUpload, &s_ProxyError};
    for (CHistoryFilterProxy *proxy : history) {
        proxy->setSourceModel(&s_HistoryModel);
        proxy->setPattern(QString());
    }
    // The transfer list carries a row's state as a role of its first column.
    for (CTransferStateFilterProxy *proxy : {&s_TransferProxyUpload, &s_TransferProxyDownLoad}) {
        proxy->setStateCell(eTransferGlobalID, eRoleState);
        proxy->setSourceModel(m_TransferModel);
    }

    if (!connect(&s_HistoryModel, &CHistoryModel::doMessageCountChanged, this,
            &CHistoryModelController::doMessageCountChanged))
        qvThrowAssert("connectResult", __FILE__, __LINE__);
}

CHistoryModelController::~CHistoryModelController()
{
    // The views of the transfer list go with it; the history proxies stay attached to the
    // program's one model.
    for (CTransferStateFilterProxy *proxy : {&s_TransferProxyUpload, &s_TransferProxyDownLoad}) {
        if (proxy->sourceModel() == m_TransferModel)
            proxy->setSourceModel(nullptr);
    }
    delete m_TransferModel;
    m_TransferModel = nullptr;
    // The model's database connection must not outlive the application object.
    s_HistoryModel.finalize();
}

CHistoryModel *CHistoryModelController::getModel() const
{
    QReadLocker locker(&m_Lock);
    return &s_HistoryModel;
}

QStandardItemModel *CHistoryModelController::getTransferModel() const
{
    QReadLocker locker(&m_Lock);
    return m_TransferModel;
}

quint64 CHistoryModelController::getNewItemCount() const
{
    QReadLocker locker(&m_Lock);
    return s_HistoryModel.getNewItemCount();
}

QList<CHistoryItem *> CHistoryModelController::getAllMessages() const
{
    QReadLocker locker(&m_Lock);
    return s_HistoryModel.getAllItems();
}

QList<CHistoryItem *> CHistoryModelController::messagesWithout(int flag) const
{
    QReadLocker locker(&m_Lock);
    QList<CHistoryItem *> items = s_HistoryModel.getAllItems();
    items.erase(std::remove_if(items.begin(), items.end(),
                    [flag](const CHistoryItem *item) {
                        return item->data(CHistoryItem::eRawFlags, CHistoryModel::HISTORY_RAW_ROLE).toInt()
                            & flag;
                    }),
        items.end());
    return items;
}

QList<CHistoryItem *> CHistoryModelController::getAllUndeletedMessages() const
{
    return messagesWithout(CHistoryModel::HISTORY_FLAG_DELETED);
}

QList<CHistoryItem *> CHistoryModelController::getAllUnprocessedMessages() const
{
    return messagesWithout(CHistoryModel::HISTORY_FLAG_PROCESSED);
}

QList<CHistoryItem *> CHistoryModelController::getAllUnreadMessages() const
{
    return messagesWithout(CHistoryModel::HISTORY_FLAG_READ);
}

void CHistoryModelController::addFlag(QModelIndex &index, int flag)
{
    QWriteLocker locker(&m_Lock);
    // The flags field, whatever column the index names: only that field changes.
    const QModelIndex flags = s_HistoryModel.index(index.row(), CHistoryItem::eRawFlags);
    if (!flags.isValid())
        return;
    const int value = s_HistoryModel.data(flags, CHistoryModel::HISTORY_RAW_ROLE).toInt();
    s_HistoryModel.setData(flags, value | flag, CHistoryModel::HISTORY_RAW_ROLE);
}

void CHistoryModelController::setRead(QModelIndex &index)
{
    addFlag(index, CHistoryModel::HISTORY_FLAG_READ);
}

void CHistoryModelController::setDeleted(QModelIndex &index)
{
    addFlag(index, CHistoryModel::HISTORY_FLAG_DELETED);
}

void CHistoryModelController::prependEvent(const CHistoryItem &item)
{
    QWriteLocker locker(&m_Lock);
    CHistoryItem copy(item);
    s_HistoryModel.prependItem(&copy);
}

void CHistoryModelController::deleteItemsBySpaceID(quint32 spaceID)
{
    QWriteLocker locker(&m_Lock);
    s_HistoryModel.deleteItemsBySpaceID(spaceID);
    if (m_TransferModel) {
        for (int row = m_TransferModel->rowCount() - 1; row >= 0; --row) {
            const QStandardItem *cell = m_TransferModel->item(row, eTransferGlobalID);
            if (cell && cell->data(eRoleSpaceID).isValid() && cell->data(eRoleSpaceID).toUInt() == spaceID)
                m_TransferModel->removeRow(row);
        }
    }
}

void CHistoryModelController::deleteItemsByRow(QList<quint32> rows)
{
    QWriteLocker locker(&m_Lock);
    QList<unsigned int> list(rows);
    s_HistoryModel.deleteItemsByRow(list);
}

void CHistoryModelController::clear()
{
    QWriteLocker locker(&m_Lock);
    s_HistoryModel.clear();
}

void CHistoryModelController::setAllItemsAsRead()
{
    QWriteLocker locker(&m_Lock);
    s_HistoryModel.setAllItemsAsRead();
}

void CHistoryModelController::finalize()
{
    QWriteLocker locker(&m_Lock);
    s_HistoryModel.finalize();
}

CHistoryFilterProxy *CHistoryModelController::proxyOf(_THistoryProxyType_ type)
{
    switch (type) {
    case PROXY_MSGTXT:
        return &s_ProxyMsgTxt;
    case PROXY_SPACE:
        return &s_ProxySpace;
    case PROXY_USER:
        return &s_ProxyUser;
    case PROXY_ALL:
        return &s_ProxyAll;
    case PROXY_DOWNLOAD:
        return &s_ProxyDownload;
    case PROXY_UPLOAD:
        return &s_ProxyUpload;
    case PROXY_ERROR:
        return &s_ProxyError;
    }
    return nullptr;
}

void CHistoryModelController::setProxyPattern(QString pattern)
{
    QWriteLocker locker(&m_Lock);
    const _THistoryProxyType_ order[]
        = {PROXY_MSGTXT, PROXY_USER, PROXY_SPACE, PROXY_ALL, PROXY_DOWNLOAD, PROXY_UPLOAD, PROXY_ERROR};
    for (_THistoryProxyType_ type : order) {
        CHistoryFilterProxy *proxy = proxyOf(type);
        const QString wanted = type == m_ActualProxy ? pattern : QString();
        // A proxy whose text stays filters nothing again.
        if (proxy->getPattern() != wanted)
            proxy->setPattern(wanted);
    }
}

void CHistoryModelController::setActualProxy(_THistoryProxyType_ type)
{
    QWriteLocker locker(&m_Lock);
    const CHistoryFilterProxy *active = proxyOf(m_ActualProxy);
    const QString pattern = active ? active->getPattern() : QString();
    m_ActualProxy = type;
    setProxyPattern(pattern);
}

CHistoryModelController::_THistoryProxyType_ CHistoryModelController::getActualProxy() const
{
    QReadLocker locker(&m_Lock);
    return m_ActualProxy;
}

QString CHistoryModelController::getProxyPattern() const
{
    QReadLocker locker(&m_Lock);
    const CHistoryFilterProxy *active = proxyOf(m_ActualProxy);
    return active ? active->getPattern() : QString();
}

void CHistoryModelController::refresh()
{
    QReadLocker locker(&m_Lock);
    if (m_TransferModel)
        s_TransferProxyDownLoad.invalidate();
}

void CHistoryModelController::onRemoveTransferEntry(QString globalID)
{
    if (!m_TransferModel)
        return;
    // Rows carry their global id in the first column.
    for (int row = m_TransferModel->rowCount() - 1; row >= 0; --row) {
        if (m_TransferModel->item(row, 0) && m_TransferModel->item(row, 0)->text() == globalID)
            m_TransferModel->removeRow(row);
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
    QModelIndex added;
    bool announce = false;
    {
        QWriteLocker locker(&m_Lock);
        if (!m_TransferModel)
            return;
        // One row per version: a second report of the same version adds nothing.
        if (transferRowLocked(globalVersionID) < 0) {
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
            added = m_TransferModel->index(0, eTransferGlobalID);
        }
        if (!m_SelectDownloadID.isEmpty() && m_SelectDownloadID == globalVersionID) {
            announce = true;
            added = s_TransferProxyDownLoad.mapFromSource(added);
        }
    }
    // Outside the lock: the receiver may read the list.
    if (announce)
        emit doShowInDownload(added);
}

void CHistoryModelController::setTransferRole(const QString &globalID, int role, const QVariant &value)
{
    QWriteLocker locker(&m_Lock);
    const int row = transferRowLocked(globalID);
    if (row >= 0)
        m_TransferModel->item(row, eTransferGlobalID)->setData(value, role);
}

void CHistoryModelController::insertTransferProgress(
    QString globalID, qint32 minimum, qint32 maximum, qint32 value)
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

void CHistoryModelController::selectTransferItemDownload(
    quint32 spaceID, QString globalID, QModelIndex &index)
{
    QWriteLocker locker(&m_Lock);
    if (!m_TransferModel)
        return;
    for (int row = 0; row < m_TransferModel->rowCount(); ++row) {
        const QStandardItem *cell = m_TransferModel->item(row, eTransferGlobalID);
        if (cell && cell->text() == globalID && cell->data(eRoleSpaceID).toUInt() == spaceID
            && cell->data(eRoleState).toUInt() == cTransferStateDownload) {
            // A row of the download view, which shows the download proxy.
            index = s_TransferProxyDownLoad.mapFromSource(cell->index());
            m_SelectDownloadID.clear();
            return;
        }
    }
    m_SelectDownloadID = globalID;
}

QString CHistoryModelController::pendingDownloadSelection() const
{
    QReadLocker locker(&m_Lock);
    return m_SelectDownloadID;
}
