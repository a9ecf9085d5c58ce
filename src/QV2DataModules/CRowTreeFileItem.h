#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

class CPathEntry;

// Roles of the files tree rows.
enum EFileTreeRole
{
    QV_ITEM_TYPE = 73,
    QV_SPACE_ID = 74,
    QV_LOCAL_ID = 75,
    QV_SPACE_SYNC_STATUS = 76,
    QV_SPACE_STATUS = 77,
    QV_SPACE_TRANSFER_ENABLED = 78,
    QV_FILE_ARCHIVED = 79,
    QV_FILE_CONFLICTED = 80,
    QV_FILE_CURRENT_VERSION = 81,
    QV_FILE_CURRENT_IN_FS = 82,
    QV_FILE_VERSION_NUMBER = 83,
    QV_PARENT_FS_PATH = 84,
    QV_FS_NAME = 85,
    // A space row's waiting work as the row shows it after the name ("transfers wait, next try
    // at …"); empty while nothing waits.
    QV_SPACE_WAITING = 86,
    // A space's trash: the files it holds as its row shows them, 0 while it is being emptied.
    QV_TRASH_COUNT = 87
};

// One node of the files tree: the root, a space, a folder, a file, a space's trash or a trashed
// entry. A node keeps ids only; its row record lives in CFileItemsHash.
class CTreeItemSpaceBase
{
public:
    enum EItemType
    {
        ROOT = 0,
        SPACE = 1,
        SPACE_FOLDER = 2,
        SPACE_FILE = 3,
        SPACE_TRASH = 4,
        TRASH_FILE = 5,
        TRASH_FOLDER = 6
    };

    CTreeItemSpaceBase(quint32 spaceID, int row, CTreeItemSpaceBase *parent);
    CTreeItemSpaceBase(quint32 spaceID, CTreeItemSpaceBase *parent);
    virtual ~CTreeItemSpaceBase();
    CTreeItemSpaceBase(const CTreeItemSpaceBase &) = delete;
    CTreeItemSpaceBase &operator=(const CTreeItemSpaceBase &) = delete;

    virtual int columnCount() const { return 5; }
    virtual QVariant data(int column, int role) const;
    virtual void setData(CPathEntry *entry);
    virtual bool isArchived() { return true; }
    virtual QString path() const { return QStringLiteral("/"); }
    virtual QString fileSysPath() { return m_FileSysName; }
    virtual bool hasChildren() const { return m_HasChildren; }
    virtual CPathEntry *internalData() const { return nullptr; }
    virtual void updatePath(const QString &path);

    const QList<CTreeItemSpaceBase *> &children() const { return m_ChildItems; }
    CTreeItemSpaceBase *parent() const { return m_ParentItem; }
    int childCount() const { return m_ChildItems.size(); }
    void deleteChilds();
    void deleteChildNode(CTreeItemSpaceBase **node);
    int itemType() const { return data(0, QV_ITEM_TYPE).toInt(); }

    QList<CTreeItemSpaceBase *> m_ChildItems;
    CTreeItemSpaceBase *m_ParentItem;
    quint32 m_SpaceID;
    quint32 m_LocalID;
    bool m_HasChildren;

protected:
    // Answers the roles every node shares (73 to 75).
    QVariant commonRole(int role, int type) const;
    // The record of this node in the hash (null without one).
    CPathEntry *record() const;
    // Role 84 of folders and files: the parent's file-system path.
    QVariant parentFileSysPath() const;
    // Column 0 of folder rows: the record's name and the folder icon.
    QVariant folderNameOrIcon(int column, int role) const;

    QString m_FileSysName;
};

class CTreeItemSpace : public CTreeItemSpaceBase
{
public:
    CTreeItemSpace(quint32 spaceID, CTreeItemSpaceBase *parent);
    QVariant data(int column, int role) const override;
    QString path() const override { return QStringLiteral("/"); }
    bool hasChildren() const override;
    QString fileSysPath() override;
    void setSpaceRoot(const QString &root) { m_FileSysName = root; }
};

class CTreeItemSpaceFolder : public CTreeItemSpaceBase
{
public:
    CTreeItemSpaceFolder(quint32 spaceID, CTreeItemSpaceBase *parent);
    QVariant data(int column, int role) const override;
    QString path() const override;
    QString fileSysPath() override;
    CPathEntry *internalData() const override { return record(); }
    void updatePath(const QString &path) override;
    void setItemName(const QString &name);
};

class CTreeItemSpaceFile : public CTreeItemSpaceBase
{
public:
    CTreeItemSpaceFile(quint32 spaceID, int row, CTreeItemSpaceBase *parent);
    CTreeItemSpaceFile(quint32 spaceID, CTreeItemSpaceBase *parent);
    QVariant data(int column, int role) const override;
    bool isArchived() override;
    QString fileSysPath() override;
    CPathEntry *internalData() const override { return record(); }
    void setItemName(const QString &name);
};

class CTreeItemSpaceTrash : public CTreeItemSpaceBase
{
public:
    CTreeItemSpaceTrash(quint32 spaceID, CTreeItemSpaceBase *parent);
    QVariant data(int column, int role) const override;

    bool m_IsDeleting = false;
    int m_TrashCount = 0;
    quint64 m_TrashSize = 0;
};

class CTreeItemTrashFolder : public CTreeItemSpaceBase
{
public:
    CTreeItemTrashFolder(quint32 spaceID, CTreeItemSpaceBase *parent);
    QVariant data(int column, int role) const override;
};

class CTreeItemTrashFile : public CTreeItemSpaceBase
{
public:
    CTreeItemTrashFile(quint32 spaceID, CTreeItemSpaceBase *parent);
    QVariant data(int column, int role) const override;
    CPathEntry *internalData() const override { return record(); }
};

// The process-wide table from local file id to the record the files tree shows; it owns the
// records. GUI thread only.
class CFileItemsHash
{
public:
    static CPathEntry *getEntry(quint32 localID);
    static bool addEntry(CPathEntry *newEntry);
    static void deleteEntry(quint32 localID);
    static void deleteAllEntriesBySpace(quint32 spaceID);
    static int count() { return s_Entries.size(); }
    // Every record goes: only at the end of the process, when no node names one any more.
    static void deleteAllEntries();

private:
    static QHash<quint32, CPathEntry *> s_Entries;
};
