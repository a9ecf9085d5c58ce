// A file the program writes anew at its name (a trigger, a pid file, a lock, a socket, a kept secret,
// an option file) is made whatever another user put there while the folder stood open: what stands
// there is looked at as itself (never through a link, never waited on), gets one verdict of the folder
// trust, and goes aside under a name no one can hold first, or is removed where it is a link or
// another user's entry. Nothing planted at the name, or at a set-aside name, keeps the file from being
// made, and nothing is written or mended through what was planted.
//
// Another user is `nobody` (AsStranger.h): planting as it needs root, so most rows skip otherwise.
#include "AsStranger.h"
#include "TestSupport.h"
#include "UserHome.h"

#include "system/linux/CFolderTrust.h"
#include "system/linux/CLocalSocketGuard.h"
#include "system/linux/CPrivateFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opening what stands at a name never waits: a pipe nobody reads answers at once.
const qint64 cNoWaitBoundMs = 5000;

const char *const cPersonsText = "the person's own";
const char *const cStrangersText = "the stranger's";

enum EKind
{
    // A pipe of the other user's.
    eStrangersPipe,
    // An empty folder of the other user's.
    eStrangersEmptyFolder,
    // A folder of the other user's that holds a file of its own.
    eStrangersFolder,
    // A symbolic link of the other user's to a file of the person's outside the folder.
    eStrangersLink,
    // A second name of a file of the other user's.
    eStrangersHardLink,
    // A socket of the other user's.
    eStrangersSocket,
    // A plain file of the other user's.
    eStrangersFile,
    // A folder of the person's own.
    eOwnFolder,
    // A pipe of the person's own.
    eOwnPipe,
    // A symbolic link of the person's own to a file of the person's outside the folder.
    eOwnLink,
};

bool isStrangers(int kind)
{
    return kind < eOwnFolder;
}

} // namespace

class TestWrittenAnew : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void madeWhateverStandsThere_data();
    void madeWhateverStandsThere();
    void setAsideNameIsNeverTaken();
    void verdictForWhatCannotBeOpened_data();
    void verdictForWhatCannotBeOpened();
    void keptPrivateNeverThroughALink();
    void setAsideNamesRefuseNoStart();
    void beganAnewRefuseNoStart_data();
    void beganAnewRefuseNoStart();
    void refusedNameShownAsTheNameToRemove_data();
    void refusedNameShownAsTheNameToRemove();

private:
    // Plants `kind` at `path` (in m_Folder, opened to others for the while); false when it fails.
    bool plant(int kind, const QString &path);
    // The names in the row's folder beside `name` that were set aside from it.
    QStringList setAsideBeside(const QString &name) const;

    TestSupport::TempDir m_Dir;
    QString m_Folder;
    QString m_PersonsFile;
    QString m_StrangersFolder;
    QString m_StrangersFile;
    int m_Row = 0;
};

void TestWrittenAnew::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    // The other user reaches the rows' folders, not what else the test keeps.
    QVERIFY(::chmod(QFile::encodeName(m_Dir.path()).constData(), 0755) == 0);
}

void TestWrittenAnew::init()
{
    m_Folder = m_Dir.filePath(QStringLiteral("row%1").arg(++m_Row));
    QVERIFY(QDir().mkpath(m_Folder));
    QVERIFY(::chmod(QFile::encodeName(m_Folder).constData(), 0700) == 0);
    m_PersonsFile = m_Dir.filePath(QStringLiteral("person%1.txt").arg(m_Row));
    QVERIFY(TestSupport::writeFile(m_PersonsFile, cPersonsText));
    QVERIFY(::chmod(QFile::encodeName(m_PersonsFile).constData(), 0644) == 0);
    m_StrangersFolder = m_Dir.filePath(QStringLiteral("stranger%1").arg(m_Row));
    m_StrangersFile = m_StrangersFolder + QStringLiteral("/own.txt");
    if (::geteuid() == 0) {
        QVERIFY(QDir().mkpath(m_StrangersFolder));
        QVERIFY(TestSupport::writeFile(m_StrangersFile, cStrangersText));
        QVERIFY(TestSupport::giveTree(m_StrangersFolder, AsStranger::cUid, AsStranger::cGid));
    }
}

void TestWrittenAnew::cleanup()
{
    // Whatever the row left, also the other user's entries, goes with the test's folder.
    ::chmod(QFile::encodeName(m_Folder).constData(), 0700);
}

bool TestWrittenAnew::plant(int kind, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const QByteArray persons = QFile::encodeName(m_PersonsFile);
    const QByteArray strangers = QFile::encodeName(m_StrangersFile);
    switch (kind) {
    case eOwnFolder:
        return ::mkdir(native.constData(), 0700) == 0;
    case eOwnPipe:
        return ::mkfifo(native.constData(), 0600) == 0;
    case eOwnLink:
        return ::symlink(persons.constData(), native.constData()) == 0;
    default:
        break;
    }
    // The folder stood open while the other user planted, and is closed again.
    const QByteArray folder = QFile::encodeName(m_Folder);
    if (::chmod(folder.constData(), 0777) != 0)
        return false;
    const bool planted = AsStranger::run([&]() {
        switch (kind) {
        case eStrangersPipe:
            return ::mkfifo(native.constData(), 0666) == 0;
        case eStrangersEmptyFolder:
            return ::mkdir(native.constData(), 0755) == 0;
        case eStrangersFolder:
            return ::mkdir(native.constData(), 0755) == 0
                && TestSupport::writeFile(path + QStringLiteral("/inside.txt"), cStrangersText);
        case eStrangersLink:
            return ::symlink(persons.constData(), native.constData()) == 0;
        case eStrangersHardLink:
            return ::link(strangers.constData(), native.constData()) == 0;
        case eStrangersSocket:
            return TestSupport::bindSocketAt(path);
        case eStrangersFile:
            return TestSupport::writeFile(path, cStrangersText);
        default:
            return false;
        }
    });
    return ::chmod(folder.constData(), 0700) == 0 && planted;
}

QStringList TestWrittenAnew::setAsideBeside(const QString &name) const
{
    return QDir(m_Folder).entryList(QStringList() << name + QStringLiteral(".set-aside*"),
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

namespace {

enum EWay
{
    // CPrivateFile::openAnew, as a trigger, a pid file or a lock is made.
    eOpenAnew,
    // CPrivateFile::writeWhole, as a kept secret or an option file is written.
    eWriteWhole,
    // CLocalSocketGuard::clearStaleSocket, before a channel listens.
    eSocket,
};

} // namespace

void TestWrittenAnew::madeWhateverStandsThere_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("kept");
    const struct
    {
        const char *name;
        int kind;
        // Whether it stays beside the name, set aside, for the person to look at.
        bool kept;
    } kinds[] = {
        {"another user's pipe", eStrangersPipe, false},
        {"another user's empty folder", eStrangersEmptyFolder, false},
        {"another user's folder holding a file", eStrangersFolder, true},
        {"another user's link to the person's file", eStrangersLink, false},
        {"another user's hard link", eStrangersHardLink, false},
        {"another user's socket", eStrangersSocket, false},
        {"another user's file", eStrangersFile, false},
        {"a folder of the person's", eOwnFolder, true},
        {"a pipe of the person's", eOwnPipe, false},
        {"a link of the person's to a file of theirs", eOwnLink, false},
    };
    const struct
    {
        const char *name;
        int way;
    } ways[] = {{"made anew", eOpenAnew}, {"written whole", eWriteWhole}, {"socket", eSocket}};
    for (const auto &way : ways) {
        for (const auto &kind : kinds) {
            QTest::newRow(
                qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(way.name), QLatin1String(kind.name))))
                << way.way << kind.kind << kind.kept;
        }
    }
}

void TestWrittenAnew::madeWhateverStandsThere()
{
    QFETCH(int, way);
    QFETCH(int, kind);
    QFETCH(bool, kept);
    if (isStrangers(kind) && ::geteuid() != 0)
        QSKIP("planting as another user needs root");
    // Short: a socket's path is bounded.
    const QString name = QStringLiteral("fsdaemonTouch");
    const QString path = m_Folder + QLatin1Char('/') + name;
    QVERIFY(plant(kind, path));

    TestSupport::LogCapture log;
    QElapsedTimer clock;
    clock.start();
    if (way == eOpenAnew) {
        const int fd = CPrivateFile::openAnew(path, O_WRONLY | O_TRUNC);
        QVERIFY2(fd >= 0, std::strerror(errno));
        QVERIFY(::write(fd, "anew", 4) == 4);
        ::close(fd);
    } else if (way == eWriteWhole) {
        const CPrivateFile::TWritten written = CPrivateFile::writeWhole(path, "anew");
        QVERIFY2(written.written, qPrintable(written.reason));
    } else {
        QString reason;
        QVERIFY2(CLocalSocketGuard::clearStaleSocket(path, &reason), qPrintable(reason));
        QVERIFY(TestSupport::bindSocketAt(path));
    }
    QVERIFY2(clock.elapsed() < cNoWaitBoundMs, "what stood at the name was waited on");

    // The name holds the program's own entry now: a plain file (a socket) of ours with one link.
    const TestSupport::SEntry made = TestSupport::entryAt(path);
    QVERIFY(made.there && !made.link);
    QCOMPARE(made.owner, ::geteuid());
    QCOMPARE(made.links, nlink_t(1));
    if (way != eSocket) {
        QVERIFY(made.plainFile);
        QCOMPARE(made.mode, 0600);
        QCOMPARE(TestSupport::readFile(path), QByteArray("anew"));
    }
    // Nothing was written or mended through what was planted.
    QCOMPARE(TestSupport::readFile(m_PersonsFile), QByteArray(cPersonsText));
    QCOMPARE(TestSupport::fileMode(m_PersonsFile), 0644);
    if (::geteuid() == 0)
        QCOMPARE(TestSupport::readFile(m_StrangersFile), QByteArray(cStrangersText));
    // Told, with the verdict of the one table. A whole file replaces any entry but a folder in one
    // step (its caller tells why the old one was not believed): it tells the folders it sets aside.
    const bool folder = kind == eStrangersEmptyFolder || kind == eStrangersFolder || kind == eOwnFolder;
    if (way != eWriteWhole || folder)
        QVERIFY2(log.contains(QStringLiteral("not the program's file"))
                || log.contains(QStringLiteral("not a socket of ours")),
            qPrintable(log.lines(QtWarningMsg).join(QLatin1Char('\n'))));
    // What may hold something of the person's (or a folder of another user's that cannot be
    // emptied) stays beside the name under a name of its own; nothing else of it is left.
    const QStringList aside = setAsideBeside(name);
    QCOMPARE(aside.size(), kept ? 1 : 0);
    if (kept)
        QVERIFY2(log.contains(aside.first()), qPrintable(log.lines(QtWarningMsg).join(QLatin1Char('\n'))));
}

// The set-aside name is one no entry holds: what another user put at the old fixed name, or at
// any name of that form, is neither replaced nor in the way, and each set-aside gets a name of its own.
void TestWrittenAnew::setAsideNameIsNeverTaken()
{
    if (::geteuid() != 0)
        QSKIP("planting as another user needs root");
    const QString name = QStringLiteral("qvstart.ini");
    const QString path = m_Folder + QLatin1Char('/') + name;
    for (const int kind : {eStrangersFolder, eStrangersLink, eStrangersPipe})
        QVERIFY(plant(kind,
            path + QStringLiteral(".set-aside") + (kind == eStrangersFolder ? "" : QString::number(kind))));
    const QStringList planted = setAsideBeside(name);
    QCOMPARE(planted.size(), 3);

    QStringList where;
    for (int round = 0; round < 3; ++round) {
        QVERIFY(TestSupport::writeFile(path, QByteArray("round ") + QByteArray::number(round)));
        QString aside;
        QVERIFY2(CPrivateFile::setAside(path, &aside), std::strerror(errno));
        QVERIFY(!aside.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(CPrivateFile::isSetAsideName(QFileInfo(aside).fileName(), name));
        QVERIFY(!planted.contains(QFileInfo(aside).fileName()));
        QCOMPARE(TestSupport::readFile(aside), QByteArray("round ") + QByteArray::number(round));
        where << aside;
    }
    where.removeDuplicates();
    QCOMPARE(where.size(), 3);
    // What the other user planted is where it was.
    for (const QString &entry : planted)
        QCOMPARE(TestSupport::entryAt(m_Folder + QLatin1Char('/') + entry).owner, AsStranger::cUid);
}

// What cannot be opened at all as a file of ours (a link, a socket, a pipe no one reads, a folder to
// write) gets its verdict as every other entry does, from the folder trust's one table.
void TestWrittenAnew::verdictForWhatCannotBeOpened_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("error");
    QTest::newRow("a link, to read") << int(eOwnLink) << int(O_RDONLY) << int(CFolderTrust::eLink) << ELOOP;
    QTest::newRow("a link, to write")
        << int(eOwnLink) << int(O_WRONLY | O_CREAT) << int(CFolderTrust::eLink) << ELOOP;
    QTest::newRow("a pipe no one reads, to write")
        << int(eOwnPipe) << int(O_WRONLY) << int(CFolderTrust::eNotFile) << EPERM;
    QTest::newRow("a pipe, to read") << int(eOwnPipe) << int(O_RDONLY) << int(CFolderTrust::eNotFile)
                                     << EPERM;
    QTest::newRow("a folder, to write")
        << int(eOwnFolder) << int(O_WRONLY | O_CREAT) << int(CFolderTrust::eNotFile) << EPERM;
    QTest::newRow("another user's socket")
        << int(eStrangersSocket) << int(O_RDWR) << int(CFolderTrust::eNotFile) << EPERM;
    QTest::newRow("another user's link")
        << int(eStrangersLink) << int(O_RDONLY) << int(CFolderTrust::eLink) << ELOOP;
}

void TestWrittenAnew::verdictForWhatCannotBeOpened()
{
    QFETCH(int, kind);
    QFETCH(int, flags);
    QFETCH(int, verdict);
    QFETCH(int, error);
    if (isStrangers(kind) && ::geteuid() != 0)
        QSKIP("planting as another user needs root");
    const QString path = m_Folder + QStringLiteral("/fsd.pid");
    QVERIFY(plant(kind, path));
    CFolderTrust::SFinding refusal;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(CPrivateFile::open(path, flags, &refusal), -1);
    QCOMPARE(errno, error);
    QVERIFY(clock.elapsed() < cNoWaitBoundMs);
    QCOMPARE(int(refusal.verdict), verdict);
    QCOMPARE(refusal.folder, path);
    QVERIFY(refusal.file);
    QVERIFY(!CFolderTrust::describe(refusal).isEmpty());
    QVERIFY(!CFolderTrust::explain(refusal).isEmpty());
    // Not touched by the look: a link still leads where it led, the person's file is as it was.
    QVERIFY(TestSupport::entryAt(path).there);
    QCOMPARE(TestSupport::readFile(m_PersonsFile), QByteArray(cPersonsText));
}

// A mend of the program's own entries never goes through a link at the name: the file of the person's
// the link leads to keeps its mode.
void TestWrittenAnew::keptPrivateNeverThroughALink()
{
    const QString path = m_Folder + QStringLiteral("/settings.ini");
    QVERIFY(plant(eOwnLink, path));
    for (const QString &name : {path, path + QLatin1Char('/')}) {
        const CFolderTrust::SFinding kept = CFolderTrust::keepPrivate(name);
        QCOMPARE(int(kept.verdict), int(CFolderTrust::eLink));
        QVERIFY(!kept.mended);
        QCOMPARE(TestSupport::fileMode(m_PersonsFile), 0644);
    }
}

// The program's own folder refuses every entry of another user, but not at the names where what stood
// at a name the program writes anew is set aside: there it is nobody's to believe, and no start stops.
void TestWrittenAnew::setAsideNamesRefuseNoStart()
{
    if (::geteuid() != 0)
        QSKIP("planting as another user needs root");
    const QString top = m_Folder;
    const QString mysql = top + QStringLiteral("/mysql");
    QVERIFY(QDir().mkpath(mysql));
    QVERIFY(::chmod(QFile::encodeName(mysql).constData(), 0700) == 0);
    // Planted in the mysql folder while it stood open.
    QVERIFY(::chmod(QFile::encodeName(mysql).constData(), 0777) == 0);
    const QByteArray fixed = QFile::encodeName(mysql + QStringLiteral("/qvstart.ini.set-aside"));
    const QByteArray unique
        = QFile::encodeName(mysql + QStringLiteral("/qvstart.ini.set-aside-20240101-000000-x"));
    const QByteArray password = QFile::encodeName(top + QStringLiteral("/dbpassword.set-aside"));
    QVERIFY(::chmod(QFile::encodeName(top).constData(), 0777) == 0);
    QVERIFY(AsStranger::run([&]() {
        return ::mkdir(fixed.constData(), 0755) == 0 && ::mkfifo(unique.constData(), 0666) == 0
            && ::symlink("/etc/passwd", password.constData()) == 0;
    }));
    QVERIFY(::chmod(QFile::encodeName(mysql).constData(), 0700) == 0);
    QVERIFY(::chmod(QFile::encodeName(top).constData(), 0700) == 0);
    const CFolderTrust::SOwnTree tree = CFolderTrust::keepOwnTree(top);
    QVERIFY2(!tree.refusal.refused(), qPrintable(CFolderTrust::describeWithPath(tree.refusal)));

    // Anywhere else another user's entry still refuses the folder.
    const QByteArray elsewhere = QFile::encodeName(mysql + QStringLiteral("/qvstart.ini.old"));
    QVERIFY(::chmod(QFile::encodeName(top).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(mysql).constData(), 0777) == 0);
    QVERIFY(AsStranger::run([&]() { return ::mkfifo(elsewhere.constData(), 0666) == 0; }));
    QVERIFY(::chmod(QFile::encodeName(mysql).constData(), 0700) == 0);
    QVERIFY(::chmod(QFile::encodeName(top).constData(), 0700) == 0);
    const CFolderTrust::SOwnTree refused = CFolderTrust::keepOwnTree(top);
    QCOMPARE(int(refused.refusal.verdict), int(CFolderTrust::eOtherOwner));
    QCOMPARE(refused.refusal.folder, QFile::decodeName(elsewhere));
}

void TestWrittenAnew::beganAnewRefuseNoStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the main log") << "logs/log.log" << false << false;
    QTest::newRow("a folder at the main log") << "logs/log.log" << true << false;
    QTest::newRow("a thread's log") << "logs/MainThread_log.log" << false << false;
    QTest::newRow("a thread's log, dash and digits") << "logs/Worker-2_log.log" << false << false;
    QTest::newRow("a set-aside log") << "logs/Core_log.log.set-aside-20270101-000000-x" << true << false;
    QTest::newRow("a per-run pid file") << "pid/qv2_12345.pid" << false << false;
    QTest::newRow("a folder at a per-run pid file") << "pid/qv2_12345.pid" << true << false;
    QTest::newRow("a set-aside pid file") << "pid/qv2_7.pid.set-aside-20270101-000000-x" << false << false;
    QTest::newRow("a rotated log") << "logs/log.log.1" << false << false;
    QTest::newRow("a folder at a rotated log") << "logs/log.log.1" << true << false;
    QTest::newRow("the last rotated log kept") << "logs/log.log.3" << false << false;
    QTest::newRow("a folder at a thread's rotated log") << "logs/Worker-2_log.log.2" << true << false;
    QTest::newRow("a set-aside rotated log") << "logs/log.log.1.set-aside-20270101-000000-x" << true << false;
    QTest::newRow("a rotated log beyond those kept") << "logs/log.log.4" << false << true;
    QTest::newRow("a rotated log numbered 0") << "logs/log.log.0" << false << true;
    QTest::newRow("a rotated log with a leading 0") << "logs/log.log.01" << false << true;
    QTest::newRow("a set-aside rotated log beyond those kept")
        << "logs/log.log.9.set-aside-20270101-000000-x" << true << true;
    QTest::newRow("a rotated log among the previous logs") << "logs_old/log.log.1" << false << true;
    QTest::newRow("another file among the logs") << "logs/notes.txt" << false << true;
    QTest::newRow("a dot in a thread's name") << "logs/a.b_log.log" << false << true;
    QTest::newRow("a log's name with more after it") << "logs/log.log.old" << false << true;
    QTest::newRow("a pid file without digits") << "pid/qv2_x.pid" << false << true;
    QTest::newRow("a pid file's name with more after it") << "pid/qv2_1.pid.old" << false << true;
    QTest::newRow("a log's name among the pid files") << "pid/log.log" << false << true;
    QTest::newRow("a log's name among the previous logs") << "logs_old/log.log" << false << true;
    QTest::newRow("a log's name in the top folder") << "log.log" << false << true;
    QTest::newRow("a log's name in a folder below the logs") << "logs/daemon_logs/log.log" << false << true;
    // Made anew at every start in the top folder: the start-up file's backup and the log level's markers.
    QTest::newRow("the start-up file's backup") << "startUp.xml.old" << false << false;
    QTest::newRow("a folder at the start-up file's backup") << "startUp.xml.old" << true << false;
    QTest::newRow("a set-aside start-up file's backup")
        << "startUp.xml.old.set-aside-20270101-000000-x" << true << false;
    QTest::newRow("the debug log level's marker") << "loglevel_debug" << false << false;
    QTest::newRow("a folder at the debug log level's marker") << "loglevel_debug" << true << false;
    QTest::newRow("a folder at another log level's marker") << "loglevel_none" << true << false;
    // The start-up file itself is read and believed: another user's entry there still refuses.
    QTest::newRow("the start-up file") << "startUp.xml" << false << true;
    QTest::newRow("a name beside the start-up file's backup") << "startUp.xml.older" << false << true;
    QTest::newRow("a marker's name below the logs") << "logs/loglevel_debug" << false << true;
}

// Another user's entry at the name of a file the program begins at every start, one a run or a thread
// (its logs, its per-run pid files) or one it makes anew (the start-up file's backup, the log level's
// marker), or at a name such an entry was set aside under, refuses no start: it is set aside where the
// file is begun. At any other name it still refuses the folder.
void TestWrittenAnew::beganAnewRefuseNoStart()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, refused);
    if (::geteuid() != 0)
        QSKIP("planting as another user needs root");
    const QString top = m_Folder;
    const QString path = top + QLatin1Char('/') + name;
    const QString parent = QFileInfo(path).path();
    QVERIFY(QDir().mkpath(parent));
    QStringList open;
    for (QString at = parent; at.size() >= top.size(); at = QFileInfo(at).path())
        open << at;
    for (const QString &at : open)
        QVERIFY(::chmod(QFile::encodeName(at).constData(), at == parent ? 0777 : 0755) == 0);
    const QByteArray native = QFile::encodeName(path);
    QVERIFY(AsStranger::run([&]() {
        return folder ? ::mkdir(native.constData(), 0755) == 0
                && TestSupport::writeFile(path + QStringLiteral("/planted.txt"), cStrangersText)
                      : ::mkfifo(native.constData(), 0666) == 0;
    }));
    for (const QString &at : open)
        QVERIFY(::chmod(QFile::encodeName(at).constData(), 0700) == 0);

    const CFolderTrust::SOwnTree tree = CFolderTrust::keepOwnTree(top);
    if (refused) {
        QCOMPARE(int(tree.refusal.verdict), int(CFolderTrust::eOtherOwner));
        QCOMPARE(tree.refusal.folder, path);
    } else {
        QVERIFY2(!tree.refusal.refused(), qPrintable(CFolderTrust::describeWithPath(tree.refusal)));
    }
}

void TestWrittenAnew::refusedNameShownAsTheNameToRemove_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a newline") << QStringLiteral("startUp.xml\nold") << QStringLiteral("startUp.xml\\nold");
    QTest::newRow("a tab and an escape")
        << QStringLiteral("a\tb\x1b[31m") << QStringLiteral("a\\tb\\x1b[31m");
    QTest::newRow("a quote beside a newline") << QStringLiteral("it's\n") << QStringLiteral("it\\'s\\n");
}

// Another user's entry whose name holds a control character (a newline, an escape) is named in the
// refusal, in the log's words and the window's, quoted as a shell reads it back: the name shown is the
// name to remove, and nothing of it breaks the line or is taken as the terminal's command.
void TestWrittenAnew::refusedNameShownAsTheNameToRemove()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    if (::geteuid() != 0)
        QSKIP("planting as another user needs root");
    const QString top = m_Folder;
    const QString path = top + QLatin1Char('/') + name;
    const QByteArray native = QFile::encodeName(path);
    QVERIFY(::chmod(QFile::encodeName(top).constData(), 0777) == 0);
    QVERIFY(AsStranger::run([&]() { return ::mkfifo(native.constData(), 0666) == 0; }));
    QVERIFY(::chmod(QFile::encodeName(top).constData(), 0700) == 0);

    const CFolderTrust::SOwnTree tree = CFolderTrust::keepOwnTree(top);
    QCOMPARE(int(tree.refusal.verdict), int(CFolderTrust::eOtherOwner));
    QCOMPARE(tree.refusal.folder, path);
    const QString quoted = QStringLiteral("$'") + top + QLatin1Char('/') + shown + QLatin1Char('\'');
    QCOMPARE(CFolderTrust::shownPath(path), quoted);
    for (const QString &words :
        {CFolderTrust::describeWithPath(tree.refusal), CFolderTrust::explain(tree.refusal)}) {
        QVERIFY2(words.contains(quoted), qPrintable(words));
        QVERIFY2(std::none_of(words.cbegin(), words.cend(), [](QChar c) { return c.unicode() < 0x20; }),
            qPrintable(words));
    }
    // A name without such a character is shown as it is.
    QCOMPARE(
        CFolderTrust::shownPath(top + QStringLiteral("/startUp.xml")), top + QStringLiteral("/startUp.xml"));
}

QTEST_GUILESS_MAIN(TestWrittenAnew)
#include "tst_writtenanew.moc"
