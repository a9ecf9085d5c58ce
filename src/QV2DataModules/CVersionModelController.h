#pragma once

#include "CVersionModel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QStyledItemDelegate>

class QItemSelectionModel;
class QTreeView;

// Paints the versions list: meta entries show their label in the first column and the comment
// wrapped over the columns to the right, and grow to fit it.
class CVersionDelegate : public QStyledItemDelegate
{
public:
    CVersionDelegate(QObject *parent, QSortFilterProxyModel *proxy);

    void setVersionTree(QTreeView *tree);
    QRect calcRows(unsigned int column, QString &text, QRect rect, CVersionTreeBaseItem *node) const;
    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    // A wider or narrower view wraps comments anew: the rows are laid out again then, never
    // from inside a paint.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CVersionTreeBaseItem *nodeOf(const QModelIndex &proxyIndex) const;
    int lineHeight() const;
    // Asks the tree for a new layout once control is back in the event loop, once however many
    // widths changed before.
    void relayoutLater();

    QSortFilterProxyModel *m_Proxy;
    QTreeView *m_Tree;
    // The viewport watched: compared by address only, as events still come while the tree is
    // being destroyed.
    QPointer<QObject> m_Viewport;
    int m_LaidOutWidth = -1;
    bool m_RelayoutPending = false;
    QMetaObject::Connection m_HeaderResized;
};

// Owns the versions list's model, proxy, selection and delegate; its commands leave as signals.
class CVersionModelController : public QObject
{
    Q_OBJECT

public:
    explicit CVersionModelController(QObject *parent = nullptr);
    ~CVersionModelController() override;

    // Roles the core reads off the list's cells: the item type (3 a meta entry) and whether a
    // meta entry is a comment.
    static constexpr int cRoleItemType = QV_VERSION_ITEM_TYPE;
    static constexpr int cRoleIsComment = QV_VERSION_IS_COMMENT;
    static constexpr int cItemTypeMeta = 3;

    QAbstractItemModel *getModel() const { return const_cast<CVersionProxyByFileID *>(&m_Proxy); }
    CVersionModel *versionModel() { return &m_Model; }
    QItemSelectionModel *getSelectionModel() const { return m_SelectionModel; }
    CVersionDelegate *getDelegate() const { return m_Delegate; }
    void setVersionTree(QTreeView *tree);

    bool getVersionsForFile(quint32 fileID, quint32 spaceID);
    // The file the list was last asked for (0 before the first request).
    quint32 shownFileID() const { return m_ShownFileID; }
    quint32 shownSpaceID() const { return m_ShownSpaceID; }
    bool getVersionIsPublished(quint32 fileID, quint32 versionID);
    QList<CVersionTreeBaseItem *> getVersionMetaEntrysByLocalID(quint32 fileID, quint32 versionID);
    bool addVersionMeta(QString globalID, quint32 spaceID, quint32 versionID, quint32 fileID,
        QString creatorID, QDateTime created, QString name, QString value, QString type);
    bool getSelectedVersionState(quint32 &fileID, quint32 &versionID, quint32 &itemType, bool &archived,
        bool &deleted, bool &published, bool &isCurrent, bool &isCurrentInFileSystem, bool &conflicted);
    // The entry the chosen row shows in detail: the chosen entry of a version (a comment, a public
    // address), or the chosen version's comment (else its first entry); false for a row with none.
    bool getSelectedVersionDetails(QString &text, bool &isComment);
    bool getSelectedVersionIsDeleted();
    bool getSelectedVersionIsPublished();

signals:
    void onDataFileChanged(QModelIndex topLeft, QModelIndex bottomRight);
    void doVersionOpen(quint32 spaceID, quint32 fileID, quint32 versionID, QString path);
    void doVersionOpenWith(quint32 spaceID, quint32 fileID, quint32 versionID, QString path);
    void doVersionDownload(quint32 spaceID, quint32 fileID, quint32 versionID, QString path);
    void doSelectedVForCurrent(quint32 spaceID, quint32 versionID, quint32 fileID);
    void doSelectedVForDelete(quint32 spaceID, quint32 versionID, quint32 fileID);
    void doSelectedVForAddComment(quint32 spaceID, quint32 versionID, quint32 fileID);
    void doSelectedVForSolveConflict(quint32 spaceID, quint32 fileID);
    void doVersionsChanged();
    void doUnPublishVersion(
        quint32 spaceID, quint32 versionID, quint32 fileID, QString path, bool forEmptyTrash);

public slots:
    void onVersionOpen();
    void onVersionOpenWith();
    void onVersionDownload();
    void onGetSelectedVersionForCurrent();
    void onGetSelectedVersionForDelete();
    void onGetSelectedVersionForComment();
    void onGetSelectedVersionForUnPublish();
    void onGetSelectedVersionForSolveConf();
    void onNewFileProxyIDS(QList<quint32> IDs);
    void onUpdateVersionsByPath(quint32 spaceID, QString parentPath);
    void onResetVersionModel();

public:
    // The ids of one selected row.
    struct SVersionRow;

private:
    // A chosen row by what it stands for (a file, one of its versions, an entry of a version), so
    // that the person's choice outlives the list being read again.
    struct SChosen
    {
        int type = 0;
        quint32 space = 0;
        quint32 file = 0;
        quint32 version = 0;
        // An entry of a version: its place under the version.
        int entry = -1;
        bool operator==(const SChosen &other) const
        {
            return type == other.type && space == other.space && file == other.file
                && version == other.version && entry == other.entry;
        }
    };
    static SChosen chosenOf(const QModelIndex &row);
    QList<SChosen> chosenRows() const;
    // Chooses again the rows of `chosen` the list still shows, the current one first.
    void chooseAgain(const QList<SChosen> &chosen);

    QModelIndexList selectedRows() const;
    // Under the mutex, for every selected row in the selection model's order.
    template <typename Emit> void forEachSelected(Emit emitOne);

    CVersionModel m_Model;
    QItemSelectionModel *m_SelectionModel;
    CVersionProxyByFileID m_Proxy;
    CVersionDelegate *m_Delegate;
    mutable QRecursiveMutex m_Mutex;
    quint32 m_ShownFileID = 0;
    quint32 m_ShownSpaceID = 0;
};
