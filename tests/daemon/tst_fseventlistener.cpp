// The kernel event listener on real inotify, driven through the daemon object: every kind of
// change in a watched space folder becomes the notification the watcher expects, with the items'
// inode numbers; nothing outside the spaces and nothing behind a symbolic link is reported.

#include "DaemonSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/CFSNotification.h"
#include "fsEventsDeamon/daemon/CFSEventsDeamon.h"
#include "fsEventsDeamon/daemon/CInotifySpaceWatch.h"
#include "fsFilter/CFSFilterConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace DaemonSupport;

namespace {
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The listener's reads take at most `bytes` until the guard goes.
auto limitReads(int bytes)
{
    CInotifySpaceWatch::setReadLimitForTests(bytes);
    return qScopeGuard([] { CInotifySpaceWatch::setReadLimitForTests(0); });
}
} // namespace

class TestFSEventListener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createModifyDelete();
    void removalCarriesBirthTime_data();
    void removalCarriesBirthTime();
    void renameOverExisting();
    void saveThroughTemporaryName();
    void exchange_data();
    void exchange();
    void folderExchangeStaysLive_data();
    void folderExchangeStaysLive();
    void exchangeAfterAnExpiredMoveOut();
    void swapThroughTemporaryNamesStaysLive_data();
    void swapThroughTemporaryNamesStaysLive();
    void movesWithinSpace();
    void movesIntoAndOutOfSpace();
    void movesAcrossSpaces();
    void createUnderMovedFolder();
    void folderTreeRemoved();
    void mkdirBurst();
    void symlinkedFolderNotFollowed();
    void nestedSpaces();
    void secondConsumer();
    void droppedRootGoesQuietly_data();
    void droppedRootGoesQuietly();

private:
    // Adds a watched root and waits until the listener watches it.
    void watch(const QString &root, quint32 spaceId);
    // Waits until everything done so far in the space has been reported: a probe file is made and
    // its creation awaited.
    void settle(const QString &root, quint32 spaceId);

    CFSEventsDeamon *m_Deamon = nullptr;
    CNoteRecorder *m_Recorder = nullptr;
    QTemporaryDir *m_Dir = nullptr;
    QString m_Space;
    QString m_Other;
    QString m_Outside;
    int m_Probe = 0;
};

void TestFSEventListener::initTestCase()
{
    // The daemon's resources (its filter file) lie beside its program folder.
    QVERIFY(QDir::setCurrent(QCoreApplication::applicationDirPath()));
    CFSFilterConfig::selectVariant(CFSFilterConfig::eDaemonVariant);
    m_Deamon = CFSEventsDeamon::instance();
}

void TestFSEventListener::init()
{
    m_Dir = new QTemporaryDir(testRoot() + QStringLiteral("/fsevl-XXXXXX"));
    QVERIFY(m_Dir->isValid());
    m_Space = m_Dir->filePath(QStringLiteral("space"));
    m_Other = m_Dir->filePath(QStringLiteral("other"));
    m_Outside = m_Dir->filePath(QStringLiteral("outside"));
    QVERIFY(makePaths(
        {m_Space + QStringLiteral("/docs"), m_Space + QStringLiteral("/work"), m_Other, m_Outside}));
    QVERIFY(writeFile(m_Space + QStringLiteral("/docs/a.txt"), "a"));
    QVERIFY(writeFile(m_Space + QStringLiteral("/docs/b.txt"), "b"));
    m_Recorder = new CNoteRecorder;
    QVERIFY(m_Deamon->registerNotificationConsumer(m_Recorder));
    QTRY_VERIFY(m_Deamon->isListening());
    watch(m_Space, 1);
}

void TestFSEventListener::cleanup()
{
    for (const auto &root : m_Deamon->watchedRoots())
        m_Deamon->removeWatchPath(root.first);
    QVERIFY(m_Deamon->unregisterNotificationConsumer(m_Recorder));
    QVERIFY(!m_Deamon->isListening());
    // What the listener sent before it stopped is delivered, and released by the recorder.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    delete m_Recorder;
    m_Recorder = nullptr;
    delete m_Dir;
    m_Dir = nullptr;
    QCOMPARE(CFSNotification::s_Count.loadAcquire(), 0);
}

void TestFSEventListener::watch(const QString &root, quint32 spaceId)
{
    QSignalSpy watched(m_Deamon->listener(), &CFSEventListener::spaceWatched);
    QVERIFY(m_Deamon->addWatchPath(root, spaceId));
    QTRY_VERIFY(!watched.isEmpty() && watched.last().at(0).toUInt() == spaceId);
    // What changed before the watch stood has no event: a newly watched space is read once more.
    QTRY_COMPARE(m_Recorder->count(CFSNotification::cRescanType, spaceId), 1);
    for (int i = m_Recorder->notes.size() - 1; i >= 0; --i)
        if (m_Recorder->notes.at(i).spaceId == spaceId
            && m_Recorder->notes.at(i).type == CFSNotification::cRescanType)
            m_Recorder->notes.removeAt(i);
}

void TestFSEventListener::settle(const QString &root, quint32 spaceId)
{
    // A probe that falls into a rescan of the space is not reported by itself: another follows.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString name = QStringLiteral(".probe%1").arg(++m_Probe);
        QVERIFY(writeFile(root + QLatin1Char('/') + name, QByteArray()));
        const bool seen = QTest::qWaitFor(
            [&] {
                for (const SNote &note : m_Recorder->notes) {
                    if (note.spaceId == spaceId && note.name == name && note.type == CFSJobTypes::eModifyFile)
                        return true;
                }
                return false;
            },
            5000);
        if (seen)
            return;
    }
    QFAIL("no probe was reported");
}

void TestFSEventListener::createModifyDelete()
{
    const QString file = m_Space + QStringLiteral("/docs/new.txt");
    QVERIFY(writeFile(file, "1"));
    const quint64 ino = inodeOf(file);
    QVERIFY(writeFile(m_Space + QStringLiteral("/docs/a.txt"), "changed"));
    QVERIFY(QDir().mkdir(m_Space + QStringLiteral("/docs/sub")));
    // What is made and gone again before the listener looks is nothing to report.
    settle(m_Space, 1);
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().rmdir(m_Space + QStringLiteral("/docs/sub")));
    QVERIFY(QFile::remove(m_Space + QStringLiteral("/docs/b.txt")));
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1),
        QStringList({"CreateFile /docs/new.txt", "ModifyFile /docs/new.txt", "ModifyFile /docs/a.txt",
            "CreateDirectory /docs/sub", "DeleteFile /docs/new.txt", "DeleteDirectory /docs/sub",
            "DeleteFile /docs/b.txt"}));
    // 64-bit inode numbers from the daemon's own picture, also for deleted items.
    for (const SNote &note : m_Recorder->notes) {
        if (note.name == QLatin1String("new.txt"))
            QCOMPARE(note.fsid, ino);
    }
}

void TestFSEventListener::removalCarriesBirthTime_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("removal");
    // Steps on the space folder: "make <f>", "mkdir <d>", "rm <f>", "rmdir <d>", "mv <a> <b>", "out <a>"
    // (moved out of the space), "settle" (everything so far reported), "note <item>" (the item whose
    // birth time the first report of `removal` after it gives).
    QTest::newRow("file there when the watch started, removed")
        << QStringList {"note docs/a.txt", "rm docs/a.txt"} << "DeleteFile /docs/a.txt";
    QTest::newRow("file made under the watch, removed") << QStringList {"make docs/new.txt", "settle",
        "note docs/new.txt", "rm docs/new.txt"} << "DeleteFile /docs/new.txt";
    QTest::newRow("folder there when the watch started, removed")
        << QStringList {"note work", "rmdir work"} << "DeleteDirectory /work";
    QTest::newRow("folder made under the watch, removed") << QStringList {"mkdir docs/sub", "settle",
        "note docs/sub", "rmdir docs/sub"} << "DeleteDirectory /docs/sub";
    QTest::newRow("file moved out of the space")
        << QStringList {"note docs/a.txt", "out docs/a.txt"} << "DeleteFile /docs/a.txt";
    QTest::newRow("file renamed to a name the filter hides") << QStringList {"note docs/a.txt",
        "mv docs/a.txt docs/.goutputstream-B1"} << "DeleteFile /docs/a.txt";
    QTest::newRow("file replaced by a rename over it")
        << QStringList {"note docs/b.txt", "mv docs/a.txt docs/b.txt"} << "DeleteFile /docs/b.txt";
    QTest::newRow("file renamed, then removed") << QStringList {"note docs/a.txt", "mv docs/a.txt docs/c.txt",
        "settle", "rm docs/c.txt"} << "DeleteFile /docs/c.txt";
    // A new file at the place of a removed one (it may get the freed number) is told apart by its own.
    QTest::newRow("file removed, a new one made there and removed") << QStringList {"rm docs/a.txt", "settle",
        "make docs/a.txt", "settle", "note docs/a.txt", "rm docs/a.txt"}
                                                                    << "DeleteFile /docs/a.txt";
}

// A removal, or a move out that counts as one, reports the birth time the daemon kept for the item
// beside its number: with it the program tells a new item given a freed number from the one that
// had it.
void TestFSEventListener::removalCarriesBirthTime()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, removal);
    const auto at = [this](const QString &item) { return m_Space + QLatin1Char('/') + item; };
    qint64 birth = 0;
    quint64 ino = 0;
    for (const QString &step : qAsConst(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString &verb = words.first();
        if (verb == QLatin1String("make")) {
            QVERIFY(writeFile(at(words.at(1)), "new"));
        } else if (verb == QLatin1String("mkdir")) {
            QVERIFY(QDir().mkdir(at(words.at(1))));
        } else if (verb == QLatin1String("rm")) {
            QVERIFY(QFile::remove(at(words.at(1))));
        } else if (verb == QLatin1String("rmdir")) {
            QVERIFY(QDir().rmdir(at(words.at(1))));
        } else if (verb == QLatin1String("mv")) {
            QCOMPARE(::rename(QFile::encodeName(at(words.at(1))).constData(),
                         QFile::encodeName(at(words.at(2))).constData()),
                0);
        } else if (verb == QLatin1String("out")) {
            QVERIFY(QDir().rename(at(words.at(1)), m_Outside + QStringLiteral("/moved-out")));
        } else if (verb == QLatin1String("settle")) {
            settle(m_Space, 1);
        } else if (verb == QLatin1String("note")) {
            birth = birthOf(at(words.at(1)));
            ino = inodeOf(at(words.at(1)));
            if (birth == 0)
                QSKIP("the test's file system keeps no birth time");
            m_Recorder->notes.clear();
        } else {
            QFAIL(qPrintable(step));
        }
    }
    // A move out is a removal once its wait for a move in is over.
    const auto reported = [&]() -> const SNote * {
        for (const SNote &note : qAsConst(m_Recorder->notes))
            if (note.spaceId == 1 && note.text() == removal)
                return &note;
        return nullptr;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(reported(), qPrintable(m_Recorder->texts(1).join(QLatin1String(", "))), 30000);
    QCOMPARE(reported()->fsid, ino);
    QCOMPARE(reported()->birthNs, birth);
    // Nothing else carries one.
    for (const SNote &note : qAsConst(m_Recorder->notes))
        if (!CFSNotification::carriesBirthTime(note.type))
            QCOMPARE(note.birthNs, qint64(0));
}

void TestFSEventListener::renameOverExisting()
{
    const QString a = m_Space + QStringLiteral("/docs/a.txt");
    const QString b = m_Space + QStringLiteral("/docs/b.txt");
    const quint64 inoA = inodeOf(a);
    const quint64 inoB = inodeOf(b);
    QCOMPARE(::rename(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()), 0);
    // Into another folder over a file of another name.
    QVERIFY(writeFile(m_Space + QStringLiteral("/work/c.txt"), "c"));
    const quint64 inoC = inodeOf(m_Space + QStringLiteral("/work/c.txt"));
    settle(m_Space, 1);
    QCOMPARE(
        ::rename(QFile::encodeName(b).constData(), QFile::encodeName(m_Space + "/work/c.txt").constData()),
        0);
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1),
        QStringList({"DeleteFile /docs/b.txt", "RenameFile /docs/a.txt -> /docs/b.txt",
            "CreateFile /work/c.txt", "ModifyFile /work/c.txt", "DeleteFile /work/c.txt",
            "MoveAndRenameFile /docs/b.txt -> /work/c.txt"}));
    QCOMPARE(m_Recorder->notes.at(0).fsid, inoB);
    QCOMPARE(m_Recorder->notes.at(1).fsid, inoA);
    QCOMPARE(m_Recorder->notes.at(6).fsid, inoC);
    QCOMPARE(m_Recorder->notes.at(7).fsid, inoA);
}

void TestFSEventListener::saveThroughTemporaryName()
{
    // An editor writes a temporary name the filter excludes and renames it over the file.
    const QString doc = m_Space + QStringLiteral("/docs/a.txt");
    const QString temporary = m_Space + QStringLiteral("/docs/.goutputstream-ABC123");
    const quint64 before = inodeOf(doc);
    QVERIFY(writeFile(temporary, "new content"));
    const quint64 after = inodeOf(temporary);
    QCOMPARE(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(doc).constData()), 0);
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1), QStringList({"ModifyFile /docs/a.txt"}));
    QCOMPARE(m_Recorder->notes.first().fsid, before);
    QCOMPARE(m_Recorder->notes.first().newFsid, after);
}

void TestFSEventListener::exchange_data()
{
    QTest::addColumn<int>("readLimit");
    QTest::newRow("whole reads") << 0;
    QTest::newRow("one event per read") << 32;
}

void TestFSEventListener::exchange()
{
    QFETCH(int, readLimit);
    const auto restore = limitReads(readLimit);
    const QString a = m_Space + QStringLiteral("/docs/a.txt");
    const QString b = m_Space + QStringLiteral("/docs/b.txt");
    const quint64 inoA = inodeOf(a);
    const quint64 inoB = inodeOf(b);
    QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                 QFile::encodeName(b).constData(), RENAME_EXCHANGE),
        0);
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1), QStringList({"ModifyFile /docs/a.txt", "ModifyFile /docs/b.txt"}));
    // Each path is reported with the item it holds now.
    QCOMPARE(m_Recorder->notes.at(0).fsid, inoB);
    QCOMPARE(m_Recorder->notes.at(1).fsid, inoA);
    // The picture followed the exchange: a later deletion reports the right item.
    m_Recorder->notes.clear();
    QVERIFY(QFile::remove(a));
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1), QStringList({"DeleteFile /docs/a.txt"}));
    QCOMPARE(m_Recorder->notes.first().fsid, inoB);
}

void TestFSEventListener::folderExchangeStaysLive_data()
{
    QTest::addColumn<int>("readLimit");
    QTest::newRow("whole reads") << 0;
    // Each read ends after an event or two: the two moves of an exchange are read apart.
    QTest::newRow("one event per read") << 32;
}

// Two folders that change places keep their watches under the new names, however the kernel's
// four move events fall into the listener's reads; with folders moved in from outside and out of
// the space, what is written afterwards in either swapped folder and elsewhere is reported at
// once and at the place it is.
void TestFSEventListener::folderExchangeStaysLive()
{
    QFETCH(int, readLimit);
    const auto restore = limitReads(readLimit);
    const QString left = m_Space + QStringLiteral("/left");
    const QString right = m_Space + QStringLiteral("/right");
    QVERIFY(makePaths({left + QStringLiteral("/inner"), right, m_Outside + QStringLiteral("/in0")}));
    QVERIFY(writeFile(left + QStringLiteral("/l.txt"), "l"));
    QVERIFY(writeFile(right + QStringLiteral("/r.txt"), "r"));
    settle(m_Space, 1);
    const auto reported = [this](const QString &text) {
        const bool seen = QTest::qWaitFor([&] { return m_Recorder->texts(1).contains(text); }, 10000);
        if (!seen)
            qWarning("missing \"%s\" in:\n%s", qPrintable(text), qPrintable(m_Recorder->texts(1).join('\n')));
        return seen;
    };
    for (int round = 0; round < 20; ++round) {
        m_Recorder->notes.clear();
        const QString name = QStringLiteral("f%1.txt").arg(round);
        QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(left).constData(), AT_FDCWD,
                     QFile::encodeName(right).constData(), RENAME_EXCHANGE),
            0);
        // "inner" went with the folder that was "left" at first.
        const QString holder = round % 2 ? left : right;
        QVERIFY(writeFile(left + QLatin1Char('/') + name, "l"));
        QVERIFY(writeFile(right + QLatin1Char('/') + name, "r"));
        QVERIFY(writeFile(holder + QStringLiteral("/inner/") + name, "i"));
        QVERIFY(writeFile(m_Space + QStringLiteral("/docs/") + name, "d"));
        // A folder comes in from outside; once it is watched, it is written in and goes out again.
        const QString in = QStringLiteral("in%1").arg(round);
        QVERIFY(QDir().rename(m_Outside + QLatin1Char('/') + in, left + QLatin1Char('/') + in));
        QVERIFY(reported(QStringLiteral("CreateMovedDirectory /left/") + in));
        settle(m_Space, 1);
        QVERIFY(writeFile(left + QLatin1Char('/') + in + QLatin1Char('/') + name, "m"));
        QVERIFY(reported(QStringLiteral("ModifyFile /left/%1/").arg(in) + name));
        QVERIFY(
            QDir().rename(left + QLatin1Char('/') + in, m_Outside + QStringLiteral("/in%1").arg(round + 1)));
        QVERIFY(reported(QStringLiteral("DeleteDirectory /left/") + in));
        QVERIFY(reported(QStringLiteral("ModifyFile /left/") + name));
        QVERIFY(reported(QStringLiteral("ModifyFile /right/") + name));
        QVERIFY(reported(QStringLiteral("ModifyFile /%1/inner/").arg(round % 2 ? "left" : "right") + name));
        QVERIFY(reported(QStringLiteral("ModifyFile /docs/") + name));
    }
}

// The first move of a folder exchange read alone, and its move-out given up as a deletion before
// the rest is read: the folders are watched afresh (and the space rescanned), never left with
// the watches of the wrong folder.
void TestFSEventListener::exchangeAfterAnExpiredMoveOut()
{
    const auto reads = limitReads(32);
    CInotifySpaceWatch::setMoveWaitForTests(0);
    const auto restore = qScopeGuard([] { CInotifySpaceWatch::setMoveWaitForTests(-1); });
    const QString left = m_Space + QStringLiteral("/left");
    const QString right = m_Space + QStringLiteral("/right");
    QVERIFY(makePaths({left + QStringLiteral("/inner"), right}));
    settle(m_Space, 1);
    QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(left).constData(), AT_FDCWD,
                 QFile::encodeName(right).constData(), RENAME_EXCHANGE),
        0);
    settle(m_Space, 1);
    m_Recorder->notes.clear();
    QVERIFY(writeFile(left + QStringLiteral("/x.txt"), "x"));
    QVERIFY(writeFile(right + QStringLiteral("/x.txt"), "x"));
    QVERIFY(writeFile(right + QStringLiteral("/inner/x.txt"), "x"));
    settle(m_Space, 1);
    QCOMPARE(sorted(m_Recorder->texts(1)),
        QStringList({"CreateFile /left/x.txt", "CreateFile /right/inner/x.txt", "CreateFile /right/x.txt",
            "ModifyFile /left/x.txt", "ModifyFile /right/inner/x.txt", "ModifyFile /right/x.txt"}));
}

void TestFSEventListener::swapThroughTemporaryNamesStaysLive_data()
{
    QTest::addColumn<int>("readLimit");
    QTest::newRow("whole reads") << 0;
    QTest::newRow("an event or two per read") << 64;
}

// The other device's side of a folder swap: the names change places through a temporary name,
// then one folder goes into the other and a subfolder takes its place; later changes anywhere
// are reported live.
void TestFSEventListener::swapThroughTemporaryNamesStaysLive()
{
    QFETCH(int, readLimit);
    const auto restore = limitReads(readLimit);
    const QString left = m_Space + QStringLiteral("/left");
    const QString right = m_Space + QStringLiteral("/right");
    QVERIFY(makePaths({left + QStringLiteral("/inner"), right, m_Space + QStringLiteral("/docs/vacant")}));
    QVERIFY(writeFile(left + QStringLiteral("/l.txt"), "l"));
    QVERIFY(writeFile(left + QStringLiteral("/inner/i.txt"), "i"));
    QVERIFY(writeFile(right + QStringLiteral("/r.txt"), "r"));
    QVERIFY(writeFile(m_Space + QStringLiteral("/docs/plan.txt"), "p"));
    QVERIFY(writeFile(m_Space + QStringLiteral("/docs/vacant/v.txt"), "v"));
    settle(m_Space, 1);
    m_Recorder->notes.clear();
    const QString parked = m_Space + QStringLiteral("/left.qvmove-1f2e");
    QVERIFY(QDir().rename(left, parked));
    QVERIFY(QDir().rename(right, left));
    QVERIFY(QDir().rename(parked, right));
    QVERIFY(QDir().rename(left, parked));
    QVERIFY(QDir().rename(right + QStringLiteral("/inner"), left));
    QVERIFY(QDir().rename(parked, right + QStringLiteral("/gone")));
    QVERIFY(writeFile(left + QStringLiteral("/n.txt"), "n"));
    QVERIFY(writeFile(right + QStringLiteral("/n.txt"), "n"));
    QVERIFY(writeFile(right + QStringLiteral("/gone/n.txt"), "n"));
    QVERIFY(QFile::remove(m_Space + QStringLiteral("/docs/plan.txt")));
    QVERIFY(QDir(m_Space + QStringLiteral("/docs/vacant")).removeRecursively());
    for (const QString &text : {QStringLiteral("ModifyFile /left/n.txt"),
             QStringLiteral("ModifyFile /right/n.txt"), QStringLiteral("ModifyFile /right/gone/n.txt"),
             QStringLiteral("DeleteFile /docs/plan.txt"), QStringLiteral("DeleteDirectory /docs/vacant")})
        QVERIFY2(QTest::qWaitFor([&] { return m_Recorder->texts(1).contains(text); }, 10000),
            qPrintable(text + QStringLiteral(" missing in:\n") + m_Recorder->texts(1).join('\n')));
    // The picture followed every step: deleting what stands now reports it at its place.
    m_Recorder->notes.clear();
    QVERIFY(QFile::remove(left + QStringLiteral("/i.txt")));
    QVERIFY(QFile::remove(right + QStringLiteral("/gone/r.txt")));
    QVERIFY(QFile::remove(right + QStringLiteral("/l.txt")));
    settle(m_Space, 1);
    QCOMPARE(sorted(m_Recorder->texts(1)),
        QStringList({"DeleteFile /left/i.txt", "DeleteFile /right/gone/r.txt", "DeleteFile /right/l.txt"}));
}

void TestFSEventListener::movesWithinSpace()
{
    QVERIFY(QDir().rename(m_Space + QStringLiteral("/docs"), m_Space + QStringLiteral("/work/papers")));
    QVERIFY(
        QDir().rename(m_Space + QStringLiteral("/work/papers/a.txt"), m_Space + QStringLiteral("/a.txt")));
    // The moved folder is still watched under its new place.
    QVERIFY(writeFile(m_Space + QStringLiteral("/work/papers/n.txt"), "n"));
    settle(m_Space, 1);
    QVERIFY(QDir().rename(m_Space + QStringLiteral("/work"), m_Space + QStringLiteral("/job")));
    QVERIFY(QFile::remove(m_Space + QStringLiteral("/job/papers/b.txt")));
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1),
        QStringList({"MoveAndRenameDirectory /docs -> /work/papers", "MoveFile /work/papers/a.txt -> /a.txt",
            "CreateFile /work/papers/n.txt", "ModifyFile /work/papers/n.txt", "RenameDirectory /work -> /job",
            "DeleteFile /job/papers/b.txt"}));
}

void TestFSEventListener::movesIntoAndOutOfSpace()
{
    QVERIFY(writeFile(m_Outside + QStringLiteral("/in.txt"), "in"));
    QVERIFY(makePaths({m_Outside + QStringLiteral("/tree/deep")}));
    QVERIFY(writeFile(m_Outside + QStringLiteral("/tree/deep/f.txt"), "f"));
    const quint64 inoIn = inodeOf(m_Outside + QStringLiteral("/in.txt"));
    const quint64 inoA = inodeOf(m_Space + QStringLiteral("/docs/a.txt"));
    QVERIFY(QDir().rename(m_Outside + QStringLiteral("/in.txt"), m_Space + QStringLiteral("/in.txt")));
    QVERIFY(QDir().rename(m_Outside + QStringLiteral("/tree"), m_Space + QStringLiteral("/tree")));
    QVERIFY(QDir().rename(m_Space + QStringLiteral("/docs/a.txt"), m_Outside + QStringLiteral("/a.txt")));
    settle(m_Space, 1);
    QTRY_COMPARE(m_Recorder->texts(1),
        QStringList({"CreateFile /in.txt", "CreateMovedDirectory /tree", "DeleteFile /docs/a.txt"}));
    QCOMPARE(m_Recorder->notes.at(0).fsid, inoIn);
    QCOMPARE(m_Recorder->texts(1).size(), 3);
    for (const SNote &note : m_Recorder->notes) {
        if (note.name == QLatin1String("a.txt"))
            QCOMPARE(note.fsid, inoA);
    }
    // The moved-in tree is watched to its depth; the moved-out file is nothing of ours any more.
    m_Recorder->notes.clear();
    QVERIFY(writeFile(m_Space + QStringLiteral("/tree/deep/f.txt"), "g"));
    QVERIFY(writeFile(m_Outside + QStringLiteral("/a.txt"), "outside"));
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1), QStringList({"ModifyFile /tree/deep/f.txt"}));
}

void TestFSEventListener::movesAcrossSpaces()
{
    watch(m_Other, 2);
    const quint64 ino = inodeOf(m_Space + QStringLiteral("/docs/a.txt"));
    QVERIFY(QDir().rename(m_Space + QStringLiteral("/docs/a.txt"), m_Other + QStringLiteral("/a.txt")));
    QVERIFY(QDir().rename(m_Space + QStringLiteral("/work"), m_Other + QStringLiteral("/work")));
    settle(m_Space, 1);
    settle(m_Other, 2);
    QTRY_COMPARE(
        sorted(m_Recorder->texts(1)), QStringList({"DeleteDirectory /work", "DeleteFile /docs/a.txt"}));
    QCOMPARE(m_Recorder->texts(2), QStringList({"CreateFile /a.txt", "CreateMovedDirectory /work"}));
    for (const SNote &note : m_Recorder->notes) {
        if (note.name == QLatin1String("a.txt"))
            QCOMPARE(note.fsid, ino);
    }
}

void TestFSEventListener::createUnderMovedFolder()
{
    // A file made in a folder that is moved before the listener reads the creation is not
    // lost: the space is watched afresh and rescanned.
    for (int round = 0; round < 20; ++round) {
        m_Recorder->notes.clear();
        const QString from = QStringLiteral("/work") + (round % 2 ? QStringLiteral("2") : QString());
        const QString to = QStringLiteral("/work") + (round % 2 ? QString() : QStringLiteral("2"));
        const QString name = QStringLiteral("n%1.txt").arg(round);
        QVERIFY(writeFile(m_Space + from + QLatin1Char('/') + name, "n"));
        QVERIFY(QDir().rename(m_Space + from, m_Space + to));
        settle(m_Space, 1);
        // The rescan follows the batch that lost the item, so it may come after the probe.
        const QString created = QStringLiteral("CreateFile ") + from + QLatin1Char('/') + name;
        const QString renamed = QStringLiteral("RenameDirectory ") + from + QStringLiteral(" -> ") + to;
        QTRY_VERIFY2((m_Recorder->texts(1).contains(created) && m_Recorder->texts(1).contains(renamed))
                || m_Recorder->count(CFSNotification::cRescanType, 1) == 1,
            qPrintable(m_Recorder->texts(1).join(", ")));
    }
}

void TestFSEventListener::folderTreeRemoved()
{
    QVERIFY(makePaths({m_Space + QStringLiteral("/work/x/y")}));
    QVERIFY(writeFile(m_Space + QStringLiteral("/work/x/y/f.txt"), "f"));
    settle(m_Space, 1);
    m_Recorder->notes.clear();
    QVERIFY(QDir(m_Space + QStringLiteral("/work")).removeRecursively());
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1),
        QStringList({"DeleteFile /work/x/y/f.txt", "DeleteDirectory /work/x/y", "DeleteDirectory /work/x",
            "DeleteDirectory /work"}));
}

void TestFSEventListener::mkdirBurst()
{
    // Folders made faster than a watch can be added on each creation event.
    QStringList expected;
    QStringList chains;
    for (int chain = 0; chain < 40; ++chain) {
        QString path = m_Space + QStringLiteral("/burst%1").arg(chain);
        QString relative = QStringLiteral("/burst%1").arg(chain);
        expected.append(QStringLiteral("CreateDirectory ") + relative);
        for (int depth = 1; depth < 30; ++depth) {
            path += QStringLiteral("/d%1").arg(depth);
            relative += QStringLiteral("/d%1").arg(depth);
            expected.append(QStringLiteral("CreateDirectory ") + relative);
        }
        chains.append(path);
    }
    QVERIFY(makePaths(chains));
    settle(m_Space, 1);
    QStringList got = m_Recorder->texts(1);
    got.sort();
    expected.sort();
    QCOMPARE(got.size(), 1200);
    QCOMPARE(got, expected);
    // Every one of them is watched: a file at the deepest level is seen.
    m_Recorder->notes.clear();
    QVERIFY(writeFile(chains.last() + QStringLiteral("/leaf.txt"), "leaf"));
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1).size(), 2);
}

void TestFSEventListener::symlinkedFolderNotFollowed()
{
    QVERIFY(QFile::link(m_Outside, m_Space + QStringLiteral("/link")));
    QVERIFY(writeFile(m_Outside + QStringLiteral("/seen-outside.txt"), "x"));
    QVERIFY(makePaths({m_Outside + QStringLiteral("/sub")}));
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1), QStringList());
    // Also after a new walk of the tree (a second space over the same root's parent).
    QVERIFY(m_Deamon->removeWatchPath(m_Space));
    QTRY_COMPARE(m_Deamon->listener()->watchCount(), 0);
    m_Recorder->notes.clear();
    watch(m_Space, 1);
    QVERIFY(writeFile(m_Outside + QStringLiteral("/sub/again.txt"), "x"));
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1), QStringList());
}

void TestFSEventListener::nestedSpaces()
{
    // A space inside another: its items are the inner space's only.
    const QString inner = m_Space + QStringLiteral("/work");
    watch(inner, 3);
    QVERIFY(writeFile(inner + QStringLiteral("/w.txt"), "w"));
    QVERIFY(writeFile(m_Space + QStringLiteral("/docs/o.txt"), "o"));
    settle(m_Space, 1);
    settle(inner, 3);
    QCOMPARE(m_Recorder->texts(1), QStringList({"CreateFile /docs/o.txt", "ModifyFile /docs/o.txt"}));
    QCOMPARE(m_Recorder->texts(3), QStringList({"CreateFile /w.txt", "ModifyFile /w.txt"}));
}

void TestFSEventListener::secondConsumer()
{
    // Both consumers are served; the one that goes does not stop the listener for the other.
    CNoteRecorder second;
    QVERIFY(m_Deamon->registerNotificationConsumer(&second));
    QVERIFY(writeFile(m_Space + QStringLiteral("/both.txt"), "b"));
    settle(m_Space, 1);
    QTRY_VERIFY(second.texts(1).contains(QStringLiteral("ModifyFile /both.txt")));
    QVERIFY(m_Recorder->texts(1).contains(QStringLiteral("ModifyFile /both.txt")));
    QVERIFY(m_Deamon->unregisterNotificationConsumer(&second));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QVERIFY(m_Deamon->isListening());
    m_Recorder->notes.clear();
    QVERIFY(writeFile(m_Space + QStringLiteral("/first.txt"), "f"));
    settle(m_Space, 1);
    QCOMPARE(m_Recorder->texts(1), QStringList({"CreateFile /first.txt", "ModifyFile /first.txt"}));
}

// The program removes or moves a space folder only once the daemon has answered the request to
// drop its watch: by then the listener watches it no more, and the folder going is no root lost
// (no critical line, no rescan).
void TestFSEventListener::droppedRootGoesQuietly_data()
{
    QTest::addColumn<bool>("moved");
    QTest::newRow("removed") << false;
    QTest::newRow("moved away") << true;
}

void TestFSEventListener::droppedRootGoesQuietly()
{
    QFETCH(bool, moved);
    watch(m_Other, 2);
    m_Recorder->notes.clear();
    TestSupport::LogCapture log;
    QVERIFY(m_Deamon->removeWatchPath(m_Space));
    // Not a moment later: the answer waits for the listener.
    QCOMPARE(m_Deamon->watchedRoots().size(), 1);
    QCOMPARE(m_Deamon->listener()->watchCount(), 1);
    if (moved)
        QVERIFY(QDir().rename(m_Space, m_Outside + QStringLiteral("/space")));
    else
        QVERIFY(QDir(m_Space).removeRecursively());
    // The listener has read everything the kernel had for it by the time the probe comes.
    settle(m_Other, 2);
    QCOMPARE(m_Recorder->texts(1), QStringList());
    QCOMPARE(m_Recorder->count(CFSNotification::cRescanType, 1), 0);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join('\n')));
}

QTEST_GUILESS_MAIN(TestFSEventListener)
#include "tst_fseventlistener.moc"
