// The files tree over seeded spaces: the model and its sort proxy under the model tester, lazy
// reading through the proxy, the rows' texts and order, trash figures, refreshes after received
// changes, revealing paths, drops and pastes through the view, and the controller's actions.
#include "GuiFilesSupport.h"
#include "TestSupport.h"

#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CFileSortProxy.h"
#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "core/CGUIFileEventBuffer.h"
#include "dbapi/CPathEntry.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceTypes/CRightMap.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace GuiFilesTest;
using DBAPITest::SSeeded;

namespace {

// Reads the controller's static pointer at each call, so no test keeps a copy of it. What comes
// back is the source model; the view works on the proxy above it, and indexes of the two must not
// be mixed.
CTreeModelFiles *model()
{
    return CExternalFileController::s_FileModel;
}

// The count is part of the row's text, so two trashed files read "Papierkorb (2)" and the text
// changes with every refresh of the figures. Tests therefore reach the row by its type and use
// this label only as an expected value.
QString trashLabel(int count)
{
    return QStringLiteral("Papierkorb (%1)").arg(count);
}

// The names of a proxy parent's rows in the view's order.
QStringList proxyNames(const QAbstractItemModel *proxy, const QModelIndex &parent)
{
    // Nothing is fetched here: a parent that was not read yet has a row count of 0 and gives an
    // empty list. Callers have to fetch or expand it first.
    QStringList names;
    for (int row = 0; row < proxy->rowCount(parent); ++row)
        names << proxy->index(row, 0, parent).data().toString();
    return names;
}

} // namespace

// One fixture, one controller and one view serve the whole run. init() builds the tree anew before
// each test, but the database, the space controller and the proxy's sorting keep what a test did
// to them, so a test that changes those puts them back itself. Qt Test runs the slots in the order
// of their declaration, and some expectations lean on that order.
class TstFilesTree : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows these three by name: initTestCase() runs once before the first test, init()
    // before each test and each of its data rows, cleanupTestCase() once after the last.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void modelTesterOverTheTree();
    void indexOutsideTheModel_data();
    void indexOutsideTheModel();
    void lazyReadingThroughTheProxy();
    void rowTexts_data();
    void rowTexts();
    void spaceStatusFollowsItsDepot_data();
    void spaceStatusFollowsItsDepot();
    void sizesSortByValue();
    void pathsMatchWholeComponents();
    void trashFigures();
    void trashRowsFollowItsChanges();
    void refreshAfterReceivedChanges();
    void emptiedFolderLosesItsExpandMark_data();
    void emptiedFolderLosesItsExpandMark();
    void versionColumnFollowsAVersionNotice();
    void collapseHandledAfterTheTreeWasReadAnew();
    void revealPaths();
    void drops_data();
    void drops();
    void validatorDecidesDrops();
    void dropArguments();
    void refusalAfterSentRecordsIsReported();
    void deleteSendsTopmostRows();
    void recoverAndEmptyActOnEachSpace();
    void renameUpdatesStoredName();
    void deleteFinallyKeepsPersistentRows();
    void pathsAndDoubleClicks();
    void selectionReportsFiles();

private:
    // The file-model index of a row by its names below the space ("#trash" for the trash),
    // reading the nodes on the way.
    QModelIndex find(quint32 spaceID, const QStringList &names = {});
    // Takes an index of the source model, as find() returns it, and gives the proxy's index for
    // the same row, which the view and the selection model need.
    QModelIndex viewIndex(const QModelIndex &source) { return m_C->getMappedFromProxy(source); }
    // Expands a row in the view (reading it through the proxy).
    QModelIndex expand(quint32 spaceID, const QStringList &names);
    // Replaces the selection by the rows of these source indexes, in the given order.
    void select(const QList<QModelIndex> &sources);
    // Names of the requests the controller has sent since init(), as the spies recorded them.
    QStringList emitted() const;

    // Owns the database and the space controller that m_C works on, so it is created before m_C
    // and released after it.
    std::unique_ptr<CGuiFilesFixture> m_F;
    // Filled once from projectsSpace(). Its fileId() and versionId() turn seed keys such as "GTOP"
    // or "VT3" into database ids, so the expectations carry no literal ids.
    SSeeded m_P;
    // The second space, from photosSpace(), for everything that crosses a space border.
    SSeeded m_Ph;
    std::unique_ptr<CFileModelController> m_C;
    // Rebuilt by init() in a fixed order: front() is the spy on doMoveFileInternal and back() the
    // one on doPartialDrop. dropArguments() and refusalAfterSentRecordsIsReported() rely on these
    // two places.
    std::vector<std::unique_ptr<QSignalSpy>> m_Spies;
    // The answer of the action check installed in initTestCase(). The check reads it at the moment
    // it is asked, so a test only sets it before the drop or paste; init() sets it back to true.
    bool m_Allowed = true;
};

// Walks down from the space one name at a time. With no names it returns the space's own index;
// when a name is not found on its level it returns an invalid index, which tests also use to show
// that a row has gone.
QModelIndex TstFilesTree::find(quint32 spaceID, const QStringList &names)
{
    QModelIndex current = model()->getSpaceIndexByID(spaceID);
    for (const QString &name : names) {
        // Rows exist only after their parent was fetched, so each level is read before it is
        // searched. The row finally returned is not read itself: find() for "docs" reads the
        // space, not the content of docs.
        if (model()->canFetchMore(current))
            model()->fetchMore(current);
        QModelIndex next;
        for (int row = 0; row < model()->rowCount(current); ++row) {
            const QModelIndex child = model()->index(row, 0, current);
            // The trash is told by its type, as its text carries the changing count. Its label
            // never matches a name, so searching for "Papierkorb (2)" does not find it.
            const bool trash = child.data(QV_ITEM_TYPE).toInt() == CTreeItemSpaceBase::SPACE_TRASH;
            if ((name == QLatin1String("#trash") && trash) || (!trash && child.data().toString() == name)) {
                next = child;
                break;
            }
        }
        if (!next.isValid())
            return QModelIndex();
        current = next;
    }
    return current;
}

// Opens the space and then every row on the way in the view, and returns the source index of the
// last one. With an empty list only the space is read and expanded.
QModelIndex TstFilesTree::expand(quint32 spaceID, const QStringList &names)
{
    // Read through the model first: the view reads an expanded row only at its next layout.
    const QModelIndex target = find(spaceID, names);
    // find() has read the levels above the target only; this reads the target's own rows, so
    // callers can count them at once without waiting for a layout.
    if (model()->canFetchMore(target))
        model()->fetchMore(target);
    // Grows by one name per step: for docs and sub, first docs is expanded, then docs/sub. The
    // index is looked up anew each time, so none taken before an expansion is used after it.
    QStringList way;
    CTreeViewFiles *view = m_C->getTreeViewFiles();
    view->expand(viewIndex(model()->getSpaceIndexByID(spaceID)));
    for (const QString &name : names) {
        way << name;
        view->expand(viewIndex(find(spaceID, way)));
    }
    return find(spaceID, names);
}

// Rows are added one by one, and each addition is a selection change of its own. A spy created
// before this call therefore sees intermediate selections, and tests look at its last() entry for
// the complete one.
void TstFilesTree::select(const QList<QModelIndex> &sources)
{
    QItemSelectionModel *selection = m_C->getSelectionModel();
    selection->clearSelection();
    for (const QModelIndex &source : sources)
        selection->select(viewIndex(source), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QStringList TstFilesTree::emitted() const
{
    // The request signals in the order of their first emission within one step are not
    // recorded across spies; each spy's signal is listed once per emission, spies in order.
    QStringList names;
    for (const auto &spy : m_Spies) {
        // The spy's signature is cut at its bracket: "doPartialDrop(int,int)" becomes
        // "doPartialDrop". A signal sent twice appears twice, so comparing the list also finds
        // repeated requests.
        for (int i = 0; i < spy->count(); ++i)
            names << QString::fromLatin1(spy->signal().left(spy->signal().indexOf('(')));
    }
    return names;
}

void TstFilesTree::initTestCase()
{
    // The expected sizes, such as "2.5 KB", are written with a decimal point. The C locale keeps
    // them from depending on the language of the machine.
    QLocale::setDefault(QLocale::c());
    // QSignalSpy can store an argument only if its type is registered. The name is given in the
    // normalized spelling, with the blank between the two closing brackets, because signal
    // signatures are looked up by that text.
    qRegisterMetaType<QList<QPair<quint32, quint32>>>("QList<QPair<quint32,quint32> >");
    qRegisterMetaType<QList<quint32>>("QList<quint32>");
    qRegisterMetaType<QList<QUrl>>();
    m_F = std::make_unique<CGuiFilesFixture>("guifilestree");
    // A failed check in initTestCase() keeps Qt Test from running any test, so the tests
    // themselves need not ask whether the fixture and the two spaces exist.
    QVERIFY(m_F->isValid());
    m_P = m_F->addSpace(projectsSpace());
    m_Ph = m_F->addSpace(photosSpace());
    QVERIFY(m_P.spaceId && m_Ph.spaceId);
    // The too-long file was never written to the folder.
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 0 WHERE ID = %1")
                               .arg(m_P.fileId("GLONG"))));
    // Created only after the spaces are seeded and the file record is changed, so the first
    // reading already meets the final seed.
    m_C = std::make_unique<CFileModelController>();
    m_C->onInitModel();
    // 0 means allowed, any other value refused. The condition groups as (m_Allowed && spaceID) ? 0
    // : 1, so a request naming space 0 is refused even while m_Allowed is true.
    m_C->getTreeViewFiles()->setActionCheck([this](const QString &, quint32 spaceID, const QList<quint32> &) {
        return m_Allowed && spaceID ? 0 : 1;
    });
    // A fixed size and a wide name column give the rows a place in the viewport; drops() aims at
    // the middle of a row's rectangle.
    m_C->getTreeViewFiles()->resize(900, 700);
    m_C->getTreeViewFiles()->setColumnWidth(0, 400);
    m_C->getTreeViewFiles()->show();
    // Drag events and row rectangles need a window that is really laid out, so no test starts
    // before it is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_C->getTreeViewFiles()));
    QVERIFY(model()->spacesCount() == 2);
}

void TstFilesTree::init()
{
    m_Allowed = true;
    // Afterwards the tree holds the two spaces and nothing below them, whatever the last test had
    // read, moved or removed. Persistent indexes of earlier tests are invalid from here on.
    model()->initModel();
    m_C->getSelectionModel()->clearSelection();
    // Pasting reads the clipboard, so data left by an earlier test must not reach the next one.
    QApplication::clipboard()->clear();
    // The old spies go and the new ones come last, after the tree and the selection were reset, so
    // signals caused by the reset are not counted and each test starts at zero.
    m_Spies.clear();
    CFileModelController *c = m_C.get();
    // The order of this list is the order of emitted(): a move and a partial drop are always
    // listed in this sequence, whichever was sent first. A new signal belongs between the first
    // and the last entry, since those two are reached by front() and back().
    for (const char *signal :
        {SIGNAL(doMoveFileInternal(quint32, quint32, quint32, quint32, quint32, QString)),
            SIGNAL(doMoveFolderInternal(quint32, quint32, quint32, quint32, quint32)),
            SIGNAL(doUnDeleteFile(quint32, quint32, quint32, quint32, quint32, QString)),
            SIGNAL(doDeleteFile(quint32, quint32, quint32)),
            SIGNAL(doDeleteFolder(quint32, quint32, quint32)),
            SIGNAL(doAddInternalFileOrFolder(QList<QUrl>, quint32, quint32)),
            SIGNAL(doAddExternalFileOrFolder(QList<QUrl>, quint32, quint32)),
            SIGNAL(doPartialDrop(int, int))})
        m_Spies.push_back(std::make_unique<QSignalSpy>(c, signal));
}

void TstFilesTree::cleanupTestCase()
{
    // The spies are connected to the controller and go before it.
    m_Spies.clear();
    // Qt Test runs this clean-up even when initTestCase() stopped at one of its first checks, and
    // then there is no controller yet.
    if (m_C)
        m_C->finalize();
    // The controller goes before the fixture, which holds the database and spaces it uses.
    m_C.reset();
    m_F.reset();
}

void TstFilesTree::modelTesterOverTheTree()
{
    // The testers read every node they reach (and again after every change), which reads the
    // whole tree lazily; every change below passes them on the model and on the proxy.
    QAbstractItemModelTester onModel(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Both testers live until the end of the function, so they check each change while its begin
    // and end notices are sent, not only the result. In QtTest mode a broken rule is a failed test
    // and not an abort.
    QAbstractItemModelTester onProxy(m_C->getProxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex docs = find(m_P.spaceId, {QStringLiteral("docs")});
    // find() itself read only the space here. That docs has rows already shows that the testers
    // did read the tree.
    QVERIFY(model()->rowCount(docs) > 0);
    // A move, a restore from the trash, a deletion into the trash, a refresh, a removal.
    std::unique_ptr<QMimeData> moved(
        model()->mimeData({find(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("file2")})}));
    // Row -1 is Qt's way of saying "onto the parent itself"; the restore below passes row 0, a
    // place among the parent's rows. The model has to take both forms.
    QVERIFY(
        model()->dropMimeData(moved.get(), Qt::MoveAction, -1, 0, find(m_P.spaceId, {QStringLiteral("a")})));
    std::unique_ptr<QMimeData> restored(
        model()->mimeData({find(m_P.spaceId, {QStringLiteral("#trash"), QStringLiteral("old.txt")})}));
    QVERIFY(model()->dropMimeData(restored.get(), Qt::MoveAction, 0, 0, docs));
    std::unique_ptr<QMimeData> trashed(model()->mimeData({find(m_P.spaceId, {QStringLiteral("top.txt")})}));
    QVERIFY(model()->dropMimeData(
        trashed.get(), Qt::MoveAction, -1, 0, find(m_P.spaceId, {QStringLiteral("#trash")})));
    // Folder paths start at the space and end with a separator; "/" is the space's top level.
    // First a sub-folder is compared with the database, then the level above it.
    model()->refreshDBPathInfo(m_P.spaceId, QStringLiteral("/docs/"));
    model()->refreshDBPathInfo(m_P.spaceId, QStringLiteral("/"));
    // The figures are handed in, not counted: five files and 5000 bytes do not describe the seed,
    // they only have to change the trash row's cells.
    model()->refreshTrashedFiles(m_P.spaceId, 5, 5000);
    QModelIndex sub = find(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("sub")});
    model()->removeNodeByIndex(sub);
    // Emptied as the controller empties it: marked, so that nobody reads it again meanwhile.
    const QModelIndex trash = model()->getTrash(m_P.spaceId);
    auto *trashNode = static_cast<CTreeItemSpaceTrash *>(trash.internalPointer());
    trashNode->m_IsDeleting = true;
    model()->clearTrash(trash);
    trashNode->m_IsDeleting = false;
    // Now rows of the top level go and come. onDeleteSpace() takes the space out of the tree only,
    // so the reading anew below still finds both.
    model()->onDeleteSpace(m_Ph.spaceId);
    model()->onAddSpace(m_Ph.spaceId);
    model()->initModel();
    QCOMPARE(model()->spacesCount(), 2);
}

// Views, proxies, match() and the model tester ask for rows that are not there (the first row of
// an empty level among them): the answer is an invalid index, and the question is no fault.
void TstFilesTree::indexOutsideTheModel_data()
{
    QTest::addColumn<QStringList>("parent"); // names below the space; empty: the top level
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("negative") << QStringList() << -2 << -2;
    QTest::newRow("below the last space") << QStringList() << 1000 << 0;
    QTest::newRow("beyond the columns") << QStringList() << 0 << 1000;
    // A file has no level below it, so even its row 0 is outside the model.
    QTest::newRow("first row of a file") << QStringList {QStringLiteral("top.txt")} << 0 << 0;
}

void TstFilesTree::indexOutsideTheModel()
{
    QFETCH(QStringList, parent);
    QFETCH(int, row);
    QFETCH(int, column);
    // An empty list has to become the invalid index, which stands for the top level. find() with
    // no names would give the space's row and ask one level too deep.
    const QModelIndex above = parent.isEmpty() ? QModelIndex() : find(m_P.spaceId, parent);
    // Without this check a file that was not found would turn into the top level, where row 0
    // exists, and the test would ask another question than its name says.
    QVERIFY(parent.isEmpty() || above.isValid());
    // Begins after find(), so only messages caused by the question itself are counted.
    TestSupport::LogCapture log;
    QVERIFY(!model()->index(row, column, above).isValid());
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

void TstFilesTree::lazyReadingThroughTheProxy()
{
    // A fresh tree holds the spaces only.
    QAbstractItemModel *proxy = m_C->getProxy();
    const QModelIndex space = viewIndex(model()->getSpaceIndexByID(m_P.spaceId));
    QVERIFY(space.isValid());
    // The three answers belong together: no rows counted, yet children announced and more to
    // fetch. That is how an unread row gets an expand mark in the view before anything was read
    // for it.
    QCOMPARE(proxy->rowCount(space), 0);
    QVERIFY(proxy->hasChildren(space));
    QVERIFY(proxy->canFetchMore(space));
    proxy->fetchMore(space);
    // Folders first, then files, the trash last; natural order within each kind.
    QCOMPARE(proxyNames(proxy, space),
        QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("docs"),
            QStringLiteral("c.txt"), tooLongName(), QStringLiteral("top.txt"), trashLabel(2)}));
    QVERIFY(!proxy->canFetchMore(space));
    // The rows are taken by the order just checked: a is 0, b is 1, docs is 2 and the trash is 6.
    const QModelIndex docs = proxy->index(2, 0, space);
    QVERIFY(proxy->canFetchMore(docs));
    proxy->fetchMore(docs);
    QCOMPARE(proxyNames(proxy, docs),
        QStringList({QStringLiteral("sub"), QStringLiteral("big.bin"), QStringLiteral("file2"),
            QStringLiteral("file10"), QStringLiteral("mid.bin")}));
    // An empty folder stays unread: it is asked again on every expansion.
    const QModelIndex b = proxy->index(1, 0, space);
    // Differs from a folder whose rows were read and then went away:
    // emptiedFolderLosesItsExpandMark() wants canFetchMore() false there, while b, which had
    // nothing from the start, still answers true.
    proxy->fetchMore(b);
    QCOMPARE(proxy->rowCount(b), 0);
    QVERIFY(proxy->canFetchMore(b));
    // The trash lists its files flat.
    const QModelIndex trash = proxy->index(6, 0, space);
    proxy->fetchMore(trash);
    QCOMPARE(proxyNames(proxy, trash), QStringList({QStringLiteral("gone.txt"), QStringLiteral("old.txt")}));
    // Trashed records carry their space.
    const QModelIndex gone = m_C->getMappedFromProxy(proxy->index(0, 0, trash));
    QCOMPARE(CFileItemsHash::getEntry(gone.data(QV_LOCAL_ID).toUInt())->getSpaceID(), m_P.spaceId);
    // The other space is not read by any of this.
    QCOMPARE(model()->rowCount(model()->getSpaceIndexByID(m_Ph.spaceId)), 0);
}

// Data functions run after initTestCase(), so ids and paths from the seeded spaces can be used in
// the rows.
void TstFilesTree::rowTexts_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    // Lies directly in the space, so its parent path further down is the space's own folder.
    const QStringList top {QStringLiteral("top.txt")};
    QTest::newRow("name") << top << 0 << int(Qt::DisplayRole) << QVariant(QStringLiteral("top.txt"));
    QTest::newRow("size") << top << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("2.5 KB"));
    QTest::newRow("version") << top << 2 << int(Qt::DisplayRole) << QVariant(QStringLiteral("3"));
    QTest::newRow("type") << top << 0 << int(QV_ITEM_TYPE) << QVariant(int(CTreeItemSpaceBase::SPACE_FILE));
    // The id of the version lying in the space folder, not its number: version 3 of top.txt has
    // the key VT3.
    QTest::newRow("in folder") << top << 0 << int(QV_FILE_CURRENT_IN_FS) << QVariant(m_P.versionId("VT3"));
    QTest::newRow("parent path") << top << 0 << int(QV_PARENT_FS_PATH)
                                 << QVariant(CGuiFilesFixture::rootOf(QStringLiteral("Projects")));
    QTest::newRow("conflicted") << QStringList {QStringLiteral("c.txt")} << 0 << int(QV_FILE_CONFLICTED)
                                << QVariant(true);
    // 0 means that no version of the file is in the folder; initTestCase() wrote this value for
    // the too-long file. pathsAndDoubleClicks() shows its effect: such a file is downloaded, not
    // opened.
    QTest::newRow("not in folder") << QStringList {tooLongName()} << 0 << int(QV_FILE_CURRENT_IN_FS)
                                   << QVariant(0u);
    QTest::newRow("folder") << QStringList {QStringLiteral("docs")} << 0 << int(QV_ITEM_TYPE)
                            << QVariant(int(CTreeItemSpaceBase::SPACE_FOLDER));
    QTest::newRow("folder alignment")
        << QStringList {QStringLiteral("docs")} << 1 << int(Qt::TextAlignmentRole)
        << QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    QTest::newRow("trash label") << QStringList {QStringLiteral("#trash")} << 0 << int(Qt::DisplayRole)
                                 << QVariant(trashLabel(2));
    QTest::newRow("trash size") << QStringList {QStringLiteral("#trash")} << 1 << int(Qt::DisplayRole)
                                << QVariant(QStringLiteral("400 Bytes"));
    // A trashed file's tip names the folder it was deleted from, since the trash shows no folders.
    QTest::newRow("trashed file path") << QStringList {QStringLiteral("#trash"), QStringLiteral("gone.txt")}
                                       << 0 << int(Qt::ToolTipRole) << QVariant(QStringLiteral("/docs/"));
    QTest::newRow("space name") << QStringList() << 0 << int(Qt::DisplayRole)
                                << QVariant(QStringLiteral("Projects"));
    // This is the status before the space was ever reported ready. spaceStatusFollowsItsDepot()
    // reports it and leaves "Ok" behind in the space controller, so this row holds only while
    // rowTexts() is declared ahead of that test.
    QTest::newRow("space status") << QStringList() << 0 << int(Qt::ToolTipRole)
                                  << QVariant(QStringLiteral("Status: Space wird initialisiert"));
    QTest::newRow("space root id") << QStringList() << 0 << int(QV_LOCAL_ID) << QVariant(m_P.rootId);
}

void TstFilesTree::rowTexts()
{
    QFETCH(QStringList, path);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    const QModelIndex index = find(m_P.spaceId, path);
    QVERIFY(index.isValid());
    // find() returns the index of column 0; the sibling in the same row leads to the size or
    // version cell.
    const QVariant value = index.sibling(index.row(), column).data(role);
    // Compared as text, so the number types need not agree: an int 0 and an unsigned 0 are equal
    // here, and a flag has to read "true".
    QCOMPARE(value.toString(), expected.toString());
}

// The space row's status (its tool tip) says what its depot did: a refused login names the
// depot's server; "OK" and a lost connection while transfers wait say when they are tried next.
void TstFilesTree::spaceStatusFollowsItsDepot_data()
{
    // The first two flags choose the sets given to onDepotStates(), the third puts the space among
    // the waiting ones, and the fourth decides whether that entry has a time.
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("waits");
    QTest::addColumn<bool>("withNextTry");
    QTest::addColumn<QString>("expected"); // %1: the next try's time
    // What the row itself shows after the space's name (%1 as above).
    QTest::addColumn<QString>("row");
    QTest::newRow("fine") << false << false << false << false << "Status: Ok"
                          << "";
    QTest::newRow("transfers wait") << false << false << true << true
                                    << "Status: transfers wait, next try at %1"
                                    << "transfers wait, next try at %1";
    // A wait whose time is an invalid QDateTime: nothing will be tried by itself, so neither text
    // may promise a next try.
    QTest::newRow("transfers wait for a person")
        << false << false << true << false << "Status: transfers wait"
        << "transfers wait";
    // With nothing waiting, a lost connection is told by the tip alone and the row adds no text.
    QTest::newRow("connection lost") << true << false << false << false << "Status: Verbindung verloren"
                                     << "";
    QTest::newRow("connection lost, transfers wait")
        << true << false << true << true << "Status: connection lost, next try at %1"
        << "transfers wait, next try at %1";
    // The refusal wins in the tip although transfers wait as well, while the row goes on saying
    // that they wait.
    QTest::newRow("login refused") << false << true << true << false
                                   << "Status: %2 refused the login (user name or password)"
                                   << "transfers wait";
}

void TstFilesTree::spaceStatusFollowsItsDepot()
{
    QFETCH(bool, silent);
    QFETCH(bool, refused);
    QFETCH(bool, waits);
    QFETCH(bool, withNextTry);
    QFETCH(QString, expected);
    QFETCH(QString, row);
    const quint32 space = m_P.spaceId;
    CSpaceController *spaces = m_F->spaces();
    // A WebDAV depot behind a user and password: the server is named without them.
    QVERIFY(m_F->db().exec(
        QStringLiteral("UPDATE tbl_space SET DepotType = 4, URL = 'dav.example.org:8443/remote/Projects/' "
                       "WHERE ID = %1")
            .arg(space)));
    // The record was changed behind the space controller's back, so it has to load the spaces
    // again. Only after onSpaceReady() does the status leave its initial text and follow the depot
    // states.
    m_F->reloadSpaces();
    spaces->onSpaceReady(space);
    // One moment serves both sides: it is handed to the controller and later put into the expected
    // texts by the same formatting helper, so the test does not depend on how the time is written.
    const QDateTime next = QDateTime::currentDateTimeUtc().addSecs(40);
    QHash<quint32, QDateTime> waiting;
    if (waits)
        waiting.insert(space, withNextTry ? next : QDateTime());
    // A space can be in several of the arguments at once: silent, refused, and waiting with the
    // time of its next try.
    spaces->onDepotStates(silent ? QSet<quint32> {space} : QSet<quint32>(),
        refused ? QSet<quint32> {space} : QSet<quint32>(), waiting);
    CSpaceEntry entry;
    QVERIFY(CExternalSpaceController::instance()->getSpaceEntryCopy(space, entry));
    // The placeholders are filled in only here, since the server's text comes from the loaded
    // entry. An expected text without %1 or %2 passes through unchanged.
    expected.replace(QStringLiteral("%1"), CGuiHelper::nextTimeText(next));
    expected.replace(QStringLiteral("%2"), entry.getDepotServerText());
    // Host and port stay; the remote path behind them is cut off.
    QCOMPARE(entry.getDepotServerText(), QStringLiteral("dav.example.org:8443"));
    QCOMPARE(find(space).data(Qt::ToolTipRole).toString(), expected);
    // The row says it too, not only its tip; the other cells of the row say nothing of it.
    row.replace(QStringLiteral("%1"), CGuiHelper::nextTimeText(next));
    QCOMPARE(find(space).data(QV_SPACE_WAITING).toString(), row);
    QVERIFY(find(space).sibling(find(space).row(), 1).data(QV_SPACE_WAITING).toString().isEmpty());
    // Takes all states back and checks that both texts follow. It also clears the way for the next
    // data row, as init() does not touch the space controller.
    spaces->onDepotStates({}, {}, {});
    QCOMPARE(find(space).data(Qt::ToolTipRole).toString(), QStringLiteral("Status: Ok"));
    QVERIFY(find(space).data(QV_SPACE_WAITING).toString().isEmpty());
}

void TstFilesTree::sizesSortByValue()
{
    QSortFilterProxyModel *proxy = m_C->getProxy();
    // Sorting moves the proxy's rows: the folder is held by a persistent index.
    const QPersistentModelIndex docs = viewIndex(expand(m_P.spaceId, {QStringLiteral("docs")}));
    proxy->sort(1, Qt::AscendingOrder);
    // By bytes: 2.5 KB, 10.0 KB, 900.0 KB, 1.5 MB; the folder first.
    QCOMPARE(proxyNames(proxy, docs),
        QStringList({QStringLiteral("sub"), QStringLiteral("file2"), QStringLiteral("file10"),
            QStringLiteral("mid.bin"), QStringLiteral("big.bin")}));
    // Only the files turn round; the folder stays on top. The proxy must consider the sort
    // direction when it compares a folder with a file, since a plain reversed comparison would put
    // sub last.
    proxy->sort(1, Qt::DescendingOrder);
    QCOMPARE(proxyNames(proxy, docs),
        QStringList({QStringLiteral("sub"), QStringLiteral("big.bin"), QStringLiteral("mid.bin"),
            QStringLiteral("file10"), QStringLiteral("file2")}));
    // The proxy outlives this test and init() does not reset its sorting, while other tests expect
    // the rows in name order.
    proxy->sort(0, Qt::AscendingOrder);
    // Runs of digits count as numbers: 2 is less than 10, though by characters "file10" would come
    // first.
    QVERIFY(
        CFileSortProxy::naturalCompare(QStringLiteral("file2"), QStringLiteral("file10"), Qt::CaseInsensitive)
        < 0);
    // 010 and 10 are the same number, yet the names differ and need a fixed order: the one with
    // the leading zero comes first.
    QVERIFY(CFileSortProxy::naturalCompare(
                QStringLiteral("file010"), QStringLiteral("file10"), Qt::CaseInsensitive)
        < 0);
    QCOMPARE(CFileSortProxy::naturalCompare(
                 QStringLiteral("Report"), QStringLiteral("report"), Qt::CaseInsensitive),
        0);
}

void TstFilesTree::pathsMatchWholeComponents()
{
    // Called for their reading, the results are dropped: afterwards the rows of /a/b/ and /b/ both
    // exist and can be confused.
    find(m_P.spaceId, {QStringLiteral("a"), QStringLiteral("b")});
    find(m_P.spaceId, {QStringLiteral("b")});
    bool found = false;
    const QModelIndex ab = model()->indexForPath(m_P.spaceId, QStringLiteral("/a/b/"), found);
    QVERIFY(found);
    // Both folders are called b. Comparing ids shows that the whole path decided, not its last
    // part or the end of the text.
    QCOMPARE(ab.data(QV_LOCAL_ID).toUInt(), m_P.fileId("GDAB"));
    const QModelIndex b = model()->indexForPath(m_P.spaceId, QStringLiteral("/b/"), found);
    QVERIFY(found);
    QCOMPARE(b.data(QV_LOCAL_ID).toUInt(), m_P.fileId("GDB"));
    // A folder path without its closing separator names nothing.
    model()->indexForPath(m_P.spaceId, QStringLiteral("/a/b"), found);
    QVERIFY(!found);
    // The prefix has to match from the start and end at a separator: /a/ begins /a/b/, /b/ only
    // occurs inside it, and /doc/ does not begin /docs/ because the separator stands where the s
    // is.
    QVERIFY(CTreeModelFiles::pathStartsWith(QStringLiteral("/a/b/"), QStringLiteral("/a/")));
    QVERIFY(!CTreeModelFiles::pathStartsWith(QStringLiteral("/a/b/"), QStringLiteral("/b/")));
    QVERIFY(!CTreeModelFiles::pathStartsWith(QStringLiteral("/docs/"), QStringLiteral("/doc/")));
}

void TstFilesTree::trashFigures()
{
    // Watches the source model, so it sees exactly what the model reports and nothing the proxy
    // adds.
    QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
    // Not read yet: nothing to change.
    model()->refreshTrashedFiles(m_P.spaceId, 3, 2048);
    QCOMPARE(changed.count(), 0);
    const QModelIndex trash = find(m_P.spaceId, {QStringLiteral("#trash")});
    // find() read the space to reach the trash; whatever was reported on the way is not part of
    // the count below.
    changed.clear();
    model()->refreshTrashedFiles(m_P.spaceId, 3, 2048);
    QCOMPARE(changed.count(), 1);
    // One notice spans both changed cells, from the label in column 0 to the size in column 1. Two
    // notices, or one for the label alone, would not pass.
    QCOMPARE(changed.first().at(0).toModelIndex(), trash);
    QCOMPARE(changed.first().at(1).toModelIndex(), trash.sibling(trash.row(), 1));
    QCOMPARE(trash.data().toString(), trashLabel(3));
    QCOMPARE(trash.sibling(trash.row(), 1).data().toString(), QStringLiteral("2.0 KB"));
    // Read again from the database.
    model()->refreshTrashedFiles(m_P.spaceId);
    QCOMPARE(trash.data().toString(), trashLabel(2));
}

void TstFilesTree::trashRowsFollowItsChanges()
{
    // The trash is open and read, which is the condition for its rows to follow; the end of the
    // test takes the other case.
    const QModelIndex trash = expand(m_P.spaceId, {QStringLiteral("#trash")});
    QCOMPARE(model()->rowCount(trash), 2);
    // old.txt is restored (its record leaves the trash) and the trash's summary is reported: the
    // trash's rows follow, not only its count.
    QVERIFY(m_F->db().exec(
        QStringLiteral("UPDATE tbl_file SET Flags = 0 WHERE ID = %1").arg(m_P.fileId("GOLD"))));
    m_C->onRefreshTrashedFiles(m_P.spaceId, 1, 8);
    // The index is fetched again after the refresh instead of trusting the one from before it.
    const QModelIndex after = model()->getTrash(m_P.spaceId);
    QCOMPARE(after.data().toString(), trashLabel(1));
    QCOMPARE(model()->rowCount(after), 1);
    QCOMPARE(model()->index(0, 0, after).data().toString(), QStringLiteral("gone.txt"));
    // A trash not read yet stays unread.
    model()->removeChildNodesByIndex(after);
    m_C->onRefreshTrashedFiles(m_P.spaceId, 1, 8);
    QCOMPARE(model()->rowCount(model()->getTrash(m_P.spaceId)), 0);
    // The seed as the other tests know it.
    QVERIFY(m_F->db().exec(
        QStringLiteral("UPDATE tbl_file SET Flags = 2 WHERE ID = %1").arg(m_P.fileId("GOLD"))));
    model()->refreshTrashedFiles(m_P.spaceId);
}

void TstFilesTree::refreshAfterReceivedChanges()
{
    // expand() returns sub, and its parent is docs; both folders are read and open in the view
    // now.
    const QModelIndex docs = expand(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("sub")}).parent();
    // Persistent indexes follow their row. That they are still valid after the refresh shows that
    // known rows are updated in place and not thrown away and built again, which would also lose
    // selection and expansion in the view.
    const QPersistentModelIndex file2 = find(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("file2")});
    const QPersistentModelIndex sub = find(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("sub")});
    QCOMPARE(model()->rowCount(sub), 1);
    // Received: file2 renamed, mid.bin deleted, new.txt created.
    auto &db = m_F->db();
    // Written straight to the database, as changes received from elsewhere would be: the tree
    // knows nothing of them until it is told the path.
    QVERIFY(
        db.exec(QStringLiteral("UPDATE tbl_file SET Name = 'file2b' WHERE ID = %1").arg(m_P.fileId("GF2"))));
    QVERIFY(db.exec(QStringLiteral("UPDATE tbl_file SET Flags = 2 WHERE ID = %1").arg(m_P.fileId("GMID"))));
    const SSeeded added
        = db.seed({DBAPITest::file(QStringLiteral("/docs/"), QStringLiteral("new.txt"), "GNEW"),
                      DBAPITest::version("GNEW", "VNEW", 1, 8, 1), DBAPITest::current("GNEW", "VNEW")},
            m_P.spaceId);
    QVERIFY(added.fileId("GNEW"));
    // Without the trailing separator, and for a collapsed folder, nothing is read.
    m_C->getTreeViewFiles()->collapse(viewIndex(sub));
    // The rows of a collapsed folder are unloaded only when the event loop runs again, so the
    // check has to wait for it.
    QTRY_COMPARE(model()->rowCount(sub), 0);
    m_C->onRefreshDBPathInfo(m_P.spaceId, QStringLiteral("/docs"));
    // Still the five old rows. The count alone would not prove much, as five rows also remain
    // after the real refresh: one goes and one comes. So the names are compared below.
    QCOMPARE(model()->rowCount(docs), 5);
    m_C->onRefreshDBPathInfo(m_P.spaceId, QStringLiteral("/docs/sub/"));
    QCOMPARE(model()->rowCount(sub), 0);
    m_C->onRefreshDBPathInfo(m_P.spaceId, QStringLiteral("/docs/"));
    QVERIFY(file2.isValid());
    QCOMPARE(file2.data().toString(), QStringLiteral("file2b"));
    QVERIFY(sub.isValid());
    QCOMPARE(proxyNames(m_C->getProxy(), viewIndex(docs)),
        QStringList({QStringLiteral("sub"), QStringLiteral("big.bin"), QStringLiteral("file2b"),
            QStringLiteral("file10"), QStringLiteral("new.txt")}));
    // Back as seeded for the other tests.
    QVERIFY(
        db.exec(QStringLiteral("UPDATE tbl_file SET Name = 'file2' WHERE ID = %1").arg(m_P.fileId("GF2"))));
    QVERIFY(db.exec(QStringLiteral("UPDATE tbl_file SET Flags = 0 WHERE ID = %1").arg(m_P.fileId("GMID"))));
    // The file and its version refer to each other. The file's references are cleared first, then
    // the version goes and the file last, so no record points at a deleted one in between.
    QVERIFY(db.exec(
        QStringLiteral("UPDATE tbl_file SET CurrentVersionID = 0, CurrentVersionInFSID = 0 WHERE ID = %1")
            .arg(added.fileId("GNEW"))));
    QVERIFY(db.exec(QStringLiteral("DELETE FROM tbl_version WHERE FileID = %1").arg(added.fileId("GNEW"))));
    QVERIFY(db.exec(QStringLiteral("DELETE FROM tbl_file WHERE ID = %1").arg(added.fileId("GNEW"))));
}

void TstFilesTree::emptiedFolderLosesItsExpandMark_data()
{
    QTest::addColumn<bool>("byDrop");
    QTest::newRow("trashed elsewhere, folder read again") << false;
    QTest::newRow("moved into the trash in the tree") << true;
}

void TstFilesTree::emptiedFolderLosesItsExpandMark()
{
    // The two ways a folder can lose its last row: by a drop in the tree, which moves the node
    // itself, or by a change in the database that the tree learns of through a refresh.
    QFETCH(bool, byDrop);
    // A folder never read keeps its mark until it is read (it may hold something).
    QVERIFY(model()->hasChildren(find(m_P.spaceId, {QStringLiteral("b")})));
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QPersistentModelIndex sub = expand(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("sub")});
    QCOMPARE(model()->rowCount(sub), 1);
    QVERIFY(model()->hasChildren(sub));
    const quint32 deep = m_P.fileId("GDEEP");
    QVERIFY(deep);
    auto &db = m_F->db();
    if (byDrop) {
        // deep.txt is the only row of sub, as the count above has shown, so its index is taken by
        // position.
        std::unique_ptr<QMimeData> trashed(model()->mimeData({model()->index(0, 0, sub)}));
        QVERIFY(model()->dropMimeData(
            trashed.get(), Qt::MoveAction, -1, 0, find(m_P.spaceId, {QStringLiteral("#trash")})));
    } else {
        QVERIFY(db.exec(QStringLiteral("UPDATE tbl_file SET Flags = 2 WHERE ID = %1").arg(deep)));
        m_C->onRefreshDBPathInfo(m_P.spaceId, QStringLiteral("/docs/sub/"));
    }
    // Read and empty: no expand mark, nothing to fetch, in the model and in the view's proxy.
    QCOMPARE(model()->rowCount(sub), 0);
    QVERIFY(!model()->hasChildren(sub));
    QVERIFY(!model()->canFetchMore(sub));
    QVERIFY(!m_C->getProxy()->hasChildren(viewIndex(sub)));
    // The drop moved the node and sent its request as a signal; this branch wrote nothing to the
    // database itself, so there is no record to restore.
    if (byDrop)
        return;
    // Back from the trash: the folder is read again, collapsed or not, and shows its mark again.
    QVERIFY(db.exec(QStringLiteral("UPDATE tbl_file SET Flags = 0 WHERE ID = %1").arg(deep)));
    // The posted events are delivered right after the collapse, so its handling is over before the
    // refresh. Left pending, it could unload the row that the refresh has just read.
    m_C->getTreeViewFiles()->collapse(viewIndex(sub));
    QCoreApplication::sendPostedEvents();
    // A folder known to be empty is read again even while collapsed. refreshAfterReceivedChanges()
    // has the opposite case: a folder whose rows were unloaded by the collapse stays unread.
    m_C->onRefreshDBPathInfo(m_P.spaceId, QStringLiteral("/docs/sub/"));
    QCOMPARE(model()->rowCount(sub), 1);
    QVERIFY(model()->hasChildren(sub));
    QCOMPARE(model()->index(0, 0, sub).data().toString(), QStringLiteral("deep.txt"));
}

void TstFilesTree::versionColumnFollowsAVersionNotice()
{
    // Wired as the core wires the buffer to the files tree and the versions list.
    CGUIFileEventBuffer buffer;
    QVERIFY(connect(&buffer, &CGUIFileEventBuffer::doRefreshForModel, m_C.get(),
        &CFileModelController::onRefreshDBPathInfo));
    // The space has to be open and read, or the refresh of "/" would find no rows to update.
    expand(m_P.spaceId, {});
    const QPersistentModelIndex top = find(m_P.spaceId, {QStringLiteral("top.txt")});
    // Asks the model at each call, so one helper shows the cell before and after every change.
    const auto version = [&top]() { return top.sibling(top.row(), 2).data().toString(); };
    QCOMPARE(version(), QStringLiteral("3"));
    // A version made current (here or by another member): only the versions are told.
    const auto makeCurrent = [&](const char *versionKey) {
        const bool stored
            = m_F->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                                 .arg(m_P.versionId(versionKey))
                                 .arg(m_P.fileId("GTOP")));
        buffer.onUpdateVersionsByPath(m_P.spaceId, QStringLiteral("/"));
        buffer.onProceedeUpdate();
        return stored;
    };
    QVERIFY(makeCurrent("VT1"));
    QCOMPARE(version(), QStringLiteral("1"));
    QVERIFY(makeCurrent("VT3"));
    QCOMPARE(version(), QStringLiteral("3"));
    // A version recorded and not yet told (its folder's refresh waits for the next batch): the
    // row chosen for the versions list shows the version that list reads.
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                               .arg(m_P.versionId("VT2"))
                               .arg(m_P.fileId("GTOP"))));
    QSignalSpy chosen(m_C.get(), &CFileModelController::doSetVersionModelFileIDs);
    // Selecting the row is the only thing that happens after the record was changed. The row must
    // read its record again for this, so version and size both change: from 3 and "2.5 KB" to 2
    // and "20 Bytes".
    select({top});
    QVERIFY(!chosen.isEmpty());
    QCOMPARE(version(), QStringLiteral("2"));
    QCOMPARE(top.sibling(top.row(), 1).data().toString(), QStringLiteral("20 Bytes"));
    // VT3 is the seeded current version; other tests expect its number and size on this row.
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                               .arg(m_P.versionId("VT3"))
                               .arg(m_P.fileId("GTOP"))));
}

void TstFilesTree::collapseHandledAfterTheTreeWasReadAnew()
{
    // A collapse is handled after the view's own work; the tree read anew before that leaves the
    // collapsed row gone, and its handling does nothing.
    const QPersistentModelIndex docs = expand(m_P.spaceId, {QStringLiteral("docs")});
    QVERIFY(model()->rowCount(docs) > 0);
    m_C->getTreeViewFiles()->collapse(viewIndex(docs));
    // Placed on purpose between the collapse and the delivery of its posted handling, which then
    // meets an index whose row no longer exists.
    model()->initModel();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!docs.isValid());
    // And a collapse handled in time unloads the folder's rows.
    const QPersistentModelIndex again = expand(m_P.spaceId, {QStringLiteral("docs")});
    QVERIFY(model()->rowCount(again) > 0);
    m_C->getTreeViewFiles()->collapse(viewIndex(again));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(model()->rowCount(again), 0);
}

void TstFilesTree::revealPaths()
{
    QSignalSpy opened(model(), &CTreeModelFiles::doOpenNode);
    QSignalSpy reloads(model(), &CTreeModelFiles::doDontIgnoreReload);
    // Turns the recorded nodes into ids and empties the spy, so each call below is compared on its
    // own and a leftover from an earlier one cannot hide in the list.
    auto openedIDs = [&]() {
        QList<quint32> ids;
        for (const QList<QVariant> &args : qAsConst(opened))
            ids << args.at(0).toModelIndex().data(QV_LOCAL_ID).toUInt();
        opened.clear();
        return ids;
    };
    // The nodes are opened from the top down: space, docs, sub, then the file. A parent has to
    // come first, because its rows do not exist before it is read.
    model()->onShowInFileSystem(m_P.fileId("GDEEP"), m_P.spaceId, false);
    QCOMPARE(openedIDs(),
        QList<quint32>({m_P.rootId, m_P.fileId("GDOCS"), m_P.fileId("GSUB"), m_P.fileId("GDEEP")}));
    // One for each of the three levels above the file: the space, docs and sub.
    QCOMPARE(reloads.count(), 3);
    // A folder by its own id; /b/ is not on the way to /a/b/.
    model()->onShowInFileSystem(m_P.fileId("GDAB"), m_P.spaceId, false);
    QCOMPARE(openedIDs(), QList<quint32>({m_P.rootId, m_P.fileId("GDA"), m_P.fileId("GDAB")}));
    // The last argument says that the file is to be looked for in the trash.
    model()->onShowInFileSystem(m_P.fileId("GOLD"), m_P.spaceId, true);
    const QList<quint32> trashed = openedIDs();
    // Only the length and the end of the way are checked: the file comes last, with two nodes
    // opened above it.
    QCOMPARE(trashed.size(), 3);
    QCOMPARE(trashed.last(), m_P.fileId("GOLD"));
    // An id that does not exist opens nothing at all, not even the space.
    model()->onShowInFileSystem(999999, m_P.spaceId, false);
    QCOMPARE(opened.count(), 0);
}

// A place is written as a letter, a colon and the path below the space: "P:docs/file2" lies in the
// first space, "H:p.jpg" in the second, and "P:" is the space row itself. "outside" stands for a
// file from beyond the spaces. The mode is a drag through the view, a paste by key, or a paste
// whose source row has left the tree.
void TstFilesTree::drops_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("expected");
    // An empty list: refused means that no request at all is sent.
    const QStringList refused;
    auto row = [&](const char *name, const char *source, const char *target, bool allowed, const char *mode,
                   const QStringList &expected) {
        QTest::newRow(name) << QString::fromLatin1(source) << QString::fromLatin1(target) << allowed
                            << QString::fromLatin1(mode) << expected;
    };
    const QStringList moveFile {QStringLiteral("doMoveFileInternal")};
    const QStringList moveFolder {QStringLiteral("doMoveFolderInternal")};
    const QStringList copy {QStringLiteral("doAddInternalFileOrFolder")};
    const QStringList external {QStringLiteral("doAddExternalFileOrFolder")};
    row("file to folder", "P:docs/file2", "P:a", true, "drag", moveFile);
    // A file cannot hold anything, so its own folder is meant. top.txt lies at the top of the
    // space, which makes this a move from docs to the space.
    row("file onto a file row", "P:docs/file2", "P:top.txt", true, "drag", moveFile);
    row("file, no right", "P:docs/file2", "P:a", false, "drag", refused);
    row("folder to folder", "P:docs/sub", "P:a", true, "drag", moveFolder);
    // Allowed, although the source's name also ends the target's path: /b/ is not a parent of
    // /a/b/. The next row is the real case of a folder moved into itself, from /a/ to /a/b/.
    row("/b/ onto /a/b/", "P:b", "P:a/b", true, "drag", moveFolder);
    row("folder into its own sub-folder", "P:a", "P:a/b", true, "drag", refused);
    row("folder onto itself", "P:docs", "P:docs", true, "drag", refused);
    row("file into its own folder", "P:docs/file2", "P:docs", true, "drag", refused);
    // Leaving the trash is a restore and not a move, so another request is expected for the same
    // gesture.
    row("trashed file to folder", "P:#trash/old.txt", "P:docs", true, "drag",
        {QStringLiteral("doUnDeleteFile")});
    row("file to trash", "P:top.txt", "P:#trash", true, "drag", {QStringLiteral("doDeleteFile")});
    row("folder to trash", "P:b", "P:#trash", true, "drag", {QStringLiteral("doDeleteFolder")});
    row("file of other space", "H:p.jpg", "P:docs", true, "drag", copy);
    row("file of other space, no right", "H:p.jpg", "P:docs", false, "drag", refused);
    row("file of other space to trash", "H:p.jpg", "P:#trash", true, "drag", refused);
    row("trashed file to other space", "H:#trash/gonep.jpg", "P:docs", true, "drag", {});
    row("outside files to folder", "outside", "P:docs", true, "drag", external);
    row("outside files to space", "outside", "P:", true, "drag", external);
    row("outside files, no right", "outside", "P:docs", false, "drag", refused);
    row("outside files to trash", "outside", "P:#trash", true, "drag", refused);
    // The same source and target as the first row, but a paste copies where a drag inside one
    // space moves.
    row("paste file in same space", "P:docs/file2", "P:a", true, "paste", copy);
    row("paste onto a file row", "P:docs/file2", "P:c.txt", true, "paste", copy);
    row("paste file of other space", "H:p.jpg", "P:docs", true, "paste", copy);
    row("paste, no right", "P:docs/file2", "P:a", false, "paste", refused);
    // With the trash row selected the paste goes beside it, into the space: a copy, no deletion.
    row("paste with the trash selected", "P:docs/file2", "P:#trash", true, "paste", copy);
    row("paste trashed file", "P:#trash/old.txt", "P:docs", true, "paste", {});
    row("paste outside files", "outside", "P:docs", true, "paste", external);
    row("paste after the row is gone", "P:docs/sub/deep.txt", "P:a", true, "stale", refused);
}

void TstFilesTree::drops()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, allowed);
    QFETCH(QString, mode);
    QFETCH(QStringList, expected);
    // Has to be set before any drag event or key press, since the check is asked during them.
    m_Allowed = allowed;
    auto locate = [this](const QString &desc) {
        // Any letter other than P means the second space. The path starts after the colon, at
        // position 2.
        const quint32 space = desc.startsWith(QLatin1Char('P')) ? m_P.spaceId : m_Ph.spaceId;
        const QString names = desc.mid(2);
        // Splitting an empty text gives one empty name, which no row has, so "P:" needs a branch
        // of its own.
        const QModelIndex index = names.isEmpty() ? model()->getSpaceIndexByID(space)
                                                  : find(space, names.split(QLatin1Char('/')));
        return index;
    };
    const QModelIndex targetIndex = locate(target);
    QVERIFY(targetIndex.isValid());
    // A moved file keeps no folder path of its own to rewrite: no drop is a critical fault.
    TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg, QtFatalMsg});
    std::unique_ptr<QMimeData> mime;
    if (source == QLatin1String("outside")) {
        mime = std::make_unique<QMimeData>();
        mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/home/user/report.pdf"))});
    } else {
        const QModelIndex sourceIndex = locate(source);
        QVERIFY(sourceIndex.isValid());
        // The same data serves drags and pastes: it carries the model's own records as well as
        // file URLs.
        mime.reset(model()->mimeDataWithURLs({sourceIndex}));
        QVERIFY(mime);
    }
    CTreeViewFiles *view = m_C->getTreeViewFiles();
    if (mode == QLatin1String("drag")) {
        // Make the target row visible and drop on its middle through the view.
        QModelIndex way = targetIndex.parent();
        // Collected from the target upwards and expanded from the top down. The target itself may
        // stay closed; only its ancestors must be open for it to have a place in the view.
        QList<QModelIndex> parents;
        for (; way.isValid(); way = way.parent())
            parents.prepend(way);
        for (const QModelIndex &p : qAsConst(parents))
            view->expand(viewIndex(p));
        const QPersistentModelIndex kept(targetIndex);
        const QRect rect = view->visualRect(viewIndex(kept));
        // A row that is not laid out has an empty rectangle. Stopping here keeps the drop from
        // landing on another row.
        QVERIFY(rect.isValid());
        // The middle of a row means a drop on the item; near its edges Qt would take it as a drop
        // between two rows.
        const QPoint pos = rect.center();
        // Enter, move and drop are sent in the order of a real drag, because the view settles
        // while moving whether the place accepts the data and uses that for the drop. They go to
        // the viewport, which receives the drag events of a scroll area.
        QDragEnterEvent enter(
            pos, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
    } else {
        if (mode == QLatin1String("stale")) {
            // The copied row leaves the tree before the paste.
            QModelIndex gone = locate(source);
            model()->removeNodeByIndex(gone);
        }
        // The clipboard takes ownership of the data, so the pointer is released and not just lent.
        QApplication::clipboard()->setMimeData(mime.release());
        // A paste has no mouse position; the selected row is its target.
        select({targetIndex});
        bool handled = false;
        m_C->onTreeViewKeyPressEvent(Qt::Key_V, qint32(Qt::ControlModifier), handled);
        // Only a refusal for want of rights may leave the key unhandled. The stale paste has to be
        // handled too, although it sends nothing.
        QVERIFY(handled || !m_Allowed);
    }
    // The whole list is compared, so a second request beside the expected one fails as well.
    QCOMPARE(emitted(), expected);
    QVERIFY2(log.lines(QtCriticalMsg).filter(QStringLiteral("cannot update path")).isEmpty(),
        qPrintable(log.text()));
    // Nothing ever removes rows by Qt's own move machinery.
    QVERIFY(!model()->removeRows(0, 1, model()->getSpaceIndexByID(m_P.spaceId)));
}

void TstFilesTree::validatorDecidesDrops()
{
    // Without the test's answer the action validator decides, from the local user's rights.
    CTreeViewFiles *view = m_C->getTreeViewFiles();
    view->setActionCheck(nullptr);
    const QPersistentModelIndex docs = expand(m_P.spaceId, {QStringLiteral("docs")});
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/user/report.pdf"))});
    // Takes the row's place and a fresh event each time. The decision is written into the event,
    // so one used before would carry the old answer.
    auto decide = [&]() {
        const QPoint pos = view->visualRect(viewIndex(docs)).center();
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        view->adjustDragAction(&move);
        return move.dropAction();
    };
    QCOMPARE(decide(), Qt::CopyAction);
    // 0 is the permission, the same convention the test's own check follows.
    QCOMPARE(
        CTreeViewFiles::defaultActionCheck(QStringLiteral("actnFilePaste"), m_P.spaceId, {m_P.fileId("GF2")}),
        0);
    // Read only: nothing may be created there, by a drop or by a paste.
    m_F->spaces()->updateLocalUserRights(m_P.spaceId, CRightMap::ERightFlags(CRightMap::eSeeMembers));
    QCOMPARE(decide(), Qt::IgnoreAction);
    std::unique_ptr<QMimeData> copied(
        model()->mimeDataWithURLs({find(m_P.spaceId, {QStringLiteral("top.txt")})}));
    // The drag was decided above; now the same rights have to stop a paste by key, which comes
    // along another way.
    QApplication::clipboard()->setMimeData(copied.release());
    select({docs});
    bool handled = false;
    m_C->onTreeViewKeyPressEvent(Qt::Key_V, qint32(Qt::ControlModifier), handled);
    QCOMPARE(emitted(), QStringList());
    // Gives the right to change files back, which must take effect at once on the next question.
    // The rights live in the space controller, so later tests depend on this too.
    m_F->spaces()->updateLocalUserRights(
        m_P.spaceId, CRightMap::ERightFlags(CRightMap::eSeeMembers | CRightMap::eFileChange));
    QCOMPARE(decide(), Qt::CopyAction);
    // The view is shared by all tests, and those after this one rely on m_Allowed again.
    view->setActionCheck([this](const QString &, quint32 spaceID, const QList<quint32> &) {
        return m_Allowed && spaceID ? 0 : 1;
    });
}

void TstFilesTree::dropArguments()
{
    const QModelIndex file2 = find(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("file2")});
    const QModelIndex a = find(m_P.spaceId, {QStringLiteral("a")});
    std::unique_ptr<QMimeData> mime(model()->mimeData({file2}));
    QVERIFY(model()->dropMimeData(mime.get(), Qt::MoveAction, -1, 0, a));
    QCOMPARE(m_Spies.front()->count(), 1);
    // Source space, file and source folder, then target space, target folder and the target's path
    // with its closing separator.
    QCOMPARE(m_Spies.front()->first(),
        QList<QVariant>({m_P.spaceId, m_P.fileId("GF2"), m_P.fileId("GDOCS"), m_P.spaceId, m_P.fileId("GDA"),
            QStringLiteral("/a/")}));
    // The node moved at once, its record's path with it.
    const QModelIndex moved = find(m_P.spaceId, {QStringLiteral("a"), QStringLiteral("file2")});
    // No refresh was needed: the drop itself put the node below its new folder, and find() reaches
    // it there.
    QVERIFY(moved.isValid());
    // The clipboard's URLs name the row's place in the space folder.
    std::unique_ptr<QFileMimeData> urls(model()->mimeDataWithURLs({moved}));
    QCOMPARE(urls->urls(),
        QList<QUrl>({QUrl::fromLocalFile(
            CGuiFilesFixture::rootOf(QStringLiteral("Projects")) + QStringLiteral("a/file2"))}));
    // GNOME's file manager exchanges copied files in this format, beside the plain list of URLs.
    QVERIFY(urls->hasFormat(QStringLiteral("x-special/gnome-copied-files")));
    // A paste onto the trash itself is a copy, never a deletion: refused.
    const QModelIndex trash = find(m_P.spaceId, {QStringLiteral("#trash")});
    std::unique_ptr<QMimeData> copied(
        model()->mimeDataWithURLs({find(m_P.spaceId, {QStringLiteral("top.txt")})}));
    QVERIFY(!model()->dropMimeDataCopy(copied.get(), Qt::CopyAction, 0, 0, trash));
    // Still only the move from the beginning: the refused paste sent nothing. In drops() a paste
    // with the trash row selected does copy, because the key handler picks the space as target;
    // here the model is asked directly.
    QCOMPARE(emitted(), QStringList({QStringLiteral("doMoveFileInternal")}));
    // An ignored space gives data nothing can be dropped from.
    model()->onAddIgnoreSpace(m_P.spaceId);
    // The object exists but holds no format, so callers may use it without asking for null.
    std::unique_ptr<QFileMimeData> none(model()->mimeDataWithURLs({moved}));
    QVERIFY(none->formats().isEmpty());
    // Takes the mark back, so the space is usable for the following tests.
    model()->onRemoveIgnoreSpace(m_P.spaceId);
}

void TstFilesTree::refusalAfterSentRecordsIsReported()
{
    const QModelIndex file2 = find(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("file2")});
    const QModelIndex space = model()->getSpaceIndexByID(m_Ph.spaceId);
    const QModelIndex a = find(m_P.spaceId, {QStringLiteral("a")});
    // Two records in one drop: a file that can be moved and a space row that cannot be put into a
    // folder. The file stands first, so its request is already out when the second record is
    // refused.
    std::unique_ptr<QMimeData> mime(model()->mimeData({file2, space}));
    QVERIFY(!model()->dropMimeData(mime.get(), Qt::MoveAction, -1, 0, a));
    QCOMPARE(emitted(), QStringList({QStringLiteral("doMoveFileInternal"), QStringLiteral("doPartialDrop")}));
    // One record was sent out of two. The return value alone could not tell this from a drop that
    // did nothing.
    QCOMPARE(m_Spies.back()->first(), QList<QVariant>({1, 2}));
}

void TstFilesTree::deleteSendsTopmostRows()
{
    const QModelIndex docs = find(m_P.spaceId, {QStringLiteral("docs")});
    const QModelIndex file2 = find(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("file2")});
    const QModelIndex top = find(m_P.spaceId, {QStringLiteral("top.txt")});
    // file2 lies inside docs and is selected before it. It must be left out, since it goes with
    // its folder; a request of its own would delete it twice.
    select({file2, docs, top});
    QSignalSpy files(m_C.get(), &CFileModelController::doDeleteFile);
    QSignalSpy folders(m_C.get(), &CFileModelController::doDeleteFolder);
    m_C->onDeleteSelectedFileFolder();
    QCOMPARE(files.count(), 1);
    // Space, parent folder, then the item. Both remaining items lie at the top, so the parent is
    // the space's root id in both requests.
    QCOMPARE(files.first(), QList<QVariant>({m_P.spaceId, m_P.rootId, m_P.fileId("GTOP")}));
    QCOMPARE(folders.count(), 1);
    QCOMPARE(folders.first(), QList<QVariant>({m_P.spaceId, m_P.rootId, m_P.fileId("GDOCS")}));
    // The row leaves the tree with the request; nobody has confirmed the deletion here.
    QVERIFY(!find(m_P.spaceId, {QStringLiteral("docs")}).isValid());
}

void TstFilesTree::recoverAndEmptyActOnEachSpace()
{
    QSignalSpy one(m_C.get(), &CFileModelController::doRecoverFileFromTrash);
    QSignalSpy many(m_C.get(), &CFileModelController::doRecoverFilesFromTrash);
    QSignalSpy emptied(m_C.get(), &CFileModelController::doDeleteTrashFiles);
    // Nothing selected: nothing is recovered and no trash is wiped.
    m_C->onRecoverFromTrash();
    m_C->onEmptyTrash();
    // init() cleared the selection, so both actions run without a row to act on.
    QCOMPARE(one.count() + many.count() + emptied.count(), 0);
    const QModelIndex old = find(m_P.spaceId, {QStringLiteral("#trash"), QStringLiteral("old.txt")});
    const QModelIndex gone = find(m_P.spaceId, {QStringLiteral("#trash"), QStringLiteral("gone.txt")});
    const QModelIndex gonep = find(m_Ph.spaceId, {QStringLiteral("#trash"), QStringLiteral("gonep.jpg")});
    // The spaces alternate on purpose. The rows have to be gathered per space: two files of the
    // first go out as one list, the single file of the second by the signal for one file.
    select({old, gonep, gone});
    m_C->onRecoverFromTrash();
    QCOMPARE(many.count(), 1);
    QCOMPARE(many.first().at(0).toUInt(), m_P.spaceId);
    // The ids keep the order of the selection, old.txt before gone.txt, though the view lists them
    // the other way round.
    QCOMPARE(many.first().at(1).value<QList<quint32>>(),
        QList<quint32>({m_P.fileId("GOLD"), m_P.fileId("GGONE")}));
    QCOMPARE(one.count(), 1);
    QCOMPARE(one.first(), QList<QVariant>({m_Ph.spaceId, m_Ph.fileId("GPGONE")}));
    // Recovered rows leave the trash at once.
    QCOMPARE(model()->rowCount(find(m_P.spaceId, {QStringLiteral("#trash")})), 0);
    // Emptying: the trash of each selected row's space.
    select({find(m_P.spaceId, {QStringLiteral("top.txt")}), find(m_Ph.spaceId, {QStringLiteral("p.jpg")})});
    m_C->onEmptyTrash();
    QCOMPARE(emptied.count(), 2);
    // One request per space, in ascending order of the space ids and independent of the order of
    // selection. The selected rows lie outside the trash; they only tell which spaces are meant.
    QCOMPARE(emptied.at(0).at(0).toUInt(), qMin(m_P.spaceId, m_Ph.spaceId));
    QCOMPARE(emptied.at(1).at(0).toUInt(), qMax(m_P.spaceId, m_Ph.spaceId));
}

void TstFilesTree::renameUpdatesStoredName()
{
    const QModelIndex docs = find(m_P.spaceId, {QStringLiteral("docs")});
    const QModelIndex file2 = find(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("file2")});
    // The same node object is asked before and after the rename, so the check shows that its own
    // path follows and not merely that of a node built again.
    auto *node = static_cast<CTreeItemSpaceBase *>(file2.internalPointer());
    const QString root = CGuiFilesFixture::rootOf(QStringLiteral("Projects"));
    QCOMPARE(node->fileSysPath(), root + QStringLiteral("docs/file2"));
    select({docs});
    // Renames docs in the tree only. What was derived from the folder's name has to follow for the
    // rows below it: the parent path, the node's path and the URLs for the clipboard.
    m_C->onRenameSelected(QStringLiteral("papers"));
    QCOMPARE(docs.data().toString(), QStringLiteral("papers"));
    QCOMPARE(file2.data(QV_PARENT_FS_PATH).toString(), root + QStringLiteral("papers/"));
    QCOMPARE(node->fileSysPath(), root + QStringLiteral("papers/file2"));
    std::unique_ptr<QFileMimeData> urls(model()->mimeDataWithURLs({file2}));
    QCOMPARE(urls->urls().value(0).toLocalFile(), root + QStringLiteral("papers/file2"));
    QSignalSpy renamed(m_C.get(), &CFileModelController::doRenameDirectory);
    // Sends the request for the selected folder. The new name is its fourth argument, taken from
    // the name stored a moment ago.
    m_C->onRename();
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.first().at(3).toString(), QStringLiteral("papers"));
}

void TstFilesTree::deleteFinallyKeepsPersistentRows()
{
    const QModelIndex old = find(m_P.spaceId, {QStringLiteral("#trash"), QStringLiteral("old.txt")});
    const QModelIndex gone = find(m_P.spaceId, {QStringLiteral("#trash"), QStringLiteral("gone.txt")});
    // Both rows lie in the same trash, so clearing it during the request removes everything the
    // controller still has to take out of the tree.
    select({old, gone});
    // A receiver that refreshes the trash while the requests go out: the later removal skips the
    // rows already gone instead of touching deleted nodes.
    int calls = 0;
    // Connected before the spy. The counter lets only the first request clear the trash, so a
    // further one would not do it again.
    const QMetaObject::Connection c
        = connect(m_C.get(), &CFileModelController::doDeleteFileFinally, this, [&]() {
              if (++calls == 1)
                  model()->clearTrash(model()->getTrash(m_P.spaceId));
          });
    QSignalSpy finally(m_C.get(), &CFileModelController::doDeleteFileFinally);
    m_C->onDeleteFileFinally();
    // The function uses local variables by reference and the controller lives on, so the
    // connection has to end before they do.
    disconnect(c);
    // One request for the two files, not one for each.
    QCOMPARE(finally.count(), 1);
    QCOMPARE(model()->rowCount(model()->getTrash(m_P.spaceId)), 0);
}

void TstFilesTree::pathsAndDoubleClicks()
{
    const QString root = CGuiFilesFixture::rootOf(QStringLiteral("Projects"));
    const QModelIndex sub = find(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("sub")});
    const QModelIndex deep
        = find(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("sub"), QStringLiteral("deep.txt")});
    const QModelIndex top = find(m_P.spaceId, {QStringLiteral("top.txt")});
    const QModelIndex trash = find(m_P.spaceId, {QStringLiteral("#trash")});
    // A folder's path ends with a separator, a file's does not, and the trash has no place in the
    // space folder and gives an empty text.
    QCOMPARE(m_C->getPathForIndex(sub), root + QStringLiteral("docs/sub/"));
    QCOMPARE(m_C->getPathForIndex(deep), root + QStringLiteral("docs/sub/deep.txt"));
    QCOMPARE(m_C->getPathForIndex(top), root + QStringLiteral("top.txt"));
    QCOMPARE(m_C->getPathForIndex(trash), QString());
    QSignalSpy open(m_C.get(), &CFileModelController::doOpenFile);
    QSignalSpy download(m_C.get(), &CFileModelController::doFileDownload);
    // Three clicks, two answers: top.txt has a version in the folder and is opened, the too-long
    // file has none and is downloaded, and the trash does neither.
    m_C->ondoubleClicked(viewIndex(top));
    m_C->ondoubleClicked(viewIndex(find(m_P.spaceId, {tooLongName()})));
    m_C->ondoubleClicked(viewIndex(trash));
    QCOMPARE(open.count(), 1);
    // Besides the ids the receiver gets the full path, so it can open the file without asking the
    // tree.
    QCOMPARE(open.first(),
        QList<QVariant>(
            {m_P.spaceId, m_P.fileId("GTOP"), m_P.versionId("VT3"), root + QStringLiteral("top.txt")}));
    QCOMPARE(download.count(), 1);
    QCOMPARE(download.first().at(1).toUInt(), m_P.fileId("GLONG"));
}

void TstFilesTree::selectionReportsFiles()
{
    QSignalSpy files(m_C.get(), &CFileModelController::doSetVersionModelFileIDs);
    QSignalSpy side(m_C.get(), &CFileModelController::doUpdateSideWindow);
    const QModelIndex top = find(m_P.spaceId, {QStringLiteral("top.txt")});
    const QModelIndex jpg = find(m_Ph.spaceId, {QStringLiteral("p.jpg")});
    // A file of each space and a folder. The folder has no versions to show and must not appear
    // among the reported files.
    select({top, jpg, find(m_P.spaceId, {QStringLiteral("docs")})});
    QVERIFY(files.count() > 0);
    using Pairs = QList<QPair<quint32, quint32>>;
    // The last report is the one with all rows selected. In these pairs the file comes first and
    // the space second, while the request signals name the space first.
    QCOMPARE(files.last().at(0).value<Pairs>(),
        Pairs({qMakePair(m_P.fileId("GTOP"), m_P.spaceId), qMakePair(m_Ph.fileId("GPJPG"), m_Ph.spaceId)}));
    // With several rows selected the side window is given the first one, and getSelectedIDs()
    // below answers with the same row.
    QCOMPARE(side.last().at(0).toModelIndex(), top);
    quint32 space = 0;
    quint32 item = 0;
    QVERIFY(m_C->getSelectedIDs(space, item));
    QCOMPARE(item, m_P.fileId("GTOP"));
    // Two of the three rows belong to the first space; the set names it once.
    QCOMPARE(m_C->getSelectedSpaceIDs(), QSet<quint32>({m_P.spaceId, m_Ph.spaceId}));
    // Everything deselected: the first space becomes the selection.
    m_C->getSelectionModel()->clearSelection();
    // The selection is never reported as empty here: one index comes back, and it is a space row.
    QCOMPARE(m_C->selectedIndexesFromProxy().size(), 1);
    QCOMPARE(
        m_C->selectedIndexesFromProxy().first().data(QV_ITEM_TYPE).toInt(), int(CTreeItemSpaceBase::SPACE));
}

// Creates the QApplication that the view and the clipboard need, and runs the slots. The moc file
// is included below because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TstFilesTree)
#include "tst_filestree.moc"
