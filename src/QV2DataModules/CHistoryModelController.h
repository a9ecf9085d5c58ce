#pragma once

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

public slots:
    void onRemoveTransferEntry(QString globalID);

signals:
    void doShowInDownload(QModelIndex index);
    void doMessageCountChanged(quint32 count);
    void doShowInFileSystem(quint32 spaceID, quint32 fileID, bool isVersion);

private:
    mutable QReadWriteLock m_Lock;
    CHistoryModel *m_Model;
    QStandardItemModel *m_TransferModel;
    QSortFilterProxyModel *m_Proxy;
    _THistoryProxyType_ m_ProxyType;
    QString m_Pattern;
};
