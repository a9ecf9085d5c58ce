// Where blobs go: a space's pre-archive and the archive folder of a version's blob, named from
// global ids that come from other members and are refused unless they are safe file names.
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "archiveManager/CArchiveManager.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <memory>

// Checks the paths CArchiveManager builds, both as returned strings and by which folders exist on
// disk afterwards. One temporary directory serves the whole run, and init() points the group path
// setting at a new subfolder of it before each test row. That setting is global state, so the
// tests read m_Group for their expected absolute paths. The data tables feed accepted id pairs to
// blobFolder() and refused ones to unsafeIdsAreRefused().
class TstArchivePaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void preArchive();
    void blobFolder_data();
    void blobFolder();
    void unsafeIdsAreRefused_data();
    void unsafeIdsAreRefused();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    // Ends with a slash, because the expected paths are made by plain concatenation: "group1/"
    // followed by "archiv/AB12/CD/".
    QString m_Group;
    // Counts up over the whole run and is not reset, so two rows cannot share a group folder and
    // the checks for missing folders stay meaningful.
    int m_Round = 0;
};

void TstArchivePaths::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
}

void TstArchivePaths::init()
{
    // A fresh group folder for every test row, so that nothing made before is seen again.
    m_Group = m_Dir->filePath(QStringLiteral("group%1/").arg(++m_Round));
    CIniFileSettings::instance()->setDefaultArchivGroupPath(m_Group);
}

void TstArchivePaths::preArchive()
{
    // A relative name only names the folder.
    QCOMPARE(CArchiveManager::getLocalPreArchive(12, false, true), QStringLiteral("preArchiv/12/"));
    QVERIFY(!QFileInfo::exists(m_Group + "preArchiv"));
    QCOMPARE(CArchiveManager::getLocalPreArchive(12, true, false), m_Group + "preArchiv/12/");
    QVERIFY(!QFileInfo::exists(m_Group + "preArchiv/12"));
    // The largest 32-bit space id: a signed conversion on the way would name the folder -1.
    QCOMPARE(CArchiveManager::getLocalPreArchive(4294967295u, true, true), m_Group + "preArchiv/4294967295/");
    QVERIFY(QFileInfo(m_Group + "preArchiv/4294967295/").isDir());
    // A changed group setting holds at once.
    const QString other = m_Dir->filePath(QStringLiteral("other-group/"));
    // The next init() sets the group path again, so this change does not reach later rows.
    CIniFileSettings::instance()->setDefaultArchivGroupPath(other);
    QCOMPARE(CArchiveManager::getLocalPreArchive(3, true, true), other + "preArchiv/3/");
    QVERIFY(QFileInfo(other + "preArchiv/3/").isDir());
}

void TstArchivePaths::blobFolder_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("folder");
    // The folder is the upper-cased space id followed by the first two characters of the version
    // id, also upper-cased: ab12 and cd34 give AB12/CD/.
    QTest::newRow("lower-case ids") << "ab12"
                                    << "cd34"
                                    << "archiv/AB12/CD/";
    QTest::newRow("generated ids") << "0A1B2C3D4E5F60718293A4B5C6D7E8F"
                                   << "F0E1D2C3B4A5968778695A4B3C2D1E0"
                                   << "archiv/0A1B2C3D4E5F60718293A4B5C6D7E8F/F0/";
    QTest::newRow("one-character version id") << "ab12"
                                              << "x"
                                              << "archiv/AB12/X/";
    QTest::newRow("mixed case, dash and underscore") << "Sp-a_ce"
                                                     << "aBcD-_"
                                                     << "archiv/SP-A_CE/AB/";
    // The longest ids accepted; the row with 65 characters in the refused table holds the other
    // side of the limit.
    QTest::newRow("64 characters") << QString(64, QLatin1Char('s')) << QString(64, QLatin1Char('v'))
                                   << "archiv/" + QString(64, QLatin1Char('S')) + "/VV/";
}

void TstArchivePaths::blobFolder()
{
    QFETCH(QString, space);
    QFETCH(QString, version);
    QFETCH(QString, folder);
    QCOMPARE(CArchiveManager::getPathToFileInArchive(space, version, false, true), folder);
    // A relative result would resolve against the working directory, so a folder wrongly made for
    // it would show up there.
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("archiv"))));

    // Absolute without creating: the archive folder is made, the space and prefix folders not.
    QCOMPARE(CArchiveManager::getPathToFileInArchive(space, version, true, false), m_Group + folder);
    QVERIFY(QFileInfo(m_Group + "archiv/").isDir());
    QVERIFY(!QFileInfo::exists(m_Group + folder));
    const QString made = CArchiveManager::getPathToFileInArchive(space, version, true, true);
    QCOMPARE(made, m_Group + folder);
    QVERIFY(QFileInfo(made).isDir());
    // The blob keeps the version id's own case.
    QCOMPARE(QFileInfo(made + version).fileName(), version);
}

void TstArchivePaths::unsafeIdsAreRefused_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("version");
    const QString good = QStringLiteral("AB12");
    QTest::newRow("empty version id") << good << "";
    QTest::newRow("empty space id") << "" << good;
    QTest::newRow("parent folder as version") << good << "..";
    QTest::newRow("climbing version") << good << "../../x";
    QTest::newRow("climbing space") << "../.." << good;
    QTest::newRow("separator in version") << good << "ab/cd";
    QTest::newRow("absolute space") << "/etc" << good;
    QTest::newRow("blank") << good << "ab cd";
    // Joined from pieces so that the zero stays inside the string and all five characters arrive;
    // a plain char literal would be cut to "ab", which is a valid id.
    QTest::newRow("NUL") << good << QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    QTest::newRow("non-ASCII letter") << QStringLiteral("caf\u00e9") << good;
    QTest::newRow("65 characters") << good << QString(65, QLatin1Char('a'));
}

void TstArchivePaths::unsafeIdsAreRefused()
{
    QFETCH(QString, space);
    QFETCH(QString, version);
    TestSupport::LogCapture log;
    for (bool absolute : {false, true}) {
        QCOMPARE(CArchiveManager::getPathToFileInArchive(space, version, absolute, true), QString());
    }
    // One log line for each of the two calls in the loop, relative and absolute.
    QCOMPARE(log.lines().filter(QStringLiteral("refusing unsafe global id")).size(), 2);
    // Nothing was made for it.
    QVERIFY(!QFileInfo::exists(m_Group + "archiv"));
    // Where the climbing version would lead: its prefix ".." turns archiv/AB12/../ into archiv/,
    // and "../../x" climbs from there past the group folder into the temporary directory.
    QVERIFY(!QFileInfo::exists(m_Dir->filePath(QStringLiteral("x"))));
}

QTEST_GUILESS_MAIN(TstArchivePaths)
#include "tst_archivepaths.moc"
