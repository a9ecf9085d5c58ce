/*
 * Declares the widgets for the two transfer directions, each a table with a model given from
 * outside and a delegate of its own. Users call setModel() once the model exists, then listen to
 * the signals, whose indexes already refer to the model behind a proxy.
 */
#pragma once

#include "ui_SideWindowHistoryDownloadInfo.h"
#include "ui_SideWindowHistoryUploadInfo.h"

#include <QModelIndex>
#include <QPoint>
#include <QWidget>

class CTransferBarDelegate;
class QAbstractItemModel;
class QTableView;

// The download queue with progress bars; a double click asks for the file to be shown.
class SideWindowHistoryDownloadInfo : public QWidget
{
    Q_OBJECT

public:
    explicit SideWindowHistoryDownloadInfo(QWidget *parent);
    ~SideWindowHistoryDownloadInfo() override;

    QTableView *getView() const;
    void setModel(const QAbstractItemModel *model);
    // Stays owned by the widget, which deletes it in its destructor.
    CTransferBarDelegate *delegate() const { return m_Delegate; }

public slots:
    void onSelectDownLoadItem(QModelIndex &ind);

signals:
    void downloadDoubleClicked(QModelIndex index);

protected slots:
    void onDoubleClicked(QModelIndex ind);

private:
    Ui_formSideWindowHistoryDownloadInfo m_Ui;
    // Not owned, null until setModel(); it may be a proxy, which is why selections are mapped
    // before they are emitted.
    QAbstractItemModel *m_Model = nullptr;
    CTransferBarDelegate *m_Delegate = nullptr;
};

// The upload queue with progress bars.
class SideWindowHistoryUploadInfo : public QWidget
{
    Q_OBJECT

public:
    explicit SideWindowHistoryUploadInfo(QWidget *parent);
    ~SideWindowHistoryUploadInfo() override;

    QTableView *getView() const;
    void setModel(const QAbstractItemModel *model);
    CTransferBarDelegate *delegate() const { return m_Delegate; }

signals:
    void uploadDoubleClicked(QModelIndex index);
    // Relayed straight from the table, whether or not a row lies under the point.
    void contextMenuRequested(QPoint point);

protected slots:
    void onDoubleClicked(QModelIndex ind);

private:
    Ui_formSideWindowHistoryUploadInfo m_Ui;
    QAbstractItemModel *m_Model = nullptr;
    CTransferBarDelegate *m_Delegate = nullptr;
};
