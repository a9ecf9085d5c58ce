// The name entry form and the new-folder and rename dialogs, against a space's file table on the
// private server and its folder on disk.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include "app/CEntryNameLookup.h"
#include "gui/dialogs/CDialogCreateNewFolder.h"
#include "gui/dialogs/CDialogRename.h"
#include "gui/dialogs/IEntryNameLookup.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace DBAPITest;

// Lets the enum travel through the QVariant-based columns of rename_data() and the QFETCH that
// reads them. It must stand at global scope, ahead of that first use.
Q_DECLARE_METATYPE(CDialogRename::_RenameType_)

// The file table and the disk as a test tells them: the parent folder is "/docs/" unless unreadable.
class CFakeNames : public IEntryNameLookup
{
public:
    // The ids are ignored, so a test may pass whatever it likes. Path "/" and name "docs" together
    // give the target "/docs/". When unreadable, both outputs are left untouched.
    bool entryByID(quint32, quint32, QString &path, QString &name) override
    {
        if (!readable)
            return false;
        path = QStringLiteral("/");
        name = QStringLiteral("docs");
        return true;
    }
    // A match is exact, letter case included, and whatever is found counts as a folder.
    bool storedEntry(quint32, const QString &, const QString &name, bool &isDirectory) override
    {
        isDirectory = true;
        return stored.contains(name);
    }
    bool storedFolder(quint32, const QString &, const QString &name) override
    {
        return stored.contains(name);
    }
    bool storedFile(quint32, const QString &, const QString &) override { return false; }
    // Only the last part of the path is compared, so onDisk holds bare names such as "New Folder
    // (2)" and no paths.
    bool folderOnDisk(const QString &path) override { return onDisk.contains(QFileInfo(path).fileName()); }
    bool fileOnDisk(const QString &) override { return false; }

    // By default the parent can be read and no name is taken.
    bool readable = true;
    QStringList stored;
    QStringList onDisk;
};

// Runs the dialogs for real and steers them from inside their own event loops. The server fixture,
// the folder on disk and the controller are set up once and shared by the tests, so the expected
// proposals depend on exactly the names placed there. One more entry called "New Folder (3)", for
// example, would move the proposal to "New Folder (4)".
class TstNameDialogs : public QObject
{
    Q_OBJECT

private:
    // Runs `act` inside the dialog's own event loop once it runs.
    void whenShown(QDialog &dialog, std::function<void()> act)
    {
        // Call this before doShowDlg(), which blocks until the dialog closes. The zero timer fires
        // as soon as the dialog's loop handles events, and with the dialog as context it is
        // dropped if the dialog dies first. The action has to end by closing the dialog, or the
        // test never gets past doShowDlg().
        QTimer::singleShot(0, &dialog, std::move(act));
    }

    // A snapshot by value. Visibility and button state have to be taken while the dialog runs,
    // since by the time doShowDlg() returns it has closed.
    struct SSeen
    {
        QString text;
        QString selected;
        bool okEnabled = false;
        bool visible = false;
    };
    static SSeen seen(CDialogNameEntry &dialog)
    {
        return {dialog.form().lnEditRename->text(), dialog.form().lnEditRename->selectedText(),
            dialog.form().pshButtonOk->isEnabled(), dialog.isVisible()};
    }
    static void enter(CDialogNameEntry &dialog, const QString &name)
    {
        // With everything selected the typed keys replace the old text. Unlike setText(), key
        // clicks go through the field's own input handling, and a click on a disabled button has
        // no effect.
        dialog.form().lnEditRename->selectAll();
        QTest::keyClicks(dialog.form().lnEditRename, name);
        QTest::mouseClick(dialog.form().pshButtonOk, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        m_Dir = std::make_unique<TestSupport::TempDir>();
        QVERIFY(m_Dir->isValid());
        // canonicalPath() resolves links but gives an empty string for a folder that does not
        // exist, hence the validity check first. The root ends in a slash because the paths below
        // are appended to it directly.
        m_Root = QDir(m_Dir->path()).canonicalPath() + QStringLiteral("/space/");
        m_Fixture = std::make_unique<CFixture>("namedialogs");
        QVERIFY(m_Fixture->isValid());
        CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
        m_Controller = std::make_unique<CSpaceController>();
        m_SpaceID = m_Fixture->addSpace(QStringLiteral("space"), "GSPACE", m_Root);
        QVERIFY(m_SpaceID);
        // Each entry has a short key, which fileId() later turns into the id the table gave it.
        // The parent "docs" is seeded along with its three entries, one of them a file.
        const SSeeded seeded
            = m_Fixture->seed({dir("/", "docs", "D1"), dir("/docs/", "New Folder", "D2"),
                                  file("/docs/", "report.txt", "F1"), dir("/docs/", "sub", "D3")},
                m_SpaceID);
        QVERIFY(seeded.spaceId);
        // The parent folder that the dialogs are opened for in the tests that use the real table.
        m_Docs = seeded.fileId("D1");
        QVERIFY(m_Docs);
        // On disk only: a folder and a file the table does not know yet.
        QVERIFY(QDir().mkpath(m_Root + QStringLiteral("docs/New Folder (2)")));
        QVERIFY(QDir().mkpath(m_Root + QStringLiteral("docs/Report")));
        QVERIFY(TestSupport::writeFile(m_Root + QStringLiteral("docs/notes.txt"), "x"));
        m_Controller->onInitModel();
    }
    void cleanupTestCase()
    {
        // The controller is finalized and destroyed while the fixture and its database still
        // exist. The temporary folder goes last, with the test object itself.
        m_Controller->finalize();
        m_Controller.reset();
        m_Fixture.reset();
    }

    void form()
    {
        QDialog unnamed;
        Ui_DialogRename ui;
        ui.setupUi(&unnamed);
        QCOMPARE(unnamed.objectName(), QStringLiteral("DialogRename"));
        QCOMPARE(unnamed.windowTitle(), QStringLiteral("Information"));
        QCOMPARE(ui.lblRenameHeadlineText->text(), QStringLiteral("Rename"));
        QCOMPARE(ui.pshButtonOk->text(), QStringLiteral("Rename"));
        QCOMPARE(ui.pshButtonDecline->text(), QStringLiteral("Decline"));
        QDialog named;
        named.setObjectName(QStringLiteral("mine"));
        Ui_DialogRename ui2;
        ui2.setupUi(&named);
        // setupUi() sets the object name only where none was given, so a name chosen beforehand
        // survives.
        QCOMPARE(named.objectName(), QStringLiteral("mine"));

        // No database name is needed here, because the dialog is never shown and no name is looked
        // up.
        CEntryNameLookup renameNames;
        CDialogRename rename(renameNames, nullptr);
        QCOMPARE(rename.form().lblRenameHeadlineText->text(), QStringLiteral("Rename"));
        QCOMPARE(rename.form().lnEditRename->toolTip(),
            QStringLiteral("The name cannot contain the following chars:\n<>:\"\\\\/\\|\\*\\?"));
    }

    // The proposal is the first name free on disk and in the table; Decline creates nothing.
    void newFolderProposal()
    {
        CEntryNameLookup dialogNames(m_Fixture->dataBaseName());
        CDialogCreateNewFolder dialog(dialogNames, nullptr);
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        SSeen shown;
        // The state is captured before Decline is pressed, so it shows the proposal as the user
        // would first meet it.
        whenShown(dialog, [&] {
            shown = seen(dialog);
            QTest::mouseClick(dialog.form().pshButtonDecline, Qt::LeftButton);
        });
        QCOMPARE(dialog.doShowDlg(m_SpaceID, m_Docs, QString(), true), 0);
        QCOMPARE(rejected.size(), 1);
        // "New Folder" is taken in the table and "New Folder (2)" on disk. Only a search that asks
        // both sources for each candidate arrives at 3.
        QCOMPARE(shown.text, QStringLiteral("New Folder (3)"));
        // The whole proposal is selected, so typing replaces it at once.
        QCOMPARE(shown.selected, shown.text);
        QVERIFY(shown.okEnabled);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create New Folder"));
        QCOMPARE(dialog.form().lblRenameHeadlineText->text(), QStringLiteral("Create New Folder"));
        QCOMPARE(dialog.form().pshButtonOk->text(), QStringLiteral("Create"));
        QCOMPARE(dialog.targetPath(), QStringLiteral("/docs/"));
        QVERIFY(!dialog.form().lblRename->pixmap(Qt::ReturnByValue).isNull());

        // A proposal given by the caller gets its suffix on what was given.
        whenShown(dialog, [&] {
            // The same dialog is shown a second time, which also proves that the first proposal
            // does not stick. "sub" exists in the table, so the first free name is "sub (2)".
            shown = seen(dialog);
            dialog.reject();
        });
        QCOMPARE(dialog.doShowDlg(m_SpaceID, m_Docs, QStringLiteral("sub"), true), 0);
        QCOMPARE(shown.text, QStringLiteral("sub (2)"));
    }

    void newFolderEntries_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("afterFirstPress"); // empty: accepted at once
        QTest::newRow("free name") << "Archive 2026"
                                   << "";
        QTest::newRow("on disk only") << "Report"
                                      << "New Folder (3)";
        QTest::newRow("in the table only") << "sub"
                                           << "New Folder (3)";
        QTest::newRow("a file of that name") << "report.txt"
                                             << "New Folder (3)";
        QTest::newRow("trailing dot") << "Archive."
                                      << "New Folder (3)";
        // Names are told apart by letter case: "SUB" is free although the table holds "sub".
        QTest::newRow("letter case differs") << "SUB"
                                             << "";
    }
    // A refused entry gives way to the proposal, selected; the dialog stays open.
    void newFolderEntries()
    {
        QFETCH(QString, entered);
        QFETCH(QString, afterFirstPress);
        CEntryNameLookup dialogNames(m_Fixture->dataBaseName());
        CDialogCreateNewFolder dialog(dialogNames, nullptr);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        SSeen first;
        // The first press tries the entry. If it is refused, the dialog stays open with the
        // proposal in the field, and the second press accepts that. Every row therefore ends with
        // result 1, and the snapshot between the presses tells the two paths apart.
        whenShown(dialog, [&] {
            dialog.form().lnEditRename->setText(entered);
            QTest::mouseClick(dialog.form().pshButtonOk, Qt::LeftButton);
            first = seen(dialog);
            if (dialog.isVisible())
                QTest::mouseClick(dialog.form().pshButtonOk, Qt::LeftButton);
        });
        QCOMPARE(dialog.doShowDlg(m_SpaceID, m_Docs, QString(), true), 1);
        QCOMPARE(accepted.size(), 1);
        // Closed after the first press means the entry was taken as typed.
        if (afterFirstPress.isEmpty()) {
            QVERIFY(!first.visible);
            QCOMPARE(dialog.name(), entered);
        } else {
            QVERIFY(first.visible);
            QCOMPARE(first.text, afterFirstPress);
            QCOMPARE(first.selected, afterFirstPress);
            QCOMPARE(dialog.name(), afterFirstPress);
        }
    }

    // A parent folder that cannot be read: no name is judged against another folder, none is taken.
    void unreadableParent()
    {
        CEntryNameLookup createNames(m_Fixture->dataBaseName());
        CDialogCreateNewFolder create(createNames, nullptr);
        // A showing for a readable folder first, so there is an earlier folder to fall back on.
        whenShown(create, [&] { create.reject(); });
        QCOMPARE(create.doShowDlg(m_SpaceID, m_Docs, QString(), true), 0);
        SSeen first;
        whenShown(create, [&] {
            QVERIFY(!create.form().pshButtonOk->isEnabled());
            create.form().lnEditRename->setText(QStringLiteral("Anything"));
            // Called directly because the button is disabled and a click would never reach the
            // slot. The refusal has to hold in the slot as well.
            create.onAccept();
            first = seen(create);
            QTest::keyClick(&create, Qt::Key_Escape);
        });
        // No seeded folder has this id, so the parent cannot be read.
        QCOMPARE(create.doShowDlg(m_SpaceID, 999999, QString(), true), 0);
        QVERIFY(!create.targetKnown());
        // The first showing had resolved "/docs/"; none of it may remain, or names would be
        // checked against the wrong folder.
        QVERIFY(create.targetPath().isEmpty());
        QVERIFY(first.visible);
        QVERIFY(!first.okEnabled);
        // "Anything" has been replaced by the proposal. It carries no number, since without a
        // known parent there is nothing to check "New Folder" against.
        QCOMPARE(first.text, QStringLiteral("New Folder"));

        CEntryNameLookup renameNames(m_Fixture->dataBaseName());
        CDialogRename rename(renameNames, nullptr);
        whenShown(rename, [&] {
            // The click inside enter() meets a disabled button, so the direct call after it is
            // what tests the slot. The old name must then be back in the field.
            enter(rename, QStringLiteral("fresh.txt"));
            rename.onAccept();
            first = seen(rename);
            rename.reject();
        });
        QCOMPARE(rename.doShowDlg(m_SpaceID, 999999, QStringLiteral("report.txt"), CDialogRename::eFile), 0);
        QVERIFY(first.visible);
        QVERIFY(!first.okEnabled);
        QCOMPARE(first.text, QStringLiteral("report.txt"));
    }

    void lookupAnswers_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("onDisk");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("proposal");
        QTest::addColumn<bool>("okEnabled");
        const QString name = QStringLiteral("New Folder");
        QTest::newRow("nothing taken") << QStringList() << QStringList() << true << name << true;
        QTest::newRow("taken in the table")
            << QStringList {name} << QStringList() << true << name + " (2)" << true;
        // Two names in a row are taken here, so the search has to go on past the first suffix:
        // "New Folder", then 2, then 3.
        QTest::newRow("taken on disk")
            << QStringList() << QStringList {name, name + " (2)"} << true << name + " (3)" << true;
        QTest::newRow("parent unreadable") << QStringList() << QStringList() << false << name << false;
    }
    // The proposal and the button follow the answers of the lookup the dialog was given.
    void lookupAnswers()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, onDisk);
        QFETCH(bool, readable);
        QFETCH(QString, proposal);
        QFETCH(bool, okEnabled);
        // Filled before the dialog asks anything, and declared first so that it outlives the
        // dialog.
        CFakeNames names;
        names.stored = stored;
        names.onDisk = onDisk;
        names.readable = readable;
        CDialogCreateNewFolder dialog(names, nullptr);
        SSeen shown;
        whenShown(dialog, [&] {
            shown = seen(dialog);
            dialog.reject();
        });
        // The id is arbitrary, as the fake ignores it; only the readable flag decides whether the
        // parent is known.
        QCOMPARE(dialog.doShowDlg(m_SpaceID, 4242, QString(), true), 0);
        QCOMPARE(shown.text, proposal);
        QCOMPARE(shown.okEnabled, okEnabled);
        QCOMPARE(dialog.targetPath(), readable ? QStringLiteral("/docs/") : QString());
    }

    void rename_data()
    {
        // The type selects the title and what is being renamed. The accepted column drives the
        // button state, the dialog result and both signal counts.
        QTest::addColumn<CDialogRename::_RenameType_>("type");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("title");
        const QString file = QStringLiteral("Rename File");
        const QString folder = QStringLiteral("Rename Folder");
        QTest::newRow("file, free name") << CDialogRename::eFile << "report.txt"
                                         << "summary.txt" << true << file;
        QTest::newRow("file, on disk") << CDialogRename::eFile << "report.txt"
                                       << "notes.txt" << false << file;
        QTest::newRow("file, same name") << CDialogRename::eFile << "report.txt"
                                         << "report.txt" << false << file;
        // A change of letter case alone counts as a new name, while the row above shows that the
        // identical name is refused.
        QTest::newRow("file, other case") << CDialogRename::eFile << "report.txt"
                                          << "Report.txt" << true << file;
        QTest::newRow("folder, free name") << CDialogRename::eDirectory << "sub"
                                           << "subs" << true << folder;
        QTest::newRow("folder, on disk") << CDialogRename::eDirectory << "sub"
                                         << "Report" << false << folder;
        // The colon is one of the characters the tooltip lists as not allowed, so this entry fails
        // for its form and not because the name is taken.
        QTest::newRow("folder, colon") << CDialogRename::eDirectory << "sub"
                                       << "a:b" << false << folder;
        QTest::newRow("space") << CDialogRename::eSpace << "space"
                               << "Projects" << true << "Rename Space";
    }
    // The unchanged name starts refused; a refused entry gives the field back the old name.
    void rename()
    {
        QFETCH(CDialogRename::_RenameType_, type);
        QFETCH(QString, oldName);
        QFETCH(QString, entered);
        QFETCH(bool, accepted);
        QFETCH(QString, title);
        CEntryNameLookup dialogNames(m_Fixture->dataBaseName());
        CDialogRename dialog(dialogNames, nullptr);
        QSignalSpy acceptedSpy(&dialog, &QDialog::accepted);
        QSignalSpy rejectedSpy(&dialog, &QDialog::rejected);
        SSeen atStart;
        SSeen afterPress;
        whenShown(dialog, [&] {
            atStart = seen(dialog);
            dialog.form().lnEditRename->setText(entered);
            // Validated explicitly, because setText() does not emit textEdited(). The check below
            // thus holds whichever signal of the field the dialog listens to.
            dialog.validateInput(entered);
            QCOMPARE(dialog.form().pshButtonOk->isEnabled(), accepted);
            // The slot itself refuses too, whatever the button's state.
            dialog.onAccept();
            afterPress = seen(dialog);
            // A refused entry leaves the dialog open, and it has to be closed here so that
            // doShowDlg() returns. This also produces the single rejected signal counted below.
            if (dialog.isVisible())
                QTest::mouseClick(dialog.form().pshButtonDecline, Qt::LeftButton);
        });
        const int result = dialog.doShowDlg(m_SpaceID, m_Docs, oldName, type);
        QCOMPARE(result, accepted ? 1 : 0);
        QCOMPARE(acceptedSpy.size(), accepted ? 1 : 0);
        QCOMPARE(rejectedSpy.size(), accepted ? 0 : 1);
        QCOMPARE(atStart.text, oldName);
        QCOMPARE(atStart.selected, oldName);
        // The state of the button at the start is checked for files and folders only.
        if (type != CDialogRename::eSpace)
            QVERIFY(!atStart.okEnabled);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.form().lblRenameHeadlineText->text(), title);
        if (accepted) {
            QCOMPARE(dialog.name(), entered);
        } else {
            // Neither the refused text nor an empty field may remain: after "notes.txt" is
            // refused, the field reads "report.txt" again, fully selected.
            QCOMPARE(afterPress.text, oldName);
            QCOMPARE(afterPress.selected, oldName);
        }
    }

private:
    // Members are destroyed in reverse order, so even without cleanupTestCase() the controller
    // would go before the fixture, and the fixture before the folder on disk.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    QString m_Root;
    // Zero means not set for both ids; initTestCase() fails if either is still zero after seeding.
    unsigned int m_SpaceID = 0;
    unsigned int m_Docs = 0;
};

QTEST_MAIN(TstNameDialogs)
#include "tst_namedialogs.moc"
