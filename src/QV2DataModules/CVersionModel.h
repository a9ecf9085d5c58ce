#pragma once

#include "CVersionTreeItem.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QRecursiveMutex>
#include <QSortFilterProxyModel>

class CDBSpaceModelAPI;

// The versions list: a cache of the version trees of the files asked for, read from the local
// database once per file; a filter proxy shows the selected files of it.
class CVersionModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    CVersionModel(QObject *parent, QString name);
    ~CVersionModel() override;

    CDBSpaceModelAPI *dataBase();
    // The database the model reads (the configured one when empty); tests point it elsewhere.
    // A connection opened on another database before is closed first.
    void setDataBaseName(const QString &name);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    CVersionTreeBaseItem *nodeForIndex(const QModelIndex &index) const;
    int rowForNode(CVersionTreeBaseItem *node) const;
    QModelIndex indexForNode(CVersionTreeBaseItem *node) const;

    bool versionsForFile(quint32 fileID, quint32 spaceID);
    bool updateVersionsByParentFolderID(quint32 spaceID, QString parentPath);
    QList<CVersionTreeBaseItem *> getVersionMetaEntrysByLocalID(quint32 fileID, quint32 versionID);
    bool addVersionMeta(QString globalID, quint32 spaceID, quint32 versionID, quint32 fileID,
        QString creatorID, QDateTime created, QString name, QString value, QString type);
    void removeNode(CVersionTreeBaseItem *node);
    void removeChildNodes(CVersionTreeBaseItem *node);
    void resetVersionModel();

private:
    CVersionTreeBaseItem *fileNode(quint32 fileID, quint32 spaceID) const;

    CVersionTreeBaseItem *m_RootItem;
    CDBSpaceModelAPI *m_DataBase;
    QString m_ConnectionName;
    QString m_DataBaseName;
    mutable QRecursiveMutex m_Mutex;
};

// Passes the rows of the files whose ids it holds.
class CVersionProxyByFileID : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CVersionProxyByFileID(QObject *parent = nullptr);
    void setFileID(const QList<quint32> &ids);
    QList<quint32> getFileID() const { return m_FileIDs; }
    void reset();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QList<quint32> m_FileIDs;
};
