/*
 * Declares the node classes of the versions list and the roles a view queries them with. The base
 * class keeps the tree links and the ownership of children, a template adds one owned record, and
 * three subclasses differ in how data() presents it. Nodes are built with their parent, given a
 * record through setData(), and then queried.
 */
#pragma once

#include "EventsAndMessages/CEventVersionNewMeta.h"

#include <QList>
#include <QString>
#include <QVariant>

#include "dbapi/CFileEntry.h"
#include "dbapi/CVersionEntry.h"
#include "dbapi/CVersionMetaEntry.h"

// Roles of the versions list rows.
enum EVersionTreeRole
{
    QV_VERSION_FILE_ID = 53,
    QV_VERSION_ID = 54,
    QV_VERSION_ITEM_TYPE = 55,
    QV_VERSION_SPACE_ID = 56,
    QV_VERSION_CONFLICTED = 57,
    QV_VERSION_ARCHIVED = 58,
    QV_VERSION_IN_FS = 59,
    QV_VERSION_PUBLISHED = 60,
    QV_VERSION_PATH = 61,
    QV_VERSION_IS_COMMENT = 62,
    QV_VERSION_DELETED = 63,
    QV_VERSION_IS_CURRENT = 64
};

// A node of the versions list: the root (type 0), a file (1), a version (2) or a meta entry (3).
class CVersionTreeBaseItem
{
public:
    // With a non-null parent the new node appends itself to that parent's children and is deleted
    // with them, so it has to be allocated with new.
    CVersionTreeBaseItem(quint32 fileID, quint32 spaceID, CVersionTreeBaseItem *parent);
    virtual ~CVersionTreeBaseItem();
    // Copying is off because two nodes with the same child list would both delete those children.
    CVersionTreeBaseItem(const CVersionTreeBaseItem &) = delete;
    CVersionTreeBaseItem &operator=(const CVersionTreeBaseItem &) = delete;

    virtual int columnCount() const { return 5; }
    virtual QVariant data(int column, int role) const;
    // Reports the stored flag, not childCount(): it starts as true, so a node claims children even
    // while its list is empty.
    virtual bool hasChildren() const { return m_HasChildren; }

    int row() const;
    CVersionTreeBaseItem *child(int row);
    int childCount() const { return m_ChildItems.size(); }
    void appendChild(CVersionTreeBaseItem *child);
    void deleteChildNode(CVersionTreeBaseItem *child);
    void deleteChilds();

    QList<CVersionTreeBaseItem *> m_ChildItems;
    // Not owned; null for a root.
    CVersionTreeBaseItem *m_ParentItem;
    quint32 m_FileID;
    quint32 m_SpaceID;
    bool m_HasChildren;
    bool m_Published;
};

// A node that shows one record of the space model and owns it.
template <class Entry> class CVersionEntryItem : public CVersionTreeBaseItem
{
public:
    CVersionEntryItem(int fileID, quint32 spaceID, CVersionTreeBaseItem *parent)
        : CVersionTreeBaseItem(quint32(fileID), spaceID, parent)
    {
    }
    // The record goes first, then the base destructor deletes the children, so a child's
    // destructor must not read its parent's record.
    ~CVersionEntryItem() override
    {
        delete m_Entry;
        m_Entry = nullptr;
    }
    // The node deletes this record in its destructor, so it must come from new and have no other
    // owner. Until the call, data() answers just the roles that need no record.
    virtual void setData(Entry *entry) { m_Entry = entry; }

    Entry *m_Entry = nullptr;
};

class CVersionFileItem : public CVersionEntryItem<CFileEntry>
{
public:
    using CVersionEntryItem::CVersionEntryItem;
    QVariant data(int column, int role) const override;
    QString getPath() const;
};

class CVersionItem : public CVersionEntryItem<CVersionEntry>
{
public:
    using CVersionEntryItem::CVersionEntryItem;
    QVariant data(int column, int role) const override;

    // Selects the conflict background, and the red icon unless the version is published or
    // deleted.
    bool m_Conflicted = false;
};

class CVersionMetaItem : public CVersionEntryItem<CVersionMetaEntry>
{
public:
    using CVersionEntryItem::CVersionEntryItem;
    QVariant data(int column, int role) const override;
};
