#pragma once

#include "CExternalHistoryController.h"

#include <QList>
#include <QModelIndex>
#include <QString>

class CHistoryFilterProxy;
class CHistoryItem;
class CHistoryModel;
class CTransferProgressModel;

// The writer of the history and of the transfer list. Loads the program's one history model,
// attaches the proxies, chooses the active history proxy and its search text, and carries out
// every change the core asks for, each under its write lock (always taken before the models'
// own mutexes).
class CHistoryModelController : public CExternalHistoryController
{
    Q_OBJECT

public:
    enum _THistoryProxyType_
    {
        PROXY_MSGTXT = 0,
        PROXY_SPACE = 1,
        PROXY_USER = 2,
        PROXY_ALL = 3,
        PROXY_DOWNLOAD = 4,
        PROXY_UPLOAD = 5,
        PROXY_ERROR = 6
    };

    explicit CHistoryModelController(QObject *parent = nullptr);
    ~CHistoryModelController() override;

    CHistoryModel *getModel() const;
    CTransferProgressModel *getTransferModel() const;
    quint64 getNewItemCount() const;
    QList<CHistoryItem *> getAllMessages() const;
    QList<CHistoryItem *> getAllUndeletedMessages() const;
    QList<CHistoryItem *> getAllUnprocessedMessages() const;
    QList<CHistoryItem *> getAllUnreadMessages() const;
    // Add one flag bit to the row's flags (the index names a row of the history model).
    void setRead(QModelIndex &index);
    void setDeleted(QModelIndex &index);

    void prependEvent(const CHistoryItem &item);
    // An entry of the program's own (space 0): stored in the history database, the `keepNewest`
    // newest of its type kept there, and listed as row 0. Listed for the run even when the
    // database refuses it.
    void keepProgramEvent(const CHistoryItem &item, unsigned int keepNewest);
    // prependEvent for each entry in turn, as one insertion into the list.
    void prependEvents(const QList<CHistoryItem> &items);
    void deleteItemsBySpaceID(quint32 spaceID);
    void deleteItemsByRow(QList<quint32> rows);
    void clear();
    void setAllItemsAsRead();
    // Releases the history model's database object (at shut-down).
    void finalize();

    void setActualProxy(_THistoryProxyType_ type);
    _THistoryProxyType_ getActualProxy() const;
    // The search text goes to the active proxy; every other history proxy shows all its rows.
    void setProxyPattern(QString pattern);
    // The search text of the active proxy.
    QString getProxyPattern() const;
    // The history proxy of a type; null outside 0-6.
    static CHistoryFilterProxy *proxyOf(_THistoryProxyType_ type);

    // The transfer list (the transfer progress model). A row's direction rides in its raw field
    // 11: these two values pick the upload and the download rows.
    static constexpr quint32 cTransferStateUpload = 0;
    static constexpr quint32 cTransferStateDownload = 2;

    void prependTransferEvent(quint32 spaceID, QString globalVersionID, QString fileName, quint32 state,
        qint64 size, QString spaceName);
    void insertTransferProgress(QString globalID, qint32 minimum, qint32 maximum, qint32 value);
    void insertError(QString globalID, QString text);
    void deleteItemByGlobalID(QString globalID);
    void setProgressOff(QString globalID);
    void setStarting(QString globalID);
    // Clears the error marks of the rows whose uploads are pending again.
    void resetError();
    // Repaints the transfer list, under the read lock.
    void refresh();
    // Sets index to the download row of globalID in the download proxy when there is one;
    // otherwise remembers the id (one at a time) and announces the row on doShowInDownload as soon
    // as it is added.
    void selectTransferItemDownload(quint32 spaceID, QString globalID, QModelIndex &index);
    // The global id waiting for its download row; empty when none.
    QString pendingDownloadSelection() const;

public slots:
    void onRemoveTransferEntry(QString globalID);

signals:
    void doShowInDownload(QModelIndex ind);
    void doMessageCountChanged(quint32 newCount);
    void doShowInFileSystem(quint32 fileID, quint32 spaceID, bool isTrashed);

private:
    // The model's items without those whose flags have the bit.
    QList<CHistoryItem *> messagesWithout(int flag) const;
    void addFlag(QModelIndex &index, int flag);
    static CHistoryModel s_HistoryModel;

    CTransferProgressModel *m_TransferModel;
    _THistoryProxyType_ m_ActualProxy;
    QString m_SelectDownloadID;
};
