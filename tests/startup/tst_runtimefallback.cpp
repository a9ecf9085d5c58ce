// The private runtime folder without a session runtime folder: no other user can take its name
// first, every process of the user folder finds the same one, its socket paths stay short, and
// a folder that is refused is named in the start's box. The tests that need another user's
// folder in /tmp run as root in a mount namespace of their own with a /tmp of their own, so that
// nothing of theirs is seen outside.

#include "StartUpSupport.h"
#include "UserHome.h"

#include "IniFile/CGlobalData.h"
#include "app/CStartUp.h"
#include "fsEventsDeamon/CFSDaemonController.h"
#include "gui/dialogs/CModalPrompt.h"
#include "system/linux/CLocalSocketGuard.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using StartUpSupport::Installation;
using StartUpSupport::signalAndWait;
using StartUpSupport::waitFor;

namespace {

const uid_t cStranger = 65534;

// Another user made the folder first, as that user may: its own, closed to everybody else.
bool strangerMakes(const QString &folder)
{
    return QDir().mkpath(folder) && ::chown(QFile::encodeName(folder).constData(), cStranger, cStranger) == 0
        && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The fixed name the fallback had: whoever made it first owned it.
QString takenName()
{
    return QStringLiteral("/tmp/quorvex-%1").arg(::geteuid());
}

// Binds the entry of the covered /tmp (open as `outer`) that holds `path` onto the same name in the
// private /tmp, once; a path outside /tmp needs nothing. False when the bind fails.
bool keepOuterTmpEntry(int outer, const QString &path, QStringList &kept)
{
    const QString tmp = QStringLiteral("/tmp/");
    if (path.isEmpty() || !path.startsWith(tmp))
        return true;
    const QString entry = path.mid(tmp.size()).section(QLatin1Char('/'), 0, 0);
    if (entry.isEmpty() || kept.contains(entry))
        return true;
    const QByteArray source = "/proc/self/fd/" + QByteArray::number(outer) + '/' + QFile::encodeName(entry);
    const QByteArray target = QFile::encodeName(tmp + entry);
    if ((::mkdir(target.constData(), 0700) != 0 && errno != EEXIST)
        || ::mount(source.constData(), target.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return false;
    kept << entry;
    return true;
}

} // namespace

class TestRuntimeFallback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void nobodyElseCanTakeIt_data();
    void nobodyElseCanTakeIt();
    void programStartsThoughTheNameIsTaken();
    void refusalIsToldInTheBox_data();
    void refusalIsToldInTheBox();

private:
    // A HOME of `depth` bytes or more in this test's /tmp.
    QString makeHome(int depth);

    bool m_PrivateTmp = false;
    QByteArray m_Runtime;
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TestRuntimeFallback::initTestCase()
{
    // A /tmp of our own: another user's folder in it is seen by this test and its children only.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        // A checkout under /tmp: its build tree (the programs started, the test folders, the
        // database fixture) is seen again through the new /tmp; only what the test makes in /tmp
        // itself stays its own. The /tmp underneath stays reachable through `outer`.
        const QStringList needed {QCoreApplication::applicationDirPath(), StartUpSupport::programFolder(),
            TestSupport::tempRoot(), QDir::currentPath(), qEnvironmentVariable("HOME"),
            QFileInfo(TestDatabase::fixtureFile()).absolutePath()};
        const int outer = ::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (outer >= 0 && ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0) {
            m_PrivateTmp = true;
            QStringList kept;
            for (const QString &path : needed)
                QVERIFY2(keepOuterTmpEntry(outer, path, kept), qPrintable(path));
        }
        if (outer >= 0)
            ::close(outer);
    }
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
    m_Runtime = qgetenv("XDG_RUNTIME_DIR");
}

void TestRuntimeFallback::cleanup()
{
    CModalPrompt::clearAnswerers();
    qputenv("XDG_RUNTIME_DIR", m_Runtime);
}

QString TestRuntimeFallback::makeHome(int depth)
{
    static int count = 0;
    QString home = QStringLiteral("/tmp/h%1").arg(++count);
    while (home.size() < depth)
        home += QStringLiteral("/deeper");
    return QDir().mkpath(home) ? home : QString();
}

void TestRuntimeFallback::nobodyElseCanTakeIt_data()
{
    QTest::addColumn<int>("homeDepth");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short home: in the user folder") << 10 << ""
                                                    << "inside";
    QTest::newRow("deep home: a unique name, kept for the next start") << 80 << ""
                                                                       << "unique";
    QTest::newRow("deep home: the kept name now another user's") << 80 << "stranger's"
                                                                 << "unique";
    QTest::newRow("deep home: a kept name that is no runtime folder of ours") << 80 << "/etc"
                                                                              << "unique";
}

void TestRuntimeFallback::nobodyElseCanTakeIt()
{
    QFETCH(int, homeDepth);
    QFETCH(QString, recorded);
    QFETCH(QString, expected);
    if (!m_PrivateTmp)
        QSKIP("another user's folder in /tmp needs root and a mount namespace");
    qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY(QFileInfo::exists(takenName()) || strangerMakes(takenName()));
    const QString home = makeHome(homeDepth);
    QVERIFY(!home.isEmpty());
    qputenv("HOME", QFile::encodeName(home));
    const QString user = home + QStringLiteral("/.qv2/");
    QString stale;
    if (recorded == QLatin1String("stranger's")) {
        stale = QStringLiteral("/tmp/quorvex-%1-abcdef").arg(::geteuid());
        QVERIFY(strangerMakes(stale));
    } else if (!recorded.isEmpty()) {
        stale = recorded;
    }
    if (!stale.isEmpty()) {
        QVERIFY(QDir().mkpath(user));
        QFile record(user + QStringLiteral("runtime_folder"));
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write(QFile::encodeName(stale) + '\n');
    }

    CGlobalData data;
    const QString folder = data.getQuorvexApplicationSupportFolder();
    QVERIFY2(folder.endsWith(QLatin1Char('/')), qPrintable(folder));
    QVERIFY2(!folder.startsWith(takenName() + QLatin1Char('/')), qPrintable(folder));
    if (expected == QLatin1String("inside")) {
        QCOMPARE(folder, user + QStringLiteral("run/"));
    } else {
        QVERIFY2(folder.startsWith(takenName() + QLatin1Char('-')), qPrintable(folder));
        QVERIFY(folder != stale + QLatin1Char('/'));
        // Kept in the user folder, for this user only; the next look (a later start, the
        // daemon's controller) finds the same folder.
        QCOMPARE(TestSupport::fileMode(user + QStringLiteral("runtime_folder")), 0600);
        CGlobalData again;
        QCOMPARE(again.getQuorvexApplicationSupportFolder(), folder);
    }
    QVERIFY(QFile::encodeName(folder).size() + CGlobalData::cSocketNameRoomBytes
        <= CGlobalData::cMaxSocketPathBytes);
    // The folder is ours alone: the daemon's controller takes it.
    CFSDaemonController::Options options;
    options.installFolder = m_Dir->filePath(QStringLiteral("install"));
    options.jobFolder = m_Dir->filePath(QStringLiteral("jobs"));
    options.runtimeFolder = folder;
    CFSDaemonController controller(options);
    QVERIFY2(controller.installDaemon(), qPrintable(controller.runtimeFolderRefusal()));
    QString reason;
    QVERIFY2(CLocalSocketGuard::isPrivateFolder(folder, &reason), qPrintable(reason));
}

// The whole program, started without a session runtime folder after another user made the old
// fixed name: it starts its daemon all the same.
void TestRuntimeFallback::programStartsThoughTheNameIsTaken()
{
    if (!m_PrivateTmp)
        QSKIP("another user's folder in /tmp needs root and a mount namespace");
    QVERIFY(QFileInfo::exists(takenName()) || strangerMakes(takenName()));
    Installation inst;
    QVERIFY(inst.isValid());
    QVERIFY(inst.addLocalAccount());
    inst.setStartGUI(false);
    std::unique_ptr<QProcess> program = inst.process(QStringLiteral("Quorvex"), {});
    QProcessEnvironment environment = program->processEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    program->setProcessEnvironment(environment);
    program->start();
    QVERIFY(program->waitForStarted(10000));
    // The daemon's pid file in the runtime folder that nobody else could make.
    const QString pidFile = inst.userFolder() + QStringLiteral("run/fsd.pid");
    QVERIFY2(
        waitFor([&] { return QFileInfo::exists(pidFile) || program->state() != QProcess::Running; }, 120000),
        qPrintable(readAll(inst.outputFile()).right(3000)));
    QVERIFY2(program->state() == QProcess::Running,
        qPrintable(inst.logText().right(3000) + readAll(inst.outputFile()).right(2000)));
    QVERIFY(QFileInfo::exists(pidFile));
    const qint64 daemon = readAll(pidFile).trimmed().toLongLong();
    QVERIFY(daemon > 0);
    const int stopped = signalAndWait(*program, SIGTERM);
    QVERIFY2(stopped == 0, qPrintable(readAll(inst.outputFile()).right(3000)));
    // The daemon ends with its last client; a test leaves none behind in any case.
    if (!waitFor([&] { return ::kill(pid_t(daemon), 0) != 0; }, 30000))
        ::kill(pid_t(daemon), SIGKILL);
}

void TestRuntimeFallback::refusalIsToldInTheBox_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a link in its place") << "link"
                                         << "symbolic link";
    QTest::newRow("open to others") << "open"
                                    << "mode 755";
    QTest::newRow("another user's") << "stranger"
                                    << "another user";
}

void TestRuntimeFallback::refusalIsToldInTheBox()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind == QLatin1String("stranger") && ::geteuid() != 0)
        QSKIP("another user's folder needs root");
    const QString session = m_Dir->filePath(QStringLiteral("session-%1").arg(kind));
    QVERIFY(QDir().mkpath(session));
    const QString folder = session + QStringLiteral("/quorvex");
    if (kind == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(session + QStringLiteral("/elsewhere")));
        QVERIFY(QFile::link(session + QStringLiteral("/elsewhere"), folder));
    } else if (kind == QLatin1String("open")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    } else {
        QVERIFY(strangerMakes(folder));
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(session));
    QStringList shown;
    CModalPrompt::setMessageAnswerer([&shown](const CModalPrompt::Request &request) {
        shown << request.title << request.text;
        return QMessageBox::Ok;
    });
    CStartUp startUp;
    QVERIFY(!startUp.startFSEventDaemon());
    startUp.showDaemonFailure();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.at(1).contains(folder + QLatin1Char('/')) || shown.at(1).contains(folder),
        qPrintable(shown.at(1)));
    QVERIFY2(shown.at(1).contains(reason), qPrintable(shown.at(1)));
    // Nothing was made through the link or mended in place.
    QVERIFY(QDir(session + QStringLiteral("/elsewhere")).isEmpty());
}

QTEST_MAIN(TestRuntimeFallback)
#include "tst_runtimefallback.moc"
