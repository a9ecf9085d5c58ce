/*
 * Answers look-ups about the members of spaces and carries out changes to them, over one static
 * model guarded by one static lock. Readers hold the read lock while they scan the model's top
 * rows, and usually copy what they find into an out argument. Writers hold the write lock, let the
 * model do the change, refresh the proxies where members came or went, and then emit dataChanged.
 * The model's doChanged signal returns to the writer while that lock is still held, so the lock
 * can be taken again by the thread that owns it.
 */
#include "CUserModelController.h"

#include "dbapi/CDeviceEntry.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "dbapi/CUserModelEntry.h"
#include "threading/QVAssert.h"

#include <QThread>

using Item = CTreeItemUserBase;

// Model and lock are shared by the facade and the writer derived from it, while proxies and
// selection models belong to the single object.
CTreeModelUsers CExternalUserModelController::s_UserModel;
CMemberModelLock CExternalUserModelController::s_Lock;

// ---- the shared lock ----------------------------------------------------------------------

void CMemberModelLock::lockForRead()
{
    // Only the thread itself ever stores its own pointer here, so this comparison cannot be
    // changed by another thread halfway through.
    if (m_Writer.loadAcquire() == QThread::currentThread()) {
        // The writer already excludes others; asking the real lock for a read now would make the
        // thread wait for itself. The read is only counted, for unlock to take back.
        ++m_ReadInWrite;
        return;
    }
    // Several facade methods call each other and come here twice on one thread, so the underlying
    // lock has to allow nested reads.
    m_Lock.lockForRead();
}

// A thread that already writes only goes one level deeper. A thread that holds just a read lock
// must not call this: it would wait for its own read to end.
void CMemberModelLock::lockForWrite()
{
    QThread *self = QThread::currentThread();
    if (m_Writer.loadAcquire() == self) {
        ++m_WriteDepth;
        return;
    }
    m_Lock.lockForWrite();
    // Stored only once the lock is held, so m_Writer names a thread that really has it.
    m_Writer.storeRelease(self);
    m_WriteDepth = 1;
}

// Undoes one lock call of either kind. After write, read, write the counters stand at depth 2 and
// one read; the first unlock takes the read back, the second brings the depth to 1, and the third
// frees the lock.
void CMemberModelLock::unlock()
{
    if (m_Writer.loadAcquire() == QThread::currentThread()) {
        // Nested reads are taken back first whatever the real order was; only the total decides
        // when the lock is freed.
        if (m_ReadInWrite > 0) {
            --m_ReadInWrite;
            return;
        }
        if (--m_WriteDepth > 0)
            return;
        // Cleared before the lock is freed. The other way round, the next writer could already
        // have stored its pointer and would lose it here.
        m_Writer.storeRelease(nullptr);
    }
    m_Lock.unlock();
}

namespace {

// Holds the read side for a scope, so the early returns of the look-ups below release it too.
class CReadLocker
{
public:
    explicit CReadLocker(CMemberModelLock &lock)
        : m_Lock(lock)
    {
        m_Lock.lockForRead();
    }
    ~CReadLocker() { m_Lock.unlock(); }

private:
    CMemberModelLock &m_Lock;
};

// The same for the write side; nested lockers on one thread only change the depth.
class CWriteLocker
{
public:
    explicit CWriteLocker(CMemberModelLock &lock)
        : m_Lock(lock)
    {
        m_Lock.lockForWrite();
    }
    ~CWriteLocker() { m_Lock.unlock(); }

private:
    CMemberModelLock &m_Lock;
};

QString nameOf(const CTreeItemUserBase *member)
{
    return member->data(0, Qt::DisplayRole).toString();
}

// Ignores case, so "AB" and "ab" are one member here. The look-ups built on the model's match
// compare exactly.
bool sameName(const CTreeItemUserBase *member, const QString &name)
{
    return nameOf(member).compare(name, Qt::CaseInsensitive) == 0;
}

// Turns a failed connect into an assertion carrying the caller's line, so a signal that no longer
// fits is noticed at construction.
void checkConnection(bool connRes, int line)
{
    if (!connRes)
        qvThrowAssert("connRes", "src/QV2DataModules/CUserModelController", line);
}

// A member's rights item is its child 0; without one the result is an empty set of flags.
CRightMap::ERightFlags rightsOf(const CTreeItemUserBase *member)
{
    const CTreeItemUserBase *rights = member->child(0);
    return rights ? rights->data(0, Item::USER_RIGHTS).value<CRightMap::ERightFlags>()
                  : CRightMap::ERightFlags();
}

} // namespace

// ---- the facade ---------------------------------------------------------------------------

CExternalUserModelController::CExternalUserModelController(QObject *)
{
    // The proxies are parts of this object, so they take no parent that would delete them.
    m_ProxyRemoveDoubleWithoutIcons.setSourceModel(&s_UserModel);
    m_ProxyRemoveDoubleWithoutIcons.invalidate();
    m_ProxyRemoveDouble.setSourceModel(&s_UserModel);
    m_UserProxySpaceDelegate.setSourceModel(&s_UserModel);
    m_AllUserDevicesProxy.setSourceModel(&s_UserModel);
    // Stacked on the all-devices proxy, not on the model: indexes of this proxy need two mappings
    // to reach a member item.
    m_ProxyDevices.setSourceModel(&m_AllUserDevicesProxy);

    // Each selection model is a child of its proxy, so it is deleted with the proxy and follows it
    // to another thread.
    m_SelectionModelDeviceProxy = new QItemSelectionModel(&m_ProxyDevices, &m_ProxyDevices);
    m_SelectionModelAllWithoutIcons
        = new QItemSelectionModel(&m_ProxyRemoveDoubleWithoutIcons, &m_ProxyRemoveDoubleWithoutIcons);
    m_SelectionModelUserProxySpaceDelegate
        = new QItemSelectionModel(&m_UserProxySpaceDelegate, &m_UserProxySpaceDelegate);
    // The wizard's list has its selection model too.
    m_SelectionModelAll = new QItemSelectionModel(&m_ProxyRemoveDouble, &m_ProxyRemoveDouble);

    // Both remove-double proxies get the same pair of connections: visibility is worked out again
    // after the initial fill, the contents after each change.
    bool connRes = QObject::connect(&s_UserModel, &CTreeModelUsers::doInitFinished,
        &m_ProxyRemoveDoubleWithoutIcons, &CUserProxyRemoveDoubleWithOutIcons::onInvalidateVisibility);
    checkConnection(connRes, __LINE__);
    connRes = QObject::connect(&s_UserModel, &CTreeModelUsers::doInitFinished, &m_ProxyRemoveDouble,
        &CUserProxyRemoveDoubleWithOutIcons::onInvalidateVisibility);
    checkConnection(connRes, __LINE__);
    connRes = QObject::connect(&s_UserModel, &CTreeModelUsers::doChanged, &m_ProxyRemoveDoubleWithoutIcons,
        &CUserProxyRemoveDoubleWithOutIcons::refreshModel);
    checkConnection(connRes, __LINE__);
    connRes = QObject::connect(&s_UserModel, &CTreeModelUsers::doChanged, &m_ProxyRemoveDouble,
        &CUserProxyRemoveDoubleWithOutIcons::refreshModel);
    checkConnection(connRes, __LINE__);
    // The proxy is the context object, so the lambda runs in the proxy's thread and the connection
    // ends with the proxy.
    connRes = QObject::connect(
        &s_UserModel, &CTreeModelUsers::doChanged, &m_ProxyDevices, [this] { m_ProxyDevices.invalidate(); });
    checkConnection(connRes, __LINE__);

    // The proxies follow the model's signals in the model's (the GUI) thread, whichever thread
    // asked for the facade first.
    if (QThread::currentThread() != s_UserModel.thread()) {
        // An object can only be pushed away from the thread it lives in. That holds here, since
        // the proxies were just created by the current thread.
        for (QObject *proxy : std::initializer_list<QObject *> {&m_ProxyRemoveDoubleWithoutIcons,
                 &m_ProxyRemoveDouble, &m_UserProxySpaceDelegate, &m_AllUserDevicesProxy, &m_ProxyDevices})
            proxy->moveToThread(s_UserModel.thread());
    }
}

CExternalUserModelController::~CExternalUserModelController() = default;

// Gives null for a row out of range and for an item that is no member, which is why the scans
// below test the result. It takes no lock, so the caller must hold one.
CTreeItemUser *CExternalUserModelController::memberAt(int row) const
{
    const QModelIndex index = s_UserModel.index(row, 0);
    CTreeItemUserBase *node = s_UserModel.nodeForIndex(index);
    // Validity is tested first, so the node of an invalid index is never looked into.
    return index.isValid() && node->data(0, Item::USER_ITEM_TYPE).toInt() == Item::ITEM_USER
        ? static_cast<CTreeItemUser *>(node)
        : nullptr;
}

// The lock covers only the reading of the pointer. What a caller later does with the object behind
// it is no longer protected by it.
#define QV_FACADE_GETTER(type, name, member)                                                                 \
    type CExternalUserModelController::name() const                                                          \
    {                                                                                                        \
        CReadLocker locker(s_Lock);                                                                          \
        return member;                                                                                       \
    }
QV_FACADE_GETTER(QAbstractItemModel *, getModel, &s_UserModel)
QV_FACADE_GETTER(QAbstractItemModel *, getProxyRemoveDoubleWithoutIcons,
    const_cast<CUserProxyRemoveDoubleWithOutIcons *>(&m_ProxyRemoveDoubleWithoutIcons))
QV_FACADE_GETTER(CDeviceProxyBySpaceAndUserID *, getProxyDevices, &m_ProxyDevices)
QV_FACADE_GETTER(QItemSelectionModel *, getSelectionModelAll, m_SelectionModelAll)
QV_FACADE_GETTER(QItemSelectionModel *, getSelectionModelAllWithoutIcons, m_SelectionModelAllWithoutIcons)
QV_FACADE_GETTER(
    QItemSelectionModel *, getSelectionModelUserProxySpaceDelegate, m_SelectionModelUserProxySpaceDelegate)
QV_FACADE_GETTER(QItemSelectionModel *, getSelectionModelDeviceProxy, m_SelectionModelDeviceProxy)
#undef QV_FACADE_GETTER

QAbstractItemModel *CExternalUserModelController::getProxyRemoveDouble()
{
    CReadLocker locker(s_Lock);
    return &m_ProxyRemoveDouble;
}

CAllUserDevicesProxy *CExternalUserModelController::getAllUserDevicesProxy() const
{
    return &m_AllUserDevicesProxy;
}

// True means that the member exists. The out entry is filled only if the member has a record and
// otherwise stays as it was passed in.
bool CExternalUserModelController::getUserDataByID(
    unsigned int spaceID, const QString &userName, CUserEntry &out) const
{
    CReadLocker locker(s_Lock);
    CTreeItemUser *member = s_UserModel.getUserBySpaceID(spaceID, userName);
    if (!member)
        return false;
    if (const CUserEntry *r = member->record()) {
        out.setID(r->getID());
        out.setSpaceID(spaceID);
        out.setRegServUserID(r->getRegServUserID());
        out.setUserRights(r->getUserRights());
        out.setUserStatus(r->getUserStatus());
        out.setGlobalID(r->getGlobalID());
        out.setRegServName(r->getRegServName());
        out.setUserName(r->getUserName());
        out.setIsLocalUser(r->getIsLocalUser());
    }
    return true;
}

// Searches profile items only. The user ID is not compared with anything, just copied into the
// result; the member is found by space and name.
bool CExternalUserModelController::getUserMetaDataBySpaceIDTypeAndName(unsigned int userID,
    unsigned int spaceID, const QString &type, const QString &name, const QString &userName,
    CUserMetaEntry &out) const
{
    CReadLocker locker(s_Lock);
    bool found = false;
    for (CTreeItemUserMetaData *meta : s_UserModel.getUserMetaBySpaceID(spaceID, userName)) {
        const CUserMetaEntry *r = meta->record();
        if (r && r->getType() == type && r->getName() == name) {
            out.setUserID(userID);
            out.setSpaceID(spaceID);
            out.setType(r->getType());
            out.setName(r->getName());
            out.setValue(r->getValue());
            // The loop goes on after a hit, so of several items with this type and name the last
            // one counts.
            found = true;
        }
    }
    return found;
}

bool CExternalUserModelController::getDeviceByGlobalID(
    unsigned int spaceID, const QString &userName, const QByteArray &deviceGlobalID, CDeviceEntry &out) const
{
    CReadLocker locker(s_Lock);
    // The ID may come from a buffer filled up with zero bytes, so it ends at the first one: "ab12"
    // followed by two zero bytes is compared as "ab12".
    const int end = deviceGlobalID.indexOf('\0');
    const QString wanted = QString::fromLatin1(end < 0 ? deviceGlobalID : deviceGlobalID.left(end));
    bool found = false;
    for (CTreeItemUserDevices *device : s_UserModel.getDevicesByUserName(spaceID, userName)) {
        if (device->getData() && device->getData()->getGlobalID() == wanted) {
            // A copy, so the caller may use it after the lock is gone.
            out = *device->getData();
            found = true;
        }
    }
    return found;
}

// Finds the device without knowing its owner by trying the members of the space one after the
// other. The first owner found is returned, and userName is written only on success.
bool CExternalUserModelController::getDeviceByGlobalID(
    unsigned int spaceID, const QByteArray &deviceGlobalID, CDeviceEntry &out, QString &userName) const
{
    CReadLocker locker(s_Lock);
    QStringList names;
    // Names containing an @ are left out of the search. This call and the one in the loop take the
    // read lock again while it is already held.
    if (!getAllUserNamesBySpaceID(spaceID, names, true))
        return false;
    for (const QString &name : qAsConst(names)) {
        if (getDeviceByGlobalID(spaceID, name, deviceGlobalID, out)) {
            userName = name;
            return true;
        }
    }
    return false;
}

// Takes no lock itself, so callers must hold it. Entries are appended and the list is not cleared;
// as the callers report success by a non-empty list, it should be passed in empty.
void CExternalUserModelController::copyMetas(unsigned int userID, unsigned int spaceID, const QString &type,
    const QString &userName, bool profileOnly, QList<CUserMetaEntry> &out) const
{
    for (CTreeItemUserMetaData *meta : s_UserModel.getUserMetaBySpaceID(spaceID, userName, profileOnly)) {
        const CUserMetaEntry *r = meta->record();
        // A null type means no filter, while an empty but non-null type only matches items whose
        // type is empty.
        if (!r || (!type.isNull() && r->getType() != type))
            continue;
        CUserMetaEntry e;
        e.setUserID(userID);
        e.setSpaceID(spaceID);
        e.setType(r->getType());
        e.setName(r->getName());
        e.setValue(r->getValue());
        out << e;
    }
}

// Covers profile items only; with a null type it returns those of every type.
bool CExternalUserModelController::getUserMetaDataBySpaceIDAndType(unsigned int userID, unsigned int spaceID,
    const QString &type, const QString &userName, QList<CUserMetaEntry> &out) const
{
    CReadLocker locker(s_Lock);
    copyMetas(userID, spaceID, type, userName, true, out);
    return !out.isEmpty();
}

// Unlike the method above this also reads metadata outside the profile, because profileOnly is
// false and the type is null.
bool CExternalUserModelController::getAllUserMetaDataBySpaceID(
    unsigned int userID, unsigned int spaceID, const QString &userName, QList<CUserMetaEntry> &out) const
{
    CReadLocker locker(s_Lock);
    copyMetas(userID, spaceID, QString(), userName, false, out);
    return !out.isEmpty();
}

bool CExternalUserModelController::getAnyUserMetaDataBySpaceIDTypeAndName(unsigned int userID,
    unsigned int spaceID, const QString &type, const QString &name, const QString &userName,
    CUserMetaEntry &out) const
{
    // Copies are collected under the lock and searched after it is released, which keeps the
    // locked stretch short.
    QList<CUserMetaEntry> ofType;
    {
        CReadLocker locker(s_Lock);
        // A null type would read every type.
        copyMetas(userID, spaceID, type.isNull() ? QStringLiteral("") : type, userName, false, ofType);
    }
    for (const CUserMetaEntry &entry : qAsConst(ofType)) {
        // Here the first match counts, and out stays untouched when there is none.
        if (entry.getName() == name) {
            out.setUserID(entry.getUserID());
            out.setSpaceID(entry.getSpaceID());
            out.setType(entry.getType());
            out.setName(entry.getName());
            out.setValue(entry.getValue());
            return true;
        }
    }
    return false;
}

bool CExternalUserModelController::getUserMetaDataBySpaceID(
    unsigned int userID, unsigned int spaceID, const QString &userName, QList<CUserMetaEntry> &out) const
{
    // No lock is needed here: the called method takes it, and the null type lifts the type filter.
    return getUserMetaDataBySpaceIDAndType(userID, spaceID, QString(), userName, out);
}

bool CExternalUserModelController::getDevicesByUserName(
    unsigned int spaceID, const QString &userName, QList<CDeviceEntry> &out) const
{
    CReadLocker locker(s_Lock);
    // Items without device data are skipped, so a member whose devices carry none yields false.
    for (CTreeItemUserDevices *device : s_UserModel.getDevicesByUserName(spaceID, userName))
        if (device->getData())
            out << *device->getData();
    return !out.isEmpty();
}

// One entry per member item with this name, thus one per space he belongs to, including those he
// has left.
bool CExternalUserModelController::getAllSpacesAdressesByUser(
    const QString &userName, QList<unsigned int> &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i)
        if (CTreeItemUser *m = memberAt(i))
            if (sameName(m, userName))
                out << m->getSpaceID();
    return !out.isEmpty();
}

// The same scan without the spaces where the member's status is eLeft.
bool CExternalUserModelController::getNotLeftSpaceAdressesByUser(
    const QString &userName, QList<unsigned int> &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i)
        if (CTreeItemUser *m = memberAt(i))
            if (sameName(m, userName) && m->data(0, Item::USER_STATUS).toInt() != Item::eLeft)
                out << m->getSpaceID();
    return !out.isEmpty();
}

// Hands out the model's own items, not copies. The lock ends with this call, so the pointers must
// not be relied on once a writer may have run.
bool CExternalUserModelController::getAllUsersBySpaceID(
    unsigned int spaceID, QList<CTreeItemUserBase *> &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i)
        if (CTreeItemUser *m = memberAt(i))
            if (m->getSpaceID() == spaceID)
                out << m;
    return !out.isEmpty();
}

// The scan does not stop at a hit, so if several rows carried the ID, the last one would give the
// name.
bool CExternalUserModelController::getUserNameByID(unsigned int const &userID, QString &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i)
        if (CTreeItemUser *m = memberAt(i))
            if (unsigned(m->getID()) == userID)
                out = nameOf(m);
    return !out.isEmpty();
}

// False stands both for a member without any rights and for no member at all.
// getExistingRightsInSpace tells the two apart.
bool CExternalUserModelController::getUserRightsFlag(
    unsigned int spaceID, const QString &userName, QFlags<CRightMap::ERightFlag> &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i) {
        CTreeItemUser *m = memberAt(i);
        if (m && m->getSpaceID() == spaceID && sameName(m, userName) && m->child(0)) {
            out = rightsOf(m);
            break;
        }
    }
    // Reads out even when nothing was found, so the caller has to pass it in empty.
    return int(out) != 0;
}

int CExternalUserModelController::getUserStatus(unsigned int spaceID, QString userName) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i) {
        CTreeItemUser *m = memberAt(i);
        if (m && m->getSpaceID() == spaceID && sameName(m, userName) && m->child(0))
            return m->data(0, Item::USER_STATUS).toInt();
    }
    // Status 0 is an active member, so a missing one needs a value outside the states.
    return -1;
}

// Gives the rights as the text the rights item displays, not as flags.
bool CExternalUserModelController::getUserRightBySpaceID(
    unsigned int spaceID, unsigned int userID, QString &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i) {
        CTreeItemUser *m = memberAt(i);
        if (m && m->getSpaceID() == spaceID && unsigned(m->getID()) == userID && m->child(0)) {
            out = m->child(0)->data(0, Qt::DisplayRole).toString();
            break;
        }
    }
    return !out.isEmpty();
}

// The ID 0 stands for not found, so out must be 0 on entry; otherwise an old value would pass for
// a hit.
bool CExternalUserModelController::getUserIDInSpace(
    unsigned int spaceID, const QString &userName, unsigned int &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i) {
        CTreeItemUser *m = memberAt(i);
        if (m && m->getSpaceID() == spaceID && sameName(m, userName) && m->child(0)) {
            out = unsigned(m->getID());
            break;
        }
    }
    return out != 0;
}

bool CExternalUserModelController::getUserStatusByID(
    unsigned int userID, CTreeItemUserBase::_EUserStatus_ &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i) {
        CTreeItemUser *m = memberAt(i);
        if (m && unsigned(m->getID()) == userID) {
            // The status is read as the column's text. Without this flag an empty or unreadable
            // text would convert to 0 and pass for an active member.
            bool number = false;
            const int status
                = m->data(CTreeItemUserBase::cStatusColumn, Qt::DisplayRole).toString().toInt(&number);
            if (!number)
                return false;
            out = CTreeItemUserBase::_EUserStatus_(status);
            // Found is found: an active member (status 0) is an answer too.
            return true;
        }
    }
    return false;
}

bool CExternalUserModelController::getLocalUserIDBySpaceID(
    unsigned int spaceID, const QString &userName, unsigned int &out) const
{
    CReadLocker locker(s_Lock);
    // Starting at row 0 without the recursive flag, the search covers the top rows only. The hit
    // limit is the row count, at least 1 for an empty model, so a name found in several spaces
    // comes back once for each.
    const QModelIndexList hits = s_UserModel.match(s_UserModel.index(0, 0), Qt::DisplayRole, userName,
        qMax(1, s_UserModel.rowCount()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    for (const QModelIndex &hit : hits) {
        // The same name can belong to several spaces, so the space picks the right hit.
        if (hit.data(Item::USER_SPACE_ID).toUInt() == spaceID) {
            out = hit.data(Item::USER_ID).toUInt();
            break;
        }
    }
    return out != 0;
}

// Collects one ID for each space the exactly matching name appears in; rows with ID 0 are dropped.
bool CExternalUserModelController::getUserIDsByUserName(
    const QString &userName, QList<unsigned int> &out) const
{
    CReadLocker locker(s_Lock);
    const QModelIndexList hits = s_UserModel.match(s_UserModel.index(0, 0), Qt::DisplayRole, userName,
        qMax(1, s_UserModel.rowCount()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    for (const QModelIndex &hit : hits)
        if (const unsigned int id = hit.data(Item::USER_ID).toUInt())
            out << id;
    return !out.isEmpty();
}

// Scans to the end like getUserNameByID, so the last row with this ID decides.
bool CExternalUserModelController::getGlobalUserIDByID(unsigned int userID, QString &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i)
        if (CTreeItemUser *m = memberAt(i))
            if (unsigned(m->getID()) == userID)
                out = m->data(0, Item::USER_GLOBAL_ID).toString();
    return !out.isEmpty();
}

// The global ID is compared exactly and only within the given space. As out is tested against 0 at
// the end, it must come in as 0.
bool CExternalUserModelController::getLocalUserIDByGlobalID(
    unsigned int spaceID, const QString &globalUserID, unsigned int &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i)
        if (CTreeItemUser *m = memberAt(i))
            if (m->getSpaceID() == spaceID && m->data(0, Item::USER_GLOBAL_ID).toString() == globalUserID)
                out = unsigned(m->getID());
    return out != 0;
}

// Considers active members only: someone who has left the space yields false even though a rights
// item is still there.
bool CExternalUserModelController::getExistingRightsInSpace(
    QString userName, unsigned int spaceID, QFlags<CRightMap::ERightFlag> &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i) {
        CTreeItemUser *m = memberAt(i);
        if (m && m->getSpaceID() == spaceID && sameName(m, userName)
            && m->data(0, Item::USER_STATUS).toInt() == Item::eActive && m->child(0)) {
            out = rightsOf(m);
            // What is stored is the answer, also no rights at all.
            return true;
        }
    }
    return false;
}

bool CExternalUserModelController::getActiveUserInSpace(unsigned int spaceID, QList<QString> &out)
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i) {
        CTreeItemUser *m = memberAt(i);
        if (!m || m->getSpaceID() != spaceID)
            continue;
        bool number = false;
        const int status
            = m->data(CTreeItemUserBase::cStatusColumn, Qt::DisplayRole).toString().toInt(&number);
        // Entries have the form name::server. A status text that is no number leaves the member
        // out instead of counting as 0.
        if (number && status == 0)
            out << nameOf(m) + QStringLiteral("::") + m->data(0, Item::USER_REGSERVER_NAME).toString();
    }
    // True also for an empty list, unlike the look-ups around it: a space without active members
    // is a regular answer.
    return true;
}

// Expects an index of the member model itself, column 0, top level. A proxy's index belongs to
// another model and finds nothing.
bool CExternalUserModelController::getUserInfo(const QModelIndex &index, QList<QString> &out) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i) {
        const QModelIndex row = s_UserModel.index(i, 0);
        // The passed index is only compared, its pointer never followed, so an index that has gone
        // stale does no harm and simply matches no row.
        if (row.row() != index.row() || row.column() != index.column()
            || row.internalPointer() != index.internalPointer() || row.model() != index.model())
            continue;
        CTreeItemUserBase *member = s_UserModel.nodeForIndex(row);
        out << nameOf(member);
        const CTreeItemUserBase *details = member->child(1);
        // Always adds three texts, empty ones if the member has no second child, so a hit gives
        // four entries with the name first and positions stay fixed.
        for (int c = 0; c < 3; ++c)
            out << (details ? details->data(c, Qt::DisplayRole).toString() : QString());
    }
    return !out.isEmpty();
}

bool CExternalUserModelController::getAllUserNamesBySpaceID(
    unsigned int spaceID, QStringList &out, bool withoutAddresses) const
{
    CReadLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i) {
        CTreeItemUser *m = memberAt(i);
        if (!m || m->getSpaceID() != spaceID)
            continue;
        const QString name = nameOf(m);
        // With withoutAddresses set, a name such as "a@b" is left out and "ab" is kept.
        if (!withoutAddresses || !name.contains(QLatin1Char('@')))
            out << name;
    }
    return !out.isEmpty();
}

// The index must come from the space delegate proxy, as that proxy does the mapping.
bool CExternalUserModelController::getSourceIndexFromSide(
    const QModelIndex &sideIndex, QModelIndex &out) const
{
    CReadLocker locker(s_Lock);
    out = m_UserProxySpaceDelegate.mapToSource(sideIndex);
    // An index filtered out or not mappable comes back without row, column or model and is
    // reported as false.
    return out.row() >= 0 && out.column() >= 0 && out.model();
}

bool CExternalUserModelController::getUserByUserNameAndSpaceID(
    unsigned int spaceID, const QString &userName, QModelIndex &out) const
{
    CReadLocker locker(s_Lock);
    out = s_UserModel.getUserByUserNameAndSpaceID(spaceID, userName);
    return out.isValid();
}

// ---- the writer ---------------------------------------------------------------------------

CUserModelController::CUserModelController(QObject *parent)
    : QObject(parent)
    , CExternalUserModelController(this)
{
    // The engine reads the members through the facade (the socket API's look-ups); the writer
    // hands in the process-wide one, which outlives every reader.
    IMemberFacts::handIn(CExternalUserModelController::instance());
    // When the model emits in this object's thread, the slot runs at once, inside the writer's own
    // write lock.
    bool connRes
        = connect(&s_UserModel, &CTreeModelUsers::doChanged, this, &CUserModelController::onDataChanged);
    checkConnection(connRes, __LINE__);
    connRes = connect(&m_ProxyRemoveDoubleWithoutIcons, &CUserProxyRemoveDoubleWithOutIcons::onRowsInserted,
        this, &CUserModelController::doRowsInserted);
    checkConnection(connRes, __LINE__);
}

CUserModelController::~CUserModelController() = default;

// Called with the write lock held, after members were added or removed. Visibility comes first
// because the refresh filters by it.
void CUserModelController::refreshRemoveDoubleProxies()
{
    m_ProxyRemoveDoubleWithoutIcons.onInvalidateVisibility();
    m_ProxyRemoveDouble.onInvalidateVisibility();
    // The new visibility applies at once, not only from the next change on.
    m_ProxyRemoveDoubleWithoutIcons.refreshModel();
    m_ProxyRemoveDouble.refreshModel();
}

void CUserModelController::onInitModel()
{
    CWriteLocker locker(s_Lock);
    // The fill happens once; later calls find the flag set and emit nothing.
    if (!m_ModelInitialised) {
        QModelIndex first, last;
        s_UserModel.initModel(first, last);
        emit dataChanged(first, last);
    }
    m_ModelInitialised = true;
}

void CUserModelController::onDataChanged(const QModelIndex &indexBefore, const QModelIndex &indexAfter)
{
    // Taken again when the change came from a method of this class. Listeners called directly can
    // therefore use the facade's getters, whose read locks are only counted.
    CWriteLocker locker(s_Lock);
    emit dataInUserModelChanged(indexBefore, indexAfter);
}

void CUserModelController::finalize()
{
    s_UserModel.finalize();
}

// The space is not used: the member is found by his user ID alone. False means either no such
// member or a failed store.
bool CUserModelController::setRightData(
    unsigned int, unsigned int userID, QFlags<CRightMap::ERightFlag> rights, bool writeToDB)
{
    CWriteLocker locker(s_Lock);
    const QModelIndex member = s_UserModel.getUserByID(userID);
    if (!member.isValid())
        return false;
    // Row 0 below the member is his rights item, the only kind of item this setData accepts.
    return s_UserModel.setData(s_UserModel.index(0, 0, member), rights, writeToDB);
}

// Space and user ID are results, not inputs: they tell the caller whose rights were meant and stay
// untouched if the side window's index maps to no member.
void CUserModelController::setRightDataFromSideWindow(QModelIndex sideIndex,
    QFlags<CRightMap::ERightFlag> rights, unsigned int &spaceID, unsigned int &userID, bool writeToDB)
{
    CWriteLocker locker(s_Lock);
    const QModelIndex member = m_UserProxySpaceDelegate.mapToSource(sideIndex);
    if (member.row() < 0 || member.column() < 0 || !member.model())
        return;
    // The mapped index may lie in any column, while the rights item hangs below column 0.
    const QModelIndex first = member.sibling(member.row(), 0);
    userID = first.data(Item::USER_ID).toUInt();
    spaceID = first.data(Item::USER_SPACE_ID).toUInt();
    if (userID != 0 && spaceID != 0)
        s_UserModel.setData(s_UserModel.index(0, 0, first), rights, writeToDB);
}

bool CUserModelController::setUserMetaData(
    unsigned int spaceID, unsigned int userID, QList<CUserMetaEntry *> records)
{
    // Nothing to store counts as success, without a lock or a signal.
    if (records.isEmpty())
        return true;
    CWriteLocker locker(s_Lock);
    QModelIndex first, last;
    const bool stored = s_UserModel.setUserMetaData(spaceID, userID, records, first, last);
    // Emitted even when storing failed, so listeners must cope with invalid indexes.
    emit dataChanged(first, last);
    return stored;
}

bool CUserModelController::setUserMetaData(
    unsigned int spaceID, unsigned int userID, const QString &type, QMap<QString, QString> values)
{
    if (values.isEmpty())
        return true;
    CWriteLocker locker(s_Lock);
    QList<CUserMetaEntry *> records;
    // A QMap runs in key order, so the records are stored sorted by name, one for each pair.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        auto *record = new CUserMetaEntry;
        record->setID(0);
        record->setName(it.key());
        record->setValue(it.value());
        record->setType(type);
        record->setSpaceID(spaceID);
        record->setUserID(userID);
        records << record;
    }
    QModelIndex first, last;
    const bool stored = s_UserModel.setUserMetaData(spaceID, userID, records, first, last);
    emit dataChanged(first, last);
    // These records were created here and end here, after the signal has been handled. In the
    // overload above the list belongs to the caller and nothing is deleted.
    qDeleteAll(records);
    return stored;
}

// Changes the record held in the tree and tells the views; no database write is requested here.
void CUserModelController::setUserStatusByID(unsigned int const &userID, int const &status)
{
    CWriteLocker locker(s_Lock);
    for (int i = 0; i < s_UserModel.rowCount(); ++i) {
        const QModelIndex index = s_UserModel.index(i, 0);
        if (index.data(Item::USER_ID).toUInt() != userID)
            continue;
        // The cast gives null for an item that is no member, and a member may lack a record; in
        // both cases nothing is announced.
        auto *member = dynamic_cast<CTreeItemUser *>(s_UserModel.nodeForIndex(index));
        if (member && member->record()) {
            member->record()->setUserStatus(status);
            // The views hear of the new status at once.
            s_UserModel.announceMemberChanged(member);
        }
        // The search ends at the first row with this ID, whether or not its status could be set.
        return;
    }
}

void CUserModelController::removeUserByLocID(unsigned int userID)
{
    CWriteLocker locker(s_Lock);
    s_UserModel.removeUserByLocalID(userID);
    refreshRemoveDoubleProxies();
    // Counted after the removal. With three members left the signal spans rows 0 to 2; with none
    // left the last row asked for is -1, which gives an invalid corner.
    const int n = s_UserModel.rowCount();
    emit dataChanged(s_UserModel.index(0, 0), s_UserModel.index(n - 1, 0));
}

void CUserModelController::addUserByLocalID(unsigned int spaceID, unsigned int userID)
{
    CWriteLocker locker(s_Lock);
    QModelIndex first, last;
    s_UserModel.addUserByLocalID(spaceID, userID, first, last);
    // Refreshed before the signal goes out, so that listeners reading the proxies already see the
    // new member.
    refreshRemoveDoubleProxies();
    emit dataChanged(first, last);
}

bool CUserModelController::addUser(const CUserModelEntry &entry, bool writeToDB, const QString &profileEMail,
    const QString &registrationEMail, const QString &storeForwardEMail)
{
    CWriteLocker locker(s_Lock);
    QModelIndex first, last;
    // The model fills first and last. The steps after it run even if nothing was added; only the
    // return value tells the difference.
    const bool added = s_UserModel.addUser(
        entry, first, last, writeToDB, profileEMail, registrationEMail, storeForwardEMail);
    refreshRemoveDoubleProxies();
    emit dataChanged(first, last);
    return added;
}

void CUserModelController::setProxyPattern(QString pattern)
{
    // Only the list without icons is filtered; the wizard's proxy keeps showing its members
    // unfiltered by this pattern.
    m_ProxyRemoveDoubleWithoutIcons.setPattern(pattern);
}

QString CUserModelController::getProxyPattern() const
{
    return m_ProxyRemoveDoubleWithoutIcons.pattern();
}
