/*
 * Implements two widgets of the same build, one for downloads and one for uploads, each around a
 * table from its form. setModel() hands the table its model, column widths and progress delegate
 * through setUpTable(). A double click goes through selectedSource(), which turns the selected
 * view row into an index of the model behind a proxy, and is then passed on as a signal.
 */
#include "SideWindowHistoryInfo.h"

#include "QV2DataModules/CTransferProgressModel.h"
#include "threading/QVAssert.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

namespace {

void setUpTable(
    QTableView *table, QAbstractItemModel *model, CTransferBarDelegate *delegate, int sizeColumnWidth)
{
    // The model comes first, because the header has no columns to size without one.
    table->setModel(model);
    // The last width is only a start value, since both constructors let the last column stretch.
    const int widths[] = {20, 130, 150, sizeColumnWidth, 150};
    for (int column = 0; column < 5; ++column)
        table->setColumnWidth(column, widths[column]);
    table->verticalHeader()->hide();
    table->setItemDelegateForColumn(2, delegate);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
}

// The transfer model's index of the selected row, invalid without one.
QModelIndex selectedSource(QTableView *table, QAbstractItemModel *model)
{
    // A view has no selection model until it gets a model, so a call before setModel() ends here
    // with an invalid index.
    QItemSelectionModel *selection = table->selectionModel();
    if (!selection)
        return QModelIndex();
    // Gives the index in column 0 whichever column was clicked.
    const QModelIndexList rows = selection->selectedRows(0);
    if (rows.isEmpty())
        return QModelIndex();
    // Behind a sorting proxy, view row 0 may be row 5 of the model; receivers get row 5. One proxy
    // level is undone, not a chain of them.
    auto *proxy = qobject_cast<QAbstractProxyModel *>(model);
    return proxy ? proxy->mapToSource(rows.first()) : rows.first();
}

} // namespace

SideWindowHistoryDownloadInfo::SideWindowHistoryDownloadInfo(QWidget *parent)
    : QWidget(parent)
    , m_Delegate(new CTransferBarDelegate(nullptr))
{
    m_Ui.setupUi(this);
    if (!connect(m_Ui.tblViewDownload, &QTableView::doubleClicked, this,
            &SideWindowHistoryDownloadInfo::onDoubleClicked))
        qvThrowAssert("connResult", __FILE__, __LINE__);
    m_Ui.tblViewDownload->horizontalHeader()->setStretchLastSection(true);
}

SideWindowHistoryDownloadInfo::~SideWindowHistoryDownloadInfo()
{
    // The delegate has no parent and the view does not own it, so it is deleted here. It is taken
    // off first because the table, a child widget, is destroyed only after this body.
    m_Ui.tblViewDownload->setItemDelegateForColumn(2, nullptr);
    delete m_Delegate;
}

QTableView *SideWindowHistoryDownloadInfo::getView() const
{
    return m_Ui.tblViewDownload;
}

void SideWindowHistoryDownloadInfo::setModel(const QAbstractItemModel *model)
{
    // The view takes only a non-const model.
    m_Model = const_cast<QAbstractItemModel *>(model);
    setUpTable(m_Ui.tblViewDownload, m_Model, m_Delegate, 80);
}

void SideWindowHistoryDownloadInfo::onSelectDownLoadItem(QModelIndex &ind)
{
    // The row counts in the table's own model, so behind a proxy the caller must pass a proxy
    // index. An invalid index selects the first row.
    m_Ui.tblViewDownload->selectRow(ind.isValid() ? ind.row() : 0);
}

void SideWindowHistoryDownloadInfo::onDoubleClicked(QModelIndex)
{
    // The selection decides, not the index that came with the click.
    const QModelIndex source = selectedSource(m_Ui.tblViewDownload, m_Model);
    if (source.isValid())
        emit downloadDoubleClicked(source);
}

SideWindowHistoryUploadInfo::SideWindowHistoryUploadInfo(QWidget *parent)
    : QWidget(parent)
    , m_Delegate(new CTransferBarDelegate(nullptr))
{
    m_Ui.setupUi(this);
    bool connResult = bool(connect(
        m_Ui.tblViewUpload, &QTableView::doubleClicked, this, &SideWindowHistoryUploadInfo::onDoubleClicked));
    connResult = connResult
        && bool(connect(m_Ui.tblViewUpload, &QWidget::customContextMenuRequested, this,
            &SideWindowHistoryUploadInfo::contextMenuRequested));
    if (!connResult)
        qvThrowAssert("connResult", __FILE__, __LINE__);
    m_Ui.tblViewUpload->setContextMenuPolicy(Qt::CustomContextMenu);
    m_Ui.tblViewUpload->horizontalHeader()->setStretchLastSection(true);
}

SideWindowHistoryUploadInfo::~SideWindowHistoryUploadInfo()
{
    m_Ui.tblViewUpload->setItemDelegateForColumn(2, nullptr);
    delete m_Delegate;
}

QTableView *SideWindowHistoryUploadInfo::getView() const
{
    return m_Ui.tblViewUpload;
}

void SideWindowHistoryUploadInfo::setModel(const QAbstractItemModel *model)
{
    m_Model = const_cast<QAbstractItemModel *>(model);
    setUpTable(m_Ui.tblViewUpload, m_Model, m_Delegate, 90);
}

void SideWindowHistoryUploadInfo::onDoubleClicked(QModelIndex)
{
    const QModelIndex source = selectedSource(m_Ui.tblViewUpload, m_Model);
    if (source.isValid())
        emit uploadDoubleClicked(source);
}
