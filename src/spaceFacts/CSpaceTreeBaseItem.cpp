/*
 * Holds one row of the space model: a parent pointer, a list of child rows and a space record. The
 * constructor hooks the row into its parent, reads go from data() through displayData() to the
 * record, and the setters write straight into that record. Without a record, data() returns an
 * empty QVariant and the setters do nothing. The icon source is a static function pointer shared
 * by all rows.
 */
#include "CSpaceTreeBaseItem.h"

#include "dbapi/CSpaceEntry.h"

#include <atomic>
#include <utility>

namespace {
// Set once at start-up, read by the GUI thread.
std::atomic<CSpaceTreeBaseItem::TIconSource> s_IconSource {nullptr};
} // namespace

void CSpaceTreeBaseItem::setSpaceIconSource(TIconSource source)
{
    s_IconSource.store(source);
}

// A parent given here owns the new row from now on, so such a row has to be made with new. With a
// null parent the row belongs to its creator.
CSpaceTreeBaseItem::CSpaceTreeBaseItem(unsigned int spaceID, CSpaceTreeBaseItem *parent)
    : m_Parent(parent)
    , m_SpaceID(spaceID)
{
    if (m_Parent)
        m_Parent->appendChild(this);
}

// Does not take the row out of its parent's list: a row deleted on its own must be removed from
// children() first, or the parent would delete it a second time.
CSpaceTreeBaseItem::~CSpaceTreeBaseItem()
{
    delete m_Entry;
    m_Entry = nullptr;
    deleteChilds();
}

int CSpaceTreeBaseItem::columnCount() const
{
    return cColumnCount;
}

void CSpaceTreeBaseItem::setData(CSpaceEntry *entry)
{
    m_Entry = entry;
}

// Leaves the child's parent pointer as it is, and row() on the child looks only in the list of
// that parent.
void CSpaceTreeBaseItem::appendChild(CSpaceTreeBaseItem *child)
{
    m_Children.append(child);
}

CSpaceTreeBaseItem *CSpaceTreeBaseItem::child(int row) const
{
    return m_Children.value(row, nullptr);
}

int CSpaceTreeBaseItem::childCount() const
{
    return m_Children.count();
}

// Found by a linear search in the parent's list, -1 if the parent does not hold the row. The
// const_cast only matches the list's element type.
int CSpaceTreeBaseItem::row() const
{
    if (!m_Parent)
        return 0;
    return m_Parent->m_Children.indexOf(const_cast<CSpaceTreeBaseItem *>(this));
}

void CSpaceTreeBaseItem::deleteChilds()
{
    // Each pointer leaves the list before its row dies, so the list holds no dangling one.
    while (!m_Children.isEmpty())
        delete m_Children.takeFirst();
}

QVariant CSpaceTreeBaseItem::data(int column, int role) const
{
    if (!m_Entry)
        return QVariant();
    switch (role) {
    case Qt::DecorationRole:
        // The source is loaded once into a local, so the pointer tested is the pointer called even
        // if another is stored meanwhile.
        if (column == eColLocalName)
            if (const TIconSource source = s_IconSource.load())
                return source();
        return QVariant();
    // The id from the record, as text and the same for every column; getSpaceID() answers from the
    // row's own copy instead.
    case Qt::UserRole:
        return QString::number(m_Entry->getSpaceID());
    case Qt::DisplayRole:
        return displayData(column);
    default:
        return QVariant();
    }
}

// Needs a record: data() has checked for one before it calls this.
QVariant CSpaceTreeBaseItem::displayData(int column) const
{
    const CSpaceEntry &e = *m_Entry;
    switch (column) {
    case eColSpaceID:
        return e.getSpaceID();
    case eColLocalName:
        return e.getLocalName();
    case eColSpaceOwner:
        return e.getSpaceOwner();
    case eColPollInterval:
        return e.getPollInterval();
    case eColPriority:
        return e.getPriority();
    case eColSpaceVersion:
        return e.getSpaceVersion();
    case eColLastSuccess:
        return e.getLastSuccess();
    case eColLastFailure:
        return e.getLastFailure();
    case eColTransferEnabled:
        // fromValue keeps the variant an unsigned char; the plain QVariant constructors would make
        // it an int.
        return QVariant::fromValue<uchar>(e.getTransferEnabled());
    case eColDownloadContent:
        return QVariant::fromValue<uchar>(e.getDownloadContent());
    case eColSyncStatus:
        return QVariant::fromValue<uchar>(e.getSyncStatus());
    case eColSpaceStatus:
        return e.getSpaceStatus();
    case eColDeleted:
        return QVariant::fromValue<uchar>(e.getDeleted());
    case eColVersionCount:
        return e.getVersionCount();
    case eColSpaceType:
        return e.getSpaceType();
    case eColSpacePassword:
        return e.getSpacePassword();
    case eColGlobalSpaceID:
        return e.getGlobalSpaceID();
    case eColURL:
        return e.getURL();
    case eColSpaceName:
        return e.getSpaceName();
    case eColOrignalName:
        return e.getOrignalName();
    case eColLocalUser:
        return e.getLocalUser();
    case eColSpaceRoot:
        return e.getSpaceRoot();
    case eColSpacekey:
        return e.getSpacekey();
    case eColSpaceError:
        return e.getSpaceError();
    case eColDepotType:
        return e.getDepotType();
    case eColDepotUserName:
        return e.getDepotUserName();
    case eColDepotPassword:
        return e.getDepotPassword();
    case eColDepotGlobalID:
        return e.getDepotGlobalID();
    case eColLocalUserRights:
        return QVariant::fromValue(e.getLocalUserRights());
    case eColRestoreID:
        return QVariant::fromValue<qulonglong>(e.getRestoreID());
    case eColCompleteURL:
        return e.getCompleteURL();
    default: // 9, 18, 20 and everything outside 0 to 33
        return QVariant();
    }
}

// Like the setters below, this changes the record only and signals nothing, so a model has to
// announce the change itself. The value is cut to eight bits: 256 would arrive as 0.
void CSpaceTreeBaseItem::setTransferState(unsigned int state)
{
    if (m_Entry)
        m_Entry->setTransferEnabled(static_cast<unsigned char>(state));
}

void CSpaceTreeBaseItem::setSpaceOwner(unsigned int owner)
{
    if (m_Entry)
        m_Entry->setSpaceOwner(owner);
}

void CSpaceTreeBaseItem::setSpaceVersion(unsigned int version)
{
    if (m_Entry)
        m_Entry->setSpaceVersion(version);
}

void CSpaceTreeBaseItem::setSpaceStatus(unsigned int status)
{
    if (m_Entry)
        m_Entry->setSpaceStatus(status);
}

void CSpaceTreeBaseItem::setSpaceError(unsigned int error)
{
    if (m_Entry)
        m_Entry->setSpaceError(error);
}

void CSpaceTreeBaseItem::setSpaceDeleted(unsigned int deleted)
{
    if (m_Entry)
        m_Entry->setDeleted(static_cast<unsigned char>(deleted));
}

void CSpaceTreeBaseItem::setRestoreID(unsigned long long restoreID)
{
    if (m_Entry)
        m_Entry->setRestoreID(restoreID);
}

void CSpaceTreeBaseItem::setSpaceSyncStatus(unsigned int status)
{
    if (m_Entry)
        m_Entry->setSyncStatus(static_cast<unsigned char>(status));
}

// This value, like the other depot limits, counters and the status below, has no column, so it is
// read through getData().
void CSpaceTreeBaseItem::setDepotTrafficLimit(unsigned long long value)
{
    if (m_Entry)
        m_Entry->setDepotTrafficLimit(value);
}

void CSpaceTreeBaseItem::setDepotTrafficAct(unsigned long long value)
{
    if (m_Entry)
        m_Entry->setDepotTrafficAct(value);
}

void CSpaceTreeBaseItem::setDepotVolumeLimit(unsigned long long value)
{
    if (m_Entry)
        m_Entry->setDepotVolumeLimit(value);
}

void CSpaceTreeBaseItem::setDepotVolumeAct(unsigned long long value)
{
    if (m_Entry)
        m_Entry->setDepotVolumeAct(value);
}

void CSpaceTreeBaseItem::setDepotStatus(int status)
{
    if (m_Entry)
        m_Entry->setDepotStatus(status);
}

void CSpaceTreeBaseItem::setLocalSpaceRights(CRightMap::ERightFlags rights)
{
    if (m_Entry)
        m_Entry->setLocalUserRights(rights);
}

void CSpaceTreeBaseItem::setSpaceRoot(QString root)
{
    if (m_Entry)
        m_Entry->setSpaceRoot(std::move(root));
}
