/*
 * Answers item-model style questions about the members tree from plain objects, each wrapping at
 * most one record. A question comes in through the virtual data(column, role); a subclass handles
 * the roles it knows and hands the rest to baseRoles(), which answers from the ids stored in the
 * item itself. Items link themselves into their parent when constructed, and deleting an item
 * deletes everything below it. A member without a user name takes its display name from its meta
 * entries, so it depends on that branch having been built beneath it.
 */
#include "CTreeItemUser.h"

#include "CQuorvexIcons.h"
#include "dbapi/CDeviceEntry.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserMetaEntry.h"

#include <QCoreApplication>
#include <QIcon>
#include <QSize>

// This text and the next one serve both as container labels and as keys for the translation
// look-up in data(), so changing one also changes the key its translation is found under.
const QString CTreeItemUserBase::C_META_TEXT = QStringLiteral("MetaData");
const QString CTreeItemUserBase::C_DEVICE_TEXT = QStringLiteral("DeviceData");
const QString CTreeItemUserBase::C_USER_STATUS_MODEL_LEFT = QStringLiteral("left");
const QString CTreeItemUserBase::C_USER_STATUS_MODEL_KICKED = QStringLiteral("kicked");

namespace {

// The items are not QObjects and so have no tr() of their own; this one looks texts up in the
// "QObject" context, where their translations have to be filed. A text without a translation comes
// back unchanged.
QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

// With a parent given, the new item appends itself to the parent's list, so rows follow the order
// of construction and the caller must not add the item again.
CTreeItemUserBase::CTreeItemUserBase(int id, unsigned int spaceID, CTreeItemUserBase *parent)
    : m_Parent(parent)
    , m_ID(id)
    , m_SpaceID(spaceID)
{
    if (parent)
        parent->m_Children.append(this);
}

CTreeItemUserBase::~CTreeItemUserBase()
{
    deleteChilds();
}

void CTreeItemUserBase::deleteChilds()
{
    // Each child leaves the list before it is deleted, since an item's destructor does not take
    // itself out of its parent's list. Code that deletes a single child elsewhere has to unlink it
    // first.
    while (!m_Children.isEmpty())
        delete m_Children.takeFirst();
}

CTreeItemUserBase *CTreeItemUserBase::child(int row) const
{
    // A row out of range, -1 included, gives null instead of tripping the list's bounds check.
    return row >= 0 && row < m_Children.size() ? m_Children.at(row) : nullptr;
}

int CTreeItemUserBase::row() const
{
    // The position is searched for in the parent's list, so the cost grows with the number of
    // siblings. An item without a parent answers 0, one its parent no longer lists answers -1. The
    // cast is needed because the list holds non-const pointers.
    return m_Parent ? m_Parent->m_Children.indexOf(const_cast<CTreeItemUserBase *>(this)) : 0;
}

// The three login states count as active too: 0, 10, 11 and 12 give true, while 5 (kicked) gives
// false.
bool CTreeItemUserBase::isActiveStatus(int status)
{
    return status == eActive || status == eLogin24 || status == eLogin72 || status == eLoginMoreThan72;
}

int CTreeItemUserBase::columnCount() const
{
    return 2;
}

QVariant CTreeItemUserBase::baseRoles(int role) const
{
    // The ids live in the item, so these roles work with no record set. An unknown role gives an
    // invalid QVariant, which a view takes as no data.
    switch (role) {
    case USER_SPACE_ID:
        return m_SpaceID;
    case USER_ID:
        return m_ID;
    default:
        return QVariant();
    }
}

QVariant CTreeItemUserBase::data(int column, int role) const
{
    if (role == USER_ITEM_TYPE)
        return int(ITEM_ROOT);
    if (role == Qt::DisplayRole)
        return column == 0 ? QVariant(tr("Member")) : QVariant();
    return baseRoles(role);
}

// ---- member -------------------------------------------------------------------------------

CTreeItemUser::~CTreeItemUser()
{
    // Runs before the base destructor, so the record goes first and the children after it.
    delete m_Entry;
    m_Entry = nullptr;
}

QString CTreeItemUser::displayName() const
{
    if (!m_Entry->getUserName().isEmpty())
        return m_Entry->getUserName();
    // Without a user name the member is known by his address; the last matching entry wins.
    QString name;
    // The Email and SFEmail entries sit two levels down: member, meta container, entry. The cast
    // is there because children() has no const form; nothing is changed through it.
    for (CTreeItemUserBase *container : const_cast<CTreeItemUser *>(this)->children()) {
        if (container->data(0, USER_ITEM_TYPE).toInt() != ITEM_META_DATA)
            continue;
        for (CTreeItemUserBase *entry : container->children()) {
            // The type comes from the entry's record, and an item acting as a container gives an
            // empty string here, so it cannot match. For a match, display column 0 is the entry's
            // name and column 1 the address.
            const QString type = entry->data(0, USER_META_TYPE).toString();
            const QString entryName = entry->data(0, Qt::DisplayRole).toString();
            if ((type == QLatin1String("QV_USERPROFILE") && entryName == QLatin1String("Email"))
                || (type == QLatin1String("QV_STOREFORWARD") && entryName == QLatin1String("SFEmail")))
                name = entry->data(1, Qt::DisplayRole).toString();
        }
    }
    return name;
}

QVariant CTreeItemUser::data(int column, int role) const
{
    switch (role) {
    case USER_ITEM_TYPE:
        return int(ITEM_USER);
    case Qt::SizeHintRole:
        return QSize(380, 31);
    // Answered ahead of the record check below, so a member without a record still shows the
    // DEFAULT icon. Active members other than the local user, and states such as eDeclined or
    // eLeft, keep DEFAULT as well.
    case USER_STATUS_ICON: {
        if (column != 0)
            return QVariant();
        Icons::Users::_QRCIDUsers_ id = Icons::Users::DEFAULT;
        if (m_Entry) {
            const int status = m_Entry->getUserStatus();
            if (isActiveStatus(status) && m_Entry->getIsLocalUser())
                id = Icons::Users::SELF;
            else if (status == eNotRegistered)
                id = Icons::Users::EMAIL_INVITED;
            else if (status == eInvited)
                id = Icons::Users::INVITED;
            else if (status == eKicked)
                id = Icons::Users::DELETED;
        }
        return QVariant::fromValue(CQuorvexIcons::instance()->getIcon(id));
    }
    default:
        break;
    }
    if (role == USER_SPACE_ID || role == USER_ID)
        return baseRoles(role);
    // Before the record is set the member answers nothing of it.
    if (!m_Entry)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0)
            return displayName();
        // Gives the status number as text, "5" for a kicked member, whereas USER_STATUS gives the
        // same value as a number.
        if (column == cStatusColumn)
            return QString::number(m_Entry->getUserStatus());
        return QVariant();
    case USER_STATUS:
        return m_Entry->getUserStatus();
    case USER_IS_LOCAL:
        return m_Entry->getIsLocalUser();
    case USER_REGSERVER_USER_ID:
        return m_Entry->getRegServUserID();
    case USER_REGSERVER_NAME:
        return m_Entry->getRegServName();
    case USER_GLOBAL_ID:
        return m_Entry->getGlobalID();
    case USER_STATUS_TEXT: {
        if (column != 0)
            return QVariant();
        // Status 11 on the local user's record reads "active (self)", on another's "active".
        // Declined and left have no text and end in the invalid QVariant.
        const int status = m_Entry->getUserStatus();
        if (isActiveStatus(status))
            return m_Entry->getIsLocalUser() ? tr("active (self)") : tr("active");
        if (status == eNotRegistered)
            return tr("not registered");
        if (status == eInvited)
            return tr("invited");
        if (status == eKicked)
            return tr("kicked");
        return QVariant();
    }
    default:
        return QVariant();
    }
}

// ---- rights -------------------------------------------------------------------------------

QVariant CTreeItemUserRights::data(int column, int role) const
{
    switch (role) {
    case USER_ITEM_TYPE:
        return int(ITEM_RIGHTS);
    case USER_RIGHTS:
        // Wrapped in the flags type, so a reader gets it back with value<CRightMap::ERightFlags>()
        // and not as a plain int.
        return QVariant::fromValue(CRightMap::ERightFlags(m_Rights));
    case Qt::DisplayRole: {
        if (column != 0)
            return QVariant();
        const QString name = CRightMap::instance()->getRightNameByFlags(m_Rights);
        if (!name.isEmpty())
            return CRightMap::shownRoleName(name);
        // A combination of rights that has no role name is "UserDefined" if at least one flag is
        // set, and "Undefined" if none is.
        return int(m_Rights) != 0 ? tr("UserDefined") : tr("Undefined");
    }
    default:
        return baseRoles(role);
    }
}

// ---- devices ------------------------------------------------------------------------------

CTreeItemUserDevices::~CTreeItemUserDevices()
{
    delete m_Entry;
    m_Entry = nullptr;
}

QVariant CTreeItemUserDevices::data(int column, int role) const
{
    if (role == USER_ITEM_TYPE)
        return int(ITEM_DEVICES);
    if (role != Qt::DisplayRole)
        return baseRoles(role);
    // One class plays both parts: with children it is the container and shows its label in column
    // 0, without children it shows its record. A container with two devices gives the label for
    // column 0 and nothing for column 1; an empty one without a record shows nothing at all.
    if (childCount() > 0 || !m_Entry)
        return column == 0 && childCount() > 0 ? QVariant(tr(C_DEVICE_TEXT.toUtf8().constData()))
                                               : QVariant();
    switch (column) {
    case 0:
        return m_Entry->getID();
    case 1:
        return m_Entry->getDeviceName();
    case 2:
        return m_Entry->getSpaceID();
    case 3:
        return m_Entry->getGlobalID();
    case 4:
        return m_Entry->getDeviceStatus();
    case 5:
        return m_Entry->getLastOnline();
    case 6:
        return m_Entry->getLocID();
    case 7:
        return m_Entry->getRegServerDeviceID();
    case 8:
        return m_Entry->getUserID();
    default:
        return QVariant();
    }
}

// ---- meta data ----------------------------------------------------------------------------

CTreeItemUserMetaData::~CTreeItemUserMetaData()
{
    delete m_Entry;
    m_Entry = nullptr;
}

QVariant CTreeItemUserMetaData::data(int column, int role) const
{
    if (role == USER_ITEM_TYPE)
        return int(ITEM_META_DATA);
    // An item with children counts as a container even if it has a record, so the record's name,
    // value and type show only on a leaf.
    const bool container = childCount() > 0 || !m_Entry;
    if (role == USER_META_TYPE)
        return container ? QVariant() : QVariant(m_Entry->getType());
    if (role != Qt::DisplayRole)
        return baseRoles(role);
    if (container)
        return column == 0 && childCount() > 0 ? QVariant(tr(C_META_TEXT.toUtf8().constData())) : QVariant();
    if (column == 0)
        return m_Entry->getName();
    if (column == 1)
        return m_Entry->getValue();
    return QVariant();
}
