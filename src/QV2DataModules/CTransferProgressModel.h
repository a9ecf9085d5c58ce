#pragma once

#include "dbapi/CHistoryItem.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRecursiveMutex>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

class CDBAPI;
class CDBHistoryAPI;

// The table behind the side window's upload and download lists: one row per content transfer,
// keyed by its transfer key (the global version id of the content), with a progress value and,
// after a failure, an error text per key. Figures reported for a key before its row exists are
// kept and shown by the row once it comes. GUI thread.
class CTransferProgressModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit CTransferProgressModel(QObject *parent = nullptr);
    ~CTransferProgressModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    virtual bool initModel();

    QModelIndex appendItem(CHistoryItem *item);
    bool itemInModel(CHistoryItem *item);
    bool getIndexByGlobalID(unsigned int spaceID, const QString &key, QModelIndex &index);
    void setStarting(QString key);
    void insertTransferProgress(QString key, int minimum, int total, int done);
    void setProgressOff(QString key);
    void insertError(QString key, QString text);
    void resetError();
    void deleteItem(QString key);
    void deleteItemsBySpaceID(unsigned int spaceID);
    void refresh();
    QList<CHistoryItem *> &getAllItems();
    CDBAPI *database();
    // The database the model's own connection opens (tests); empty for the program's.
    void setDataBaseName(const QString &name) { m_DataBaseName = name; }

    static QString sizeText(qint64 bytes);
    // The row's direction (raw column 11): 0 upload, 2 download.
    quint32 directionOfRow(int row) const;

public slots:
    void onShowInFileSystem(QModelIndex index);

signals:
    void doShowInFileSystem(quint32 fileID, quint32 spaceID, bool isTrashed);

private:
    int rowOfKey(const QString &key) const;
    // Takes the row out of the list and frees it, with its key.
    void dropRow(int row);
    bool offline(const CHistoryItem *item, bool &spaceDisabled) const;
    void changeState(const QString &key, const QPoint &progress, const QString &error, int lastColumn);

    CDBHistoryAPI *m_DataBase = nullptr;
    QList<CHistoryItem *> m_Items;
    // The keys of m_Items (a key has one row at most): whether a key is listed is asked once per
    // transfer, and the list grows by a row per transfer while the program runs.
    QSet<QString> m_Keys;
    mutable QRecursiveMutex m_Mutex;
    QMap<QString, QString> m_Errors;
    QMap<QString, QPoint> m_Progress;
    // The latest figures of transfers without a row yet; a newer state or the end drops them.
    QHash<QString, QPoint> m_EarlyProgress;
    QString m_DataBaseName;
};

// The upload (direction 0) or download (direction 2) rows of the transfer list.
class CTransferProgressFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    CTransferProgressFilterProxy(quint32 direction, QObject *parent = nullptr);
    quint32 direction() const { return m_Direction; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void reset();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    quint32 m_Direction;
};

// Paints the status column of the transfer lists: a progress bar while a transfer runs, else
// the state or error text.
class CTransferBarDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    explicit CTransferBarDelegate(QObject *parent = nullptr);
    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The bar's text for a progress point: the truncated percentage, 0 for a total of 0.
    static QString percentText(const QPoint &progress);
    // The text shown instead of a bar (waiting, starting, no progress, an error), null for none.
    static QString stateText(const QModelIndex &index);
};
