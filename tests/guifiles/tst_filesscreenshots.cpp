// Pictures of the files tree and the versions list for a person to look at: the tree with its
// row states and the too-long rows, the drop indicator over a folder and below a file, and the
// versions list with a wrapped comment. Saved under the build tree's screenshots folder.
#include "GuiFilesSupport.h"

#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CPathTooLongDelegate.h"
#include "QV2DataModules/CRowTreeFileItem.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "QV2DataModules/CVersionModelController.h"
#include "gui/forms/CColumnFit.h"
#include "spaceFacts/CSpaceController.h"

#include <QApplication>
#include <QDir>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QtTest>

#include <memory>

using namespace GuiFilesTest;
using DBAPITest::SSeeded;

// The tests share one seeded database and one visible tree, and Qt Test runs them in the order
// declared. Expanded rows and the selection carry over from one picture to the next, so a test
// that changes more than that puts it back at its end.
class TstFilesScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void treeWithStates();
    void spaceRowWithWaitingWork_data();
    void spaceRowWithWaitingWork();
    void dropIndicator_data();
    void dropIndicator();
    void versionsWithComments();
    void stateBelowTheRows();

private:
    void save(QWidget *widget, const QString &name);
    QModelIndex find(quint32 spaceID, const QStringList &names);

    std::unique_ptr<CGuiFilesFixture> m_F;
    SSeeded m_P;
    SSeeded m_Ph;
    std::unique_ptr<CFileModelController> m_C;
};

// A failing QVERIFY leaves this function alone; the calling test is marked as failed but goes on.
// grab() paints the widget anew, so it also counts as the one paint that uses up the drop
// indicator.
void TstFilesScreenshots::save(QWidget *widget, const QString &name)
{
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    const QString path = QStringLiteral(QV_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
    const QPixmap picture = widget->grab();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(path));
}

// Walks down from the space's row by displayed names and expands every row on the way, so callers
// also use it just to open a branch. Without names it gives the space's own row, and a name not
// found gives an invalid index. The result belongs to the file model: it must go through
// getMappedFromProxy() before the view or the selection can use it.
QModelIndex TstFilesScreenshots::find(quint32 spaceID, const QStringList &names)
{
    CTreeModelFiles *model = CExternalFileController::s_FileModel;
    QModelIndex current = model->getSpaceIndexByID(spaceID);
    m_C->getTreeViewFiles()->expand(m_C->getMappedFromProxy(current));
    for (const QString &name : names) {
        QModelIndex next;
        for (int row = 0; row < model->rowCount(current); ++row) {
            const QModelIndex child = model->index(row, 0, current);
            // The trash is found by its item type, so the tests need not know the name it is shown
            // with.
            if (child.data().toString() == name
                || (name == QLatin1String("#trash")
                    && child.data(QV_ITEM_TYPE).toInt() == CTreeItemSpaceBase::SPACE_TRASH))
                next = child;
        }
        if (!next.isValid())
            return QModelIndex();
        current = next;
        m_C->getTreeViewFiles()->expand(m_C->getMappedFromProxy(current));
    }
    return current;
}

void TstFilesScreenshots::initTestCase()
{
    // The pictures show dates and numbers as a person of the catalogue's language reads them.
#ifdef QV_TEST_LANGUAGE
    QLocale::setDefault(QLocale(QStringLiteral(QV_TEST_LANGUAGE)));
#else
    // Without a set language the C locale keeps the pictures independent of the machine's
    // settings.
    QLocale::setDefault(QLocale::c());
#endif
    m_F = std::make_unique<CGuiFilesFixture>("guiscreenshots");
    QVERIFY(m_F->isValid());
    m_P = m_F->addSpace(projectsSpace());
    SSpaceDesc photos = photosSpace();
    // A space that is being joined shows its state and no rows.
    photos.columns.insert(QStringLiteral("SyncStatus"), 1);
    m_Ph = m_F->addSpace(photos);
    QVERIFY(m_P.spaceId && m_Ph.spaceId);
    // Takes the file with the long name and file10 out of the folder, giving the picture rows that
    // are not present on disk. This has to happen before onInitModel() loads the rows.
    QVERIFY(m_F->db().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 0 WHERE ID IN (%1, %2)")
                               .arg(m_P.fileId("GLONG"))
                               .arg(m_P.fileId("GF10"))));
    m_C = std::make_unique<CFileModelController>();
    CExternalFileController::s_FileModel->setDataBaseName(m_F->db().dataBaseName());
    m_C->onInitModel();
    CTreeViewFiles *view = m_C->getTreeViewFiles();
    // Answers 0 whatever is asked, so the drop in dropIndicator() does not depend on the program's
    // own check.
    view->setActionCheck([](const QString &, quint32, const QList<quint32> &) { return 0; });
    view->resize(760, 520);
    view->setColumnWidth(0, 330);
    view->setColumnWidth(1, 80);
    view->setColumnWidth(2, 60);
    view->setColumnWidth(3, 130);
    view->show();
    // The pictures and row positions need a window that has been laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TstFilesScreenshots::cleanupTestCase()
{
    // The file controller goes before the fixture, whose database and space controller it works
    // with. It is missing when the set-up failed early.
    if (m_C)
        m_C->finalize();
    m_C.reset();
    m_F.reset();
}

void TstFilesScreenshots::treeWithStates()
{
    // These three calls are made for the rows they expand; their results are not needed.
    find(m_P.spaceId, {QStringLiteral("docs"), QStringLiteral("sub")});
    find(m_P.spaceId, {QStringLiteral("#trash")});
    find(m_Ph.spaceId, {});
    const QModelIndex longRow = find(m_P.spaceId, {tooLongName()});
    QVERIFY(longRow.isValid());
    QVERIFY(CPathTooLongDelegate::isMarkedTooLong(longRow, false));
    // The opposite case: a file with a short name must not carry the mark.
    QVERIFY(!CPathTooLongDelegate::isMarkedTooLong(find(m_P.spaceId, {QStringLiteral("top.txt")}), false));
    m_C->getSelectionModel()->select(m_C->getMappedFromProxy(find(m_P.spaceId, {QStringLiteral("top.txt")})),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    save(m_C->getTreeViewFiles(), QStringLiteral("filestree-states"));
}

// A silent space is also passed in the first set of onDepotStates(), which gives the picture of a
// lost connection. The row tags become part of the file names, hence no spaces in them.
void TstFilesScreenshots::spaceRowWithWaitingWork_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("selected");
    QTest::newRow("waiting") << false << false;
    QTest::newRow("waiting-selected") << false << true;
    QTest::newRow("connection-lost") << true << false;
}

// The space row says that its transfers wait and when they are tried next, after its name.
void TstFilesScreenshots::spaceRowWithWaitingWork()
{
    QFETCH(bool, silent);
    QFETCH(bool, selected);
    const quint32 space = m_P.spaceId;
    CSpaceController *spaces = m_F->spaces();
    spaces->onSpaceReady(space);
    // The same moment goes to the controller and into the expected text, so the time that passes
    // during the test does not matter.
    const QDateTime next = QDateTime::currentDateTime().addSecs(47);
    spaces->onDepotStates(silent ? QSet<quint32> {space} : QSet<quint32>(), {}, {{space, next}});
    const QModelIndex row = find(space, {});
    QVERIFY(row.isValid());
    // The expected text is put together with the same translation and time helper, so the check
    // holds in any language.
    QCOMPARE(row.data(QV_SPACE_WAITING).toString(),
        QCoreApplication::translate("QObject", "transfers wait, next try at %1")
            .arg(CGuiHelper::nextTimeText(next)));
    // The selection of an earlier test would still be there, so for an unselected row it is moved
    // to the other space.
    m_C->getSelectionModel()->select(m_C->getMappedFromProxy(selected ? row : find(m_Ph.spaceId, {})),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    CTreeViewFiles *view = m_C->getTreeViewFiles();
    // Lets the changed row text and selection reach the view before it is painted.
    view->viewport()->update();
    QCoreApplication::processEvents();
    save(view, QStringLiteral("filestree-space-") + QString::fromLatin1(QTest::currentDataTag()));
    // Takes the waiting state back so that later pictures do not show it.
    spaces->onDepotStates({}, {}, {});
}

void TstFilesScreenshots::dropIndicator_data()
{
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<bool>("line");
    QTest::newRow("frame around a folder") << QStringList({QStringLiteral("docs")}) << false;
    QTest::newRow("line below a file") << QStringList({QStringLiteral("top.txt")}) << true;
}

void TstFilesScreenshots::dropIndicator()
{
    QFETCH(QStringList, target);
    QFETCH(bool, line);
    CTreeViewFiles *view = m_C->getTreeViewFiles();
    const QModelIndex index = find(m_P.spaceId, target);
    QVERIFY(index.isValid());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/user/report.pdf"))});
    // visualRect() is in the viewport's coordinates, which is why the events below are sent to the
    // viewport and not to the view.
    const QPoint pos = view->visualRect(m_C->getMappedFromProxy(index)).center();
    // A drag has to enter before it can move. sendEvent() delivers at once, so the indicator is
    // set when the next line runs.
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QCOMPARE(move.dropAction(), Qt::CopyAction);
    // Read before save(), whose paint clears it.
    const QRect rect = view->dropRect();
    QVERIFY(rect.isValid());
    // QRect counts bottom() as top() + height() - 1, so the two are equal for a rectangle one
    // pixel high, the line. The frame around a folder is higher.
    QCOMPARE(rect.top() == rect.bottom(), line);
    save(view, line ? QStringLiteral("filestree-drop-line") : QStringLiteral("filestree-drop-frame"));
    // One paint shows it; then it is gone until the next move.
    QVERIFY(!view->dropRect().isValid());
    // Ends the drag, so that the next data row starts without one.
    QDragLeaveEvent leave;
    QApplication::sendEvent(view->viewport(), &leave);
}

void TstFilesScreenshots::versionsWithComments()
{
    CVersionModelController versions;
    versions.versionModel()->setDataBaseName(m_F->db().dataBaseName());
    const QString comment
        = QStringLiteral("A comment long enough to wrap: the figures of the third quarter are "
                         "in, the chart on page two is new and the summary was shortened.");
    // Gives version 3 of top.txt two records, a long comment and a public address, which the list
    // shows as two rows below the version.
    QVERIFY(
        m_F->db().exec(QStringLiteral("INSERT INTO tbl_versionmeta (SpaceID, VersionID, FileID, Type, Name, "
                                      "Value, Created, CreatorID, GlobalID) VALUES (%1, %2, %3, 'QVMeta', "
                                      "'Comment', '%4', 1600000001000, 'DEVICE', 'VMS1'), (%1, %2, %3, "
                                      "'QVMeta', 'PublicURL', 'https://example.org/p/3', 1600000002000, "
                                      "'DEVICE', 'VMS2')")
                           .arg(m_P.spaceId)
                           .arg(m_P.versionId("VT3"))
                           .arg(m_P.fileId("GTOP"))
                           .arg(comment)));
    QVERIFY(versions.getVersionsForFile(m_P.fileId("GTOP"), m_P.spaceId));
    versions.onNewFileProxyIDS({m_P.fileId("GTOP")});
    // Declared after the controller, so the tree is destroyed first and never holds models that
    // are gone.
    QTreeView tree;
    tree.setModel(versions.getModel());
    tree.setSelectionModel(versions.getSelectionModel());
    tree.setItemDelegate(versions.getDelegate());
    versions.setVersionTree(&tree);
    tree.resize(560, 300);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    tree.expandAll();
    // The widths the program gives the list where no stored layout was read.
    QVERIFY(CColumnFit::arm(&tree));
    // Row heights depend on the column widths just set, so the rows are laid out again.
    tree.doItemsLayout();
    const QModelIndex v3 = versions.getModel()->index(0, 0, versions.getModel()->index(0, 0));
    // The higher of the two rows is taken, so it does not matter which one holds the comment. More
    // than 17 pixels shows that the text was wrapped; the check is repeated because the layout may
    // settle later.
    QTRY_VERIFY(qMax(tree.visualRect(versions.getModel()->index(0, 0, v3)).height(),
                    tree.visualRect(versions.getModel()->index(1, 0, v3)).height())
        > 17);
    save(&tree, QStringLiteral("versions-comments"));
}

// The connection lost, in a view as narrow as the main window's smallest: the state's name and
// words in the catalogue's language, below the rows.
void TstFilesScreenshots::stateBelowTheRows()
{
    CTreeViewFiles *view = m_C->getTreeViewFiles();
    // Kept so that the view can be given back its size at the end.
    const QSize was = view->size();
    view->resize(600, 420);
    // Expands the space, so that there are rows for the state to stand below.
    find(m_P.spaceId, {});
    view->onChangeBackground(QStringLiteral(":/backgrounds/backgrounds/error.png"));
    view->onChangeStateCaption(QCoreApplication::translate("CAnimatedTray", "Verbindung verloren"));
    view->onChangeBackgroundText(
        QCoreApplication::translate("CAnimatedTray", "Der Registrierungsserver ist nicht erreichbar."));
    save(view, QStringLiteral("filestree-connection-lost"));
    view->onChangeBackground(QStringLiteral(":/backgrounds/backgrounds/sync_off.png"));
    view->onChangeStateCaption(QCoreApplication::translate("CAnimatedTray", "Sync aus"));
    // This state has no description; without the empty text the one of the lost connection would
    // stay in the second picture.
    view->onChangeBackgroundText(QString());
    save(view, QStringLiteral("filestree-sync-off"));
    // Clears the background and the caption too, so the view is left without a state.
    view->onChangeBackground(QString());
    view->onChangeStateCaption(QString());
    view->resize(was);
}

// Starts a QApplication, which the widgets need, and runs the private slots.
QTEST_MAIN(TstFilesScreenshots)
#include "tst_filesscreenshots.moc"
