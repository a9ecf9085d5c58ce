#pragma once

#include "dbapi/CHistoryItem.h"

#include <QAbstractTableModel>
#include <QList>
#include <QRecursiveMutex>
#include <QString>

class CDBHistoryAPI;
class CDBHistoryEntry;

// The history list of the main window: one row per history entry of the local database, newest
// first. It loads the newest entries once, takes new ones at the top, keeps the number of unread
// entries and announces it, and writes read marks and deletions through its own database object.
class CHistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Flags of a history row (the same bits as the database's).
    enum EHistoryFlag
    {
        HISTORY_FLAG_PROCESSED = 1,
        HISTORY_FLAG_READ = 2,
        HISTORY_FLAG_DELETED = 4,
        HISTORY_FLAG_LISTED = 8
    };
    // The raw field of an item by column number, and the role that marks a row read.
    static constexpr int HISTORY_RAW_ROLE = 63;
    static constexpr int HISTORY_SET_READ_ROLE = 65;
    static constexpr int cColumnCount = 5;

    CHistoryModel(QObject *parent, unsigned int maxItems, QString dataBaseName);
    ~CHistoryModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Orders the rows by the column, announced as a layout change (persistent indexes follow their
    // rows, so every proxy and view keeps showing the right rows).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Loads the newest entries (at most the limit) and trims the history tables; always true.
    virtual bool initModel();

    CDBHistoryAPI *database();
    void setDataBaseName(const QString &dataBaseName);
    // New items of the entries whose flags are exactly 8; the caller owns them.
    QList<CHistoryItem *> getNewItems();
    CHistoryItem *newItem(CDBHistoryEntry entry);
    // Inserts a copy of the item as row 0; the caller keeps its item.
    void prependItem(CHistoryItem *item);
    // The same as prependItem for each item in turn (the last ends on row 0), announced as one
    // insertion: every proxy and view pays for the rows it shifts once per burst, not once per item.
    void prependItems(const QList<CHistoryItem> &items);
    quint64 getNewItemCount() const;
    QList<CHistoryItem *> &getAllItems();
    unsigned int getItemTypeAt(unsigned int row) const;
    void finalize();

    // Read marks and deletions.
    void setItemAsRead(const QModelIndex &index);
    void setAllItemsAsRead();
    void deleteItemsByRow(QList<unsigned int> &rows);
    void deleteItemsBySpaceID(unsigned int spaceID);
    void clear();
    void clearItems();

public slots:
    void onSendMessageCount();
    void onShowInFileSystem(QModelIndex index);

signals:
    void doMessageCountChanged(quint32 newCount);
    void doShowInFileSystem(quint32 fileID, quint32 spaceID, bool isTrashed);

private:
    // Removes the rows first..last as one announced removal, keeping the unread count.
    void removeItems(int first, int last);
    template <typename Gone> void removeItemsWhere(Gone gone);

    CDBHistoryAPI *m_DB;
    mutable QRecursiveMutex m_Mutex;
    unsigned int m_MaxItems;
    QString m_DataBaseName;
    quint64 m_NewItemCount;
    QList<CHistoryItem *> m_Items;
};
