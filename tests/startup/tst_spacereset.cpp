// The repairs of the spaces' state at start, on a real database server of the
// test's own: the parser error is cleared with its skipped messages queued
// again; reachable space folders get their errors and host limits cleared and
// their file system recorded; folders that are away, or belong to another
// space, are looked for below the program's folder and otherwise marked as
// lost, never as deleted; the folder test itself.
#include "RevisionSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "app/CRevisionUpdates.h"
#include "app/CSpacePathRepair.h"
#include "dbapi/CSpaceEntry.h"
#include "gui/dialogs/CDialogSpacePathCheck.h"
#include "system/linux/CFSVolumeInformationLinux.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using namespace RevisionTest;

namespace {

// Why a space's folder cannot be used.
enum EFolder
{
    eFolderMissing,
    eNoCookieFile,
    eCookieOfAnotherSpace,
    eCookieFileUnreadable
};

} // namespace

class TestSpaceReset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void parserErrorIsReset();
    void reachableSpace_data();
    void reachableSpace();
    void unreachableSpace_data();
    void unreachableSpace();
    void movedInstallationFindsItsFolders();
    void checkCookie_data();
    void checkCookie();
    void pathCheckDialog_data();
    void pathCheckDialog();

private:
    // A space whose folder holds its cookie; its local id.
    unsigned int addReachable(const QString &name, const QVariantMap &columns = QVariantMap());
    QString spaceRow(unsigned int spaceId);

    CInstallation m_Install;
};

void TestSpaceReset::initTestCase()
{
    QVERIFY(m_Install.prepare());
}

void TestSpaceReset::cleanupTestCase()
{
    m_Install.finish();
}

void TestSpaceReset::init()
{
    QVERIFY(m_Install.resetSchema());
    setSetting(QStringLiteral("general/startGUI"), true);
}

unsigned int TestSpaceReset::addReachable(const QString &name, const QVariantMap &columns)
{
    SSpace space;
    space.name = name;
    space.globalId = "GS-" + name.toLatin1();
    space.root = m_Install.spacesFolder() + name + QLatin1Char('/');
    space.columns = columns;
    QDir(space.root).removeRecursively();
    if (!QDir().mkpath(space.root) || !writeCookie(space.root, QString::fromLatin1(space.globalId), 2, 0))
        return 0;
    return m_Install.addSpace(space);
}

QString TestSpaceReset::spaceRow(unsigned int spaceId)
{
    const QStringList rows
        = m_Install.rows(QStringLiteral("SELECT SpaceError, SpaceStatus, TransferEnabled, Deleted, SpaceRoot "
                                        "FROM qv2.tbl_space WHERE ID = %1")
                             .arg(spaceId));
    return rows.value(0);
}

void TestSpaceReset::parserErrorIsReset()
{
    const unsigned int outdated
        = addReachable(QStringLiteral("outdated"), {{QStringLiteral("SpaceError"), 5}});
    const unsigned int other = addReachable(QStringLiteral("other"), {{QStringLiteral("SpaceError"), 1}});
    QVERIFY(outdated && other);
    for (unsigned int id : {outdated, other}) {
        for (int status : {5, 7}) {
            QVERIFY(m_Install.exec(QStringLiteral(
                "INSERT INTO qv2.tbl_transferin (SpaceID, File, Status) VALUES (%1, 'f%2', %2)")
                                       .arg(id)
                                       .arg(status)));
        }
        for (const char *name : {"SPACE_ERROR_PARSER", "SPACE_ERROR_LOGIN"}) {
            QVERIFY(m_Install.exec(
                QStringLiteral("INSERT INTO qv2.tbl_spacemeta (SpaceID, Type, Name, Value) VALUES "
                               "(%1, 'QV2_INTERNAL_ERROR', '%2', '1')")
                    .arg(id)
                    .arg(QLatin1String(name))));
        }
    }

    CRevisionUpdates().resetSpacesUpdate();

    QCOMPARE(m_Install.rows(QStringLiteral("SELECT ID, SpaceError FROM qv2.tbl_space ORDER BY ID")),
        QStringList({QStringLiteral("%1|0").arg(outdated), QStringLiteral("%1|1").arg(other)}));
    // Only the space with the outdated parser reads its skipped messages again.
    QCOMPARE(m_Install.rows(
                 QStringLiteral("SELECT SpaceID, Status FROM qv2.tbl_transferin ORDER BY SpaceID, File")),
        QStringList({QStringLiteral("%1|42").arg(outdated), QStringLiteral("%1|7").arg(outdated),
            QStringLiteral("%1|5").arg(other), QStringLiteral("%1|7").arg(other)}));
    // The parser error's entries are gone in every space, the others stay.
    QCOMPARE(
        m_Install.rows(QStringLiteral("SELECT SpaceID, Name FROM qv2.tbl_spacemeta ORDER BY SpaceID, Name")),
        QStringList({QStringLiteral("%1|SPACE_ERROR_LOGIN").arg(outdated),
            QStringLiteral("%1|SPACE_ERROR_LOGIN").arg(other)}));
}

void TestSpaceReset::reachableSpace_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("deleted");
    // SpaceError|SpaceStatus|TransferEnabled|Deleted afterwards.
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("fileSystemRecorded");
    QTest::addColumn<bool>("loginEntriesGone");

    const QString qvp = QStringLiteral("qvp://host/s");
    QTest::newRow("nothing to reset") << 0 << 0 << 1 << qvp << 0 << "0|0|1|0" << true << false;
    QTest::newRow("folder back after it was lost") << 6 << 0 << 0 << qvp << 0 << "0|0|1|0" << false << false;
    QTest::newRow("traffic limit bit") << 0 << 40 << 1 << qvp << 0 << "0|0|1|0" << true << false;
    QTest::newRow("other status bits stay") << 0 << 1028 << 1 << qvp << 0 << "0|1028|1|0" << true << false;
    QTest::newRow("disk limit") << 0 << 8 << 1 << qvp << 0 << "0|0|1|0" << true << false;
    QTest::newRow("login error") << 1 << 0 << 1 << qvp << 0 << "0|0|1|0" << true << true;
    QTest::newRow("invalid root path") << 7 << 0 << 1 << qvp << 0 << "0|0|1|0" << true << false;
    QTest::newRow("parser error stays") << 5 << 0 << 1 << qvp << 0 << "5|0|1|0" << true << false;
    QTest::newRow("deleted WebDAV depot")
        << 0 << 2 << 1 << "davs://host/s" << 1 << "0|0|1|0" << true << false;
    QTest::newRow("upper-case DAV is no WebDAV URL")
        << 0 << 2 << 1 << "DAV://host/s" << 1 << "0|2|1|1" << true << false;
}

void TestSpaceReset::reachableSpace()
{
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(int, transfer);
    QFETCH(QString, url);
    QFETCH(int, deleted);
    QFETCH(QString, after);
    QFETCH(bool, fileSystemRecorded);
    QFETCH(bool, loginEntriesGone);

    const unsigned int id = addReachable(QStringLiteral("space"),
        {{QStringLiteral("SpaceError"), error}, {QStringLiteral("SpaceStatus"), status},
            {QStringLiteral("TransferEnabled"), transfer}, {QStringLiteral("URL"), url},
            {QStringLiteral("Deleted"), deleted}});
    const unsigned int other = addReachable(QStringLiteral("other"));
    QVERIFY(id && other);
    QVERIFY(m_Install.exec(QStringLiteral("INSERT INTO qv2.tbl_spacemeta (SpaceID, Type, Name, Value) VALUES "
                                          "(%1, 'QV2_INTERNAL_ERROR', 'SPACE_ERROR_LOGIN', '1')")
                               .arg(other)));

    CRevisionUpdates().checkSpacesPathAndResetTraffic(1);

    const QString root = m_Install.spacesFolder() + QStringLiteral("space/");
    QCOMPARE(spaceRow(id), after + QLatin1Char('|') + root);
    const QStringList recorded = m_Install.rows(QStringLiteral(
        "SELECT Value FROM qv2.tbl_spacemeta WHERE SpaceID = %1 AND Type = 'QV2_INTERNAL_FILESYSTEM' "
        "AND Name = 'SPACE_FS'")
                                                    .arg(id));
    QCOMPARE(recorded,
        fileSystemRecorded ? QStringList({CFSVolumeInformationLinux().getFileSystemName(root)})
                           : QStringList());
    QCOMPARE(m_Install.count(
                 QStringLiteral("SELECT COUNT(*) FROM qv2.tbl_spacemeta WHERE Name = 'SPACE_ERROR_LOGIN'")),
        loginEntriesGone ? 0 : 1);
    // The neighbour was reachable and clean: only its file system was recorded.
    QCOMPARE(
        spaceRow(other), QStringLiteral("0|0|1|0|") + m_Install.spacesFolder() + QStringLiteral("other/"));
}

void TestSpaceReset::unreachableSpace_data()
{
    QTest::addColumn<int>("folder");
    QTest::addColumn<int>("showSteps");
    QTest::addColumn<bool>("gui");

    // Asked (there is no screen here to ask on), started automatically, and
    // without GUI: the space keeps its data and waits with its transfers off.
    QTest::newRow("folder missing, asked") << int(eFolderMissing) << 1 << true;
    QTest::newRow("folder missing, automatic start") << int(eFolderMissing) << 0 << true;
    QTest::newRow("folder missing, no GUI") << int(eFolderMissing) << 1 << false;
    QTest::newRow("no cookie file, automatic start") << int(eNoCookieFile) << 0 << true;
    QTest::newRow("cookie of another space, asked") << int(eCookieOfAnotherSpace) << 1 << true;
    QTest::newRow("cookie file unreadable, no GUI") << int(eCookieFileUnreadable) << 0 << false;
}

void TestSpaceReset::unreachableSpace()
{
    QFETCH(int, folder);
    QFETCH(int, showSteps);
    QFETCH(bool, gui);

    // Errors and host limits of a space that cannot be reached are not reset.
    const unsigned int id = addReachable(
        QStringLiteral("away"), {{QStringLiteral("SpaceError"), 1}, {QStringLiteral("SpaceStatus"), 40}});
    const unsigned int near = addReachable(QStringLiteral("near"), {{QStringLiteral("SpaceStatus"), 40}});
    QVERIFY(id && near);
    QVERIFY(m_Install.exec(
        QStringLiteral("INSERT INTO qv2.tbl_file (SpaceID, Name, Path, Flags) VALUES (%1, 'kept', '', 0)")
            .arg(id)));
    const QString root = m_Install.spacesFolder() + QStringLiteral("away/");
    switch (EFolder(folder)) {
    case eFolderMissing:
        QVERIFY(QDir(root).removeRecursively());
        break;
    case eNoCookieFile:
        QVERIFY(QFile::remove(cookiePath(root)));
        break;
    case eCookieOfAnotherSpace:
        QVERIFY(writeCookie(root, QStringLiteral("GS-someone-else"), 2, 0));
        break;
    case eCookieFileUnreadable: {
        QFile file(cookiePath(root));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a cookie file");
        break;
    }
    }
    setSetting(QStringLiteral("general/startGUI"), gui);

    CRevisionUpdates().checkSpacesPathAndResetTraffic(showSteps);

    QCOMPARE(spaceRow(id), QStringLiteral("6|40|0|0|") + root);
    QCOMPARE(
        m_Install.count(QStringLiteral("SELECT COUNT(*) FROM qv2.tbl_file WHERE SpaceID = %1").arg(id)), 2);
    // The space beside it was handled as usual.
    QCOMPARE(spaceRow(near), QStringLiteral("0|0|1|0|") + m_Install.spacesFolder() + QStringLiteral("near/"));
    // The folder was not touched.
    QCOMPARE(QFileInfo::exists(root), folder != eFolderMissing);
}

void TestSpaceReset::movedInstallationFindsItsFolders()
{
    // A portable installation moved with its spaces: the folders lie below
    // the program's folder now, at the old path without its first '/'.
    const QString top = QStringLiteral("qvt-moved-%1").arg(QCoreApplication::applicationPid());
    const QString oldRoot = QLatin1Char('/') + top + QStringLiteral("/A/");
    const QString newRoot = QV2GlobalData()->workingDirectory() + top + QStringLiteral("/A/");
    auto cleanUp = qScopeGuard([&] { QDir(QV2GlobalData()->workingDirectory() + top).removeRecursively(); });
    QVERIFY(!QFileInfo::exists(oldRoot));
    QVERIFY(QDir().mkpath(newRoot));
    QVERIFY(writeCookie(newRoot, QStringLiteral("GS-A"), 2, 0));

    SSpace space;
    space.name = QStringLiteral("A");
    space.globalId = "GS-A";
    space.root = oldRoot;
    space.columns = {{QStringLiteral("SpaceError"), 1}, {QStringLiteral("SpaceStatus"), 40}};
    const unsigned int id = m_Install.addSpace(space);
    QVERIFY(id);

    CRevisionUpdates().checkSpacesPathAndResetTraffic(0);

    // Found again: the new folder, its errors and limits until the next start.
    QCOMPARE(spaceRow(id), QStringLiteral("1|40|1|0|") + newRoot);
}

void TestSpaceReset::checkCookie_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("belongs");

    QTest::newRow("cookie of the space") << "cookie:GS-A" << true;
    QTest::newRow("cookie of another space") << "cookie:GS-B" << false;
    QTest::newRow("no cookie file") << "none" << false;
    QTest::newRow("a folder in the cookie file's place") << "folder" << false;
    QTest::newRow("unreadable cookie file") << "garbage" << false;
}

void TestSpaceReset::checkCookie()
{
    QFETCH(QString, content);
    QFETCH(bool, belongs);

    const QString root = m_Install.spacesFolder() + QStringLiteral("cookie/");
    QDir(root).removeRecursively();
    QVERIFY(QDir().mkpath(root + QV2GlobalData()->getDefaultSpaceCookieFilePath()));
    if (content.startsWith(QLatin1String("cookie:"))) {
        QVERIFY(writeCookie(root, content.mid(7), 2, 0));
    } else if (content == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(cookiePath(root)));
    } else if (content == QLatin1String("garbage")) {
        QFile file(cookiePath(root));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("garbage");
    }

    QCOMPARE(CRevisionUpdates().checkCookie(root, QStringLiteral("GS-A")), belongs);
    // The dialog accepts a chosen folder by the same test.
    QList<CSpaceEntry *> none;
    CSpacePathRepair repair;
    CDialogSpacePathCheck dialog(none, repair, nullptr);
    QCOMPARE(dialog.checkCookie(root, QStringLiteral("GS-A")), belongs);
}

void TestSpaceReset::pathCheckDialog_data()
{
    QTest::addColumn<bool>("escape");
    // Closing the dialog, by its window or by Escape, ignores the space shown and every one left.
    QTest::newRow("closed") << false;
    QTest::newRow("escape") << true;
}

void TestSpaceReset::pathCheckDialog()
{
    QFETCH(bool, escape);
    const unsigned int first = addReachable(QStringLiteral("first"));
    const unsigned int second = addReachable(QStringLiteral("second"));
    QVERIFY(first && second);

    QList<CSpaceEntry *> spaces;
    for (unsigned int id : {first, second}) {
        spaces.append(new CSpaceEntry());
        spaces.last()->setSpaceID(id);
    }
    {
        CSpacePathRepair repair;
        CDialogSpacePathCheck dialog(spaces, repair, nullptr);
        QTimer::singleShot(0, &dialog, [&] {
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        });
        QCOMPARE(dialog.showDlg(), 0);
        // The first record was taken out (and freed by the dialog); the second stays the caller's.
        QCOMPARE(spaces.size(), 1);
    }
    qDeleteAll(spaces);
    for (unsigned int id : {first, second})
        QVERIFY(spaceRow(id).startsWith(QLatin1String("6|0|0|0|")));
}

int main(int argc, char **argv)
{
    // The dialog needs a widget application; nothing is drawn, and the
    // offscreen platform keeps its screen past the application's end, which
    // the leak checker reports.
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    TestSpaceReset test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_spacereset.moc"
