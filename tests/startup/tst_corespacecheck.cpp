// The space check at core start: the exchange folders and the cookie file of every active space
// come back when they went missing; what is there stays untouched; lost and inactive spaces are
// left alone; a failure ends the check with the spaces done so far kept.
#include "CoreSlotsSupport.h"
#include "DBAPITestSupport.h"
#include "FsTreeSnapshot.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CSpaceCookie.h"
#include "IniFile/CSpaceCookieFile.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "core/CCore.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"
#include "system/linux/CFSVolumeInformationLinux.h"

#include <QDir>
#include <QtTest>

#include <memory>

namespace {

const QString cCookie = QStringLiteral(".quorvex/.quorvex.spacecookie");
const QString cDeviceID = QStringLiteral("DEVICE-SPACECHECK-1");

// Makes the entries under root: a name ending in '/' is a folder, any other a file holding
// "keep".
bool prepare(const QString &root, const QStringList &entries)
{
    if (!QDir().mkpath(root))
        return false;
    for (const QString &entry : entries) {
        const QString path = root + QLatin1Char('/') + entry;
        if (entry.endsWith(QLatin1Char('/')) ? !QDir().mkpath(path) : !TestSupport::writeFile(path, "keep"))
            return false;
    }
    return true;
}

// The tree under root as kinds and contents (modes left out): a folder is "dir", a file "file"
// and its content, a cookie file the check wrote "new cookie" (its content is encrypted and
// time-stamped).
TestSupport::FsTree shape(const QString &root)
{
    TestSupport::FsTree tree = TestSupport::snapshotTree(root);
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        const QString kind = it.value().section(QLatin1Char(' '), 0, 0);
        if (kind == QLatin1String("file") && it.key() == cCookie
            && TestSupport::readFile(root + QLatin1Char('/') + cCookie) != "keep")
            it.value() = QStringLiteral("new cookie");
        else if (kind == QLatin1String("file"))
            it.value() = kind + QLatin1Char(' ') + it.value().section(QLatin1Char(' '), 2);
        else
            it.value() = kind;
    }
    return tree;
}

// The shape of the entries as prepare() makes them, with a new cookie unless one was there.
TestSupport::FsTree expectedShape(const QStringList &entries, bool newCookie)
{
    TestSupport::FsTree tree;
    for (QString entry : entries) {
        const bool folder = entry.endsWith(QLatin1Char('/'));
        if (folder)
            entry.chop(1);
        tree.insert(entry,
            folder ? QStringLiteral("dir")
                   : QStringLiteral("file ") + QString::fromLatin1(QByteArray("keep").toHex()));
    }
    if (newCookie)
        tree.insert(cCookie, QStringLiteral("new cookie"));
    return tree;
}

} // namespace

class TstCoreSpaceCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void repairs_data();
    void repairs();
    void cookieContent();
    void noActiveSpaces();
    void failureEndsTheCheck();

private:
    QString root(const char *name) const { return m_Dir.filePath(QLatin1String(name)); }
    void reload();

    TestSupport::TempDir m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CCore> m_Core;
    quint32 m_A = 0;
    quint32 m_B = 0;
    quint32 m_C = 0;
    quint32 m_Broken = 0;
};

void TstCoreSpaceCheck::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    m_Fixture = std::make_unique<DBAPITest::CFixture>("corespacecheck");
    QVERIFY(m_Fixture->isValid());
    // The settings of this run stay private to it: the fixture's home is shared.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_Dir.filePath(QStringLiteral("config"))));
    QVERIFY(CIniFileSettings::instance()->fileName().startsWith(m_Dir.path()));
    QV2GlobalData()->setGlobalDeviceID(cDeviceID);
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    QVERIFY(m_Fixture->clear());

    WatchDogTest::SSpace s;
    s.name = QStringLiteral("A");
    s.globalId = "GSPACE-A";
    s.root = root("a") + QLatin1Char('/');
    m_A = WatchDogTest::addSpace(*m_Fixture, s);
    s.name = QStringLiteral("B");
    s.globalId = "GSPACE-B";
    s.root = root("b") + QLatin1Char('/');
    m_B = WatchDogTest::addSpace(*m_Fixture, s);
    s.name = QStringLiteral("C");
    s.globalId = "GSPACE-C";
    s.root = root("c") + QLatin1Char('/');
    m_C = WatchDogTest::addSpace(*m_Fixture, s);
    // Root folder lost (error 6): not an active space.
    s.name = QStringLiteral("broken");
    s.globalId = "GSPACE-BROKEN";
    s.root = root("broken") + QLatin1Char('/');
    s.columns.insert(QStringLiteral("SpaceError"), 6);
    m_Broken = WatchDogTest::addSpace(*m_Fixture, s);
    QVERIFY(m_A && m_B && m_C && m_Broken);

    m_Core = CCoreTestAccess::makeCore();
    reload();
    QCOMPARE(CExternalSpaceController::instance()->getSpaceCount(), 4);
}

void TstCoreSpaceCheck::cleanupTestCase()
{
    m_Core.reset();
    m_Fixture.reset();
}

void TstCoreSpaceCheck::reload()
{
    CCoreTestAccess::spaceController(m_Core.get())->onInitModel();
}

void TstCoreSpaceCheck::init()
{
    for (const char *name : {"a", "b", "c", "broken"})
        QVERIFY(QDir(root(name)).removeRecursively());
}

void TstCoreSpaceCheck::repairs_data()
{
    QTest::addColumn<bool>("rootExists");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");

    const QStringList all {".quorvex/", ".quorvex/.xchgIn/", ".quorvex/.xchgOut/"};
    const QStringList keptCookie = QStringList(all) << cCookie;

    QTest::newRow("bare space folder") << true << QStringList() << all;
    QTest::newRow("exchange folder only") << true << QStringList {".quorvex/"} << all;
    QTest::newRow("in folder missing") << true << QStringList {".quorvex/", ".quorvex/.xchgOut/"} << all;
    QTest::newRow("complete") << true << keptCookie << keptCookie;
    QTest::newRow("cookie, no in and out") << true << QStringList {".quorvex/", cCookie} << keptCookie;
    QTest::newRow("user files stay") << true << QStringList {"a.txt", "sub/", "sub/b.txt"}
                                     << (QStringList(all) << "a.txt"
                                                          << "sub/"
                                                          << "sub/b.txt");
    QTest::newRow("space folder lost") << false << QStringList() << QStringList();
}

void TstCoreSpaceCheck::repairs()
{
    QFETCH(bool, rootExists);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);

    if (rootExists)
        QVERIFY(prepare(root("a"), before));
    // An inactive space is not touched, whatever it lacks.
    QVERIFY(prepare(root("broken"), {}));

    QVERIFY(m_Core->checkSpaces());

    if (!rootExists) {
        QVERIFY(!QFileInfo::exists(root("a")));
    } else {
        // Every folder made, user files untouched, a new cookie only where none was.
        QCOMPARE(shape(root("a")), expectedShape(after, !before.contains(cCookie)));
    }
    QCOMPARE(TestSupport::snapshotTree(root("broken")), TestSupport::FsTree());
    QVERIFY(!QFileInfo::exists(root("b")));
    QVERIFY(!QFileInfo::exists(root("c")));
}

void TstCoreSpaceCheck::cookieContent()
{
    QVERIFY(prepare(root("a"), {}));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(m_Core->checkSpaces());

    CSpaceCookieFile file(root("a") + QLatin1Char('/') + cCookie);
    QVERIFY(file.loadFile());
    QCOMPARE(file.getNumOfCookies(), 1);
    quint32 id = 0;
    QVERIFY(file.cookieExistsByGlobalSpaceID(QStringLiteral("GSPACE-A"), id));
    CSpaceCookie cookie;
    QVERIFY(file.getCookie(id, cookie));
    QCOMPARE(cookie.m_VersionMajor, 2u);
    QCOMPARE(cookie.m_VersionMinor, 0u);
    QCOMPARE(cookie.m_Identification.m_GlobalDeviceID, cDeviceID);
    QCOMPARE(cookie.m_Identification.m_GlobalSpaceID, QStringLiteral("GSPACE-A"));
    QCOMPARE(cookie.m_Platform, CSpaceCookie::eLinux);
    QCOMPARE(cookie.m_VolumeDescription.m_SerialNumber, quint64(0));
    QCOMPARE(
        cookie.m_VolumeDescription.m_FileSystem, CFSVolumeInformationLinux().getFileSystemName(root("a")));
    QVERIFY(cookie.m_Created >= before);
    QVERIFY(cookie.m_Created <= QDateTime::currentDateTime().addSecs(1));
}

void TstCoreSpaceCheck::noActiveSpaces()
{
    for (quint32 id : {m_A, m_B, m_C})
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET SpaceError = 6 WHERE ID = %1").arg(id)));
    reload();
    for (const char *name : {"a", "b", "c"})
        QVERIFY(prepare(root(name), {}));

    QVERIFY(m_Core->checkSpaces());

    for (const char *name : {"a", "b", "c"})
        QCOMPARE(TestSupport::snapshotTree(root(name)), TestSupport::FsTree());
    for (quint32 id : {m_A, m_B, m_C})
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET SpaceError = 0 WHERE ID = %1").arg(id)));
    reload();
}

void TstCoreSpaceCheck::failureEndsTheCheck()
{
    // The spaces in the order the check visits them.
    QList<quint32> ids;
    QStringList roots;
    QStringList globalIDs;
    QVERIFY(CExternalSpaceController::instance()->getActiveSpaceGlobalIDsAndRoots(ids, roots, globalIDs));
    QCOMPARE(roots.size(), 3);
    for (const QString &spaceRoot : roots)
        QVERIFY(prepare(QDir::cleanPath(spaceRoot), {}));
    // A file where the exchange folder of the second space belongs: the file system refuses it.
    QVERIFY(prepare(QDir::cleanPath(roots.at(1)), {".quorvex"}));
    TestSupport::LogCapture log({QtDebugMsg, QtWarningMsg});

    QVERIFY(!m_Core->checkSpaces());

    QVERIFY(log.contains(QStringLiteral("reorganize quorvex folders and files")));
    QCOMPARE(shape(QDir::cleanPath(roots.at(0))).keys(),
        (QStringList {".quorvex", cCookie, ".quorvex/.xchgIn", ".quorvex/.xchgOut"}));
    QCOMPARE(TestSupport::snapshotTree(QDir::cleanPath(roots.at(1))).keys(), QStringList {".quorvex"});
    QCOMPARE(TestSupport::snapshotTree(QDir::cleanPath(roots.at(2))), TestSupport::FsTree());
}

QTEST_MAIN(TstCoreSpaceCheck)
#include "tst_corespacecheck.moc"
