#include "CTreeModelUsers.h"

#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CUserModelEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

namespace {
const char *const cProfileType = "QV_USERPROFILE";
} // namespace

CTreeModelUsers::CTreeModelUsers(QObject *parent)
    : QAbstractItemModel(parent)
    , m_Root(new CTreeItemUserBase(-1, 0, nullptr))
{
}

CTreeModelUsers::~CTreeModelUsers()
{
    finalize();
    delete m_Root;
    m_Root = nullptr;
}

// ---- Qt item model ------------------------------------------------------------------------

CTreeItemUserBase *CTreeModelUsers::nodeForIndex(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this
        ? static_cast<CTreeItemUserBase *>(index.internalPointer())
        : m_Root;
}

QModelIndex CTreeModelUsers::index(int row, int column, const QModelIndex &parent) const
{
    QMutexLocker locker(&m_Mutex);
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    CTreeItemUserBase *child = nodeForIndex(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex CTreeModelUsers::parent(const QModelIndex &index) const
{
    QMutexLocker locker(&m_Mutex);
    if (!index.isValid())
        return QModelIndex();
    CTreeItemUserBase *parentNode = nodeForIndex(index)->parent();
    if (!parentNode || parentNode == m_Root)
        return QModelIndex();
    return createIndex(parentNode->row(), 0, parentNode);
}

int CTreeModelUsers::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return nodeForIndex(parent)->childCount();
}

int CTreeModelUsers::columnCount(const QModelIndex &parent) const
{
    QMutexLocker locker(&m_Mutex);
    return nodeForIndex(parent)->columnCount();
}

QVariant CTreeModelUsers::data(const QModelIndex &index, int role) const
{
    QMutexLocker locker(&m_Mutex);
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    return nodeForIndex(index)->data(index.column(), role);
}

QVariant CTreeModelUsers::headerData(int section, Qt::Orientation orientation, int role) const
{
    QMutexLocker locker(&m_Mutex);
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_Root->data(section, Qt::DisplayRole);
    return QVariant();
}

Qt::ItemFlags CTreeModelUsers::flags(const QModelIndex &index) const
{
    QMutexLocker locker(&m_Mutex);
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// ---- database and look-ups ----------------------------------------------------------------

CDBSpaceModelAPI *CTreeModelUsers::dataBase()
{
    // The database the space model reads, unless one was chosen for the members (tests).
    if (!m_DataBase) {
        const QString name = m_DataBaseName.isEmpty()
            ? CExternalSpaceController::instance()->getModel()->dataBaseName()
            : m_DataBaseName;
        m_DataBase = new CDBSpaceModelAPI(QStringLiteral("TreeModelUsers"), name);
    }
    return m_DataBase;
}

void CTreeModelUsers::finalize()
{
    if (!m_DataBase)
        return;
    qvExceptionGuard(__FUNCTION__, "delete m_DataBaseD", "Unkown exception.", [&] { delete m_DataBase; });
    m_DataBase = nullptr;
}

int CTreeModelUsers::rowForNode(CTreeItemUserBase *node) const
{
    return node && node->parent() ? node->parent()->children().indexOf(node) : -1;
}

QModelIndex CTreeModelUsers::indexForNode(CTreeItemUserBase *node) const
{
    if (!node || node == m_Root || rowForNode(node) < 0)
        return QModelIndex();
    return createIndex(rowForNode(node), 0, node);
}

CTreeItemUser *CTreeModelUsers::memberItem(int row) const
{
    CTreeItemUserBase *node = m_Root->child(row);
    return node && node->data(0, CTreeItemUserBase::USER_ITEM_TYPE).toInt() == CTreeItemUserBase::ITEM_USER
        ? static_cast<CTreeItemUser *>(node)
        : nullptr;
}

CTreeItemUser *CTreeModelUsers::findMember(unsigned int userID, unsigned int spaceID) const
{
    for (int i = 0; i < m_Root->childCount(); ++i) {
        CTreeItemUser *member = memberItem(i);
        if (member && unsigned(member->getID()) == userID && member->getSpaceID() == spaceID)
            return member;
    }
    return nullptr;
}

QModelIndex CTreeModelUsers::getUserByID(unsigned int userID)
{
    for (int i = 0; i < m_Root->childCount(); ++i) {
        CTreeItemUser *member = memberItem(i);
        if (member && unsigned(member->getID()) == userID)
            return indexForNode(member);
    }
    return QModelIndex();
}

CTreeItemUser *CTreeModelUsers::getUserBySpaceID(unsigned int spaceID, const QString &name) const
{
    for (int i = 0; i < m_Root->childCount(); ++i) {
        CTreeItemUser *member = memberItem(i);
        if (member && member->getSpaceID() == spaceID
            && member->data(0, Qt::DisplayRole).toString().compare(name, Qt::CaseInsensitive) == 0)
            return member;
    }
    return nullptr;
}

QModelIndex CTreeModelUsers::getUserByUserNameAndSpaceID(unsigned int spaceID, const QString &name) const
{
    return indexForNode(getUserBySpaceID(spaceID, name));
}

QList<CTreeItemUserDevices *> CTreeModelUsers::getDevicesByUserName(unsigned int spaceID, const QString &name)
{
    QList<CTreeItemUserDevices *> list;
    CTreeItemUser *member = getUserBySpaceID(spaceID, name);
    if (!member)
        return list;
    for (CTreeItemUserBase *container : member->children()) {
        if (container->data(0, CTreeItemUserBase::USER_ITEM_TYPE).toInt() != CTreeItemUserBase::ITEM_DEVICES)
            continue;
        for (CTreeItemUserBase *entry : container->children())
            if (auto *device = dynamic_cast<CTreeItemUserDevices *>(entry))
                list << device;
    }
    return list;
}

QList<CTreeItemUserMetaData *> CTreeModelUsers::getUserMetaBySpaceID(
    unsigned int spaceID, const QString &name, bool profileOnly)
{
    QList<CTreeItemUserMetaData *> list;
    CTreeItemUser *member = getUserBySpaceID(spaceID, name);
    if (!member)
        return list;
    for (CTreeItemUserBase *container : member->children()) {
        if (container->data(0, CTreeItemUserBase::USER_ITEM_TYPE).toInt()
            != CTreeItemUserBase::ITEM_META_DATA)
            continue;
        for (CTreeItemUserBase *entry : container->children()) {
            auto *meta = dynamic_cast<CTreeItemUserMetaData *>(entry);
            if (meta
                && (!profileOnly
                    || meta->data(0, CTreeItemUserBase::USER_META_TYPE).toString()
                        == QLatin1String(cProfileType)))
                list << meta;
        }
    }
    return list;
}

// ---- loading and changes ------------------------------------------------------------------

void CTreeModelUsers::announce(const QModelIndex &first, const QModelIndex &last)
{
    emit doChanged(first, last);
    if (!first.isValid())
        return;
    // Views get corners of one parent in order, as Qt's models promise.
    if (last.isValid() && last.parent() == first.parent() && last.row() >= first.row()
        && last.column() >= first.column())
        emit dataChanged(first, last);
    else
        emit dataChanged(first, first);
}

void CTreeModelUsers::announceMemberChanged(CTreeItemUser *member)
{
    const QModelIndex index = indexForNode(member);
    announce(index, index);
}

int CTreeModelUsers::initModel(QModelIndex &first, QModelIndex &last)
{
    QMutexLocker locker(&m_Mutex);
    if (m_Initialised)
        return rowCount(QModelIndex());
    QList<CUserModelEntry> entries;
    int read = 0;
    if (!qvExceptionGuard(
            __FUNCTION__, "get UserData", "Unkown exception.", [&] { read = dataBase()->getUsers(entries); }))
        read = 0;
    int added = 0;
    for (const CUserModelEntry &entry : qAsConst(entries)) {
        QModelIndex a, b;
        if (addUser(entry, a, b, false, QString(), QString(), QString()))
            ++added;
    }
    const int n = rowCount(QModelIndex());
    first = n > 0 ? index(0, 0) : QModelIndex();
    last = n > 0 ? index(n - 1, 0) : QModelIndex();
    emit doInitFinished();
    m_Initialised = true;
    announce(first, last);
    Q_UNUSED(added)
    return read;
}

bool CTreeModelUsers::addUser(const CUserModelEntry &entry, QModelIndex &first, QModelIndex &last,
    bool writeToDB, const QString &profileEMail, const QString &registrationEMail,
    const QString &storeForwardEMail)
{
    if (!entry.m_User)
        return false;
    QMutexLocker locker(&m_Mutex);
    // The tree takes over the entry's records in every case: built into items, or freed here.
    CUserModelEntry copy = entry;
    if (writeToDB) {
        bool written = false;
        qvExceptionGuard(__FUNCTION__, "get UserData", "Unkown exception.", [&] {
            written = dataBase()->createOrUpdateUserEntryInDB(
                copy, profileEMail, registrationEMail, storeForwardEMail);
        });
        // A member the database did not take is not shown either.
        if (!written) {
            copy.deleteRecords();
            return false;
        }
    }
    const unsigned int userID = copy.m_User->getID();
    const unsigned int spaceID = copy.m_User->getSpaceID();
    if (CTreeItemUser *present = findMember(userID, spaceID)) {
        removeNode(present);
        copy.deleteRecords();
        return addUserByLocalID(spaceID, userID, first, last);
    }
    const int n = m_Root->childCount();
    beginInsertRows(QModelIndex(), n, n);
    auto *member = new CTreeItemUser(int(userID), spaceID, m_Root);
    member->setData(copy.m_User);
    auto *rights = new CTreeItemUserRights(int(userID), spaceID, member);
    rights->setData(copy.m_User->getUserRights());
    CTreeItemUserBase *lastNode = nullptr;
    if (!copy.m_UserMetaList.isEmpty()) {
        auto *container = new CTreeItemUserMetaData(int(userID), spaceID, member);
        for (CUserMetaEntry *record : qAsConst(copy.m_UserMetaList)) {
            auto *meta = new CTreeItemUserMetaData(int(userID), spaceID, container);
            meta->setData(record);
            lastNode = meta;
        }
    }
    if (!copy.m_DeviceList.isEmpty()) {
        auto *container = new CTreeItemUserDevices(int(userID), spaceID, member);
        for (CDeviceEntry *record : qAsConst(copy.m_DeviceList)) {
            auto *device = new CTreeItemUserDevices(int(userID), spaceID, container);
            device->setData(record);
            lastNode = device;
        }
    }
    endInsertRows();
    first = indexForNode(member);
    if (lastNode)
        last = indexForNode(lastNode);
    if (!last.isValid())
        last = indexForNode(rights);
    return true;
}

bool CTreeModelUsers::addUserByLocalID(
    unsigned int spaceID, unsigned int localUserID, QModelIndex &first, QModelIndex &last)
{
    bool added = false;
    qvExceptionGuard(__FUNCTION__, "get getUserEntryByLocalID", "Unkown exception.", [&] {
        CUserModelEntry entry;
        if (!dataBase()->getUserEntryByLocalID(spaceID, localUserID, entry))
            return;
        added = addUser(entry, first, last, false, QString(), QString(), QString());
    });
    return added;
}

bool CTreeModelUsers::setData(
    const QModelIndex &index, const QFlags<CRightMap::ERightFlag> &rights, bool writeToDB)
{
    QMutexLocker locker(&m_Mutex);
    const unsigned int type = index.model() ? index.data(CTreeItemUserBase::USER_ITEM_TYPE).toUInt() : 0;
    if (type != CTreeItemUserBase::ITEM_RIGHTS || index.model() != this)
        return false;
    auto *item = static_cast<CTreeItemUserRights *>(index.internalPointer());
    if (writeToDB) {
        const unsigned int spaceID = item->getSpaceID();
        const unsigned int userID = unsigned(item->getID());
        bool stored = false;
        qvExceptionGuard(__FUNCTION__, "updateUserEntryUserType", "! Unkown exception.",
            [&] { stored = dataBase()->updateUserEntryUserType(userID, spaceID, unsigned(int(rights))); });
        if (!stored)
            return false;
    }
    item->setData(rights);
    // The member's own record carries the rights too; both change, and the views hear of it.
    if (auto *member = dynamic_cast<CTreeItemUser *>(item->parent()))
        if (member->record())
            member->record()->setUserRights(rights);
    const QModelIndex changed = indexForNode(item);
    announce(changed, changed);
    return true;
}

bool CTreeModelUsers::setUserMetaData(unsigned int spaceID, unsigned int localUserID,
    QList<CUserMetaEntry *> records, QModelIndex &first, QModelIndex &last)
{
    bool result = false;
    qvExceptionGuard(__FUNCTION__, "setUserMetaEntry", "Unkown exception.", [&] {
        for (CUserMetaEntry *record : qAsConst(records)) {
            unsigned int id = 0;
            if (!dataBase()->setUserMetaEntry(
                    localUserID, spaceID, record->getType(), record->getName(), record->getValue(), id)) {
                QV_LOG_CRITICAL << "failed to insert meta data into db" << ('"' + record->toString() + '"');
                return;
            }
        }
        CTreeItemUser *member = findMember(localUserID, spaceID);
        if (!member) {
            result = addUserByLocalID(spaceID, localUserID, first, last);
            return;
        }
        QList<CUserMetaEntry *> fresh;
        dataBase()->getUserMeta(fresh, spaceID, localUserID);
        CTreeItemUserBase *container = nullptr;
        for (CTreeItemUserBase *child : member->children())
            if (child->data(0, CTreeItemUserBase::USER_ITEM_TYPE).toInt()
                == CTreeItemUserBase::ITEM_META_DATA)
                container = child;
        if (container)
            removeNode(container);
        CTreeItemUserBase *lastNode = nullptr;
        if (!fresh.isEmpty()) {
            const QModelIndex parent = indexForNode(member);
            const int at = member->childCount();
            beginInsertRows(parent, at, at);
            auto *newContainer = new CTreeItemUserMetaData(int(localUserID), spaceID, member);
            for (CUserMetaEntry *record : qAsConst(fresh)) {
                auto *meta
                    = new CTreeItemUserMetaData(int(record->getUserID()), record->getSpaceID(), newContainer);
                meta->setData(record);
                lastNode = meta;
            }
            endInsertRows();
        } else if (member->childCount() > 0) {
            lastNode = member->children().last();
        }
        first = indexForNode(member);
        last = indexForNode(lastNode);
        announce(first, last);
        result = true;
    });
    return result;
}

int CTreeModelUsers::removeUserByLocalID(unsigned int localUserID)
{
    CTreeItemUser *found = nullptr;
    for (int i = 0; i < m_Root->childCount() && !found; ++i) {
        CTreeItemUser *member = memberItem(i);
        if (member && unsigned(member->getID()) == localUserID)
            found = member;
    }
    const int count = m_Root->childCount();
    if (found)
        removeNode(found);
    return count;
}

void CTreeModelUsers::removeNode(CTreeItemUserBase *node)
{
    if (!node || !node->parent())
        return;
    const QModelIndex parentIndex = indexForNode(node->parent());
    const int row = rowForNode(node);
    beginRemoveRows(parentIndex, row, row);
    if (row >= 0 && row < node->parent()->childCount())
        node->parent()->children().removeAt(row);
    node->resetParent();
    endRemoveRows();
    announce(parentIndex, parentIndex);
    delete node;
}
