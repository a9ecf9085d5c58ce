#pragma once

#include "CRowTreeFileItem.h"

#include <QAbstractItemModel>
#include <QMimeData>
#include <QSet>
#include <QUrl>

class CDBSpaceModelAPI;

// One dragged or copied row of the files tree.
struct SFileNodeSelection
{
    quint32 m_ItemType = 0;
    quint32 m_LocalID = 0;
    quint32 m_SpaceID = 0;
    quint32 m_ParentID = 0;
    QString m_Name;
    // Not owned; only looked at while the node is still in the tree (the model checks that first).
    CTreeItemSpaceBase *m_Node = nullptr;
};

// The carrier of dragged and copied rows; the format "application/QV.File.Data" marks it.
class QFileMimeData : public QMimeData
{
    Q_OBJECT

public:
    QList<SFileNodeSelection> m_Selection;
};

// The files tree of every space: spaces, their folders and files and each space's trash, read
// lazily from the local database.
class CTreeModelFiles : public QAbstractItemModel
{
    Q_OBJECT

public:
    static const char *const C_MIME_TYPE;

    explicit CTreeModelFiles(QObject *parent = nullptr);
    ~CTreeModelFiles() override;

    // The database the model reads (the configured one when empty); tests point it elsewhere.
    // A connection opened on another database before is closed first.
    void setDataBaseName(const QString &name);

    virtual void initModel();
    CDBSpaceModelAPI *dataBase();
    void finalize();

    // Qt's model interface.
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
        const QModelIndex &parent) override;

    // Nodes and indexes.
    CTreeItemSpaceBase *nodeForIndex(const QModelIndex &index) const;
    QModelIndex indexForNode(CTreeItemSpaceBase *node) const;
    int rowForNode(CTreeItemSpaceBase *node) const;
    CTreeItemSpaceBase *rootNode() const { return m_RootItem; }
    // Whether the node still hangs in the tree (a pointer kept across the event loop may not).
    bool containsNode(const CTreeItemSpaceBase *node) const;

    // Look-ups.
    int spacesCount() const;
    CTreeItemSpaceBase *getSpaceNode(quint32 spaceID) const;
    QModelIndex getSpaceIndexByID(quint32 spaceID) const;
    QModelIndex getSpaceIndex(const QModelIndex &index) const;
    QModelIndex getTrash(quint32 spaceID) const;
    CTreeItemSpaceBase *getPathNode(CTreeItemSpaceBase *node, QString path) const;
    QModelIndex indexForPath(quint32 spaceID, const QString &path, bool &found);
    QString pathForFile(QString fileName, CTreeItemSpaceBase *node);

    // Changing the tree.
    void insertNode(CTreeItemSpaceBase *parentNode, CTreeItemSpaceBase *node);
    void removeChildNodes(CTreeItemSpaceBase *node);
    void removeChildNodesByIndex(const QModelIndex &parent);
    void clearTrash(const QModelIndex &trashIndex);
    void moveNodes(int row, CTreeItemSpaceBase *newParent, QList<CTreeItemSpaceBase *> &nodes);
    void deleteSpace(QModelIndex &index);
    void spaceChanged(QModelIndex &index);

    // Lazy reading.
    virtual int readInSpaces(const QModelIndex &parent, CTreeItemSpaceBase *parentNode);
    virtual int readInWasteBasket(const QModelIndex &parent, quint32 spaceID, CTreeItemSpaceBase *trashNode);
    void readInFilesAndFolders(const QModelIndex &parent, QString path, quint32 spaceID,
        CTreeItemSpaceBase *parentNode, bool isSpace);

    // Trash.
    void refreshTrashedFiles(quint32 spaceID, int count, quint64 size);
    void refreshTrashedFiles(quint32 spaceID);
    // The trash's rows read again, when it was read: its content changed (a file restored from it,
    // or trashed on another device).
    void reloadTrash(quint32 spaceID);
    void untrashNodes(int row, CTreeItemSpaceBase *target, QList<CTreeItemSpaceBase *> &nodes);
    void removeNode(CTreeItemSpaceBase **node);

    // Clipboard and drops.
    QFileMimeData *mimeDataWithURLs(const QModelIndexList &indexes) const;
    bool dropMimeDataCopy(
        const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent);

    // Refreshing and revealing.
    void refreshDBPathInfo(quint32 spaceID, const QString &path);
    // Reads a file row's record again (its current version, size, date), so that a row agrees
    // with the versions list read for it now rather than with the folder's last refresh.
    void refreshFileRow(const QModelIndex &index);
    void expandToNode(
        CTreeItemSpaceBase *node, quint32 spaceID, QString path, quint32 fileID, bool isTrashed);
    CTreeItemSpaceBase *forcePathNode(CTreeItemSpaceBase *node, QString path);
    QModelIndex dataForPath(quint32 spaceID, const QString &path, int column, int);
    void removeNodeByIndex(QModelIndex &index);

    // Whether `path` is `prefix` or lies below it, on whole components (both end in "/").
    static bool pathStartsWith(const QString &path, const QString &prefix);

signals:
    void doAddExternalFileOrFolder(QList<QUrl> toAddPaths, quint32 parentID, quint32 spaceID);
    void doAddInternalFileOrFolder(QList<QUrl> toAddPaths, quint32 parentID, quint32 spaceID);
    void doMoveFileInternal(quint32 sourceSpaceID, quint32 sourceID, quint32 sourceParentID,
        quint32 targetSpaceID, quint32 targetFolderID, QString parentPath);
    void doDeleteFile(quint32 sourceSpaceID, quint32 sourceParentID, quint32 toDeleteID);
    void doUnDeleteFile(quint32 sourceSpaceID, quint32 toUnDeleteID, quint32 sourceParentID,
        quint32 targetSpaceID, quint32 targetFolderID, QString fileName);
    void doMoveFolderInternal(quint32 sourceSpaceID, quint32 sourceID, quint32 sourceParentID,
        quint32 targetSpaceID, quint32 targetFolderID);
    void doDeleteFolder(quint32 sourceSpaceID, quint32 sourceParentID, quint32 toDeleteID);
    void doOpenNode(QModelIndex index);
    void doDontIgnoreReload(QModelIndex index);
    void doEmptyVersionTree();
    // A drop or paste was refused after earlier records of it had already been sent.
    void doPartialDrop(int sentRecords, int totalRecords);

public slots:
    void onAddIgnoreSpace(quint32 spaceID);
    void onRemoveIgnoreSpace(quint32 spaceID);
    void onAddSpace(quint32 spaceID);
    void onDeleteSpace(quint32 spaceID);
    void onRefresh(quint32 spaceID);
    void onShowInFileSystem(quint32 fileID, quint32 spaceID, bool isTrashed);

private:
    QFileMimeData *makeMimeData(const QModelIndexList &indexes, bool withUrls) const;
    bool dropInternal(
        const QFileMimeData *data, Qt::DropAction action, int row, const QModelIndex &parent, bool byAction);
    bool dropExternal(const QMimeData *data, const QModelIndex &parent);
    bool dropChecks(const QMimeData *data, int column, const QModelIndex &parent) const;
    bool isNodeIn(const CTreeItemSpaceBase *root, const CTreeItemSpaceBase *node) const;
    // Takes the nodes out of their parents without deleting them.
    void detachNodes(const QList<CTreeItemSpaceBase *> &nodes);
    // A folder that gained or lost rows was read: its expand mark follows what it holds now, so
    // that a folder whose last row went away (to the trash, elsewhere) shows none.
    static void markFolderByRows(CTreeItemSpaceBase *node);

    CTreeItemSpaceBase *m_RootItem;
    CDBSpaceModelAPI *m_DataBase;
    QSet<quint32> m_IgnoreSpaces;
    QString m_DataBaseName;
    // The nodes being read: a view that asks again while the rows are announced gets no second read.
    QSet<const CTreeItemSpaceBase *> m_Reading;
};
