#pragma once

#include "threading/CSingleton.h"

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QUrl>

class CFileSortProxy;
class CPathTooLongDelegate;
class CTreeModelFiles;
class CTreeViewFiles;
class QItemSelectionModel;

// The one files tree model of the program, for everyone who needs it.
CTreeModelFiles *newModel();

class CExternalFileController : public QObject, public CSingleton<CExternalFileController>
{
    Q_OBJECT

public:
    explicit CExternalFileController(QObject *parent = nullptr);
    ~CExternalFileController() override;

    static CTreeModelFiles *s_FileModel;

protected:
    mutable QRecursiveMutex m_Mutex;
};

// The controller of the files tree: it owns the view, its delegate, the sort proxy and the
// selection, answers questions about the selection, passes the core's changes on to the model and
// turns the user's actions into request signals.
class CFileModelController : public CExternalFileController
{
    Q_OBJECT

public:
    explicit CFileModelController(QObject *parent = nullptr);
    ~CFileModelController() override;

    void finalize();
    CTreeModelFiles *getModel() const;
    // Null once the window that took the view is gone.
    CTreeViewFiles *getTreeViewFiles() const;
    CPathTooLongDelegate *getPathTooLongDelegate() const { return m_PathTooLongDelegate; }
    QItemSelectionModel *getSelectionModel() const { return m_SelectionModel; }
    CFileSortProxy *getProxy() const { return m_FileSortProxy; }
    void setProxyPattern(QString pattern);
    QString getProxyPattern() const;
    QModelIndex getMappedFromProxy(const QModelIndex &index);
    QList<QModelIndex> selectedIndexesFromProxy() const;
    bool getSelectedIDs(quint32 &spaceID, quint32 &itemID) const;
    QSet<quint32> getSelectedSpaceIDs() const;
    quint32 getSelectedSpaceID() const;
    QString getPathForIndex(QModelIndex index) const;
    // Makes a space the selected row (0: no row, as before the first click); the space's row is
    // added when the facade knows the space and the tree does not show it yet.
    void setSelectedSpaceID(quint32 spaceID);
    // The last key combination the tree was asked to handle.
    int lastKey() const { return m_LastKey; }
    Qt::KeyboardModifiers lastModifiers() const { return m_LastModifiers; }

public slots:
    void onInitModel();
    void onSelectionChanged();
    void onShowSelection();
    void onSetSelectionInView();
    void onSetSelectionInViewByID(quint32 spaceID);
    void onNodeCollapsed(QModelIndex index);
    void onSpaceAdded(quint32 spaceID);
    void onSpaceDeleted(quint32 spaceID);
    void onUpdateSpace(quint32 spaceID);
    void onRefreshTrashedFiles(quint32 spaceID, int trashedFiles, quint64 trashedFileSize);
    void onRefreshDBPathInfo(quint32 iSpaceID, QString path);
    void onTreeViewKeyPressEvent(qint32 key, qint32 modifier, bool &handled);
    void ondoubleClicked(QModelIndex index);

    // The user's actions.
    void onSpaceForScan();
    void onLeaveSelected();
    void onDownloadCurrentVersions();
    void onDownloadAllVersions();
    void onChangeSpaceTransferEnabled();
    void onSendSpaceEMail();
    void onDeleteSelectedSpace();
    void onDeleteSelectedSpaceLocaly();
    void onSpaceToRecover();
    void onGetSpaceForOwnInvitation();
    void onRecoverFromTrash();
    void onDeleteFileFinally();
    void onDeleteSelectedFileLocally();
    void onDeleteSelectedFileFolder();
    void onRename();
    void onRenameSelected(QString newName);
    void onCreateNewFolder();
    void onShowVersionDetails();
    void onPublishVersion();
    void onAddCommentToFile();
    void onGetFilePathForOpen();
    void onGetFilePathForOpenWith();
    void onGetFilePathForDownload();
    void onGetFilePathForEdit();
    void onEmptyTrash();

signals:
    void doUpdateSideWindow(QModelIndex index);
    void doSetVersionModelFileIDs(QList<QPair<quint32, quint32>> files);
    void doShowFilePath(QString filePath, quint32 spaceID);
    void doOpenFile(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doFileDownload(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doFileOpenWith(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doChangeBackground(QString image);
    void doAddIgnoreSpace(quint32 spaceID);
    void doRemoveIgnoreSpace(quint32 spaceID);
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
    // A drop or paste stopped after part of it was sent.
    void doPartialDrop(int sentRecords, int totalRecords);
    void doDeleteSpace(quint32 spaceID, QString spaceName);
    void doDeleteSpaceLocaly(quint32 spaceID, QString spaceName);
    void doLeaveSpace(quint32 spaceID, QString spaceName);
    void doRecoverSpace(quint32 spaceID, QString spaceName);
    void doSendEMail(quint32 spaceID, QString spaceName);
    void doDownloadVersionsBulk(quint32 spaceID, bool allVersions);
    void doChangedTransferEnabled(quint32 spaceID, bool enabled);
    void doScannForSelected(quint32 spaceID);
    void doInvitation(quint32 spaceID, bool inviteAllOwnDevices, bool inviteFutureDevices);
    void doAddComment(quint32 spaceID, quint32 fileID, QString fileName, QString path);
    void doPublishVersion(quint32 spaceID, quint32 fileID, QString fileName, QString path);
    void doShowVersionDetails(quint32 spaceID, quint32 fileID, QString fileName);
    void doRenameDirectory(quint32 spaceID, quint32 fID, quint32 parentFID, QString name);
    void doRenameFile(quint32 spaceID, quint32 fID, quint32 parentFID, QString name);
    void doCreateNewDirectory(quint32 spaceID, quint32 targetParentFID);
    void doDeleteFileFinally(quint32 sourceSpaceID, quint32 toDeleteID);
    void doDeleteFileLocally(quint32 sourceSpaceID, quint32 sourceParentID, quint32 toDeleteID);
    void doRecoverFileFromTrash(quint32 sourceSpaceID, quint32 toDeleteID);
    void doRecoverFilesFromTrash(quint32 spaceID, QList<quint32> fileIDs);
    void doDeleteTrashFiles(quint32 spaceID);

private:
    // The selected rows of the given kinds (all kinds for an empty list).
    QList<QModelIndex> selectedRowsOfType(const QList<int> &types) const;
    // Step A of the space requests: one request per space in ascending id.
    template <typename Emit>
    void perSpace(const QList<int> &types, bool onlySynced, bool dropCache, Emit emitOne);
    void pasteInto(const QModelIndex &row);

    // Made here, owned by the main window once it takes it into its layout: the window may go first.
    QPointer<CTreeViewFiles> m_TreeViewFiles;
    CPathTooLongDelegate *m_PathTooLongDelegate;
    QItemSelectionModel *m_SelectionModel;
    CFileSortProxy *m_FileSortProxy;
    bool m_Initialized;
    int m_LastKey = 0;
    Qt::KeyboardModifiers m_LastModifiers;
};
