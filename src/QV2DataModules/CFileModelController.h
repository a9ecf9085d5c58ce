#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class CTreeModelFiles;
class QSortFilterProxyModel;

// The controller of the files tree view. The least the program needs until
// the file models are built: it creates an empty tree model with its filter
// proxy, keeps the search pattern, and declares the signals and slots the
// core connects; the slots log what they were asked.
class CFileModelController : public QObject
{
    Q_OBJECT

public:
    explicit CFileModelController(QObject *parent = nullptr);
    ~CFileModelController() override;

    // Releases the model at shut-down.
    void finalize();
    void setProxyPattern(QString pattern);
    QString getProxyPattern() const;
    CTreeModelFiles *getModel() const { return m_Model; }
    QSortFilterProxyModel *getProxy() const { return m_Proxy; }
    // A key press in the files tree (copy and paste come through here). Until the tree's
    // clipboard is built, only the last combination is kept; handled stays false.
    void onTreeViewKeyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool &handled);
    int lastKey() const { return m_LastKey; }
    Qt::KeyboardModifiers lastModifiers() const { return m_LastModifiers; }
    // The space of the row selected in the files tree; 0 for none. Until the tree view is built
    // nothing selects a row but setSelectedSpaceID.
    quint32 getSelectedSpaceID() const { return m_SelectedSpaceID; }
    void setSelectedSpaceID(quint32 spaceID) { m_SelectedSpaceID = spaceID; }

public slots:
    void onInitModel();
    void onUpdateSpace(quint32 spaceID);
    void onSpaceAdded(quint32 spaceID);
    void onSpaceDeleted(quint32 spaceID);
    void onRefreshDBPathInfo(quint32 spaceID, QString path);
    void onRefreshTrashedFiles(quint32 spaceID, int trashedFiles, quint64 trashedFileSize);
    void onSendSpaceEMail();
    void onPublishVersion();
    void onShowVersionDetails();

signals:
    void doAddIgnoreSpace(quint32 spaceID);
    void doRemoveIgnoreSpace(quint32 spaceID);
    void doScannForSelected(quint32 spaceID);
    void doDownloadVersionsBulk(quint32 spaceID, bool currentOnly);
    void doAddInternalFileOrFolder(QList<QUrl> toAddPaths, quint32 parentID, quint32 spaceID);
    void doAddExternalFileOrFolder(QList<QUrl> toAddPaths, quint32 parentID, quint32 spaceID);
    void doDeleteSpaceLocaly(quint32 spaceID, QString spaceName);
    void doLeaveSpace(quint32 spaceID, QString spaceName);
    void doChangedTransferEnabled(quint32 spaceID, bool enabled);
    void doInvitation(quint32 spaceID, bool inviteAllOwnDevices, bool inviteFutureDevices);
    void doShowFilePath(QString filePath, quint32 spaceID);
    void doOpenFile(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doFileOpenWith(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doFileDownload(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doDeleteSpace(quint32 spaceID, QString spaceName);
    void doRecoverSpace(quint32 spaceID, QString spaceName);
    void doSendEMail(quint32 spaceID, QString spaceName);
    void doPublishVersion(quint32 spaceID, quint32 fileID, QString fileName, QString path);
    void doShowVersionDetails(quint32 spaceID, quint32 fileID, QString fileName);

private:
    CTreeModelFiles *m_Model;
    QSortFilterProxyModel *m_Proxy;
    QString m_Pattern;
    int m_LastKey = 0;
    quint32 m_SelectedSpaceID = 0;
    Qt::KeyboardModifiers m_LastModifiers;
};
