/*
 * Joins one files tree view to the process-wide model through a sort and filter proxy and a
 * selection model. View and selection use proxy indexes while the model uses its own, so indexes
 * are mapped before ids or paths are read, and mapped back before a row is selected. Changes from
 * the core go to the model; clicks and keys leave as signals. The constructor wires the parts,
 * onInitModel loads the model and feeds the proxy, and finalize takes them apart. Methods that
 * hold m_Mutex call others that lock it again, so it has to stay recursive.
 */
#include "CFileModelController.h"

#include "CFileSortProxy.h"
#include "CTreeModelFiles.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CPathTooLongDelegate.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "spaceFacts/CActionValidator.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMutexLocker>
#include <QPersistentModelIndex>

// The model is a local static, made on the first call and shared by later ones, so it exists
// however early another file's static initialisation asks for it. Nobody may delete the pointer.
CTreeModelFiles *newModel()
{
    static CTreeModelFiles model(nullptr);
    return &model;
}

CTreeModelFiles *CExternalFileController::s_FileModel = newModel();

CExternalFileController::CExternalFileController(QObject *parent)
    : QObject(parent)
{
}

CExternalFileController::~CExternalFileController() = default;

namespace {
// A failed connect only returns a handle that tests false while the program runs on; the check
// brings a lost connection to light at construction.
void checkConnection(const QMetaObject::Connection &connection)
{
    if (!connection)
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
}
} // namespace

// The proxy gets no source model yet, so the tree stays empty until onInitModel. Proxy and
// delegate are made without a parent, and the destructor has to delete them.
CFileModelController::CFileModelController(QObject *parent)
    : CExternalFileController(parent)
    , m_PathTooLongDelegate(nullptr)
    , m_SelectionModel(nullptr)
    , m_FileSortProxy(nullptr)
    , m_Initialized(false)
{
    // The validator finds the rows' records in the files tree's item table.
    CActionValidator::setItemLookup(&CFileItemsHash::getEntry);
    m_TreeViewFiles = new CTreeViewFiles(s_FileModel, nullptr);
    // Found by this name in the main window, as every other view of the window is.
    m_TreeViewFiles->setObjectName(QStringLiteral("treeViewFiles"));
    m_PathTooLongDelegate = new CPathTooLongDelegate(nullptr);
    m_PathTooLongDelegate->setTreeViewFiles(m_TreeViewFiles);
    m_TreeViewFiles->setItemDelegate(m_PathTooLongDelegate);

    checkConnection(
        connect(m_TreeViewFiles, &QTreeView::doubleClicked, this, &CFileModelController::ondoubleClicked));
    checkConnection(connect(this, &CFileModelController::doChangeBackground, m_TreeViewFiles,
        &CTreeViewFiles::onChangeBackground));
    // Handled after the view's own work, by a persistent index: rows removed or the model read
    // anew in between leave nothing stale to map (a plain index queued so pointed at freed rows).
    checkConnection(connect(m_TreeViewFiles, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        const QPersistentModelIndex row(index);
        QMetaObject::invokeMethod(
            this,
            [this, row] {
                if (row.isValid())
                    onNodeCollapsed(row);
            },
            Qt::QueuedConnection);
    }));
    // The view reads `handled` right after emitting: a direct call, always.
    checkConnection(connect(m_TreeViewFiles, &CTreeViewFiles::doKeyPressEvent, this,
        &CFileModelController::onTreeViewKeyPressEvent, Qt::DirectConnection));
    checkConnection(connect(m_TreeViewFiles, &CTreeViewFiles::doTreeViewSelectionChanged, this,
        &CFileModelController::onSelectionChanged));

    m_TreeViewFiles->setColumnWidth(0, 120);
    for (int column = 1; column <= 3; ++column)
        m_TreeViewFiles->setColumnWidth(column, 40);

    m_FileSortProxy = new CFileSortProxy(nullptr);
    // Made with one argument, the selection model becomes a child of the proxy. It must therefore
    // be deleted first, or the proxy would delete it and our pointer would be freed twice.
    m_SelectionModel = new QItemSelectionModel(m_FileSortProxy);
    m_TreeViewFiles->setModel(m_FileSortProxy);
    // Has to follow setModel, which gives the view a new selection model of its own. Qt also
    // refuses a selection model that works on another model than the view's.
    m_TreeViewFiles->setSelectionModel(m_SelectionModel);

    // These two carry requests into the model; the connections after them pass its signals on as
    // signals of this controller. The model is shared, so a second controller would pass on each
    // signal too.
    checkConnection(connect(
        this, &CFileModelController::doAddIgnoreSpace, s_FileModel, &CTreeModelFiles::onAddIgnoreSpace));
    checkConnection(connect(this, &CFileModelController::doRemoveIgnoreSpace, s_FileModel,
        &CTreeModelFiles::onRemoveIgnoreSpace));
    checkConnection(connect(s_FileModel, &CTreeModelFiles::doAddExternalFileOrFolder, this,
        &CFileModelController::doAddExternalFileOrFolder));
    checkConnection(connect(s_FileModel, &CTreeModelFiles::doAddInternalFileOrFolder, this,
        &CFileModelController::doAddInternalFileOrFolder));
    checkConnection(connect(
        s_FileModel, &CTreeModelFiles::doMoveFileInternal, this, &CFileModelController::doMoveFileInternal));
    checkConnection(
        connect(s_FileModel, &CTreeModelFiles::doDeleteFile, this, &CFileModelController::doDeleteFile));
    checkConnection(
        connect(s_FileModel, &CTreeModelFiles::doUnDeleteFile, this, &CFileModelController::doUnDeleteFile));
    checkConnection(connect(s_FileModel, &CTreeModelFiles::doMoveFolderInternal, this,
        &CFileModelController::doMoveFolderInternal));
    checkConnection(
        connect(s_FileModel, &CTreeModelFiles::doDeleteFolder, this, &CFileModelController::doDeleteFolder));
    checkConnection(
        connect(s_FileModel, &CTreeModelFiles::doPartialDrop, this, &CFileModelController::doPartialDrop));
}

CFileModelController::~CFileModelController()
{
    // The view lives on in the main window's splitter when it took it; otherwise it goes here.
    if (m_TreeViewFiles && !m_TreeViewFiles->parent())
        delete m_TreeViewFiles.data();
    delete m_SelectionModel;
    delete m_FileSortProxy;
    delete m_PathTooLongDelegate;
}

CTreeViewFiles *CFileModelController::getTreeViewFiles() const
{
    return m_TreeViewFiles.data();
}

// The view lets go of the proxy before it is deleted, so it cannot map or paint through a dead
// one. Both pointers are cleared because other methods test them for null.
void CFileModelController::finalize()
{
    if (m_TreeViewFiles) {
        m_TreeViewFiles->m_Proxy = nullptr;
        m_TreeViewFiles->setModel(nullptr);
    }
    delete m_SelectionModel;
    m_SelectionModel = nullptr;
    delete m_FileSortProxy;
    m_FileSortProxy = nullptr;
    s_FileModel->finalize();
    m_Initialized = false;
}

namespace {
// The program's model outlives the application object: its database connection is closed while
// the application still stands, never by the static clean-up at exit.
void closeFileModelAtExit()
{
    CExternalFileController::s_FileModel->finalize();
}
} // namespace

// May be called again: m_Initialized keeps the loading to one run until finalize resets it. The
// model is initialised before the proxy gets it, and the sort comes last, so it works on the
// loaded rows.
void CFileModelController::onInitModel()
{
    // A static initialiser runs once, so the routine is registered a single time however often
    // this is called. Qt runs it when the application object is destroyed.
    static const bool closedAtExit = (qAddPostRoutine(closeFileModelAtExit), true);
    Q_UNUSED(closedAtExit);
    if (!m_Initialized) {
        s_FileModel->initModel();
        if (m_FileSortProxy) {
            m_FileSortProxy->setSourceModel(s_FileModel);
            if (m_TreeViewFiles) {
                m_TreeViewFiles->m_Proxy = m_FileSortProxy;
                m_TreeViewFiles->sortByColumn(0, Qt::AscendingOrder);
            }
        }
    }
    m_Initialized = true;
}

// Asked too early, it reports the wrong order of calls but still returns the model.
CTreeModelFiles *CFileModelController::getModel() const
{
    if (!m_Initialized)
        qvPrintAssert("m_Initialized", __FILE__, __LINE__);
    return s_FileModel;
}

void CFileModelController::setProxyPattern(QString pattern)
{
    if (m_FileSortProxy)
        m_FileSortProxy->setPattern(pattern);
}

QString CFileModelController::getProxyPattern() const
{
    return m_FileSortProxy ? m_FileSortProxy->pattern() : QString();
}

// Maps both ways: a proxy index becomes the model's, a model index the proxy's. A valid row that
// the filter hides has no proxy row; the result is then invalid and reported, so callers must test
// it. An invalid index comes back invalid without a report.
QModelIndex CFileModelController::getMappedFromProxy(const QModelIndex &index)
{
    if (!m_FileSortProxy)
        return index;
    QModelIndex result;
    if (index.model() == m_FileSortProxy)
        result = m_FileSortProxy->mapToSource(index);
    else
        result = m_FileSortProxy->mapFromSource(index);
    if (index.isValid() && !result.isValid())
        qvPrintAssert("!index.isValid() || result.isValid()", __FILE__, __LINE__);
    return result;
}

// Gives a column 0 index of the source model for each fully selected row. These are plain indexes,
// good only until the model changes; code that removes rows or lets events run needs persistent
// copies.
QList<QModelIndex> CFileModelController::selectedIndexesFromProxy() const
{
    QMutexLocker locker(&m_Mutex);
    QList<QModelIndex> result;
    if (!m_SelectionModel)
        return result;
    for (const QModelIndex &index : m_SelectionModel->selectedRows(0))
        result.append(m_FileSortProxy ? m_FileSortProxy->mapToSource(index) : index);
    return result;
}

// Needs a source index, since the internal pointer of a proxy index is not a tree node. Kinds
// without a path, such as trash rows, give an empty string.
QString CFileModelController::getPathForIndex(QModelIndex index) const
{
    QMutexLocker locker(&m_Mutex);
    if (!index.isValid())
        return QString();
    auto nodeOf = [](const QModelIndex &i) { return static_cast<CTreeItemSpaceBase *>(i.internalPointer()); };
    // The last character, the separator, is cut because paths inside the space begin with one:
    // D:/Team/ and /docs/ join to D:/Team/docs/. A file directly under the space uses the uncut
    // path instead: D:/Team/a.txt.
    auto spaceRoot = [&](const QModelIndex &space) {
        QString root = nodeOf(space)->fileSysPath();
        root.chop(1);
        return root;
    };
    switch (index.data(QV_ITEM_TYPE).toInt()) {
    case CTreeItemSpaceBase::SPACE_FOLDER: {
        const QModelIndex space = s_FileModel->getSpaceIndex(index);
        return space.isValid() ? spaceRoot(space) + nodeOf(index)->path() : QString();
    }
    case CTreeItemSpaceBase::SPACE_FILE: {
        QString result = nodeOf(index)->path();
        const QModelIndex parent = index.parent();
        if (parent.data(QV_ITEM_TYPE).toInt() == CTreeItemSpaceBase::SPACE) {
            result = nodeOf(parent)->fileSysPath();
        } else {
            const QModelIndex space = s_FileModel->getSpaceIndex(parent);
            if (space.isValid())
                result = spaceRoot(space) + nodeOf(parent)->path();
        }
        return result + index.data(Qt::DisplayRole).toString();
    }
    case CTreeItemSpaceBase::SPACE:
        return nodeOf(index)->fileSysPath();
    default:
        return QString();
    }
}

// Answers for the first selected file, folder or trashed file and ignores the rest. On false both
// outputs keep their old values, so the caller must test the result.
bool CFileModelController::getSelectedIDs(quint32 &spaceID, quint32 &itemID) const
{
    for (const QModelIndex &row : selectedIndexesFromProxy()) {
        const int type = row.data(QV_ITEM_TYPE).toInt();
        if (type == CTreeItemSpaceBase::SPACE_FILE || type == CTreeItemSpaceBase::SPACE_FOLDER
            || type == CTreeItemSpaceBase::TRASH_FILE) {
            itemID = row.data(QV_LOCAL_ID).toUInt();
            spaceID = row.data(QV_SPACE_ID).toUInt();
            return true;
        }
    }
    return false;
}

QSet<quint32> CFileModelController::getSelectedSpaceIDs() const
{
    QMutexLocker locker(&m_Mutex);
    QSet<quint32> selectedSpaces;
    for (const QModelIndex &row : selectedIndexesFromProxy())
        selectedSpaces.insert(row.data(QV_SPACE_ID).toUInt());
    if (selectedSpaces.contains(0))
        qvPrintAssert("!selectedSpaces.contains(0)", __FILE__, __LINE__);
    return selectedSpaces;
}

// 0 stands for no selection. With several spaces selected the one returned is arbitrary, as a QSet
// keeps no order.
quint32 CFileModelController::getSelectedSpaceID() const
{
    const QSet<quint32> spaces = getSelectedSpaceIDs();
    return spaces.isEmpty() ? 0 : *spaces.constBegin();
}

void CFileModelController::setSelectedSpaceID(quint32 spaceID)
{
    if (!m_SelectionModel)
        return;
    if (spaceID == 0) {
        // No row selected, as before the user's first click: the view's choice of the first space
        // follows only a selection the user emptied.
        const QSignalBlocker blocker(m_SelectionModel);
        m_SelectionModel->clear();
        return;
    }
    // The row is added first because the selection step below looks the space up by id once more.
    if (!s_FileModel->getSpaceIndexByID(spaceID).isValid())
        s_FileModel->onAddSpace(spaceID);
    m_SelectionModel->clearSelection();
    onSetSelectionInViewByID(spaceID);
}

// The file list is sent even when empty, so listeners learn that no file is selected.
void CFileModelController::onSelectionChanged()
{
    const QList<QModelIndex> rows = selectedIndexesFromProxy();
    QList<QPair<quint32, quint32>> files;
    for (const QModelIndex &row : rows) {
        const int type = row.data(QV_ITEM_TYPE).toInt();
        if (type == CTreeItemSpaceBase::SPACE_FILE) {
            // The versions list reads the file's versions now: the row shows what they say.
            s_FileModel->refreshFileRow(row);
            files.append(qMakePair(row.data(QV_LOCAL_ID).toUInt(), row.data(QV_SPACE_ID).toUInt()));
        } else if (type == CTreeItemSpaceBase::SPACE_TRASH)
            s_FileModel->refreshTrashedFiles(row.data(QV_SPACE_ID).toUInt());
    }
    emit doSetVersionModelFileIDs(files);
    if (!rows.isEmpty())
        emit doUpdateSideWindow(rows.first());
    else
        onShowSelection();
}

// With nothing selected the side window gets the model's first top row, and in an empty tree an
// invalid index, which listeners must expect.
void CFileModelController::onShowSelection()
{
    QMutexLocker locker(&m_Mutex);
    const QList<QModelIndex> rows = selectedIndexesFromProxy();
    if (!rows.isEmpty()) {
        emit doUpdateSideWindow(rows.first());
        return;
    }
    emit doUpdateSideWindow(
        s_FileModel->rowCount(QModelIndex()) > 0 ? s_FileModel->index(0, 0, QModelIndex()) : QModelIndex());
}

void CFileModelController::onSetSelectionInView()
{
    QMutexLocker locker(&m_Mutex);
    const QModelIndex first
        = s_FileModel->rowCount(QModelIndex()) > 0 ? s_FileModel->index(0, 0, QModelIndex()) : QModelIndex();
    if (m_TreeViewFiles)
        m_TreeViewFiles->setCurrentSpaceIndex(getMappedFromProxy(first));
}

void CFileModelController::onSetSelectionInViewByID(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    if (m_TreeViewFiles)
        m_TreeViewFiles->setCurrentSpaceIndex(getMappedFromProxy(s_FileModel->getSpaceIndexByID(spaceID)));
}

void CFileModelController::onNodeCollapsed(QModelIndex index)
{
    const QModelIndex source = getMappedFromProxy(index);
    if (source.isValid())
        s_FileModel->removeChildNodesByIndex(source);
}

void CFileModelController::onSpaceAdded(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    s_FileModel->onAddSpace(spaceID);
}

void CFileModelController::onSpaceDeleted(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    s_FileModel->onDeleteSpace(spaceID);
}

// Space 0 means the first space row of the model.
void CFileModelController::onUpdateSpace(quint32 spaceID)
{
    QMutexLocker locker(&m_Mutex);
    QModelIndex row;
    if (spaceID != 0)
        row = s_FileModel->getSpaceIndexByID(spaceID);
    else if (s_FileModel->rowCount(QModelIndex()) > 0)
        row = s_FileModel->index(0, 0, QModelIndex());
    // An unknown space has no row to repaint.
    if (row.isValid())
        s_FileModel->spaceChanged(row);
}

void CFileModelController::onRefreshTrashedFiles(quint32 spaceID, int trashedFiles, quint64 trashedFileSize)
{
    s_FileModel->refreshTrashedFiles(spaceID, trashedFiles, trashedFileSize);
    // The summary comes once a trashing or a restore is stored: the rows follow it.
    s_FileModel->reloadTrash(spaceID);
}

// Reads a path anew only where its rows matter to the view. A path not found in the tree is normal
// and ignored; one found but without a valid index, or hidden by the proxy, is reported and ends
// the call.
void CFileModelController::onRefreshDBPathInfo(quint32 iSpaceID, QString path)
{
    QMutexLocker locker(&m_Mutex);
    bool found = false;
    const QModelIndex index = s_FileModel->indexForPath(iSpaceID, path, found);
    if (!found)
        return;
    if (!index.isValid()) {
        qvPrintAssert("parentIndex.isValid()", __FILE__, __LINE__);
        return;
    }
    const QModelIndex viewIndex = m_FileSortProxy ? m_FileSortProxy->mapFromSource(index) : index;
    if (!viewIndex.isValid()) {
        qvPrintAssert("parentIndex.isValid()", __FILE__, __LINE__);
        return;
    }
    // A folder read empty shows no expand mark, so the view cannot open it: it is read here even
    // when not expanded, or what arrives in it would never show.
    const bool readEmpty = index.data(QV_ITEM_TYPE).toInt() == CTreeItemSpaceBase::SPACE_FOLDER
        && !s_FileModel->hasChildren(index);
    // A collapsed folder with three child rows is left alone; an expanded one is read, and so is a
    // collapsed one without rows.
    if (!m_TreeViewFiles || (!m_TreeViewFiles->isExpanded(viewIndex) && !readEmpty))
        return;
    s_FileModel->refreshDBPathInfo(iSpaceID, path);
    if (m_FileSortProxy)
        m_FileSortProxy->invalidate();
}

void CFileModelController::pasteInto(const QModelIndex &row)
{
    const QMimeData *data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return;
    const int type = row.data(QV_ITEM_TYPE).toInt();
    // A space or folder is pasted into; for another row the paste goes into its parent, at that
    // row. With a file in row 4 of a folder selected, the drop lands on the folder at row 4.
    const bool into = type == CTreeItemSpaceBase::SPACE || type == CTreeItemSpaceBase::SPACE_FOLDER;
    const QModelIndex parent = into ? row : row.parent();
    // A paste creates files: the same check as a drop from outside, on the space pasted into.
    const quint32 spaceID = parent.data(QV_SPACE_ID).toUInt();
    // A result of 0 means the action is allowed. Without a view nothing can be checked, and the
    // paste is refused.
    if (!m_TreeViewFiles
        || m_TreeViewFiles->checkAction(QStringLiteral("actnFileCreateFolder"), spaceID, {0}) != 0) {
        QV_LOG_WARNING << "paste refused: no right to create in space" << spaceID;
        return;
    }
    s_FileModel->dropMimeDataCopy(data, Qt::CopyAction, into ? 0 : row.row(), 0, parent);
}

// The view learns from handled whether the key was used. Only Ctrl alone counts, so Ctrl+Shift+C
// is not handled. Key and modifiers are stored before that test and so also show ignored
// combinations.
void CFileModelController::onTreeViewKeyPressEvent(qint32 key, qint32 modifier, bool &handled)
{
    handled = false;
    m_LastKey = key;
    m_LastModifiers = Qt::KeyboardModifiers(modifier);
    if (modifier != qint32(Qt::ControlModifier))
        return;
    if (key == Qt::Key_C) {
        // The clipboard takes ownership of the data. On null its contents stay, yet the key counts
        // as handled.
        if (QFileMimeData *data = s_FileModel->mimeDataWithURLs(selectedIndexesFromProxy()))
            QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        handled = true;
        return;
    }
    if (key == Qt::Key_V) {
        const QList<QModelIndex> rows = selectedIndexesFromProxy();
        if (rows.isEmpty() || !rows.first().isValid())
            return;
        pasteInto(rows.first());
        handled = true;
    }
}

// A folder is shown if the setting allows it. A file whose QV_FILE_CURRENT_IN_FS is not 0 is
// opened; otherwise its current version is requested as a download. Other rows do nothing.
void CFileModelController::ondoubleClicked(QModelIndex index)
{
    if (!index.isValid())
        return;
    const QModelIndex row
        = m_FileSortProxy && index.model() == m_FileSortProxy ? m_FileSortProxy->mapToSource(index) : index;
    const quint32 spaceID = row.data(QV_SPACE_ID).toUInt();
    switch (row.data(QV_ITEM_TYPE).toInt()) {
    case CTreeItemSpaceBase::SPACE_FOLDER: {
        const QString path = getPathForIndex(row);
        if (CIniFileSettings::instance()->getShowInFileSys())
            emit doShowFilePath(path, spaceID);
        break;
    }
    case CTreeItemSpaceBase::SPACE_FILE: {
        const QString path = getPathForIndex(row);
        const quint32 fileID = row.data(QV_LOCAL_ID).toUInt();
        const quint32 versionID = row.data(QV_FILE_CURRENT_VERSION).toUInt();
        if (row.data(QV_FILE_CURRENT_IN_FS).toUInt() != 0)
            emit doOpenFile(spaceID, fileID, versionID, path);
        else
            emit doFileDownload(spaceID, fileID, versionID, path);
        break;
    }
    default:
        break;
    }
}
