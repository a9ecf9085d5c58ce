// The conflict dialog on a conflict seeded on the private server: the leaves of a file's version
// tree, one row each, and the three answers.
#include "DBAPIMemberTestSupport.h"
#include "DBAPITestSupport.h"

#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CQDateTimeConverter.h"
#include "dbapi/CVersionEntry.h"
#include "gui/dialogs/CDialogSolveConflict.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace DBAPITest;
using namespace DBAPIMemberTest;

// Checks the rows and results of the conflict dialog, mostly against one version tree that is
// seeded once for the whole run. Before each test or data row the file's versions are read afresh
// and cut down to the leaves, and the dialog is given that list without owning it. Rows stand in
// the order of the list, so getIndex serves as an index into it. Modal runs are driven by a lambda
// queued before doShowDlg; the test without modality works on the open dialog directly. The
// results are 66 for taking a version, 1 for ignoring and 0 for every way of cancelling.
class TstConflictDialog : public QObject
{
    Q_OBJECT

private:
    // The zero timer waits for the event loop that a modal doShowDlg starts, so it has to be
    // queued first. Each lambda must close the dialog on every path, or the call does not come
    // back.
    void whenShown(QDialog &dialog, std::function<void()> act)
    {
        QTimer::singleShot(0, &dialog, std::move(act));
    }

    // Gives the cells in column order: file name, version number, creator, parent versions, date.
    // The tests below rely on these positions, such as 2 for the creator and 4 for the date.
    static QStringList texts(const QTreeWidgetItem *row)
    {
        QStringList out;
        for (int column = 0; column < row->columnCount(); ++column)
            out << row->text(column);
        return out;
    }

private slots:
    // Runs once before all tests. A failed check here makes Qt Test skip the test functions, so
    // they can count on the seeded ids.
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("conflictdialog");
        QVERIFY(m_Fixture->isValid());
        // Version 1, then two versions on top of it made apart: 2 may become the current one, 3 may not.
        const SSeeded seeded = m_Fixture->seed({file("/", "clash.txt", "F1", 4), version("F1", "V1", 1, 8),
            version("F1", "V2", 2, 8), version("F1", "V3", 3, 0), DBAPITest::parent("V1", ""),
            DBAPITest::parent("V2", "V1", 0, "V1"), DBAPITest::parent("V3", "V1", 0, "V1"),
            current("F1", "V2")});
        // An id of 0 counts as a failed seeding.
        QVERIFY(seeded.spaceId);
        const unsigned int bert = addMember(*m_Fixture, seeded.spaceId, QStringLiteral("<i>bert</i>"),
            QStringLiteral("reg"), QStringLiteral("1"), "GU", 1, 0);
        // The && adds the device only if the member was created, since bert is then a valid id.
        QVERIFY(bert && addDevice(*m_Fixture, seeded.spaceId, bert, "DEVICE", QStringLiteral("laptop"), 0));
        m_Space = seeded.spaceId;
        m_File = seeded.fileId("F1");
        // Opens the fixture's database by name, so the fixture must be valid and seeded before
        // this and must outlive the API object.
        m_Api
            = std::make_unique<CDBSpaceModelAPI>(QStringLiteral("conflictdialog"), m_Fixture->dataBaseName());
    }
    // The API object goes first because it works on the database that the fixture provides.
    void cleanupTestCase()
    {
        m_Api.reset();
        m_Fixture.reset();
    }
    void init()
    {
        // As the main controller prepares them: every version of the file, the leaves kept.
        qDeleteAll(m_Versions);
        // The entries were just deleted, so the pointers must leave the list before it is filled
        // again.
        m_Versions.clear();
        // The whole tree is expected first: version 1 and the two made on top of it.
        QCOMPARE(m_Api->getVersionsByFileID(m_Space, m_File, m_Versions), 3);
        QList<unsigned int> leaves;
        QVERIFY(m_Api->getVersionTreeLeafNodes(m_Space, m_File, leaves, false));
        // Runs backwards because takeAt moves the later entries down by one; going forwards, the
        // entry after a removed one would be skipped. Version 1 has children and is no leaf, so it
        // is deleted and versions 2 and 3 stay.
        for (int i = m_Versions.size() - 1; i >= 0; --i) {
            if (!leaves.contains(m_Versions.at(i)->getID()))
                delete m_Versions.takeAt(i);
        }
        QCOMPARE(m_Versions.size(), 2);
    }
    // The dialogs are locals of the test functions and already gone here, so none of them still
    // holds these pointers.
    void cleanup()
    {
        qDeleteAll(m_Versions);
        m_Versions.clear();
    }

    void rows()
    {
        // Dates in the shown locale, here German (the English order has a row of its own below).
        const QLocale before;
        // Set before the dialog is built, so that its dates are written in this locale.
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        // A failed QCOMPARE returns from the function early; the guard puts the default locale
        // back on that path too.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        CDialogSolveConflict dialog(m_Versions, nullptr);
        QList<QStringList> shown;
        QList<bool> takeable;
        whenShown(dialog, [&] {
            QTreeWidget *tree = dialog.form().trWidgetConflictedVersions;
            for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                shown << texts(tree->topLevelItem(row));
                // Selecting a row updates the button at once, so its state can be read on the next
                // line.
                tree->setCurrentItem(tree->topLevelItem(row));
                takeable << dialog.form().pshBtnNewVersion->isEnabled();
            }
            dialog.reject();
        });
        QCOMPARE(dialog.doShowDlg(QStringLiteral("clash.txt"), true), 0);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Konflikt - clash.txt"));
        QCOMPARE(shown.size(), 2);
        for (int row = 0; row < 2; ++row) {
            const CVersionEntry *version = m_Versions.at(row);
            // The expected date is worked out from the stored time and turned into local time, so
            // the test depends neither on the time of seeding nor on the time zone.
            const QString date = CQDateTimeConverter::convertDoubleToQDateTime(version->getCreated())
                                     .toLocalTime()
                                     .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
            // Both leaves have version 1 as parent, shown as "1 " because each parent number is
            // followed by a blank. The member's name appears with its markup as plain text.
            QCOMPARE(shown.at(row),
                QStringList({QStringLiteral("clash.txt"), QString::number(version->getVersionNumber()),
                    QStringLiteral("<i>bert</i>"), QStringLiteral("1 "), date}));
            // Only the row of version 2 enables the button for taking a version; for version 3 it
            // stays off.
            QCOMPARE(takeable.at(row), version->getVersionNumber() == 2);
        }
    }

    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("versionNumber"); // the row selected first; 0: none
        QTest::addColumn<int>("result");
        QTest::newRow("take version 2") << "take" << 2 << 66;
        // The button is disabled for this version, so the click has no effect and the test falls
        // back on the cancel button, which gives 0.
        QTest::newRow("version 3 cannot be taken") << "take" << 3 << 0;
        // Ignoring needs no selection. The number 0 matches neither version 2 nor 3, so the test
        // selects no row.
        QTest::newRow("ignore") << "ignore" << 0 << 1;
        QTest::newRow("cancel") << "cancel" << 2 << 0;
        QTest::newRow("escape") << "escape" << 0 << 0;
        QTest::newRow("window closed") << "close" << 2 << 0;
    }
    void answers()
    {
        QFETCH(QString, how);
        QFETCH(int, versionNumber);
        QFETCH(int, result);
        CDialogSolveConflict dialog(m_Versions, nullptr);
        // Counts the endings: finished must come exactly once, with the same value that doShowDlg
        // returns.
        QSignalSpy finished(&dialog, &QDialog::finished);
        int selected = -1;
        whenShown(dialog, [&] {
            QTreeWidget *tree = dialog.form().trWidgetConflictedVersions;
            // Looks the version up by its number, as the order of the list is not assumed, and
            // uses the list index as the row number.
            for (int row = 0; row < m_Versions.size(); ++row) {
                if (m_Versions.at(row)->getVersionNumber() == versionNumber)
                    tree->setCurrentItem(tree->topLevelItem(row));
            }
            selected = dialog.getIndex();
            if (how == QLatin1String("take")) {
                QTest::mouseClick(dialog.form().pshBtnNewVersion, Qt::LeftButton);
                // Still visible means that the version could not be taken. Without this second
                // click the modal call would never return.
                if (dialog.isVisible())
                    QTest::mouseClick(dialog.form().pshBtnDecline, Qt::LeftButton);
            } else if (how == QLatin1String("ignore")) {
                QTest::mouseClick(dialog.form().pshBtnIgnore, Qt::LeftButton);
            } else if (how == QLatin1String("cancel")) {
                QTest::mouseClick(dialog.form().pshBtnDecline, Qt::LeftButton);
            } else if (how == QLatin1String("escape")) {
                // Goes to the dialog itself, where QDialog turns Escape into a reject.
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                // Closing the window counts as a reject too, so the result is 0 although a row is
                // selected.
                dialog.close();
            }
        });
        QCOMPARE(dialog.doShowDlg(QStringLiteral("clash.txt"), true), result);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), result);
        // The index must stay the same after closing, because the caller reads it only then.
        if (versionNumber)
            QCOMPARE(dialog.getIndex(), selected);
        if (result == 66)
            QCOMPARE(m_Versions.at(dialog.getIndex())->getVersionNumber(), 2);
        // The versions stay the caller's.
        QCOMPARE(m_Versions.size(), 2);
    }

    void creatorAndDate_data()
    {
        QTest::addColumn<QString>("locale"); // the shown locale
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("creatorID");
        QTest::addColumn<QString>("knownDevice"); // the device name known for creatorID; empty: none
        QTest::addColumn<QString>("time"); // local time the version was made
        QTest::addColumn<QString>("creator");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("later"); // the date of the version three seconds later
        // The id is known, so the device name follows the member in brackets. The second version
        // is three seconds later: 14:07:09 becomes 14:07:12.
        QTest::newRow("member with device") << "de_DE"
                                            << "newcomer"
                                            << "GD-B"
                                            << "device-b"
                                            << "2026-12-28T14:07:09"
                                            << "newcomer (device-b)"
                                            << "28.12.2026 14:07:09"
                                            << "28.12.2026 14:07:12";
        // No name is known for this id, so the member stands alone, without empty brackets and
        // without the raw id.
        QTest::newRow("member without known device name") << "de_DE"
                                                          << "newcomer"
                                                          << "GD-X"
                                                          << ""
                                                          << "2026-12-28T14:07:41"
                                                          << "newcomer"
                                                          << "28.12.2026 14:07:41"
                                                          << "28.12.2026 14:07:44";
        QTest::newRow("names stay plain text") << "de_DE"
                                               << "<b>anna</b>"
                                               << "GD-A"
                                               << "<i>pad</i> & co"
                                               << "2027-01-02T09:00:00"
                                               << "<b>anna</b> (<i>pad</i> & co)"
                                               << "02.01.2027 09:00:00"
                                               << "02.01.2027 09:00:03";
        // In English the dates read as English dates, not in the German order.
        QTest::newRow("English dates") << "en_US"
                                       << "newcomer"
                                       << "GD-B"
                                       << "device-b"
                                       << "2026-12-28T14:07:09"
                                       << "newcomer (device-b)"
                                       << "12/28/2026 2:07:09 PM"
                                       << "12/28/2026 2:07:12 PM";
    }
    // Two versions of one member from two devices in one minute: the lines tell them apart.
    void creatorAndDate()
    {
        QFETCH(QString, locale);
        QFETCH(QString, member);
        QFETCH(QString, creatorID);
        QFETCH(QString, knownDevice);
        QFETCH(QString, time);
        QFETCH(QString, creator);
        QFETCH(QString, date);
        QFETCH(QString, later);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        // The text has no offset, so it is read as local time, which is also how the dialog shows
        // it.
        const QDateTime made = QDateTime::fromString(time, Qt::ISODate);
        QVERIFY(made.isValid());
        CVersionEntry mine;
        mine.setVersionNumber(4);
        mine.setUserName(member);
        mine.setCreatorID(creatorID);
        mine.setCreated(CQDateTimeConverter::convertQDateTimeToDouble(made));
        // The other device's version, a few seconds later in the same minute.
        CVersionEntry theirs;
        theirs.setVersionNumber(5);
        theirs.setUserName(member);
        theirs.setCreatorID(QStringLiteral("GD-OTHER"));
        theirs.setCreated(CQDateTimeConverter::convertQDateTimeToDouble(made.addSecs(3)));
        // Points to locals declared before the dialog, so they outlive it. The dialog must not
        // delete them, as they are not on the heap.
        QList<CVersionEntry *> both {&mine, &theirs};
        CDialogSolveConflict dialog(both, nullptr);
        // The second version's device is known in every row; only the name for creatorID varies.
        QHash<QString, QString> devices {{QStringLiteral("GD-OTHER"), QStringLiteral("device-a")}};
        if (!knownDevice.isEmpty())
            devices.insert(creatorID, knownDevice);
        // The names are handed over before the dialog is shown, so that the rows can use them.
        dialog.setDeviceNames(devices);
        QList<QStringList> shown;
        whenShown(dialog, [&] {
            QTreeWidget *tree = dialog.form().trWidgetConflictedVersions;
            for (int row = 0; row < tree->topLevelItemCount(); ++row)
                shown << texts(tree->topLevelItem(row));
            dialog.reject();
        });
        dialog.doShowDlg(QStringLiteral("notes.txt"), true);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).at(2), creator);
        QCOMPARE(shown.at(0).at(4), date);
        QCOMPARE(shown.at(1).at(2), member + QStringLiteral(" (device-a)"));
        QCOMPARE(shown.at(1).at(4), later);
        // Same file, same member and same minute, yet the lines must differ as a whole.
        QVERIFY(shown.at(0) != shown.at(1));
    }

    // Not modal, the dialog gives its answer through finished() and leaves the window behind usable.
    void modeless()
    {
        QWidget behind;
        behind.resize(300, 200);
        behind.show();
        // Waits until the window is really on screen, so that the dialog opens over a window in
        // use.
        QVERIFY(QTest::qWaitForWindowExposed(&behind));
        CDialogSolveConflict dialog(m_Versions, &behind);
        QSignalSpy finished(&dialog, &QDialog::finished);
        // Not modal, the call returns at once. This 0 is not an answer, since the dialog is still
        // open.
        QCOMPARE(dialog.doShowDlg(QStringLiteral("clash.txt"), false), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.windowModality(), Qt::NonModal);
        // No modal widget is active, so the window behind keeps getting input.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(dialog.form().trWidgetConflictedVersions->topLevelItemCount(), 2);
        QTreeWidget *tree = dialog.form().trWidgetConflictedVersions;
        for (int row = 0; row < m_Versions.size(); ++row) {
            if (m_Versions.at(row)->getVersionNumber() == 2)
                tree->setCurrentItem(tree->topLevelItem(row));
        }
        QTest::mouseClick(dialog.form().pshBtnNewVersion, Qt::LeftButton);
        // Runs the event loop until the signal has come or the time is up. The answer 66 arrives
        // here and not through the return value.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), 66);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_Versions.at(dialog.getIndex())->getVersionNumber(), 2);
    }

    // Two cases outside the seeded data: a dialog without versions, and a version that is a clone
    // with two parents.
    void emptyListAndClones()
    {
        QList<CVersionEntry *> none;
        CDialogSolveConflict empty(none, nullptr);
        bool enabled = true;
        whenShown(empty, [&] {
            enabled = empty.form().pshBtnNewVersion->isEnabled();
            // The button is off without a row, so this click does nothing. The next one, on
            // ignore, ends the dialog with 1.
            QTest::mouseClick(empty.form().pshBtnNewVersion, Qt::LeftButton);
            QTest::mouseClick(empty.form().pshBtnIgnore, Qt::LeftButton);
        });
        QCOMPARE(empty.doShowDlg(QStringLiteral("x"), true), 1);
        QVERIFY(!enabled);
        // With no row there is no selection, so a caller must check for -1 before using the index.
        QCOMPARE(empty.getIndex(), -1);

        CVersionEntry clone;
        clone.setVersionNumber(7);
        // Version 7 cloned from 4 is shown as "7 (4*)", and the parents 5 and 6 as "5 6 ".
        clone.setClonedVersionNumber(4);
        clone.setUserName(QStringLiteral("<b>bert</b>"));
        clone.setParentVersionNos({5, 6});
        clone.setFlags(8);
        QList<CVersionEntry *> one {&clone};
        CDialogSolveConflict dialog(one, nullptr);
        QStringList shown;
        whenShown(dialog, [&] {
            shown = texts(dialog.form().trWidgetConflictedVersions->topLevelItem(0));
            dialog.reject();
        });
        QCOMPARE(dialog.doShowDlg(QStringLiteral("a & b.txt"), true), 0);
        // Only the first four cells are compared; the date is left out because the entry was given
        // none.
        QCOMPARE(shown.mid(0, 4),
            QStringList({QStringLiteral("a & b.txt"), QStringLiteral("7 (4*)"), QStringLiteral("<b>bert</b>"),
                QStringLiteral("5 6 ")}));
        // The ampersand stays a single plain character in the title.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Konflikt - a & b.txt"));
    }

private:
    // Declared before m_Api, so it is destroyed after it even if cleanupTestCase did not run.
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBSpaceModelAPI> m_Api;
    unsigned int m_Space = 0;
    unsigned int m_File = 0;
    // Owns its entries through raw pointers: init and cleanup delete them, and a dialog only
    // borrows them.
    QList<CVersionEntry *> m_Versions;
};

QTEST_MAIN(TstConflictDialog)
#include "tst_conflictdialog.moc"
