/*
 * Declares the node types from which the members tree is built, with the roles and status numbers
 * used to question them. A shared base keeps the links between parent and children and the two
 * ids; each subclass adds its record or rights and overrides data() and columnCount(). A node is
 * constructed under its parent first and gets its content through setData() afterwards, so data()
 * has to cope with the time in between. Nodes announce nothing to views; that is left to whoever
 * changes the tree.
 */
#pragma once

#include "spaceTypes/CRightMap.h"

#include <QList>
#include <QString>
#include <QVariant>

// Declarations are enough for the pointers below. The destructors that delete these records are
// defined in the .cpp, where the full types are included, and have to stay there.
class CDeviceEntry;
class CUserEntry;
class CUserMetaEntry;

// The items of the members tree: plain objects (not QObjects) that answer data(column, role) as
// a row of an item model does. The root, one member of one space, the member's rights, the
// member's meta container and entries, the member's devices container and entries. An item owns
// its children and its record.
class CTreeItemUserBase
{
public:
    // Returned as an int for USER_ITEM_TYPE. The meta and devices containers share their value
    // with their entries, so the type alone does not tell a container from an entry.
    enum EUserItemType
    {
        ITEM_USER = 0,
        ITEM_ROOT = 1,
        ITEM_RIGHTS = 2,
        ITEM_META_DATA = 3,
        ITEM_DEVICES = 4
    };
    // These numbers lie below Qt::UserRole (256), so an added role must not collide with one of
    // Qt's own.
    enum EUserRole
    {
        USER_ITEM_TYPE = 43,
        USER_SPACE_ID = 44,
        USER_ID = 45,
        USER_RIGHTS = 46,
        USER_STATUS = 47,
        USER_IS_LOCAL = 48,
        USER_STATUS_ICON = 49,
        USER_META_TYPE = 50,
        USER_REGSERVER_USER_ID = 51,
        USER_REGSERVER_NAME = 52,
        USER_GLOBAL_ID = 53,
        USER_STATUS_TEXT = 54
    };
    // Compared directly with the number in the user record, so the values cannot be renumbered
    // here alone.
    enum _EUserStatus_
    {
        eActive = 0,
        eNotRegistered = 1,
        eInvited = 2,
        eDeclined = 3,
        eLeft = 4,
        eKicked = 5,
        eLogin24 = 10,
        eLogin72 = 11,
        eLoginMoreThan72 = 12
    };
    static const QString C_META_TEXT;
    static const QString C_DEVICE_TEXT;
    static const QString C_USER_STATUS_MODEL_LEFT;
    static const QString C_USER_STATUS_MODEL_KICKED;
    // The display column that carries a member's status as text.
    static const int cStatusColumn = 15;

    // The parent may be null, which makes the item a root; otherwise the parent owns it from here
    // on.
    CTreeItemUserBase(int id, unsigned int spaceID, CTreeItemUserBase *parent);
    virtual ~CTreeItemUserBase();
    // Copying is ruled out because two copies would both delete the same children and the same
    // record.
    CTreeItemUserBase(const CTreeItemUserBase &) = delete;
    CTreeItemUserBase &operator=(const CTreeItemUserBase &) = delete;

    virtual int columnCount() const;
    virtual QVariant data(int column, int role) const;

    CTreeItemUserBase *child(int row) const;
    int childCount() const { return m_Children.size(); }
    // Hands out the list itself. Adding or removing through it does not touch the child's parent
    // pointer, so both sides have to be kept in step by the caller.
    QList<CTreeItemUserBase *> &children() { return m_Children; }
    CTreeItemUserBase *parent() const { return m_Parent; }
    // Clears just this side of the link; the parent's list still holds the item and would delete
    // it.
    void resetParent() { m_Parent = nullptr; }
    int row() const;
    int getID() const { return m_ID; }
    unsigned int getSpaceID() const { return m_SpaceID; }
    void deleteChilds();
    static bool isActiveStatus(int status);

protected:
    QVariant baseRoles(int role) const;

private:
    QList<CTreeItemUserBase *> m_Children;
    CTreeItemUserBase *m_Parent;
    int m_ID;
    unsigned int m_SpaceID;
};

class CTreeItemUser : public CTreeItemUserBase
{
public:
    using CTreeItemUserBase::CTreeItemUserBase;
    ~CTreeItemUser() override;
    // data() also answers cStatusColumn (15), which lies outside this count and is reached only by
    // asking for it directly.
    int columnCount() const override { return 3; }
    QVariant data(int column, int role) const override;
    // Takes ownership: the destructor deletes the entry, so the caller must not.
    virtual void setData(CUserEntry *entry) { m_Entry = entry; }
    // The record, read and changed in place by the model, the controller and the facade.
    CUserEntry *record() const { return m_Entry; }

private:
    // Needs a record; data() calls it only after checking for one.
    QString displayName() const;
    CUserEntry *m_Entry = nullptr;
};

class CTreeItemUserRights : public CTreeItemUserBase
{
public:
    using CTreeItemUserBase::CTreeItemUserBase;
    int columnCount() const override { return 3; }
    QVariant data(int column, int role) const override;
    virtual void setData(QFlags<CRightMap::ERightFlag> rights) { m_Rights = rights; }
    QFlags<CRightMap::ERightFlag> rights() const { return m_Rights; }

private:
    // Starts with no flag set, which data() shows as "Undefined" unless the role map has a name
    // for it.
    QFlags<CRightMap::ERightFlag> m_Rights;
};

class CTreeItemUserDevices : public CTreeItemUserBase
{
public:
    using CTreeItemUserBase::CTreeItemUserBase;
    ~CTreeItemUserDevices() override;
    // Matches the record fields that data() serves as columns 0 to 8; a new field needs both
    // changed.
    int columnCount() const override { return 9; }
    QVariant data(int column, int role) const override;
    virtual void setData(CDeviceEntry *entry) { m_Entry = entry; }
    virtual CDeviceEntry *getData() const { return m_Entry; }

private:
    CDeviceEntry *m_Entry = nullptr;
};

class CTreeItemUserMetaData : public CTreeItemUserBase
{
public:
    using CTreeItemUserBase::CTreeItemUserBase;
    ~CTreeItemUserMetaData() override;
    int columnCount() const override { return 3; }
    QVariant data(int column, int role) const override;
    virtual void setData(CUserMetaEntry *entry) { m_Entry = entry; }
    CUserMetaEntry *record() const { return m_Entry; }

private:
    CUserMetaEntry *m_Entry = nullptr;
};
