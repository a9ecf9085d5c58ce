// The main window's menus as the chosen rows set them, wherever the keyboard focus went: the
// Versions menu after a click on "Synchronize" and while a box is up, "Show version details" for a
// version with a comment, "Empty trash" only for a trash that holds files; and the hint of what the
// pointer is on, written in the status bar right of its buttons, never under them.
#include "MainWindowSupport.h"

#include "IniFile/CGlobalData.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CRowTreeFileItem.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "QV2DataModules/CVersionModelController.h"
#include "QV2DataModules/CVersionTreeItem.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/CQVButtonLabel.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

using MainWindowTest::CMainWorld;

class TstMenuStates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void versionsMenuFollowsTheChosenVersion_data();
    void versionsMenuFollowsTheChosenVersion();
    void versionDetailsWhereThereAreSome_data();
    void versionDetailsWhereThereAreSome();
    void emptyTrashOnlyForATrashWithFiles_data();
    void emptyTrashOnlyForATrashWithFiles();
    void hintRightOfTheStatusButtons();

private:
    // The version (by its seeded name) of c.txt chosen in the list as a person clicks it, the file
    // chosen in the tree before; `entry` >= 0: that entry of the version instead.
    QModelIndex chooseVersion(const QByteArray &version, int entry = -1);
    // Opens the Edit menu and its Versions menu as a person does.
    void openEditMenu();

    std::unique_ptr<CMainWorld> m_W;
};

void TstMenuStates::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    m_W = std::make_unique<CMainWorld>("guimenus");
    QVERIFY(m_W->isValid());
    // c.txt's second version carries a comment.
    QVERIFY(m_W->fixture().db().exec(
        QStringLiteral("INSERT INTO tbl_versionmeta (SpaceID, VersionID, FileID, Type, Name, Value, "
                       "Created, CreatorID, GlobalID) VALUES (%1, %2, %3, 'QVMeta', 'Comment', "
                       "'reworded the second paragraph', 1600000001000, 'DEVICE', 'VM-COMMENT-C2')")
            .arg(m_W->projects().spaceId)
            .arg(m_W->projects().versionId("VC2"))
            .arg(m_W->projects().fileId("GC"))));
    m_W->window()->readSettings();
    m_W->window()->resize(700, 640);
    m_W->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_W->window()));
}

void TstMenuStates::cleanupTestCase()
{
    m_W.reset();
}

void TstMenuStates::cleanup()
{
    m_W->versions()->getSelectionModel()->clearSelection();
    emit m_W->window()->form().menuBearbeiten->aboutToHide();
}

QModelIndex TstMenuStates::chooseVersion(const QByteArray &version, int entry)
{
    CVersionModelController *versions = m_W->versions();
    const quint32 file = m_W->projects().fileId("GC");
    const QModelIndex inTree = m_W->find(m_W->projects().spaceId, {QStringLiteral("c.txt")});
    if (!inTree.isValid())
        return QModelIndex();
    m_W->select(inTree);
    if (!versions->getVersionsForFile(file, m_W->projects().spaceId))
        return QModelIndex();
    versions->onNewFileProxyIDS({file});
    QAbstractItemModel *proxy = versions->getModel();
    QModelIndex row;
    for (int f = 0; f < proxy->rowCount() && !row.isValid(); ++f) {
        const QModelIndex fileRow = proxy->index(f, 0);
        for (int v = 0; v < proxy->rowCount(fileRow); ++v) {
            const QModelIndex candidate = proxy->index(v, 0, fileRow);
            if (candidate.data(QV_VERSION_ID).toUInt() == m_W->projects().versionId(version))
                row = candidate;
        }
    }
    if (row.isValid() && entry >= 0)
        row = proxy->index(entry, 0, row);
    if (row.isValid())
        versions->getSelectionModel()->select(
            row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return row;
}

void TstMenuStates::openEditMenu()
{
    CMainFormBase *w = m_W->window();
    emit w->form().menuBearbeiten->aboutToShow();
    if (w->form().menuVersions->isEnabled())
        emit w->form().menuVersions->aboutToShow();
}

void TstMenuStates::versionsMenuFollowsTheChosenVersion_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("the focus in the versions list") << "versions";
    QTest::newRow("the focus on the files") << "files";
    // "Synchronize" clicked after the version was chosen, the keyboard's focus on the files.
    QTest::newRow("after a click on Synchronize") << "synchronize";
    // The "conflict found" box came up over the window and holds the focus.
    QTest::newRow("while a box is up") << "box";
}

// A version in conflict chosen: the Edit menu's Versions menu offers what it allows (here
// "Dissolve Conflict"), wherever the keyboard focus is, as the versions list's context menu does.
void TstMenuStates::versionsMenuFollowsTheChosenVersion()
{
    QFETCH(QString, focus);
    CMainFormBase *w = m_W->window();
    QAction *dissolve = w->form().actnVersionDissolveConflict;
    QVERIFY(chooseVersion("VC3").isValid());
    w->activateWindow();
    QTRY_VERIFY(w->isActiveWindow());
    w->form().treeViewVersions->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(w->form().treeViewVersions->hasFocus());
    std::unique_ptr<QMessageBox> box;
    if (focus == QLatin1String("files")) {
        m_W->files()->getTreeViewFiles()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(m_W->files()->getTreeViewFiles()->hasFocus());
    } else if (focus == QLatin1String("synchronize")) {
        m_W->files()->getTreeViewFiles()->setFocus(Qt::ActiveWindowFocusReason);
        QTRY_VERIFY(m_W->files()->getTreeViewFiles()->hasFocus());
        QToolBar *bar = w->findChild<QToolBar *>(QStringLiteral("tlBarMitglieder"));
        QVERIFY(bar);
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(w->form().actnSyncNow));
        QVERIFY(button);
        QSignalSpy asked(w, &CMainFormBase::doSyncNow);
        button->click();
        QCOMPARE(asked.count(), 1);
        w->onSyncNowDone();
        // The tool bar's button takes no focus: the keyboard's stays on the files, where a box
        // that came and went handed it back.
        QVERIFY(!button->hasFocus());
        QVERIFY(m_W->files()->getTreeViewFiles()->hasFocus());
    } else if (focus == QLatin1String("box")) {
        box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Conflict found"),
            QStringLiteral("c.txt has versions in conflict."), QMessageBox::Ok, w);
        box->setWindowModality(Qt::NonModal);
        box->show();
        box->activateWindow();
        QTRY_VERIFY(box->isActiveWindow());
    }
    openEditMenu();
    QVERIFY(w->form().menuVersions->isEnabled());
    QVERIFY(dissolve->isVisible());
    QVERIFY(dissolve->isEnabled());
    // The same as the list's own context menu says.
    w->onChooseMenuVersions(false);
    QVERIFY(dissolve->isEnabled());
    // Nothing chosen: nothing to offer.
    m_W->versions()->getSelectionModel()->clearSelection();
    openEditMenu();
    QVERIFY(!dissolve->isEnabled());
}

void TstMenuStates::versionDetailsWhereThereAreSome_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("details");
    QTest::newRow("a version with a comment") << QByteArray("VC2") << -1 << "reworded the second paragraph";
    QTest::newRow("its comment") << QByteArray("VC2") << 0 << "reworded the second paragraph";
    QTest::newRow("a version without") << QByteArray("VC1") << -1 << QString();
}

// "Show Version Details" is offered where the chosen row has details to show (a version's comment),
// in the list's context menu and the Edit menu alike, and asks for them.
void TstMenuStates::versionDetailsWhereThereAreSome()
{
    QFETCH(QByteArray, version);
    QFETCH(int, entry);
    QFETCH(QString, details);
    CMainFormBase *w = m_W->window();
    QAction *show = w->form().actnShowVersionDetails;
    const QModelIndex row = chooseVersion(version, entry);
    QVERIFY(row.isValid());
    QCOMPARE(row.data(QV_VERSION_ITEM_TYPE).toInt(), entry >= 0 ? 3 : 2);
    QCOMPARE(show->isEnabled(), !details.isEmpty());
    w->onChooseMenuVersions(false);
    QCOMPARE(show->isEnabled(), !details.isEmpty());
    openEditMenu();
    QCOMPARE(show->isEnabled(), !details.isEmpty());
    if (!details.isEmpty()) {
        QSignalSpy asked(w, &CMainFormBase::doShowVersionDetails);
        show->trigger();
        QCOMPARE(asked.count(), 1);
    }
}

void TstMenuStates::emptyTrashOnlyForATrashWithFiles_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<bool>("emptied");
    QTest::newRow("a space whose trash holds files") << QStringList() << false;
    QTest::newRow("a trash that holds files") << QStringList({"#trash"}) << false;
    QTest::newRow("a file, the trash holding files") << QStringList({"top.txt"}) << false;
    QTest::newRow("a space with an empty trash") << QStringList() << true;
    QTest::newRow("an empty trash") << QStringList({"#trash"}) << true;
    QTest::newRow("a file, the trash empty") << QStringList({"top.txt"}) << true;
}

// "Empty trash" has nothing to do in a trash that holds nothing: it is offered only where the
// space's trash, as its row counts, holds files.
void TstMenuStates::emptyTrashOnlyForATrashWithFiles()
{
    QFETCH(QStringList, path);
    QFETCH(bool, emptied);
    CMainFormBase *w = m_W->window();
    const quint32 space = m_W->projects().spaceId;
    QVERIFY(m_W->find(space, {QStringLiteral("#trash")}).isValid());
    // Emptied: its files gone from the database, and the trash's count read again as after a
    // change; the seeded files back after the row.
    auto trashed = [&](bool gone) {
        return m_W->fixture().db().exec(
            QStringLiteral("UPDATE tbl_file SET Flags = Flags %1 1000 WHERE SpaceID = %2 AND Flags IN (%3)")
                .arg(gone ? QLatin1Char('+') : QLatin1Char('-'))
                .arg(space)
                .arg(gone ? QStringLiteral("2, 6") : QStringLiteral("1002, 1006")));
    };
    if (emptied)
        QVERIFY(trashed(true));
    m_W->files()->getModel()->refreshTrashedFiles(space);
    auto back = qScopeGuard([&] {
        if (emptied)
            trashed(false);
        m_W->files()->getModel()->refreshTrashedFiles(space);
    });
    const QModelIndex node = m_W->find(space, path);
    QVERIFY(node.isValid());
    m_W->select(node);
    w->onChooseMenuFiles(false);
    QCOMPARE(w->form().actnFileEmptyTrash->isEnabled(), !emptied);
    emit w->form().menuBearbeiten->aboutToShow();
    QCOMPARE(w->form().actnFileEmptyTrash->isEnabled(), !emptied);
}

// The pointer on the tool bar's "Invite members" (a local account: the tip says why it is off):
// the hint is written in the status bar right of its four buttons, not under them from its left
// edge; it goes when the pointer leaves.
void TstMenuStates::hintRightOfTheStatusButtons()
{
    CMainFormBase *w = m_W->window();
    const unsigned int device = QV2GlobalData()->getRegServerDeviceID();
    QV2GlobalData()->setRegServerDeviceID(0);
    auto back = qScopeGuard([&] {
        QV2GlobalData()->setRegServerDeviceID(device);
        w->onSetSpaceMembersInviteEnabled();
    });
    m_W->select(m_W->find(m_W->projects().spaceId, {}));
    w->onSetSpaceMembersInviteEnabled();
    QAction *invite = w->form().actnSpaceInviteMember;
    const QString tip = invite->statusTip();
    QVERIFY(!tip.isEmpty());
    QToolBar *bar = w->findChild<QToolBar *>(QStringLiteral("tlBarMitglieder"));
    QVERIFY(bar);
    QWidget *button = bar->widgetForAction(invite);
    QVERIFY(button);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(button, &enter);
    QStatusBar *status = w->getStatusBar();
    // Right of the rightmost of the buttons shown.
    int buttonsRight = -1;
    for (CQVButtonLabel *statusButton : status->findChildren<CQVButtonLabel *>()) {
        if (statusButton->isVisible())
            buttonsRight = qMax(buttonsRight, statusButton->geometry().right());
    }
    QVERIFY(buttonsRight > 0);
    // The bar's own message is drawn from its left edge, under the buttons.
    QCOMPARE(status->currentMessage(), QString());
    auto *shown = status->findChild<QLabel *>(QStringLiteral("lblStatusTip"));
    QVERIFY(shown);
    QTRY_VERIFY(shown->isVisible());
    QCOMPARE(shown->property("fullText").toString(), tip);
    QVERIFY2(shown->geometry().left() > buttonsRight,
        qPrintable(QStringLiteral("the hint at %1, the buttons up to %2").arg(shown->x()).arg(buttonsRight)));
    // Beside the transfer counts and the state, not over them.
    auto *parts = status->findChild<QWidget *>(QStringLiteral("statusBarParts"));
    QVERIFY(parts);
    QVERIFY(!shown->geometry().intersects(parts->geometry()));
    QVERIFY(!shown->text().isEmpty());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    QCOMPARE(shown->property("fullText").toString(), QString());
}

QTEST_MAIN(TstMenuStates)

#include "tst_menustates.moc"
