// The start-up dialog for spaces whose folder is missing: relink, delete locally, ignore, and
// closing, against spaces on the private server and real folders with cookies.
#include "DBAPITestSupport.h"
#include "ModalAnswers.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CSpaceCookie.h"
#include "IniFile/CSpaceCookieFile.h"
#include "app/CSpacePathRepair.h"
#include "dbapi/CSpaceEntry.h"
#include "gui/dialogs/CDialogSpacePathCheck.h"
#include "gui/dialogs/ISpacePathRepair.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Makes a folder pass for the root of the space with this global id by saving a cookie file at the
// default place below it. The parts of the path are joined as they stand, so root has to end with
// a slash. False means that the directory could not be made or the cookie not stored.
bool writeCookie(const QString &root, const QString &globalSpaceId)
{
    const QString path = root + QV2GlobalData()->getDefaultSpaceCookieFilePath()
        + QV2GlobalData()->getDefaultSpaceCookieFileName();
    // mkpath also succeeds where the directory exists already, so a second cookie may go below the
    // same root.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    CSpaceCookie::_SpaceCookieIdentification_ identification;
    // The device and volume data are the same for every cookie written here; the tests vary the
    // space's id, which decides whether a folder belongs to a space.
    identification.m_GlobalDeviceID = QStringLiteral("DEVICE-1");
    identification.m_GlobalSpaceID = globalSpaceId;
    CSpaceCookie::_SpaceCookieVolumeDescription_ volume;
    volume.m_SerialNumber = 0;
    volume.m_DriveType = CSpaceCookie::eUnknown;
    const CSpaceCookie cookie(
        0, 2, 0, QDateTime::currentDateTimeUtc(), CSpaceCookie::eMac, identification, volume);
    CSpaceCookieFile file(path);
    return file.addCookie(cookie) && file.saveFile();
}

// Boxes are recorded as title, a bar and text. refusals() takes this as the start of the recorded
// box, serviceAnswers() compares the whole of it.
const char cNotTheSpace[] = "Space|Bitte waehlen Sie den nichtgefundenen Space aus!";

// Answers as told and records what the dialog asked it to store; a deletion ends when the test says.
class CFakeRepair : public ISpacePathRepair
{
public:
    // Neither the folder nor the global id is looked at, so the tests with this repair need no
    // cookie files.
    bool holdsSpace(const QString &, const QString &) const override { return holds; }
    // The slash is added to the record when the root came with one. "relink 900001 Folder/" thus
    // proves both that the local name is the folder's last part and that the root ends with a
    // slash.
    bool relink(quint32 spaceID, const QString &root, const QString &localName) override
    {
        calls << QStringLiteral("relink %1 %2").arg(spaceID).arg(localName)
                + (root.endsWith(QLatin1Char('/')) ? "/" : "");
        return true;
    }
    void ignore(quint32 spaceID) override { calls << QStringLiteral("ignore %1").arg(spaceID); }
    // The call is recorded before the answer is given, so a refused deletion shows up in calls
    // too. The callback is kept when the deletion counts as started; the test calls it to end the
    // deletion.
    bool deleteLocally(quint32 spaceID, const QString &name, const QString &globalSpaceID, const QString &,
        std::function<void()> done) override
    {
        calls << QStringLiteral("delete %1 %2 %3").arg(spaceID).arg(name, globalSpaceID);
        if (deletes)
            finished = std::move(done);
        return deletes;
    }
    // Whether a deletion runs is read from the kept callback, so a test that has called finished
    // must also empty it.
    bool isDeleting() const override { return bool(finished); }
    // Drops the callback without calling it: the dialog does not hear of an end.
    void waitForDeletion() override { finished = nullptr; }

    bool holds = true;
    bool deletes = true;
    QStringList calls;
    std::function<void()> finished;
};

} // namespace

// The tests share one database, controller and answer object, so spaces get names of their own in
// each test. Their roots lie below gone/, which is never created. The dialog is modal: the clicks
// are queued with run() first, then showDlg() blocks until they have ended the dialog, and the
// database rows are checked last.
class TstSpacePathCheck : public QObject
{
    Q_OBJECT

private:
    // A space on the server whose folder is missing, and its record for the dialog.
    CSpaceEntry *missing(const QString &name)
    {
        // For the name "First" this gives the global id "GFirst" and the root "gone/First/" below
        // the test folder. The row goes to the database alone; a test that needs the facade to
        // know the space calls onInitModel() afterwards. Null means that the row could not be
        // added.
        const QByteArray globalID = "G" + name.toLatin1();
        const QString root = m_Base + QStringLiteral("gone/") + name + QLatin1Char('/');
        const unsigned int id = m_Fixture->addSpace(name, globalID, root);
        if (!id)
            return nullptr;
        auto *space = new CSpaceEntry();
        space->setSpaceID(id);
        space->setSpaceName(name);
        space->setSpaceRoot(root);
        space->setGlobalSpaceID(QLatin1String(globalID));
        return space;
    }

    // The columns come back joined by bars in the order selected. "6|0|0|0|" therefore reads as
    // SpaceError 6 with TransferEnabled, SpaceStatus and Deleted at 0, which is how an ignored
    // space is left.
    QString row(unsigned int id) const
    {
        const QStringList rows = m_Fixture->rows(QStringLiteral(
            "SELECT SpaceError, TransferEnabled, SpaceStatus, Deleted, SpaceRoot, LocalName FROM tbl_space "
            "WHERE ID = %1")
                                                     .arg(id));
        // Without a row value(0) gives an empty string instead of failing, which is what the tests
        // look for after a deletion.
        return rows.value(0);
    }

    // Has to be called before showDlg(), which does not return while the dialog is open; the timer
    // fires once its event loop runs. With the dialog as context the call is dropped if the dialog
    // is gone. The actions capture locals of the test by reference, so the dialog must end within
    // the test.
    void run(CDialogSpacePathCheck &dialog, std::function<void()> act)
    {
        QTimer::singleShot(0, &dialog, std::move(act));
    }

private slots:
    void initTestCase()
    {
        m_Dir = std::make_unique<TestSupport::TempDir>();
        QVERIFY(m_Dir->isValid());
        // Symbolic links are resolved once here, so every path built from m_Base has the same form
        // in the expected strings. The slash at the end lets the tests append names directly.
        m_Base = QDir(m_Dir->path()).canonicalPath() + QLatin1Char('/');
        m_Fixture = std::make_unique<DBAPITest::CFixture>("spacepathcheck");
        QVERIFY(m_Fixture->isValid());
        CIniFileSettings::instance()->setDefaultSpacesPath(m_Base + QStringLiteral("default-spaces"));
        // The space model is a shared instance, so it is pointed at the test's database before the
        // controller is made and loads anything.
        CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
        m_Controller = std::make_unique<CSpaceController>();
        m_Answers = std::make_unique<CModalAnswers>();
    }
    void cleanupTestCase()
    {
        // The reverse of the set-up: the controller is finalized while its database is still
        // there, and the fixture goes last.
        m_Answers.reset();
        m_Controller->finalize();
        m_Controller.reset();
        m_Fixture.reset();
    }
    // Runs before each data row as well, so the box counts and positions checked below start from
    // zero.
    void init() { m_Answers->clear(); }

    // Ignoring the first, relinking the second to a folder of another name and deleting the
    // third locally ends the dialog once the deletion has finished.
    void threeAnswers()
    {
        QList<CSpaceEntry *> spaces {missing(QStringLiteral("First")), missing(QStringLiteral("Second")),
            missing(QStringLiteral("Third"))};
        QVERIFY(spaces.at(0) && spaces.at(1) && spaces.at(2));
        // The ids are read now because the dialog empties the list: after showDlg() there is no
        // entry left to ask.
        const unsigned int first = spaces.at(0)->getSpaceID();
        const unsigned int second = spaces.at(1)->getSpaceID();
        const unsigned int third = spaces.at(2)->getSpaceID();
        // Loads the three new rows into the facade before the dialog asks for the local deletion.
        m_Controller->onInitModel();
        const QString moved = m_Base + QStringLiteral("moved/Second elsewhere");
        // The cookie carries the global id that missing() gave the second space, so the folder is
        // accepted although its name differs.
        QVERIFY(writeCookie(moved + QLatin1Char('/'), QStringLiteral("GSecond")));

        CSpacePathRepair repair(m_Fixture->dataBaseName());
        CDialogSpacePathCheck dialog(spaces, repair, nullptr);
        QStringList shown;
        // Every click answers for the space shown at that moment. The names are read before the
        // next click, so shown lists the order in which the dialog moved on.
        run(dialog, [&] {
            shown << dialog.form().lblLinkSpaceText->toolTip() + QLatin1Char('|')
                    + dialog.form().lblLinkSpaceOldText->toolTip();
            QTest::mouseClick(dialog.form().pshBtnDecline, Qt::LeftButton);
            shown << dialog.form().lblLinkSpaceText->toolTip();
            // The folder must be waiting before the click, since the chooser opens and is answered
            // inside mouseClick().
            m_Answers->folders << moved;
            QTest::mouseClick(dialog.form().pshBtnLinkSpace, Qt::LeftButton);
            shown << dialog.form().lblLinkSpaceText->toolTip();
            QTest::mouseClick(dialog.form().pshBtnLeaveSpace, Qt::LeftButton);
            // "0" here: the dialog is disabled while the deletion runs, and it is enabled again by
            // the time showDlg() returns.
            shown << QString::number(dialog.isEnabled());
        });
        QCOMPARE(dialog.showDlg(), 0);
        QCOMPARE(shown,
            QStringList({QStringLiteral("First|") + m_Base + QStringLiteral("gone/First/"),
                QStringLiteral("Second"), QStringLiteral("Third"), QStringLiteral("0")}));
        QVERIFY(spaces.isEmpty());
        QVERIFY(dialog.isEnabled());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Space nicht gefunden"));
        QCOMPARE(dialog.form().lblSpaceErrorText->text(),
            QStringLiteral("Der Space kann im Dateisystem nicht gefunden werden"));
        // The folder chooser starts in the default folder for spaces, which need not exist.
        QCOMPARE(m_Answers->boxes,
            QStringList {QStringLiteral("Bitte waehlen Sie den Space aus.|") + m_Base
                + QStringLiteral("default-spaces")});

        QVERIFY(row(first).startsWith(QLatin1String("6|0|0|0|")));
        // Relinking clears the error and turns transfers on again. The root is stored with a slash
        // at the end, and the local name is the last part of the chosen path, "Second elsewhere",
        // while the space keeps its own name.
        QCOMPARE(row(second), QStringLiteral("0|1|0|0|%1/|Second elsewhere").arg(moved));
        // Relinking also leaves one record about the file system. Its value is merely tested for
        // being there, so the check does not depend on the disk the test runs on.
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT Type, Name, Value <> '' FROM tbl_spacemeta WHERE SpaceID = %1")
                         .arg(second)),
            QStringList {QStringLiteral("QV2_INTERNAL_FILESYSTEM|SPACE_FS|1")});
        // The deleter removed the third space's rows.
        QVERIFY(row(third).isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("folder"); // below the test folder; empty: the chooser is cancelled
        QTest::addColumn<QString>("cookie"); // global id of the cookie there; empty: no cookie file
        QTest::addColumn<QString>("box");
        QTest::newRow("cancelled") << ""
                                   << ""
                                   << "";
        QTest::newRow("no cookie file") << "plain"
                                        << "" << cNotTheSpace;
        QTest::newRow("another space's cookie") << "other"
                                                << "GOther" << cNotTheSpace;
        // File systems in common use allow 255 bytes or characters in a name, so a folder of 300
        // cannot be made. The "-" tells refusals() not to try.
        QTest::newRow("name too long") << QString(300, QLatin1Char('x')) << "-"
                                       << "Ungueltiger Pfad|";
    }
    // A refused folder leaves the dialog on the same space; closing then ignores it and the rest.
    void refusals()
    {
        QFETCH(QString, folder);
        QFETCH(QString, cookie);
        QFETCH(QString, box);
        // The rows share one database, so the tag keeps the names apart: "no cookie file" gives
        // "R1nocookiefile" and "R2nocookiefile".
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' '));
        QList<CSpaceEntry *> spaces {
            missing(QStringLiteral("R1") + tag), missing(QStringLiteral("R2") + tag)};
        QVERIFY(spaces.at(0) && spaces.at(1));
        const unsigned int first = spaces.at(0)->getSpaceID();
        const unsigned int second = spaces.at(1)->getSpaceID();
        // "plain" is created without a cookie and "other" with the cookie "GOther", which matches
        // neither space. The cancelled row and the too-long name create nothing.
        if (!folder.isEmpty() && cookie != QLatin1String("-")) {
            QVERIFY(QDir().mkpath(m_Base + folder));
            if (!cookie.isEmpty())
                QVERIFY(writeCookie(m_Base + folder + QLatin1Char('/'), cookie));
        }
        CSpacePathRepair repair(m_Fixture->dataBaseName());
        CDialogSpacePathCheck dialog(spaces, repair, nullptr);
        QString stillOn;
        run(dialog, [&] {
            // With no folder waiting the chooser counts as cancelled.
            if (!folder.isEmpty())
                m_Answers->folders << m_Base + folder;
            QTest::mouseClick(dialog.form().pshBtnLinkSpace, Qt::LeftButton);
            stillOn = dialog.currentSpace() ? dialog.currentSpace()->getSpaceName() : QString();
            // Return does nothing; Escape closes.
            QTest::keyClick(&dialog, Qt::Key_Return);
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(dialog.showDlg(), 0);
        QCOMPARE(stillOn, QStringLiteral("R1") + tag);
        // The first box is the folder chooser, recorded even when it is cancelled; a refusal adds
        // a second one.
        QCOMPARE(m_Answers->boxes.size(), box.isEmpty() ? 1 : 2);
        if (!box.isEmpty()) {
            QVERIFY2(m_Answers->boxes.at(1).startsWith(box), qPrintable(m_Answers->boxes.at(1)));
            // The validator's box has no parent, the cookie box the dialog.
            QCOMPARE(m_Answers->parents.at(1), box.startsWith(QLatin1String("Space|")) ? &dialog : nullptr);
        }
        // The validator's reason stands between this start and end and is left open.
        if (box.startsWith(QLatin1String("Ungueltiger")))
            QVERIFY(m_Answers->boxes.at(1).endsWith(
                QLatin1String("\nBitte waehlen Sie ein anderes Verzeichnis!")));
        // The second space was never shown, yet closing marks it just like the first.
        QVERIFY(row(first).startsWith(QLatin1String("6|0|0|0|")));
        QVERIFY(row(second).startsWith(QLatin1String("6|0|0|0|")));
        // The record not shown stays the caller's.
        QCOMPARE(spaces.size(), 1);
        qDeleteAll(spaces);
    }

    // While a local deletion runs, closing neither ignores the space nor ends the dialog.
    void closeDuringDeletion()
    {
        QList<CSpaceEntry *> spaces {missing(QStringLiteral("Leaving")), missing(QStringLiteral("Staying"))};
        QVERIFY(spaces.at(0) && spaces.at(1));
        const unsigned int leaving = spaces.at(0)->getSpaceID();
        const unsigned int staying = spaces.at(1)->getSpaceID();
        m_Controller->onInitModel();
        CSpacePathRepair repair(m_Fixture->dataBaseName());
        CDialogSpacePathCheck dialog(spaces, repair, nullptr);
        bool closedWhileDeleting = true;
        QString next;
        run(dialog, [&] {
            // The click returns as soon as the deletion has started, so the close that follows
            // meets it still running.
            QTest::mouseClick(dialog.form().pshBtnLeaveSpace, Qt::LeftButton);
            QVERIFY(dialog.isDeleting());
            // close() returns false when the window refuses the close event.
            closedWhileDeleting = !dialog.close();
        });
        // The deletion's end shows the next space; then the window is closed.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &dialog, [&] {
            // An enabled dialog with a current space means that the deletion is over. The test for
            // an empty name makes this happen once, as the timer goes on firing every 10 ms.
            if (dialog.currentSpace() && dialog.isEnabled() && next.isEmpty()) {
                next = dialog.currentSpace()->getSpaceName();
                dialog.close();
            }
        });
        poll.start(10);
        QCOMPARE(dialog.showDlg(), 0);
        QVERIFY(closedWhileDeleting);
        QCOMPARE(next, QStringLiteral("Staying"));
        QVERIFY(row(leaving).isEmpty());
        // This mark comes from the second close, which ignores the space shown by then.
        QVERIFY(row(staying).startsWith(QLatin1String("6|0|0|0|")));
        QVERIFY(spaces.isEmpty());
    }

    // Without the space's folder and global id, in the model or in the record, no deletion starts
    // (it would run on an empty folder) and nothing is marked.
    void leaveWithoutRecord()
    {
        QList<CSpaceEntry *> spaces {missing(QStringLiteral("Unloaded"))};
        QVERIFY(spaces.at(0));
        const unsigned int id = spaces.at(0)->getSpaceID();
        // With the facade not knowing the space, the record is the other source for folder and
        // global id; emptying both leaves nothing to delete by.
        spaces.at(0)->setSpaceRoot(QString());
        spaces.at(0)->setGlobalSpaceID(QString());
        // The model is not reloaded: the facade does not know the space.
        CSpacePathRepair repair(m_Fixture->dataBaseName());
        CDialogSpacePathCheck dialog(spaces, repair, nullptr);
        // Starts as true so that the check below fails if the click never happens.
        bool deleting = true;
        run(dialog, [&] {
            QTest::mouseClick(dialog.form().pshBtnLeaveSpace, Qt::LeftButton);
            deleting = dialog.isDeleting();
            // The refused space is still the current one, so it has to be declined before the
            // dialog can end.
            QTest::mouseClick(dialog.form().pshBtnDecline, Qt::LeftButton);
        });
        QCOMPARE(dialog.showDlg(), 0);
        QVERIFY(!deleting);
        QCOMPARE(m_Answers->boxes,
            QStringList {QStringLiteral("Space|Der Space konnte nicht lokal geloescht werden.")});
        QVERIFY(row(id).startsWith(QLatin1String("6|0|0|0|")));
    }

    // Before the space model is loaded the dialog's record names the space to delete.
    void leaveBeforeTheModel()
    {
        // The model is not reloaded here either, but the record keeps its root and global id, and
        // these are enough for the deletion.
        QList<CSpaceEntry *> spaces {missing(QStringLiteral("NotInModel"))};
        QVERIFY(spaces.at(0));
        const unsigned int id = spaces.at(0)->getSpaceID();
        CSpacePathRepair repair(m_Fixture->dataBaseName());
        CDialogSpacePathCheck dialog(spaces, repair, nullptr);
        // No second action is needed: there is no further space, so the end of the deletion ends
        // the dialog.
        run(dialog, [&] { QTest::mouseClick(dialog.form().pshBtnLeaveSpace, Qt::LeftButton); });
        QCOMPARE(dialog.showDlg(), 0);
        QVERIFY(m_Answers->boxes.isEmpty());
        QVERIFY(row(id).isEmpty());
    }

    void serviceAnswers_data()
    {
        QTest::addColumn<bool>("leave"); // the first space: deleted locally, else relinked
        QTest::addColumn<bool>(
            "answer"); // the repair's answer: the folder holds the space / the deletion started
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("enabled"); // right after the click
        // The %1 stays open here; serviceAnswers() puts the test folder in.
        const QString box
            = QStringLiteral("Bitte waehlen Sie den Space aus.|") + QStringLiteral("%1default-spaces");
        QTest::newRow("relinked") << false << true << QStringList {"relink 900001 Folder/", "ignore 900002"}
                                  << QStringList {box} << true;
        // The refused folder leaves 900001 shown, so the test declines it and then closes the
        // dialog: two ignores and no relink. The refused deletion below goes the same way after
        // its recorded delete.
        QTest::newRow("not the space's folder")
            << false << false << QStringList {"ignore 900001", "ignore 900002"}
            << QStringList {box, cNotTheSpace} << true;
        QTest::newRow("deletion started")
            << true << true << QStringList {"delete 900001 One GOne", "ignore 900002"} << QStringList {}
            << false;
        QTest::newRow("deletion refused")
            << true << false << QStringList {"delete 900001 One GOne", "ignore 900001", "ignore 900002"}
            << QStringList {"Space|Der Space konnte nicht lokal geloescht werden."} << true;
    }
    // Whatever the dialog stores goes to the repair it was given, and it shows the repair's answer:
    // a folder refused, a deletion refused, or the next space once the deletion is over.
    void serviceAnswers()
    {
        QFETCH(bool, leave);
        QFETCH(bool, answer);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, boxes);
        QFETCH(bool, enabled);
        const QString folder = m_Base + QStringLiteral("fake/Folder");
        QVERIFY(QDir().mkpath(folder));
        QList<CSpaceEntry *> spaces;
        for (const QString &name : {QStringLiteral("One"), QStringLiteral("Two")}) {
            // The size is taken after the entry was appended, so "One" gets 900001 and "Two"
            // 900002.
            spaces << new CSpaceEntry();
            // Ids the fixture never gave: the facade knows nothing of them.
            spaces.last()->setSpaceID(quint32(900000 + spaces.size()));
            spaces.last()->setSpaceName(name);
            spaces.last()->setSpaceRoot(m_Base + QStringLiteral("gone/") + name + QLatin1Char('/'));
            spaces.last()->setGlobalSpaceID(QLatin1Char('G') + name);
        }
        CFakeRepair repair;
        repair.holds = answer;
        repair.deletes = answer;
        CDialogSpacePathCheck dialog(spaces, repair, nullptr);
        // Starts as the opposite of the expected value, so the comparison fails if the action
        // never runs.
        bool enabledAfter = !enabled;
        QString next;
        run(dialog, [&] {
            if (leave) {
                QTest::mouseClick(dialog.form().pshBtnLeaveSpace, Qt::LeftButton);
            } else {
                m_Answers->folders << folder;
                QTest::mouseClick(dialog.form().pshBtnLinkSpace, Qt::LeftButton);
            }
            enabledAfter = dialog.isEnabled();
            if (repair.finished) {
                // Closing waits while the deletion runs; its end shows the next space.
                QVERIFY(!dialog.close());
                repair.finished();
                // isDeleting() answers from this member, so it has to be empty before the close
                // below.
                repair.finished = nullptr;
            } else if (dialog.currentSpace() && dialog.currentSpace()->getSpaceID() == 900001) {
                QTest::mouseClick(dialog.form().pshBtnDecline, Qt::LeftButton);
            }
            // Whichever way the first space was answered, the second must be shown now. The close
            // that follows ignores it, which is why "ignore 900002" ends every expected list.
            next = dialog.currentSpace() ? dialog.currentSpace()->getSpaceName() : QString();
            dialog.close();
        });
        QCOMPARE(dialog.showDlg(), 0);
        QCOMPARE(enabledAfter, enabled);
        QCOMPARE(next, QStringLiteral("Two"));
        QCOMPARE(repair.calls, calls);
        for (QString &expected : boxes)
            expected = expected.arg(m_Base);
        QCOMPARE(m_Answers->boxes, boxes);
        QVERIFY(spaces.isEmpty());
    }

private:
    // Not reset in cleanupTestCase(). As the first member it is destroyed last, so the folder
    // outlives everything that works in it.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    QString m_Base;
    std::unique_ptr<CModalAnswers> m_Answers;
};

// The class with Q_OBJECT stands in this source file, so its moc output has to be included below
// it.
QTEST_MAIN(TstSpacePathCheck)
#include "tst_spacepathcheck.moc"
