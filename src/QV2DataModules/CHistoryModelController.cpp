/*
 * Feeds the program's history list and its list of transfers, and shows both to the views through
 * static proxies. Events arrive as CHistoryItem values or loose fields, go into s_HistoryModel or
 * m_TransferModel under m_Lock, and reach the views through the proxies attached in the
 * constructor. The history model and the proxies are static and outlive a controller, while the
 * transfer model belongs to the controller and is deleted with it. m_ActualProxy decides which
 * history proxy carries the search text, and m_SelectDownloadID ties a requested download to a row
 * that is added later.
 */
#include "CHistoryModelController.h"

#include "CHistoryFilterProxy.h"
#include "CHistoryModel.h"
#include "CTransferProgressModel.h"
#include "dbapi/CDBHistoryAPI.h"
#include "dbapi/CHistoryItem.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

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
// Both transfer proxies read the same model; the state passed here picks the direction. It is a
// constexpr, so it is ready during static initialisation, before a controller exists.
CTransferProgressFilterProxy CExternalHistoryController::s_TransferProxyUpload(
    CHistoryModelController::cTransferStateUpload);
CTransferProgressFilterProxy CExternalHistoryController::s_TransferProxyDownLoad(
    CHistoryModelController::cTransferStateDownload);
CHistoryModel CHistoryModelController::s_HistoryModel(nullptr, 1000, QString());

// The lock has to be recursive: setActualProxy still holds it for writing when it calls
// setProxyPattern, which takes it again and would otherwise block forever. Recursion works within
// one mode only, since Qt does not let a thread that holds the lock for reading take it for
// writing, or the reverse.
CExternalHistoryController::CExternalHistoryController()
    : QObject(nullptr)
    , m_Lock(QReadWriteLock::Recursive)
{
}

CExternalHistoryController::~CExternalHistoryController() = default;

// Stamps out one getter per static proxy. The pointer stays valid until exit, but the lock ends
// with the return, so it does not cover what the caller does with the proxy.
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
    // The base constructor takes no parent, so it is set here.
    setParent(parent);
    // Queued connections can carry a QModelIndex argument, as in doShowInDownload, only once the
    // type is registered.
    qRegisterMetaType<QModelIndex>("QModelIndex");
    s_HistoryModel.initModel();
    // Made without a parent: the destructor deletes it by hand, after detaching the proxies.
    m_TransferModel = new CTransferProgressModel(nullptr);

    CHistoryFilterProxy *const history[] = {&s_ProxyMsgTxt, &s_ProxyUser, &s_ProxySpace, &s_ProxyAll,
        &s_ProxyDownload, &s_ProxyUpload, &s_ProxyError};
    for (CHistoryFilterProxy *proxy : history) {
        proxy->setSourceModel(&s_HistoryModel);
        // The proxies outlive a controller, so a search text left by an earlier one is cleared to
        // match the fresh start on PROXY_ALL.
        proxy->setPattern(QString());
    }
    for (CTransferProgressFilterProxy *proxy : {&s_TransferProxyUpload, &s_TransferProxyDownLoad})
        proxy->setSourceModel(m_TransferModel);

    // The models' signals are chained to the controller's own, so a receiver needs to know only
    // the controller. A refused connection goes to qvThrowAssert instead of leaving the receivers
    // silently without news.
    if (!connect(&s_HistoryModel, &CHistoryModel::doMessageCountChanged, this,
            &CHistoryModelController::doMessageCountChanged))
        qvThrowAssert("connectResult", __FILE__, __LINE__);
    if (!connect(m_TransferModel, &CTransferProgressModel::doShowInFileSystem, this,
            &CHistoryModelController::doShowInFileSystem))
        qvThrowAssert("connectResult", __FILE__, __LINE__);
}

CHistoryModelController::~CHistoryModelController()
{
    // The views of the transfer list go with it; the history proxies stay attached to the
    // program's one model.
    for (CTransferProgressFilterProxy *proxy : {&s_TransferProxyUpload, &s_TransferProxyDownLoad}) {
        // The proxies are shared, so one may have been given another controller's list in the
        // meantime; only those still showing this list are detached. This has to come before the
        // delete, while the pointer still names a live model.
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
    // The lock covers only the return; work done through the returned model runs without it.
    QReadLocker locker(&m_Lock);
    return &s_HistoryModel;
}

CTransferProgressModel *CHistoryModelController::getTransferModel() const
{
    QReadLocker locker(&m_Lock);
    // Unlike the history model, this one dies with the controller, so the pointer must not be kept
    // longer.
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

// Filters a local copy of the pointer list, so the model's own list keeps its entries, and the
// items left over keep their order. An item is dropped when it shares a bit with flag: flags 5
// with flag 4 give 4 and the item goes, flags 5 with flag 2 give 0 and it stays.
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

// Only the read bit is tested, so an item that is marked deleted but was never read is still
// returned.
QList<CHistoryItem *> CHistoryModelController::getAllUnreadMessages() const
{
    return messagesWithout(CHistoryModel::HISTORY_FLAG_READ);
}

// Reads the flags, adds the bit and writes them back under one write lock, so two callers cannot
// lose each other's bit. Flags 1 with flag 4 become 5, and adding 4 again leaves 5. The row is
// looked up in the history model itself, so an index from a proxy has to be mapped to its source
// first.
void CHistoryModelController::addFlag(QModelIndex &index, int flag)
{
    QWriteLocker locker(&m_Lock);
    // The flags field, whatever column the index names: only that field changes.
    const QModelIndex flags = s_HistoryModel.index(index.row(), CHistoryItem::eRawFlags);
    // A row the model does not have gives an invalid index, and the call changes nothing.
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
    // The model is handed a copy, so the caller's entry stays as it was.
    CHistoryItem copy(item);
    s_HistoryModel.prependItem(&copy);
}

void CHistoryModelController::keepProgramEvent(const CHistoryItem &item, unsigned int keepNewest)
{
    QWriteLocker locker(&m_Lock);
    CHistoryItem copy(item);
    // Set before both storing and listing, so the database and the list get the same space
    // whatever the caller filled in.
    copy.m_SpaceID = 0;
    CDBHistoryAPI *db = s_HistoryModel.database();
    qvExceptionGuard(__FUNCTION__, "historyItemToDatabase", "Unknown exception.", [&] {
        // Old entries are trimmed only after the new one is stored, so a refused write costs no
        // stored entry. The limit counts per history type.
        if (db->historyItemToDatabase(copy))
            db->trimProgramEntries(copy.m_HistoryType, keepNewest);
        else
            QV_LOG_WARNING << "the program's history entry is listed for this run only:" << copy.m_Text;
    });
    // Stands outside the guard, so the entry is listed even when storing or trimming throws.
    s_HistoryModel.prependItem(&copy);
}

void CHistoryModelController::prependEvents(const QList<CHistoryItem> &items)
{
    QWriteLocker locker(&m_Lock);
    s_HistoryModel.prependItems(items);
}

// Both lists lose the space's rows under one write lock, so a reader that takes the lock never
// finds the space in just one of them.
void CHistoryModelController::deleteItemsBySpaceID(quint32 spaceID)
{
    QWriteLocker locker(&m_Lock);
    s_HistoryModel.deleteItemsBySpaceID(spaceID);
    m_TransferModel->deleteItemsBySpaceID(spaceID);
}

void CHistoryModelController::deleteItemsByRow(QList<quint32> rows)
{
    // The rows count in the unfiltered history model, not in a proxy.
    QWriteLocker locker(&m_Lock);
    QList<unsigned int> list(rows);
    s_HistoryModel.deleteItemsByRow(list);
}

// Empties the history only; the transfer list keeps its rows.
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

// Takes no lock, since it only returns addresses of static objects; callers that pass
// m_ActualProxy hold the lock themselves. The enum's numbers differ from the order in which the
// proxies are made, so the mapping is spelled out. With no default case, compilers can warn when a
// new enumerator is left out.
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
    // Holds the seven enumerators, so proxyOf cannot return null in the loop.
    const _THistoryProxyType_ order[]
        = {PROXY_MSGTXT, PROXY_USER, PROXY_SPACE, PROXY_ALL, PROXY_DOWNLOAD, PROXY_UPLOAD, PROXY_ERROR};
    for (_THistoryProxyType_ type : order) {
        CHistoryFilterProxy *proxy = proxyOf(type);
        // With PROXY_USER active and the text "abc", the user proxy gets "abc" and the other six
        // an empty text, so the proxy that was active before is cleared in the same pass.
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
    // Read before m_ActualProxy changes, because the text is kept in the proxy that is still
    // active. Switching from PROXY_ALL with "report" to PROXY_USER moves "report" to the user
    // proxy and clears the other. After a type outside the enum the text is gone, as no proxy
    // holds it.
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
    m_TransferModel->refresh();
}

void CHistoryModelController::onRemoveTransferEntry(QString globalID)
{
    m_TransferModel->deleteItem(globalID);
}

void CHistoryModelController::prependTransferEvent(
    quint32 spaceID, QString globalVersionID, QString fileName, quint32 state, qint64 size, QString spaceName)
{
    // Declared outside the block so that both survive the release of the lock.
    QModelIndex added;
    bool announce = false;
    {
        QWriteLocker locker(&m_Lock);
        CHistoryItem item;
        item.setData(spaceID, CHistoryItem::cRawFieldRole, CHistoryItem::eRawSpaceID);
        // Neither has a setData slot: the row's builder sets them directly.
        item.m_GlobalID = globalVersionID;
        item.m_Size = size;
        item.setData(state, CHistoryItem::cRawFieldRole, CHistoryItem::eRawTransferState);
        item.setData(spaceName, CHistoryItem::cRawFieldRole, CHistoryItem::eRawSpaceName);
        item.setData(fileName, Qt::DisplayRole, 1);
        // Invalid when the version has a row already: a second report adds nothing.
        added = m_TransferModel->appendItem(&item);
        // The empty test keeps a report with an empty id from matching when nothing is awaited.
        if (!m_SelectDownloadID.isEmpty() && m_SelectDownloadID == globalVersionID) {
            announce = true;
            // Receivers work with the download view, so the index is translated from the transfer
            // model to its proxy.
            added = s_TransferProxyDownLoad.mapFromSource(added);
        }
    }
    // Outside the lock: the receiver may read the list.
    if (announce)
        emit doShowInDownload(added);
}

void CHistoryModelController::insertTransferProgress(
    QString globalID, qint32 minimum, qint32 maximum, qint32 value)
{
    QWriteLocker locker(&m_Lock);
    m_TransferModel->insertTransferProgress(globalID, minimum, maximum, value);
}

void CHistoryModelController::insertError(QString globalID, QString text)
{
    QWriteLocker locker(&m_Lock);
    m_TransferModel->insertError(globalID, text);
}

void CHistoryModelController::deleteItemByGlobalID(QString globalID)
{
    QWriteLocker locker(&m_Lock);
    m_TransferModel->deleteItem(globalID);
}

void CHistoryModelController::setProgressOff(QString globalID)
{
    QWriteLocker locker(&m_Lock);
    m_TransferModel->setProgressOff(globalID);
}

void CHistoryModelController::setStarting(QString globalID)
{
    QWriteLocker locker(&m_Lock);
    m_TransferModel->setStarting(globalID);
}

void CHistoryModelController::resetError()
{
    QWriteLocker locker(&m_Lock);
    m_TransferModel->resetError();
}

// Leaves index untouched when no download row is found, so the caller has to start with an index
// it can tell from a result. It takes the write lock because both outcomes change
// m_SelectDownloadID.
void CHistoryModelController::selectTransferItemDownload(
    quint32 spaceID, QString globalID, QModelIndex &index)
{
    QWriteLocker locker(&m_Lock);
    QModelIndex row;
    // Only a row the download view shows is a selection; an upload of the same version is not.
    if (m_TransferModel->getIndexByGlobalID(spaceID, globalID, row)) {
        const QModelIndex download = s_TransferProxyDownLoad.mapFromSource(row);
        if (download.isValid()) {
            index = download;
            // The request is met, so an id still waiting from an earlier call must not make the
            // view jump later.
            m_SelectDownloadID.clear();
            return;
        }
    }
    // Replaces an id that was already waiting: after asking for A and then B, only B is announced.
    // An empty id ends the waiting.
    m_SelectDownloadID = globalID;
}

QString CHistoryModelController::pendingDownloadSelection() const
{
    QReadLocker locker(&m_Lock);
    return m_SelectDownloadID;
}
