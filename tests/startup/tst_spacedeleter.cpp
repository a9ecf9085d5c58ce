// The local deletion of a space, run in its own thread against the real database and real
// folders: what goes and what stays (whole-state comparisons of the folders involved), spaces
// whose global id or root folder must not be used, folders moved aside when they cannot be
// removed, the wait for a lock another module holds, and the report in the GUI thread after the
// lock has been released.
#include "DBAPITestSupport.h"
#include "EventsAndMessages/CWatchReleases.h"
#include "FsTreeSnapshot.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "IniFile/CSpaceCookieFile.h"
#include "QV2Interfaces/ISharedFolderPrompt.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CSpaceDeleter.h"
#include "core/CSpaceDeleterThread.h"
#include "core/CWatchDog.h"
#include "dbapi/CDBSpacePurge.h"
#include "fsapi/CFSOperations.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "system/CFolderDecoration.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <sys/mount.h>

namespace {

typedef CModuleTypes M;
using TestSupport::FsTree;

// Generous bound for every wait on the deletion thread; nothing depends on it being reached.
const int C_WAIT_MS = 120000;

struct SRequest
{
    bool inFS = true;
    bool inArchive = true;
    bool onServer = false;
    bool inDB = true;
};

QString withoutTrailingSlash(const QString &path)
{
    QString result = path;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Folders that refuse to be emptied and removed (the process runs as root, so permissions
// cannot make a folder undeletable): nothing in them is touched.
class CStubbornFS : public CFSOperations
{
public:
    explicit CStubbornFS(const QStringList &stubborn)
    {
        for (const QString &path : stubborn)
            m_Stubborn.insert(QDir::cleanPath(path));
    }
    bool cleanDirectory(const QString &path, bool recursive) override
    {
        return isStubborn(path) ? false : CFSOperations::cleanDirectory(path, recursive);
    }
    bool deleteDirectory(const QString &path, bool recursive) override
    {
        return isStubborn(path) ? false : CFSOperations::deleteDirectory(path, recursive);
    }

private:
    bool isStubborn(const QString &path) const { return m_Stubborn.contains(QDir::cleanPath(path)); }
    QSet<QString> m_Stubborn;
};

} // namespace

// Receives the deleter's report in the GUI thread, as the core does, and notes what held then.
class CDeletionReceiver : public QObject
{
    Q_OBJECT

public:
    explicit CDeletionReceiver(quint32 spaceID)
        : m_SpaceID(spaceID)
    {
    }

    int reports = 0;
    quint32 spaceID = 0;
    quint32 code = 99;
    QString name;
    QString url;
    bool inGuiThread = false;
    // Nobody held or awaited the space's lock when the report arrived.
    bool lockFree = false;

public slots:
    void onFinished(quint32 id, quint32 resultCode, const QString &spaceName, const QString &spaceURL)
    {
        ++reports;
        spaceID = id;
        code = resultCode;
        name = spaceName;
        url = spaceURL;
        inGuiThread = QThread::currentThread() == qApp->thread();
        CWatchDog *dog = CWatchDog::instance();
        lockFree = dog->getLockUsers(m_SpaceID) <= 0;
        CWatchDogSpace record(0);
        if (lockFree && dog->getSpaceRecord(m_SpaceID, record) && !record.isInactive()) {
            // A module that must not run beside the deleter gets the lock at once.
            lockFree = dog->lockSpace(M::eScanner, m_SpaceID, 0) == CWatchDog::eLocked
                && dog->unlock(M::eScanner, m_SpaceID);
        }
    }

private:
    quint32 m_SpaceID;
};

// One deletion request as a caller makes it: thread and deleter, the report connected, the
// request prepared in this (GUI) thread, the thread started.
class CDeletion
{
public:
    CDeletion(quint32 spaceID, const QString &dataBaseName, CFSOperations *fileSystem = nullptr)
        : m_Thread(new CSpaceDeleterThread())
        , m_Deleter(new CSpaceDeleter(dataBaseName, fileSystem))
        , receiver(spaceID)
    {
        connected = bool(
            QObject::connect(m_Deleter, &CSpaceDeleter::finished, &receiver, &CDeletionReceiver::onFinished));
        // Runs in the deleter's thread at the moment of the report.
        connected = connected && bool(QObject::connect(m_Deleter, &CSpaceDeleter::finished, [this, spaceID] {
            lockUsersAtReport.storeRelease(CWatchDog::instance()->getLockUsers(spaceID));
        }));
    }
    ~CDeletion()
    {
        m_Thread->wait(C_WAIT_MS);
        m_Thread.reset();
        delete m_Deleter;
    }

    bool start(quint32 spaceID, const QString &name, const QString &globalID, const QString &root,
        const SRequest &request)
    {
        m_Deleter->initDeleteSpace(
            spaceID, name, globalID, root, request.inFS, request.inArchive, request.onServer, request.inDB);
        return m_Thread->startThread(m_Deleter, QThread::InheritPriority);
    }
    // Until the report arrived and the thread has ended.
    bool waitDone()
    {
        QElapsedTimer timer;
        timer.start();
        while (receiver.reports == 0 && timer.elapsed() < C_WAIT_MS)
            QTest::qWait(20);
        return receiver.reports == 1 && m_Thread->wait(C_WAIT_MS);
    }
    CSpaceDeleter *deleter() const { return m_Deleter; }

    bool connected = false;
    // Who held or awaited the space's lock when the deleter reported (-1: the space has no
    // record, -2: no report).
    QAtomicInt lockUsersAtReport {-2};

private:
    std::unique_ptr<CSpaceDeleterThread> m_Thread;
    CSpaceDeleter *m_Deleter;

public:
    CDeletionReceiver receiver;
};

class TstSpaceDeleter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void refusedRoots_data();
    void refusedRoots();
    void folderNames_data();
    void folderNames();
    void fullDeletion_data();
    void fullDeletion();
    void unusableGlobalID_data();
    void unusableGlobalID();
    void protectedFoldersNeverDeleted_data();
    void protectedFoldersNeverDeleted();
    void unsafeRootLeftAlone_data();
    void unsafeRootLeftAlone();
    void undeletableFoldersMovedAside();
    void waitsForLockHeldByAnotherModule();
    void serverHandOver_data();
    void serverHandOver();
    void cookieCheck_data();
    void cookieCheck();
    void sharedFolderQuestion_data();
    void sharedFolderQuestion();
    void mountedFileSystemLeftAlone();
    void folderOutlivesTheDaemonsWatch_data();
    void folderOutlivesTheDaemonsWatch();

private:
    // A space whose folder another installation still uses (its cookie file names one), with a
    // file in it; 0 on failure.
    quint32 addSharedSpace(const QString &tag, QByteArray &globalID, QString &root);
    QString world(const QString &name) const { return m_World.path() + QLatin1Char('/') + name; }
    QString dataFolder() const { return QV2GlobalData()->getUserAppPath(); }
    // A space in the database and the space model; 0 on failure.
    quint32 addSpace(const QString &name, const QByteArray &globalID, const QString &root,
        const QVariantMap &columns = QVariantMap());
    // A new space "<kind><n>" (global id "G<KIND><n>") under the world's spaces folder, holding
    // one file, a.txt; its id 0 on failure.
    struct SOneFileSpace
    {
        QString name;
        QString root;
        QByteArray globalID;
        quint32 id = 0;
    };
    SOneFileSpace addOneFileSpace(const QString &kind);
    // Pre-archive, transfer and archive folders of a space, each with a file.
    void fillProgramFolders(quint32 spaceID, const QByteArray &globalID);
    // Every folder a deletion may touch, as one tree.
    FsTree snapshot() const;
    qlonglong rowsOf(const char *table, quint32 spaceID) const;

    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    TestDatabase::ShortTempDir m_World;
    int m_NextSpace = 0;
};

void TstSpaceDeleter::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("spacedeleter");
    QVERIFY(m_Fixture->isValid());
    QVERIFY(m_World.isValid());

    // A home inside this test's world (the fixture's own home of this process lies elsewhere), so
    // that the deletions' limits can be shown around it; the database is reached through a link to
    // the shared server's socket.
    const TestDatabase::FixtureServer server = TestDatabase::fixtureServer();
    const QString home = world(QStringLiteral("home"));
    QVERIFY(TestDatabase::linkFixtureSocket(server, home));
    {
        QSettings ini(home + QStringLiteral("/.config/Quorvex/Quorvex.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("general/startGUI"), false);
        ini.sync();
    }
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(QV2GlobalData()->getUserAppPath(), home + QStringLiteral("/.qv2/"));
    QVERIFY(!CIniFileSettings::instance()->startGUI());
    // Cookies name their device; a new installation has no id before its registration.
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("DEV-THIS"));
    QVERIFY(QDir().mkpath(world(QStringLiteral("default"))));
    CIniFileSettings::instance()->setDefaultSpacesPath(world(QStringLiteral("default/")));

    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CSpaceController>();
    QVERIFY(m_Fixture->clear());
    QVERIFY(CWatchDog::instance());
    QVERIFY(QDir().mkpath(world(QStringLiteral("spaces"))));
    QVERIFY(QDir().mkpath(world(QStringLiteral("outside"))));
    QVERIFY(writeFile(world(QStringLiteral("outside/precious.txt")), "not the space's"));
}

void TstSpaceDeleter::cleanupTestCase()
{
    if (m_Controller)
        m_Controller->finalize();
    m_Controller.reset();
    m_Fixture.reset();
}

TstSpaceDeleter::SOneFileSpace TstSpaceDeleter::addOneFileSpace(const QString &kind)
{
    const QString tag = QString::number(++m_NextSpace);
    SOneFileSpace space;
    space.name = kind + tag;
    space.root = world(QStringLiteral("spaces/") + space.name + QLatin1Char('/'));
    space.globalID = "G" + kind.toUpper().toLatin1() + tag.toLatin1();
    const quint32 id = addSpace(space.name, space.globalID, space.root);
    if (id != 0 && writeFile(space.root + QStringLiteral("a.txt"), "content"))
        space.id = id;
    return space;
}

quint32 TstSpaceDeleter::addSpace(
    const QString &name, const QByteArray &globalID, const QString &root, const QVariantMap &columns)
{
    WatchDogTest::SSpace space;
    space.name = name;
    space.globalId = globalID;
    space.root = root;
    space.columns = columns;
    const quint32 id = WatchDogTest::addSpace(*m_Fixture, space);
    m_Controller->onInitModel();
    return id;
}

void TstSpaceDeleter::fillProgramFolders(quint32 spaceID, const QByteArray &globalID)
{
    const QString tag = QString::number(spaceID);
    QVERIFY(writeFile(CArchiveManager::getLocalPreArchive(spaceID, true, true) + QStringLiteral("blob"),
        "pre " + tag.toLatin1()));
    QVERIFY(writeFile(QV2GlobalData()->getLocalTransferInFolder(spaceID, true) + QStringLiteral("in/part"),
        "in " + tag.toLatin1()));
    QVERIFY(writeFile(QV2GlobalData()->getLocalTransferOutFolder(spaceID, true) + QStringLiteral("out"),
        "out " + tag.toLatin1()));
    if (!globalID.isEmpty()) {
        QVERIFY(writeFile(CArchiveManager::getLocalArchiveFolder(true, true) + QString::fromLatin1(globalID)
                + QStringLiteral("/v1/blob"),
            "archive " + tag.toLatin1()));
    }
    QVERIFY(QDir().mkpath(CArchiveManager::getLocalToDeleteFolder(true, true)));
}

FsTree TstSpaceDeleter::snapshot() const
{
    FsTree tree;
    const QStringList roots = {world(QStringLiteral("spaces")), world(QStringLiteral("outside")),
        world(QStringLiteral("default")), dataFolder() + QStringLiteral("archiv"),
        dataFolder() + QStringLiteral("preArchiv"), dataFolder() + QStringLiteral("transferIn"),
        dataFolder() + QStringLiteral("transferOut"), dataFolder() + QStringLiteral("toDelete")};
    for (const QString &root : roots) {
        const QString prefix = QDir(m_World.path()).relativeFilePath(root) + QLatin1Char('/');
        const FsTree part = TestSupport::snapshotTree(root);
        for (auto it = part.cbegin(); it != part.cend(); ++it)
            tree.insert(prefix + it.key(), it.value());
    }
    return tree;
}

qlonglong TstSpaceDeleter::rowsOf(const char *table, quint32 spaceID) const
{
    const QString column = QLatin1String(table) == QLatin1String("tbl_space") ? QStringLiteral("ID")
                                                                              : QStringLiteral("SpaceID");
    return m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = %3")
                                .arg(QLatin1String(table), column)
                                .arg(spaceID));
}

namespace {

// Keys of the tree under one of its prefixes removed.
FsTree without(FsTree tree, const QString &prefix)
{
    for (auto it = tree.begin(); it != tree.end();) {
        if (it.key() == prefix || it.key().startsWith(prefix + QLatin1Char('/')))
            it = tree.erase(it);
        else
            ++it;
    }
    return tree;
}

QString relativeToData(const QString &path)
{
    return QStringLiteral("home/.qv2/") + path;
}

} // namespace

void TstSpaceDeleter::refusedRoots_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("refused");

    const QString home = QDir::homePath();
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("relative") << QStringLiteral("spaces/a/") << true;
    QTest::newRow("file-system root") << QStringLiteral("/") << true;
    QTest::newRow("root spelt with dots") << QStringLiteral("/tmp/../") << true;
    QTest::newRow("dots inside") << world(QStringLiteral("spaces/a/../b/")) << true;
    QTest::newRow("home") << home + QLatin1Char('/') << true;
    QTest::newRow("home without separator") << home << true;
    QTest::newRow("above home") << world(QString()) << true;
    QTest::newRow("data folder") << dataFolder() << true;
    QTest::newRow("inside data folder") << dataFolder() + QStringLiteral("archiv/") << true;
    QTest::newRow("default spaces folder") << world(QStringLiteral("default/")) << true;
    QTest::newRow("link to a folder") << world(QStringLiteral("spaces/link/")) << true;
    QTest::newRow("plain space folder") << world(QStringLiteral("spaces/plain/")) << false;
    QTest::newRow("folder not there") << world(QStringLiteral("spaces/missing/")) << false;
    QTest::newRow("inside default spaces folder") << world(QStringLiteral("default/mine/")) << false;
}

void TstSpaceDeleter::refusedRoots()
{
    QFETCH(QString, root);
    QFETCH(bool, refused);
    QDir().mkpath(world(QStringLiteral("spaces/plain")));
    QFile::link(world(QStringLiteral("outside")), world(QStringLiteral("spaces/link")));
    QCOMPARE(!CSpaceDeleter::spaceRootRefusal(root).isEmpty(), refused);
}

void TstSpaceDeleter::folderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << QStringLiteral("Team Docs") << QStringLiteral("Team Docs");
    QTest::newRow("separators") << QStringLiteral("a/../b") << QStringLiteral("a_.._b");
    QTest::newRow("dots only") << QStringLiteral("..") << QStringLiteral("space_7");
    QTest::newRow("empty") << QString() << QStringLiteral("space_7");
    QTest::newRow("control characters") << QString::fromUtf8("x\ny\0z", 5) << QStringLiteral("x_y_z");
}

void TstSpaceDeleter::folderNames()
{
    QFETCH(QString, name);
    QFETCH(QString, folder);
    QCOMPARE(CSpaceDeleter::folderNameForSpace(name, 7), folder);
}

void TstSpaceDeleter::fullDeletion_data()
{
    QTest::addColumn<bool>("wholeFolder");
    QTest::newRow("space folder deleted") << true;
    QTest::newRow("only the exchange folder deleted") << false;
}

void TstSpaceDeleter::fullDeletion()
{
    QFETCH(bool, wholeFolder);
    const QString tag = QString::number(++m_NextSpace);
    const QString rootA = world(QStringLiteral("spaces/full") + tag + QLatin1Char('/'));
    const QString rootB = world(QStringLiteral("spaces/other") + tag + QLatin1Char('/'));
    const QByteArray idA = "GFULL" + tag.toLatin1();
    const QByteArray idB = "GOTHER" + tag.toLatin1();
    const quint32 a = addSpace(QStringLiteral("full") + tag, idA, rootA);
    const quint32 b = addSpace(QStringLiteral("other") + tag, idB, rootB);
    QVERIFY(a && b);
    m_Fixture->seed(
        {DBAPITest::file(QStringLiteral("/"), QStringLiteral("a.txt"), "FA" + tag.toLatin1())}, a);
    m_Fixture->seed(
        {DBAPITest::file(QStringLiteral("/"), QStringLiteral("b.txt"), "FB" + tag.toLatin1())}, b);
    for (const QString &root : {rootA, rootB}) {
        QVERIFY(writeFile(root + QStringLiteral("a.txt"), "content"));
        QVERIFY(writeFile(root + QStringLiteral("sub/deep.txt"), "deep"));
        QVERIFY(writeFile(root + QStringLiteral(".quorvex/in/x"), "exchange"));
        // Links inside the space lead out of it: removed, never followed.
        QVERIFY(QFile::link(world(QStringLiteral("outside")), root + QStringLiteral("sub/out")));
        QVERIFY(QFile::link(world(QStringLiteral("outside")), root + QStringLiteral(".quorvex/out")));
    }
    // The space's link in the default spaces folder, and another folder's link of the same
    // kind that must stay.
    const QString linkA = world(QStringLiteral("default/full") + tag);
    QVERIFY(QFile::link(withoutTrailingSlash(rootA), linkA));
    QVERIFY(QFile::link(withoutTrailingSlash(rootB), world(QStringLiteral("default/other") + tag)));
    fillProgramFolders(a, idA);
    fillProgramFolders(b, idB);
    if (QTest::currentTestFailed())
        return;

    const FsTree before = snapshot();
    QVERIFY(rowsOf("tbl_file", a) > 0 && rowsOf("tbl_file", b) > 0);
    QVERIFY(rowsOf("tbl_space", a) == 1 && rowsOf("tbl_user", a) == 1);

    CDeletion deletion(a, m_Fixture->dataBaseName());
    QVERIFY(deletion.connected);
    SRequest request;
    request.inFS = wholeFolder;
    TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg});
    QVERIFY(deletion.start(a, QStringLiteral("full") + tag, QString::fromLatin1(idA), rootA, request));
    QVERIFY(deletion.waitDone());
    // The folders' read-only attribute is taken away before they are removed, and a desktop
    // that keeps no folder icons has none to reset: neither is a fault.
    const QStringList critical = log.lines(QtCriticalMsg);
    QVERIFY2(critical.filter(QStringLiteral("Error resetting fs attribute")).isEmpty(),
        qPrintable(critical.join('\n')));
    // Whether the supervisor lists the space or not, the deletion has no lock to complain about.
    QVERIFY2(critical.filter(QStringLiteral("no such space")).isEmpty(), qPrintable(critical.join('\n')));
    CFolderDecoration probe;
    if (!probe.resetDecoration(rootB) && !probe.isAvailable())
        QVERIFY2(critical.filter(QStringLiteral("failed to reset icon")).isEmpty(),
            qPrintable(critical.join('\n')));

    FsTree expected = before;
    const QString spaceA = QStringLiteral("spaces/full") + tag;
    expected
        = wholeFolder ? without(expected, spaceA) : without(expected, spaceA + QStringLiteral("/.quorvex"));
    expected = without(expected, QStringLiteral("default/full") + tag);
    expected = without(expected, relativeToData(QStringLiteral("archiv/")) + QString::fromLatin1(idA));
    for (const char *folder : {"preArchiv", "transferIn", "transferOut"})
        expected = without(
            expected, relativeToData(QLatin1String(folder)) + QLatin1Char('/') + QString::number(a));
    QCOMPARE(snapshot(), expected);

    QCOMPARE(deletion.receiver.code, quint32(CSpaceDeleter::eLocalDone));
    QCOMPARE(deletion.receiver.spaceID, a);
    QCOMPARE(deletion.receiver.name, QStringLiteral("full") + tag);
    QVERIFY(deletion.receiver.url.isEmpty());
    QVERIFY(deletion.receiver.inGuiThread);
    QVERIFY(deletion.receiver.lockFree);
    // Only this space's rows are gone (the file rows once the purge the deletion started is done).
    QVERIFY(CDBSpacePurge::wait(m_Fixture->dataBaseName(), 120000));
    for (const char *table : {"tbl_space", "tbl_user", "tbl_file"}) {
        QCOMPARE(rowsOf(table, a), 0);
        QVERIFY2(rowsOf(table, b) > 0, table);
    }
}

void TstSpaceDeleter::unusableGlobalID_data()
{
    QTest::addColumn<QByteArray>("globalID");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("parent folder") << QByteArray("..");
    QTest::newRow("path") << QByteArray("GX/../GY");
}

void TstSpaceDeleter::unusableGlobalID()
{
    QFETCH(QByteArray, globalID);
    const QString tag = QString::number(++m_NextSpace);
    const QString root = world(QStringLiteral("spaces/noid") + tag + QLatin1Char('/'));
    const quint32 space = addSpace(QStringLiteral("noid") + tag, globalID, root);
    const quint32 other = addSpace(QStringLiteral("kept") + tag, "GKEPT" + tag.toLatin1(),
        world(QStringLiteral("spaces/kept") + tag + QLatin1Char('/')));
    QVERIFY(space && other);
    QVERIFY(writeFile(root + QStringLiteral("a.txt"), "content"));
    fillProgramFolders(space, QByteArray());
    fillProgramFolders(other, "GKEPT" + tag.toLatin1());
    if (QTest::currentTestFailed())
        return;
    const FsTree before = snapshot();

    TestSupport::LogCapture log;
    CDeletion deletion(space, m_Fixture->dataBaseName());
    QVERIFY(
        deletion.start(space, QStringLiteral("noid") + tag, QString::fromLatin1(globalID), root, SRequest()));
    QVERIFY(deletion.waitDone());

    // The archive of every other space stays; the space's own folders go.
    FsTree expected = without(before, QStringLiteral("spaces/noid") + tag);
    for (const char *folder : {"preArchiv", "transferIn", "transferOut"})
        expected = without(
            expected, relativeToData(QLatin1String(folder)) + QLatin1Char('/') + QString::number(space));
    QCOMPARE(snapshot(), expected);
    QVERIFY(log.contains(QStringLiteral("no usable global id for space")));
    QCOMPARE(deletion.receiver.code, quint32(CSpaceDeleter::eLocalFailed));
    QCOMPARE(rowsOf("tbl_space", space), 0);
    QCOMPARE(rowsOf("tbl_space", other), 1);
}

void TstSpaceDeleter::protectedFoldersNeverDeleted_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("home") << QDir::homePath();
    QTest::newRow("data folder") << dataFolder();
    QTest::newRow("default spaces folder") << world(QStringLiteral("default/"));
    QTest::newRow("above them all") << m_World.path();
    QTest::newRow("spelt with dots") << world(QStringLiteral("spaces/../home/"));
    QTest::newRow("relative") << QStringLiteral("spaces");
}

void TstSpaceDeleter::protectedFoldersNeverDeleted()
{
    QFETCH(QString, folder);
    QVERIFY(writeFile(world(QStringLiteral("default/keep")), "default folder's"));
    const FsTree before = TestSupport::snapshotTree(m_World.path());
    // Whoever asks: neither removed nor moved aside.
    CSpaceDeleter deleter(m_Fixture->dataBaseName());
    QVERIFY(!deleter.deleteSpaceInFS(folder));
    QVERIFY(!deleter.deleteFolderShortcut(folder));
    QCOMPARE(TestSupport::snapshotTree(m_World.path()), before);
}

void TstSpaceDeleter::unsafeRootLeftAlone_data()
{
    QTest::addColumn<QString>("root");
    QTest::newRow("home") << QDir::homePath() + QLatin1Char('/');
    QTest::newRow("data folder") << dataFolder();
    QTest::newRow("link out of the spaces") << world(QStringLiteral("spaces/linked/"));
    QTest::newRow("world above home") << m_World.path() + QLatin1Char('/');
}

void TstSpaceDeleter::unsafeRootLeftAlone()
{
    QFETCH(QString, root);
    const QString tag = QString::number(++m_NextSpace);
    QFile::link(world(QStringLiteral("outside")), world(QStringLiteral("spaces/linked")));
    const QByteArray globalID = "GUNSAFE" + tag.toLatin1();
    const quint32 space = addSpace(QStringLiteral("unsafe") + tag, globalID, root);
    QVERIFY(space);
    QVERIFY(writeFile(QDir::homePath() + QStringLiteral("/.quorvex/keep"), "home's"));
    QVERIFY(writeFile(dataFolder() + QStringLiteral(".quorvex/keep"), "data's"));
    fillProgramFolders(space, globalID);
    if (QTest::currentTestFailed())
        return;
    const FsTree before = snapshot();
    const FsTree homeBefore = TestSupport::snapshotTree(QDir::homePath());

    TestSupport::LogCapture log;
    CDeletion deletion(space, m_Fixture->dataBaseName());
    QVERIFY(deletion.start(
        space, QStringLiteral("unsafe") + tag, QString::fromLatin1(globalID), root, SRequest()));
    QVERIFY(deletion.waitDone());

    // The space's own program folders go; nothing of the folder it names is touched.
    FsTree expected
        = without(before, relativeToData(QStringLiteral("archiv/")) + QString::fromLatin1(globalID));
    for (const char *folder : {"preArchiv", "transferIn", "transferOut"})
        expected = without(
            expected, relativeToData(QLatin1String(folder)) + QLatin1Char('/') + QString::number(space));
    QCOMPARE(snapshot(), expected);
    FsTree homeExpected = without(homeBefore, QStringLiteral(".qv2/archiv/") + QString::fromLatin1(globalID));
    for (const char *folder : {"preArchiv", "transferIn", "transferOut"})
        homeExpected
            = without(homeExpected, QStringLiteral(".qv2/%1/%2").arg(QLatin1String(folder)).arg(space));
    QCOMPARE(TestSupport::snapshotTree(QDir::homePath()), homeExpected);
    QVERIFY(log.contains(QStringLiteral("nothing deleted in the space folder")));
    QCOMPARE(
        TestSupport::snapshotTree(world(QStringLiteral("outside"))).value(QStringLiteral("precious.txt")),
        TestSupport::describeFile("not the space's", 0644));
}

void TstSpaceDeleter::undeletableFoldersMovedAside()
{
    const QString tag = QString::number(++m_NextSpace);
    const QString name = QStringLiteral("Team/Docs ") + tag;
    const QString folderName = QStringLiteral("Team_Docs ") + tag;
    const QString root = world(QStringLiteral("spaces/stubborn") + tag + QLatin1Char('/'));
    const QByteArray globalID = "GSTUBBORN" + tag.toLatin1();
    const quint32 space = addSpace(name, globalID, root);
    QVERIFY(space);
    QVERIFY(writeFile(root + QStringLiteral("root.txt"), "root"));
    fillProgramFolders(space, globalID);
    // A folder of an earlier deletion of the same name waits already, empty: a rename onto it
    // would silently replace it.
    const QString toDelete = CArchiveManager::getLocalToDeleteFolder(true, true);
    QVERIFY(QDir().mkpath(toDelete + folderName));
    if (QTest::currentTestFailed())
        return;

    const QString transferIn = QV2GlobalData()->getLocalTransferInFolder(space, true);
    const QString transferOut = QV2GlobalData()->getLocalTransferOutFolder(space, true);
    auto *fileSystem = new CStubbornFS({transferIn, transferOut, root});
    const FsTree before = snapshot();

    CDeletion deletion(space, m_Fixture->dataBaseName(), fileSystem);
    QVERIFY(deletion.start(space, name, QString::fromLatin1(globalID), root, SRequest()));
    QVERIFY(deletion.waitDone());

    // Each folder went to a destination of its own, in the order of the steps, and the folder
    // that waited there already is still there.
    const QString toDeleteKey = relativeToData(QStringLiteral("toDelete/"));
    const QString in = relativeToData(QStringLiteral("transferIn/")) + QString::number(space);
    const QString out = relativeToData(QStringLiteral("transferOut/")) + QString::number(space);
    const QString spaceKey = QStringLiteral("spaces/stubborn") + tag;
    FsTree expected = without(before, relativeToData(QStringLiteral("preArchiv/")) + QString::number(space));
    expected = without(expected, relativeToData(QStringLiteral("archiv/")) + QString::fromLatin1(globalID));
    const QList<QPair<QString, QString>> moves = {{in, folderName + QStringLiteral("_2")},
        {out, folderName + QStringLiteral("_3")}, {spaceKey, folderName + QStringLiteral("_4")}};
    for (const auto &move : moves) {
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() == move.first || it.key().startsWith(move.first + QLatin1Char('/')))
                expected.insert(toDeleteKey + move.second + it.key().mid(move.first.size()), it.value());
        }
        expected = without(expected, move.first);
    }
    QCOMPARE(snapshot(), expected);
    // The last step (the archive folder) went well.
    QCOMPARE(deletion.receiver.code, quint32(CSpaceDeleter::eLocalDone));

    // The next start empties the to-delete folder, which itself stays.
    deletion.deleter()->cleanUpFolderToDelete();
    QCOMPARE(TestSupport::snapshotTree(toDelete), FsTree());
}

void TstSpaceDeleter::waitsForLockHeldByAnotherModule()
{
    const SOneFileSpace made = addOneFileSpace(QStringLiteral("locked"));
    QVERIFY(made.id);
    const quint32 space = made.id;
    const QString &root = made.root;
    const QByteArray &globalID = made.globalID;
    CWatchDog *dog = CWatchDog::instance();
    // A space the supervisor runs, whose lock the scanner holds.
    dog->onTryJoinSpace(space);
    QVERIFY(dog->lock(M::eScanner, space, 0));
    const FsTree before = snapshot();

    CDeletion deletion(space, m_Fixture->dataBaseName());
    QVERIFY(deletion.start(space, made.name, QString::fromLatin1(globalID), root, SRequest()));
    // The deleter waits for the lock (the scanner and the deleter use the space) and has done
    // nothing yet.
    QTRY_COMPARE_WITH_TIMEOUT(dog->getLockUsers(space), 2, C_WAIT_MS);
    QCOMPARE(deletion.receiver.reports, 0);
    QCOMPARE(snapshot(), before);
    QCOMPARE(rowsOf("tbl_space", space), 1);

    QVERIFY(dog->unlock(M::eScanner, space));
    QVERIFY(deletion.waitDone());
    QVERIFY(!QFileInfo::exists(root));
    QCOMPARE(rowsOf("tbl_space", space), 0);
    // Reported in the GUI thread, after the deleter had given the lock back.
    QVERIFY(deletion.receiver.inGuiThread);
    QVERIFY(deletion.receiver.lockFree);
    // Already when the deleter reported, in its own thread, it had let go of the lock.
    QCOMPARE(deletion.lockUsersAtReport.loadAcquire(), 0);
    QCOMPARE(dog->getLockUsers(space), 0);
    dog->onSpaceDeleted(space);
}

void TstSpaceDeleter::serverHandOver_data()
{
    QTest::addColumn<int>("depotType");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<quint32>("code");
    QTest::newRow("WebDAV") << 3 << QStringLiteral("dav") << quint32(CSpaceDeleter::eServerDAV);
    QTest::newRow("WebDAV over TLS") << 4 << QStringLiteral("davs") << quint32(CSpaceDeleter::eServerDAVS);
    QTest::newRow("own hosting protocol")
        << 2 << QStringLiteral("qv2") << quint32(CSpaceDeleter::eServerOwnProtocol);
}

void TstSpaceDeleter::serverHandOver()
{
    QFETCH(int, depotType);
    QFETCH(QString, scheme);
    QFETCH(quint32, code);
    const QString tag = QString::number(++m_NextSpace);
    const QString root = world(QStringLiteral("spaces/server") + tag + QLatin1Char('/'));
    const QByteArray globalID = "GSERVER" + tag.toLatin1();
    const quint32 space = addSpace(QStringLiteral("server") + tag, globalID, root,
        {{QStringLiteral("DepotType"), depotType},
            {QStringLiteral("URL"), QStringLiteral("depot.example/x")}});
    QVERIFY(space);
    QVERIFY(writeFile(root + QStringLiteral("a.txt"), "content"));

    CDeletion deletion(space, m_Fixture->dataBaseName());
    SRequest request;
    request.onServer = true;
    QVERIFY(
        deletion.start(space, QStringLiteral("server") + tag, QString::fromLatin1(globalID), root, request));
    QVERIFY(deletion.waitDone());
    QCOMPARE(deletion.receiver.code, code);
    QVERIFY2(
        deletion.receiver.url.startsWith(scheme + QStringLiteral("://")), qPrintable(deletion.receiver.url));
    QVERIFY(deletion.receiver.url.endsWith(QStringLiteral("depot.example/x")));
    // The local folders are gone; the rows stay for the receiver's server-side deletion.
    QVERIFY(!QFileInfo::exists(root));
    QCOMPARE(rowsOf("tbl_space", space), 1);
    // No second report follows the hand-over.
    QCoreApplication::processEvents();
    QCOMPARE(deletion.receiver.reports, 1);
}

namespace {

// The program's question, answered by the row; counts what it was asked.
class CAnsweringPrompt : public ISharedFolderPrompt
{
public:
    explicit CAnsweringPrompt(bool deleteAnyway)
        : m_DeleteAnyway(deleteAnyway)
    {
    }
    bool deleteSharedFolder() override
    {
        ++asked;
        return m_DeleteAnyway;
    }
    void sharedFolderKept() override { ++told; }

    int asked = 0;
    int told = 0;

private:
    bool m_DeleteAnyway;
};

// The windows' setting and the deleter's question for one test, both taken back at its end.
class CShownWindows
{
public:
    explicit CShownWindows(ISharedFolderPrompt *prompt)
    {
        CIniFileSettings::instance()->writeUiSettings(
            QStringLiteral("general"), {{QStringLiteral("startGUI"), true}});
        CSpaceDeleter::setSharedFolderPrompt(prompt);
    }
    ~CShownWindows()
    {
        CSpaceDeleter::setSharedFolderPrompt(nullptr);
        CIniFileSettings::instance()->writeUiSettings(
            QStringLiteral("general"), {{QStringLiteral("startGUI"), false}});
    }
};

} // namespace

quint32 TstSpaceDeleter::addSharedSpace(const QString &tag, QByteArray &globalID, QString &root)
{
    root = world(QStringLiteral("spaces/shared") + tag + QLatin1Char('/'));
    globalID = "GSHARED" + tag.toLatin1();
    const quint32 space = addSpace(QStringLiteral("shared") + tag, globalID, root);
    if (!space || !writeFile(root + QStringLiteral("a.txt"), "content")
        || !QDir().mkpath(root + QStringLiteral(".quorvex")))
        return 0;
    CSpaceCookieFile cookies(root + QStringLiteral(".quorvex/.quorvex.spacecookie"));
    CSpaceCookie own;
    own.m_Identification.m_GlobalDeviceID = QV2GlobalData()->getGlobalDeviceID();
    own.m_Identification.m_GlobalSpaceID = QString::fromLatin1(globalID);
    CSpaceCookie other;
    other.m_Identification.m_GlobalDeviceID = QStringLiteral("DEV-OTHER");
    other.m_Identification.m_GlobalSpaceID = QStringLiteral("GELSEWHERE");
    if (!cookies.addCookie(own) || !cookies.addCookie(other) || !cookies.saveFile())
        return 0;
    return space;
}

// With windows shown, the program's question decides about a folder another installation still
// uses; without a question handed in nobody is asked and the folder stays.
void TstSpaceDeleter::sharedFolderQuestion_data()
{
    QTest::addColumn<bool>("withPrompt");
    QTest::addColumn<bool>("deleteFolder");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("told");
    QTest::addColumn<bool>("folderStays");
    QTest::newRow("asked, deleted anyway") << true << true << true << 1 << 0 << false;
    QTest::newRow("asked, kept") << true << true << false << 1 << 0 << true;
    QTest::newRow("folder not to be deleted: told it stays") << true << false << true << 0 << 1 << true;
    QTest::newRow("no question handed in") << false << true << true << 0 << 0 << true;
}

void TstSpaceDeleter::sharedFolderQuestion()
{
    QFETCH(bool, withPrompt);
    QFETCH(bool, deleteFolder);
    QFETCH(bool, answer);
    QFETCH(int, asked);
    QFETCH(int, told);
    QFETCH(bool, folderStays);
    const QString tag = QString::number(++m_NextSpace);
    QByteArray globalID;
    QString root;
    const quint32 space = addSharedSpace(tag, globalID, root);
    QVERIFY(space);

    CAnsweringPrompt prompt(answer);
    CShownWindows windows(withPrompt ? &prompt : nullptr);
    QVERIFY(CIniFileSettings::instance()->startGUI());
    CDeletion deletion(space, m_Fixture->dataBaseName());
    SRequest request;
    request.inFS = deleteFolder;
    QVERIFY(
        deletion.start(space, QStringLiteral("shared") + tag, QString::fromLatin1(globalID), root, request));
    QVERIFY(deletion.deleter()->isFolderInUse());
    QCOMPARE(prompt.asked, asked);
    QCOMPARE(prompt.told, told);
    QCOMPARE(deletion.deleter()->isDeleteInFS(), !folderStays);
    QVERIFY(deletion.waitDone());
    QCOMPARE(QFileInfo::exists(root + QStringLiteral("a.txt")), folderStays);
}

void TstSpaceDeleter::cookieCheck_data()
{
    QTest::addColumn<bool>("otherInstallation");
    QTest::addColumn<bool>("deleteFolder");
    QTest::newRow("only this space and this device") << false << true;
    QTest::newRow("only this space and this device, folder kept") << false << false;
    QTest::newRow("another installation, folder asked for") << true << true;
    QTest::newRow("another installation, folder kept") << true << false;
}

void TstSpaceDeleter::cookieCheck()
{
    QFETCH(bool, otherInstallation);
    QFETCH(bool, deleteFolder);
    const SOneFileSpace made = addOneFileSpace(QStringLiteral("cookie"));
    QVERIFY(made.id);
    const quint32 space = made.id;
    const QString &root = made.root;
    const QByteArray &globalID = made.globalID;
    const QString cookiePath = root + QStringLiteral(".quorvex/.quorvex.spacecookie");
    QVERIFY(QDir().mkpath(root + QStringLiteral(".quorvex")));
    {
        // With another installation: this installation's cookie of the space and one of another
        // space. Without: a cookie of this space (another device's) and one of this device
        // (another space's); both go.
        const QString device = QV2GlobalData()->getGlobalDeviceID();
        const QString space = QString::fromLatin1(globalID);
        CSpaceCookieFile cookies(cookiePath);
        CSpaceCookie first;
        first.m_Identification.m_GlobalDeviceID = otherInstallation ? device : QStringLiteral("DEV-OTHER");
        first.m_Identification.m_GlobalSpaceID = space;
        QVERIFY(cookies.addCookie(first));
        CSpaceCookie second;
        second.m_Identification.m_GlobalDeviceID = otherInstallation ? QStringLiteral("DEV-OTHER") : device;
        second.m_Identification.m_GlobalSpaceID
            = otherInstallation ? QStringLiteral("GELSEWHERE") : space + QStringLiteral("X");
        QVERIFY(cookies.addCookie(second));
        QVERIFY(cookies.saveFile());
    }

    CDeletion deletion(space, m_Fixture->dataBaseName());
    SRequest request;
    request.inFS = deleteFolder;
    QVERIFY(deletion.start(space, made.name, QString::fromLatin1(globalID), root, request));
    QCOMPARE(deletion.deleter()->isFolderInUse(), otherInstallation);
    // Without a display nobody is asked, and a folder still in use stays.
    QCOMPARE(deletion.deleter()->isDeleteInFS(), deleteFolder && !otherInstallation);
    QVERIFY(deletion.waitDone());

    QCOMPARE(QFileInfo::exists(root + QStringLiteral("a.txt")), otherInstallation || !deleteFolder);
    QCOMPARE(QFileInfo::exists(cookiePath), otherInstallation);
    if (otherInstallation) {
        // The file keeps the other installation's cookie only.
        CSpaceCookieFile cookies(cookiePath);
        QVERIFY(cookies.loadFile());
        QCOMPARE(cookies.getNumOfCookies(), 1);
        quint32 id = 0;
        QVERIFY(cookies.cookieExistsByGlobalSpaceID(QStringLiteral("GELSEWHERE"), id));
    }
}

void TstSpaceDeleter::mountedFileSystemLeftAlone()
{
    const SOneFileSpace made = addOneFileSpace(QStringLiteral("mounted"));
    QVERIFY(made.id);
    const quint32 space = made.id;
    const QString &root = made.root;
    const QByteArray &globalID = made.globalID;
    const QString mountPoint = root + QStringLiteral("sub/mnt");
    QVERIFY(QDir().mkpath(mountPoint));
    if (::mount("none", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, nullptr) != 0)
        QSKIP("no permission to mount a file system here");
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount {QFile::encodeName(mountPoint)};
    QVERIFY(writeFile(mountPoint + QStringLiteral("/elsewhere.txt"), "another file system's"));
    const FsTree before = snapshot();

    CDeletion deletion(space, m_Fixture->dataBaseName());
    QVERIFY(deletion.start(space, made.name, QString::fromLatin1(globalID), root, SRequest()));
    QVERIFY(deletion.waitDone());
    // Neither deleted nor moved aside: a walk through it would empty the other file system.
    FsTree expected
        = without(before, relativeToData(QStringLiteral("archiv/")) + QString::fromLatin1(globalID));
    QCOMPARE(snapshot(), expected);
    QCOMPARE(deletion.receiver.code, quint32(CSpaceDeleter::eLocalDone));
}

// The file-system daemon reads a space folder that vanishes under its watch as a root lost. The
// folder goes only once the daemon has answered the request to drop its watch, or once the
// channel that carried the request has ended; with no request on its way it goes at once.
void TstSpaceDeleter::folderOutlivesTheDaemonsWatch_data()
{
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("channelEnds");
    QTest::newRow("no request on its way") << false << false;
    QTest::newRow("the daemon answers") << true << false;
    QTest::newRow("the channel ends") << true << true;
}

void TstSpaceDeleter::folderOutlivesTheDaemonsWatch()
{
    QFETCH(bool, requested);
    QFETCH(bool, channelEnds);
    const SOneFileSpace made = addOneFileSpace(QStringLiteral("watched"));
    QVERIFY(made.id);
    const quint32 space = made.id;
    const QString &root = made.root;
    const QByteArray &id = made.globalID;
    CWatchReleases &releases = CWatchReleases::shared();
    QVERIFY(!releases.isPending(space));
    if (requested)
        releases.requested(space);

    CDeletion deletion(space, m_Fixture->dataBaseName());
    QVERIFY(deletion.connected);
    TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg});
    QVERIFY(deletion.start(space, made.name, QString::fromLatin1(id), root, SRequest()));
    if (requested) {
        // The deleter waits for the daemon with the folder untouched.
        QTRY_COMPARE_WITH_TIMEOUT(releases.waiters(space), 1, C_WAIT_MS);
        QVERIFY(QFileInfo::exists(root + QStringLiteral("a.txt")));
        QCOMPARE(deletion.receiver.reports, 0);
        if (channelEnds)
            releases.releaseAll();
        else
            releases.released(space);
    }
    QVERIFY(deletion.waitDone());
    QCOMPARE(deletion.receiver.code, quint32(CSpaceDeleter::eLocalDone));
    QVERIFY(!QFileInfo::exists(root));
    QCOMPARE(releases.waiters(space), 0);
    QVERIFY(!releases.isPending(space));
    QVERIFY2(log.lines(QtWarningMsg).filter(QStringLiteral("did not confirm")).isEmpty(),
        qPrintable(log.lines(QtWarningMsg).join('\n')));
}

QTEST_MAIN(TstSpaceDeleter)
#include "tst_spacedeleter.moc"
