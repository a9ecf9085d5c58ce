#pragma once

#include <QObject>
#include <QString>

class QItemSelectionModel;
class QStandardItemModel;

// The controller of the versions of the selected file. The least the
// program needs until the file models are built: an empty model and the
// signals and slots the core connects; the slot logs what it was asked.
class CVersionModelController : public QObject
{
    Q_OBJECT

public:
    explicit CVersionModelController(QObject *parent = nullptr);
    ~CVersionModelController() override;

    QStandardItemModel *getModel() const { return m_Model; }
    // The selection of the version list.
    QItemSelectionModel *getSelectionModel() const { return m_Selection; }
    // Roles of the list's cells: the item type (3 a meta data item) and whether a meta data item
    // is a comment.
    static constexpr int cRoleItemType = 55;
    static constexpr int cRoleIsComment = 62;
    static constexpr int cItemTypeMeta = 3;
    // Shows the versions of one file. Until the version list is built, only the file asked for
    // is kept (fileID 0 before the first request).
    void getVersionsForFile(quint32 fileID, quint32 spaceID);
    quint32 shownFileID() const { return m_ShownFileID; }
    quint32 shownSpaceID() const { return m_ShownSpaceID; }

public slots:
    void onUpdateVersionsByPath(quint32 spaceID, QString path);

signals:
    void doVersionOpen(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doVersionOpenWith(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doVersionDownload(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void doUnPublishVersion(
        quint32 spaceID, quint32 versionID, quint32 fileID, QString path, bool forEmptyTrash);

private:
    QStandardItemModel *m_Model;
    QItemSelectionModel *m_Selection;
    quint32 m_ShownFileID = 0;
    quint32 m_ShownSpaceID = 0;
};
