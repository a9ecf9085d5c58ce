// The versions list: the version model and its file filter under the model tester, a file with
// comments and a published version, conflicting versions, the cache, refreshes by folder, new
// meta entries, the controller's state getters and commands, and the delegate's row heights.
#include "GuiFilesSupport.h"

#include "QV2DataModules/CVersionModelController.h"
#include "dbapi/CVersionMetaEntry.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

#include <memory>

using namespace GuiFilesTest;
using DBAPITest::SSeeded;

// Runs one version controller over a seeded database and checks what its proxy model, selection,
// signals and delegate give back. The fixture, the seeded ids and the controller live for the
// whole run, while init() empties the model and the list of shown files before each test. A test
// therefore first calls getVersionsForFile() to load a file and, if it looks at the proxy, then
// onNewFileProxyIDS() to let that file through the filter. Two model testers watch the source
// model and the proxy during all of this. Versions stand newest first, so row 0 of top.txt is
// version 3.
class TstVersionsList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void fileWithCommentsAndPublication();
    void cacheReadsOnce();
    void conflictingVersions();
    void stateAndCommands();
    void refreshByFolder();
    // QtTest pairs this with the test of the same name by the _data suffix and runs that test once
    // for each row, with init() before each run.
    void choiceSurvivesReadingAgain_data();
    void choiceSurvivesReadingAgain();
    void newMetaEntry();
    void commentsWrap();

private:
    QModelIndex proxyFile(quint32 fileID);
    void select(const QList<QModelIndex> &rows);
    // Adds a meta entry to a version of top.txt; the file is fixed to GTOP, so the version must be
    // one of its own.
    bool addMeta(const QByteArray &version, const QString &name, const QString &value, double created);

    std::unique_ptr<CGuiFilesFixture> m_F;
    SSeeded m_P;
    std::unique_ptr<CVersionModelController> m_C;
    // Declared after the controller, as both testers watch models that it owns.
    std::unique_ptr<QAbstractItemModelTester> m_ModelTester;
    std::unique_ptr<QAbstractItemModelTester> m_ProxyTester;
};

bool TstVersionsList::addMeta(
    const QByteArray &version, const QString &name, const QString &value, double created)
{
    // GlobalID is made of the name and the version id, so one version can take several entries
    // here as long as their names differ. The time is written in fixed format without decimals:
    // 1600000001000.0 goes in as 1600000001000, where the default number format could turn to an
    // exponent.
    return m_F->db().exec(
        QStringLiteral("INSERT INTO tbl_versionmeta (SpaceID, VersionID, FileID, Type, Name, Value, "
                       "Created, CreatorID, GlobalID) VALUES (%1, %2, %3, 'QVMeta', '%4', '%5', "
                       "%6, 'DEVICE', 'VM-%4-%2')")
            .arg(m_P.spaceId)
            .arg(m_P.versionId(version))
            .arg(m_P.fileId("GTOP"))
            .arg(name, value)
            .arg(created, 0, 'f', 0));
}

// Finds the file's top row by its id instead of by position, since a filter and refreshes change
// which row a file has. Gives an invalid index when the filter hides the file.
QModelIndex TstVersionsList::proxyFile(quint32 fileID)
{
    QAbstractItemModel *proxy = m_C->getModel();
    for (int row = 0; row < proxy->rowCount(); ++row) {
        const QModelIndex index = proxy->index(row, 0);
        if (index.data(QV_VERSION_FILE_ID).toUInt() == fileID)
            return index;
    }
    return QModelIndex();
}

void TstVersionsList::select(const QList<QModelIndex> &rows)
{
    // clearSelection() leaves the current index alone, so a test that depends on the current row
    // has to set it itself. An empty list ends with nothing selected.
    m_C->getSelectionModel()->clearSelection();
    // The Rows flag widens the selection to all columns, which selectedRows() needs to count a row
    // as selected.
    for (const QModelIndex &row : rows)
        m_C->getSelectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TstVersionsList::initTestCase()
{
    // The C locale keeps sizes and times the same on any machine; the expected "2.5 KB" needs its
    // decimal point.
    QLocale::setDefault(QLocale::c());
    m_F = std::make_unique<CGuiFilesFixture>("guiversions");
    // A failure in this function makes QtTest skip the test functions, so they need not check the
    // fixture again.
    QVERIFY(m_F->isValid());
    m_P = m_F->addSpace(projectsSpace());
    QVERIFY(m_P.spaceId);
    // top.txt: version 3 carries a long comment and its public URL (the name written in lower
    // case); version 2 a short comment and a public URL as the program writes it.
    const QString longComment = QStringLiteral("This comment is long enough to wrap over the width of the "
                                               "list: it tells what changed in the third version and why.");
    QVERIFY(addMeta("VT3", QStringLiteral("Comment"), longComment, 1600000001000.0));
    QVERIFY(addMeta(
        "VT3", QStringLiteral("publicurl"), QStringLiteral("https://example.org/p/3"), 1600000002000.0));
    QVERIFY(addMeta("VT2", QStringLiteral("comment"), QStringLiteral("short"), 1600000003000.0));
    QVERIFY(addMeta(
        "VT2", QStringLiteral("PublicURL"), QStringLiteral("https://example.org/p/2"), 1600000004000.0));
    m_C = std::make_unique<CVersionModelController>();
    // Set before anything is loaded, since the model reads the versions from this database.
    m_C->versionModel()->setDataBaseName(m_F->db().dataBaseName());
    // In QtTest mode a broken model rule fails the running test instead of only being logged.
    m_ModelTester = std::make_unique<QAbstractItemModelTester>(
        m_C->versionModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_ProxyTester = std::make_unique<QAbstractItemModelTester>(
        m_C->getModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Pins the numbers themselves: the tests below compare item types with plain figures, such as
    // 3 for a meta entry.
    QCOMPARE(CVersionModelController::cRoleItemType, 55);
    QCOMPARE(CVersionModelController::cRoleIsComment, 62);
    QCOMPARE(CVersionModelController::cItemTypeMeta, 3);
}

void TstVersionsList::init()
{
    // Without the reset, files loaded by an earlier test would still be cached, and counts such as
    // the two rows in refreshByFolder() would be off.
    m_C->onResetVersionModel();
    m_C->onNewFileProxyIDS({});
}

void TstVersionsList::cleanupTestCase()
{
    // The testers go before the controller whose models they watch, and the database goes last,
    // after its reader.
    m_ProxyTester.reset();
    m_ModelTester.reset();
    m_C.reset();
    m_F.reset();
}

void TstVersionsList::fileWithCommentsAndPublication()
{
    QVERIFY(m_C->getVersionsForFile(m_P.fileId("GTOP"), m_P.spaceId));
    // Cached but not selected: nothing shows.
    QCOMPARE(m_C->getModel()->rowCount(), 0);
    m_C->onNewFileProxyIDS({m_P.fileId("GTOP")});
    const QModelIndex file = proxyFile(m_P.fileId("GTOP"));
    QVERIFY(file.isValid());
    // The leading space is part of the text the model gives for a file.
    QCOMPARE(file.data().toString(), QStringLiteral(" top.txt"));
    // Item type 1 is a file row; the meta rows further down have type 3.
    QCOMPARE(file.data(QV_VERSION_ITEM_TYPE).toInt(), 1);
    QVERIFY(file.data(QV_VERSION_PUBLISHED).toBool());
    QCOMPARE(file.data(QV_VERSION_PATH).toString(), QStringLiteral("/"));
    QAbstractItemModel *proxy = m_C->getModel();
    QCOMPARE(proxy->rowCount(file), 3);
    QStringList labels;
    for (int row = 0; row < 3; ++row)
        labels << proxy->index(row, 0, file).data().toString();
    QCOMPARE(labels,
        QStringList({QStringLiteral("Version 3"), QStringLiteral("Version 2"), QStringLiteral("Version 1")}));
    const QModelIndex v3 = proxy->index(0, 0, file);
    QCOMPARE(v3.sibling(0, 4).data().toString(), QStringLiteral("2"));
    QCOMPARE(v3.sibling(0, 1).data().toString(), QStringLiteral("2.5 KB"));
    // The time to the second, as the conflict dialog shows it: two versions of one minute differ.
    const QString made = v3.sibling(0, 2).data().toString();
    QVERIFY2(
        QRegularExpression(QStringLiteral("\\d:\\d\\d:\\d\\d")).match(made).hasMatch(), qPrintable(made));
    QVERIFY(v3.data(QV_VERSION_IS_CURRENT).toBool());
    QVERIFY(v3.data(QV_VERSION_IN_FS).toBool());
    // 75 is QFont::Bold on the weight scale of Qt 5: the current version is shown bold.
    QCOMPARE(v3.data(Qt::FontRole).value<QFont>().weight(), 75);
    QVERIFY(v3.data(QV_VERSION_PUBLISHED).toBool());
    QCOMPARE(proxy->rowCount(v3), 2);
    QStringList metas;
    for (int row = 0; row < 2; ++row) {
        const QModelIndex meta = proxy->index(row, 0, v3);
        QCOMPARE(meta.data(QV_VERSION_ITEM_TYPE).toInt(), 3);
        QCOMPARE(meta.data(QV_VERSION_FILE_ID).toUInt(), m_P.fileId("GTOP"));
        // Joins label, the first 14 characters of the value and the comment flag into one string.
        // The long comment gives "Comment (me)|This comment i|true".
        metas << meta.data().toString() + QLatin1Char('|') + meta.sibling(row, 1).data().toString().left(14)
                + QLatin1Char('|') + meta.data(QV_VERSION_IS_COMMENT).toString();
    }
    // Sorted so that the check does not depend on the order of entries below a version.
    metas.sort();
    QCOMPARE(metas,
        QStringList({QStringLiteral("Comment (me)|This comment i|true"),
            QStringLiteral("Public URL: (me)|https://exampl|false")}));
    // Published by the list, but the exact test of the program's own entries sees only version 2.
    QVERIFY(!m_C->getVersionIsPublished(m_P.fileId("GTOP"), m_P.versionId("VT3")));
    // The entry of version 3 is named publicurl and that of version 2 PublicURL; the letter case
    // is what makes the two answers differ.
    QVERIFY(m_C->getVersionIsPublished(m_P.fileId("GTOP"), m_P.versionId("VT2")));
    QVERIFY(!m_C->getVersionIsPublished(m_P.fileId("GTOP"), m_P.versionId("VT1")));
    // Version 1 has no meta entries.
    QVERIFY(!proxy->hasChildren(proxy->index(2, 0, file)));
}

void TstVersionsList::cacheReadsOnce()
{
    QVERIFY(m_C->getVersionsForFile(m_P.fileId("GTOP"), m_P.spaceId));
    // The spy starts after the first load, so it would count only rows inserted by a second
    // reading.
    QSignalSpy inserted(m_C->versionModel(), &QAbstractItemModel::rowsInserted);
    QVERIFY(m_C->getVersionsForFile(m_P.fileId("GTOP"), m_P.spaceId));
    QCOMPARE(inserted.count(), 0);
    // A folder has no versions; an unknown file none either.
    QVERIFY(!m_C->getVersionsForFile(m_P.fileId("GDOCS"), m_P.spaceId));
    QVERIFY(!m_C->getVersionsForFile(999999, m_P.spaceId));
    QCOMPARE(inserted.count(), 0);
    // The last file asked for becomes the shown one even when the call found no versions for it.
    QCOMPARE(m_C->shownFileID(), 999999u);
}

void TstVersionsList::conflictingVersions()
{
    QVERIFY(m_C->getVersionsForFile(m_P.fileId("GC"), m_P.spaceId));
    m_C->onNewFileProxyIDS({m_P.fileId("GC")});
    const QModelIndex file = proxyFile(m_P.fileId("GC"));
    QAbstractItemModel *proxy = m_C->getModel();
    QCOMPARE(proxy->rowCount(file), 3);
    QStringList marks;
    for (int row = 0; row < 3; ++row) {
        const QModelIndex v = proxy->index(row, 0, file);
        marks << v.data().toString() + QLatin1Char('=') + v.data(QV_VERSION_CONFLICTED).toString();
        // A background is set exactly on the conflicted versions; the others must give an invalid
        // value, not some default colour.
        QCOMPARE(v.data(Qt::BackgroundRole).isValid(), v.data(QV_VERSION_CONFLICTED).toBool());
    }
    QCOMPARE(marks,
        QStringList({QStringLiteral("Version 3=true"), QStringLiteral("Version 2=true"),
            QStringLiteral("Version 1=false")}));
}

void TstVersionsList::stateAndCommands()
{
    QVERIFY(m_C->getVersionsForFile(m_P.fileId("GTOP"), m_P.spaceId));
    m_C->onNewFileProxyIDS({m_P.fileId("GTOP")});
    QAbstractItemModel *proxy = m_C->getModel();
    const QModelIndex file = proxyFile(m_P.fileId("GTOP"));
    const QModelIndex v3 = proxy->index(0, 0, file);
    const QModelIndex v2 = proxy->index(1, 0, file);
    const QModelIndex meta = proxy->index(0, 0, v3);
    quint32 fileID = 0, versionID = 0, itemType = 0;
    // The flags start as true, so the check for false after the meta row is chosen proves that the
    // getter cleared them.
    bool archived = true, deleted = true, published = true, isCurrent = true, inFS = true, conflicted = true;
    select({});
    QVERIFY(!m_C->getSelectedVersionState(
        fileID, versionID, itemType, archived, deleted, published, isCurrent, inFS, conflicted));
    QCOMPARE(itemType, 0u);
    // A meta row reports the version and file it hangs under, but none of that version's flags:
    // version 3 is current and published, yet both come back false.
    select({meta});
    QVERIFY(m_C->getSelectedVersionState(
        fileID, versionID, itemType, archived, deleted, published, isCurrent, inFS, conflicted));
    QCOMPARE(itemType, 3u);
    QCOMPARE(versionID, m_P.versionId("VT3"));
    QCOMPARE(fileID, m_P.fileId("GTOP"));
    QVERIFY(!archived && !deleted && !published && !isCurrent && !inFS && !conflicted);
    select({v3});
    QVERIFY(m_C->getSelectedVersionState(
        fileID, versionID, itemType, archived, deleted, published, isCurrent, inFS, conflicted));
    QVERIFY(archived && published && isCurrent && inFS && !deleted && !conflicted);
    QVERIFY(m_C->getSelectedVersionIsPublished());
    select({v3, v2});
    // With two rows chosen the answer is false, although both versions are published.
    QVERIFY(!m_C->getSelectedVersionIsPublished());
    QSignalSpy current(m_C.get(), &CVersionModelController::doSelectedVForCurrent);
    QSignalSpy solve(m_C.get(), &CVersionModelController::doSelectedVForSolveConflict);
    m_C->onGetSelectedVersionForCurrent();
    m_C->onGetSelectedVersionForSolveConf();
    // One signal for each chosen version here, but a single one for solving the conflict, because
    // both versions belong to the same file.
    QCOMPARE(current.count(), 2);
    QCOMPARE(current.at(0), QList<QVariant>({m_P.spaceId, m_P.versionId("VT3"), m_P.fileId("GTOP")}));
    QCOMPARE(solve.count(), 1);
    QSignalSpy open(m_C.get(), &CVersionModelController::doVersionOpen);
    select({file});
    m_C->onVersionOpen();
    select({v2});
    m_C->onVersionOpen();
    QCOMPARE(open.count(), 2);
    // Opening the file row opens version 3 and passes the folder; opening a version row passes its
    // own id and an empty path.
    QCOMPARE(open.at(0),
        QList<QVariant>({m_P.spaceId, m_P.fileId("GTOP"), m_P.versionId("VT3"), QStringLiteral("/")}));
    QCOMPARE(open.at(1), QList<QVariant>({m_P.spaceId, m_P.fileId("GTOP"), m_P.versionId("VT2"), QString()}));
    QSignalSpy unpublish(m_C.get(), &CVersionModelController::doUnPublishVersion);
    // Version 2 is still selected from the step above, and here the folder is passed for a version
    // row too.
    m_C->onGetSelectedVersionForUnPublish();
    QCOMPARE(unpublish.count(), 1);
    QCOMPARE(unpublish.first().at(3).toString(), QStringLiteral("/"));
    QCOMPARE(unpublish.first().at(4).toBool(), false);
}

void TstVersionsList::refreshByFolder()
{
    QVERIFY(m_C->getVersionsForFile(m_P.fileId("GTOP"), m_P.spaceId));
    QVERIFY(m_C->getVersionsForFile(m_P.fileId("GF2"), m_P.spaceId));
    // Read from the source model, so no file has to be let through the filter. The order is that
    // of loading: GTOP, then GF2.
    QCOMPARE(m_C->versionModel()->index(0, 0).data(QV_VERSION_FILE_ID).toUInt(), m_P.fileId("GTOP"));
    QSignalSpy changed(m_C.get(), &CVersionModelController::doVersionsChanged);
    m_C->onUpdateVersionsByPath(m_P.spaceId, QStringLiteral("/docs"));
    QCOMPARE(changed.count(), 0);
    // Only GTOP is read again: the rows go from GTOP, GF2 to GF2, GTOP, with one signal.
    m_C->onUpdateVersionsByPath(m_P.spaceId, QStringLiteral("/"));
    QCOMPARE(changed.count(), 1);
    // The refreshed file went to the end.
    QCOMPARE(m_C->versionModel()->rowCount(), 2);
    QCOMPARE(m_C->versionModel()->index(1, 0).data(QV_VERSION_FILE_ID).toUInt(), m_P.fileId("GTOP"));
}

void TstVersionsList::choiceSurvivesReadingAgain_data()
{
    QTest::addColumn<QString>("read");
    // A version arrived in the file's folder: the folder's files are read again.
    QTest::newRow("its folder read again") << "folder";
    // The files tree chose the same file again (it was read again itself).
    QTest::newRow("the same file shown again") << "file";
}

// The person's choice in the versions list survives the list being read again: the chosen
// version (by its id, wherever its row went) is still the chosen one, and the command the person
// clicks next acts on it.
void TstVersionsList::choiceSurvivesReadingAgain()
{
    QFETCH(QString, read);
    QVERIFY(m_C->getVersionsForFile(m_P.fileId("GC"), m_P.spaceId));
    QVERIFY(m_C->getVersionsForFile(m_P.fileId("GTOP"), m_P.spaceId));
    m_C->onNewFileProxyIDS({m_P.fileId("GC"), m_P.fileId("GTOP")});
    QAbstractItemModel *proxy = m_C->getModel();
    const QModelIndex conflicted = proxy->index(1, 0, proxyFile(m_P.fileId("GC")));
    QVERIFY(conflicted.data(QV_VERSION_CONFLICTED).toBool());
    // The id is kept rather than the index, since reading again can replace the rows and leave the
    // index invalid.
    const quint32 chosen = conflicted.data(QV_VERSION_ID).toUInt();
    QVERIFY(chosen);
    select({conflicted});
    // NoUpdate moves the current index without touching the selection, so both are set and both
    // can be checked afterwards.
    m_C->getSelectionModel()->setCurrentIndex(conflicted, QItemSelectionModel::NoUpdate);

    if (read == QLatin1String("folder")) {
        QSignalSpy changed(m_C.get(), &CVersionModelController::doVersionsChanged);
        m_C->onUpdateVersionsByPath(m_P.spaceId, QStringLiteral("/"));
        QCOMPARE(changed.count(), 1);
    } else {
        m_C->onNewFileProxyIDS({m_P.fileId("GC"), m_P.fileId("GTOP")});
    }

    // selectedRows() returns only rows selected in all columns, so a choice restored for a single
    // cell would fail here.
    const QModelIndexList rows = m_C->getSelectionModel()->selectedRows(0);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().data(QV_VERSION_ID).toUInt(), chosen);
    QCOMPARE(rows.first().data(QV_VERSION_FILE_ID).toUInt(), m_P.fileId("GC"));
    QCOMPARE(m_C->getSelectionModel()->currentIndex().data(QV_VERSION_ID).toUInt(), chosen);
    // Created after the reading, so it counts only the signal of the command itself.
    QSignalSpy solve(m_C.get(), &CVersionModelController::doSelectedVForSolveConflict);
    m_C->onGetSelectedVersionForSolveConf();
    QCOMPARE(solve.count(), 1);
    QCOMPARE(solve.first(), QList<QVariant>({m_P.spaceId, m_P.fileId("GC")}));
}

void TstVersionsList::newMetaEntry()
{
    QVERIFY(m_C->getVersionsForFile(m_P.fileId("GTOP"), m_P.spaceId));
    m_C->onNewFileProxyIDS({m_P.fileId("GTOP")});
    // This index is used again after the insert; the new row goes below it and does not move it.
    const QModelIndex v1 = m_C->getModel()->index(2, 0, proxyFile(m_P.fileId("GTOP")));
    QCOMPARE(m_C->getModel()->rowCount(v1), 0);
    QVERIFY(m_C->addVersionMeta(QStringLiteral("GMETA-NEW"), m_P.spaceId, m_P.versionId("VT1"),
        m_P.fileId("GTOP"), QStringLiteral("DEVICE"), QDateTime::fromMSecsSinceEpoch(1600000009000, Qt::UTC),
        QStringLiteral("Comment"), QStringLiteral("added"), QStringLiteral("QVMeta")));
    QCOMPARE(m_C->getModel()->rowCount(v1), 1);
    // The parentheses are empty for an entry added this way, while entries loaded from the
    // database show "(me)".
    QCOMPARE(m_C->getModel()->index(0, 0, v1).data().toString(), QStringLiteral("Comment ()"));
    // The entry must reach the database as well as the model, with its time stored in
    // milliseconds.
    QCOMPARE(
        m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_versionmeta WHERE GlobalID = 'GMETA-NEW' "
                                       "AND Created = 1600000009000")),
        1LL);
    // init() clears the model but not the database, and other tests rely on version 1 having no
    // meta entries.
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_versionmeta WHERE GlobalID = 'GMETA-NEW'")));
}

void TstVersionsList::commentsWrap()
{
    QVERIFY(m_C->getVersionsForFile(m_P.fileId("GTOP"), m_P.spaceId));
    m_C->onNewFileProxyIDS({m_P.fileId("GTOP")});
    QTreeView tree;
    tree.setModel(m_C->getModel());
    // Must follow setModel(), which gives the view a selection model of its own; the controller's
    // has to replace it.
    tree.setSelectionModel(m_C->getSelectionModel());
    tree.setItemDelegate(m_C->getDelegate());
    // The delegate takes the width to wrap at from this tree: the style option passed to
    // sizeHint() below is empty, yet the height follows the tree's size.
    m_C->setVersionTree(&tree);
    tree.resize(900, 400);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    // Rows under a collapsed parent have an empty visualRect(), so the last check needs the tree
    // expanded.
    tree.expandAll();
    const QModelIndex file = proxyFile(m_P.fileId("GTOP"));
    const QModelIndex v3 = m_C->getModel()->index(0, 0, file);
    QModelIndex comment;
    // Version 3 also has a public URL entry, so the comment is found by its role and not by its
    // row.
    for (int row = 0; row < 2; ++row) {
        if (m_C->getModel()->index(row, 0, v3).data(QV_VERSION_IS_COMMENT).toBool())
            comment = m_C->getModel()->index(row, 0, v3);
    }
    QVERIFY(comment.isValid());
    const QModelIndex v2 = m_C->getModel()->index(1, 0, file);
    QModelIndex shortComment;
    for (int row = 0; row < 2; ++row) {
        if (m_C->getModel()->index(row, 0, v2).data(QV_VERSION_IS_COMMENT).toBool())
            shortComment = m_C->getModel()->index(row, 0, v2);
    }
    QVERIFY(shortComment.isValid());
    QStyleOptionViewItem option;
    const int wide = m_C->getDelegate()->sizeHint(option, comment).height();
    const int oneLine = m_C->getDelegate()->sizeHint(option, shortComment).height();
    tree.resize(300, 400);
    // Polled, because the resize may take effect only once events are processed. At 300 pixels the
    // long comment needs more lines than at 900.
    QTRY_VERIFY(m_C->getDelegate()->sizeHint(option, comment).height() > wide);
    // The short comment keeps its height, which shows that the growth comes from wrapping and not
    // from taller rows in general.
    QCOMPARE(m_C->getDelegate()->sizeHint(option, shortComment).height(), oneLine);
    // The view took the new heights without a paint doing the layout.
    QTRY_VERIFY(tree.visualRect(comment).height() > wide);
}

// Creates the QApplication that the tree view and the delegate need before running the tests.
QTEST_MAIN(TstVersionsList)
#include "tst_versionslist.moc"
