#pragma once

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

class CHistoryItem;
class CHistoryModel;
class QSortFilterProxyModel;
class QStandardItemModel;

// The controller of the history model, the transfer model and their
// proxies. The least the program needs until the history models are built:
// empty models, the proxy choice and pattern, and the signals and slots the
// core connects.
class CHistoryModelController : public QObject
{
    Q_OBJECT

public:
    enum _THistoryProxyType_
    {
        eProxyMessageText = 0,
        eProxySpace = 1,
        eProxyUser = 2,
        eProxyAll = 3,
        eProxyDownload = 4,
        eProxyUpload = 5,
        eProxyError = 6
    };

    explicit CHistoryModelController(QObject *parent = nullptr);
    ~CHistoryModelController() override;

    void setActualProxy(_THistoryProxyType_ type);
    _THistoryProxyType_ getActualProxy() const;
    // The pattern of the current proxy.
    void setProxyPattern(QString pattern);
    QString getProxyPattern() const;
    CHistoryModel *getModel() const { return m_Model; }
    QStandardItemModel *getTransferModel() const { return m_TransferModel; }
    // Reads the transfer list again, under the controller's read lock.
    void refresh();
    void finalize();
    // Puts a stored history entry at the top of the message list (plain text cells: texts from
    // other members are never read as markup).
    void prependEvent(const CHistoryItem &item);
    // The message list: empty it, mark every entry read, delete the given rows (a row out of
    // range is skipped).
    void clear();
    void setAllItemsAsRead();
    void deleteItemsByRow(QList<quint32> rows);
    // Removes the rows of one space from the message list and the transfer list.
    void deleteItemsBySpaceID(quint32 spaceID);
    // The role of a message-list cell that carries the entry's space id.
    static constexpr int cRoleHistorySpaceID = Qt::UserRole + 1;

    // The transfer list. Rows are found by their global id (column eTransferGlobalID); the space
    // id, state and progress ride as roles on that cell.
    enum _TTransferColumn_
    {
        eTransferGlobalID = 0,
        eTransferFileName = 1,
        eTransferSpaceName = 2,
        eTransferSize = 3,
        eTransferError = 4,
        eTransferColumns = 5
    };
    enum _TTransferRole_
    {
        eRoleSpaceID = Qt::UserRole + 1,
        eRoleState,
        eRoleMinimum,
        eRoleMaximum,
        eRoleValue,
        eRoleProgressOff,
        eRoleStarting
    };
    // The state value the transfer engine gives a download row.
    static constexpr quint32 cTransferStateDownload = 2;

    void prependTransferEvent(quint32 spaceID, QString globalVersionID, QString fileName, quint32 state,
        qint64 size, QString spaceName);
    void insertTransferProgress(QString globalID, qint32 minimum, qint32 maximum, qint32 value);
    void insertError(QString globalID, QString text);
    void deleteItemByGlobalID(QString globalID);
    void setProgressOff(QString globalID);
    void setStarting(QString globalID);
    // Clears the error texts of every transfer row.
    void resetError();
    // Sets index to the download row of globalID when there is one; otherwise remembers the id
    // (one at a time) and announces the row on doShowInDownload as soon as it is added.
    void selectTransferItemDownload(quint32 spaceID, QString globalID, QModelIndex &index);
    // The global id waiting for its download row; empty when none.
    QString pendingDownloadSelection() const;

public slots:
    void onRemoveTransferEntry(QString globalID);

signals:
    void doShowInDownload(QModelIndex index);
    void doMessageCountChanged(quint32 count);
    void doShowInFileSystem(quint32 fileID, quint32 spaceID, bool isTrashed);

private:
    // Under the lock held by the caller; -1 when no row has the id.
    int transferRowLocked(const QString &globalID) const;
    // Sets a role of column 0 of the row of globalID, under the write lock.
    void setTransferRole(const QString &globalID, int role, const QVariant &value);

    mutable QReadWriteLock m_Lock;
    QString m_PendingDownloadSelection;
    CHistoryModel *m_Model;
    QStandardItemModel *m_TransferModel;
    QSortFilterProxyModel *m_Proxy;
    _THistoryProxyType_ m_ProxyType;
    QString m_Pattern;
};
