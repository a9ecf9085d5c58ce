#include "ScenarioSupport.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int cScenarioBoundMs = 600000;

} // namespace

namespace E2E {

int runScenarios(ADepot &depot, int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    CScenarios scenarios(depot);
    return runTwoDeviceTest(scenarios, argc, argv);
}

void CScenarios::initTestCase()
{
    m_Clock.start();
    QString error;
    QVERIFY2(m_Depot.start(error), qPrintable(error));
    // One user with two devices: the second joins from the space access file.
    QVERIFY2(
        E2E::startTwoDevices(m_Depot, QStringLiteral("annapc"), QStringLiteral("annabook"), m_A, m_B, error),
        qPrintable(error));
}

void CScenarios::cleanupTestCase()
{
    m_Depot.endOutage();
    QString why;
    const bool clean = E2E::stopTwoDevices(m_Depot, m_A, m_B, why);
    qInfo("%s scenarios took %lld ms", qPrintable(m_Depot.name()), m_Clock.elapsed());
    QVERIFY2(clean, qPrintable(why));
}

QString CScenarios::failureText(const QString &why) const
{
    return why + m_A->diagnostics() + m_B->diagnostics();
}

void CScenarios::syncFrom(CDevice &device, quint32 spaceID, int boundMs)
{
    // What the user left in the folder he changed is what both folders end with.
    const E2E::TTree expected = E2E::spaceTree(device.spaceRoot(spaceID));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, boundMs, why, &expected),
        qPrintable(failureText(why)));
}

void CScenarios::syncBoth()
{
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cScenarioBoundMs, why),
        qPrintable(failureText(why)));
}

bool CScenarios::waitForAttempts(int attempts)
{
    const int before = m_Depot.requestCount();
    return E2E::waitUntil([&]() { return m_Depot.requestCount() >= before + attempts; }, cScenarioBoundMs,
        {m_A.get(), m_B.get()});
}

qlonglong CScenarios::versionsWithContent(
    CDevice &device, quint32 spaceID, const QByteArray &content, bool numberedOnly)
{
    const QString md5
        = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    return device.count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1 AND (LOWER(Fingerprint) = "
                       "'%2' OR LOWER(HEX(Fingerprint)) = '%2')%3")
            .arg(spaceID)
            .arg(md5)
            .arg(numberedOnly ? QStringLiteral(" AND VersionNo > 0") : QString()));
}

void CScenarios::createAndJoin()
{
    QString why;
    QVERIFY2(E2E::createAndJoinSpace(
                 m_Depot, *m_A, *m_B, QStringLiteral("Shared"), cScenarioBoundMs, m_SpaceA, m_SpaceB, why),
        qPrintable(failureText(why)));
    m_RootA = m_A->spaceRoot(m_SpaceA);
    m_RootB = m_B->spaceRoot(m_SpaceB);
    QVERIFY(QFileInfo(m_RootA).isDir());
    QVERIFY(QFileInfo(m_RootB).isDir());
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cScenarioBoundMs, why),
        qPrintable(failureText(why)));
}

void CScenarios::newFileAndFolderOnA()
{
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/hello.txt"), "hello from the desk\n"));
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/docs/empty")));
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/docs/plan.txt"), QByteArray(300000, 'p')));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(QFileInfo(m_RootB + QStringLiteral("/docs/empty")).isDir());
}

void CScenarios::newFileAndFolderOnB()
{
    QVERIFY(TestSupport::writeFile(m_RootB + QStringLiteral("/from-book.txt"), "hello from the book\n"));
    QVERIFY(QDir().mkpath(m_RootB + QStringLiteral("/book/notes")));
    QVERIFY(TestSupport::writeFile(m_RootB + QStringLiteral("/book/notes/n1.txt"), "note 1"));
    syncFrom(*m_B, m_SpaceB);
    QCOMPARE(E2E::spaceTree(m_RootA).value(QStringLiteral("from-book.txt")).left(4), QStringLiteral("F 20"));
}

void CScenarios::edit()
{
    QVERIFY(TestSupport::writeFile(
        m_RootA + QStringLiteral("/hello.txt"), "hello from the desk, edited there\n"));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(TestSupport::writeFile(
        m_RootB + QStringLiteral("/hello.txt"), "hello from the desk, edited on the book\n"));
    QVERIFY(TestSupport::writeFile(m_RootB + QStringLiteral("/docs/plan.txt"), QByteArray(150000, 'q')));
    syncFrom(*m_B, m_SpaceB);
}

// An edit that keeps the size and the modification second of the version before it: the
// content still travels.
void CScenarios::sameSizeEditInTheSameSecond()
{
    const QString path = m_RootA + QStringLiteral("/same-size.txt");
    QVERIFY(TestSupport::writeFile(path, QByteArray(64, 'a')));
    syncFrom(*m_A, m_SpaceA);
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(TestSupport::writeFile(path, QByteArray(64, 'b')));
    struct timespec time = info.st_mtim;
    time.tv_nsec = time.tv_nsec < 500000000 ? time.tv_nsec + 400000000 : time.tv_nsec - 400000000;
    const struct timespec times[2] = {time, time};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    syncFrom(*m_A, m_SpaceA);
    QCOMPARE(TestSupport::readFile(m_RootB + QStringLiteral("/same-size.txt")), QByteArray(64, 'b'));
}

void CScenarios::renameAndMove()
{
    QVERIFY(QFile::rename(m_RootA + QStringLiteral("/hello.txt"), m_RootA + QStringLiteral("/greeting.txt")));
    QVERIFY(QFile::rename(
        m_RootA + QStringLiteral("/from-book.txt"), m_RootA + QStringLiteral("/docs/from-book.txt")));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(!QFileInfo::exists(m_RootB + QStringLiteral("/hello.txt")));
    QVERIFY(QFileInfo(m_RootB + QStringLiteral("/docs/from-book.txt")).isFile());
}

// A renames a file a -> b, then b -> c before its first rename comes back from the depot's log: the
// read-backs of both only confirm, so A's folder never shows b again once c stands there. The
// folder's names as they appear (created or moved in) are read from the kernel's notifications.
void CScenarios::renameTwiceNeverStepsBack()
{
    const QString a = m_RootA + QStringLiteral("/chain-a.txt");
    const QString b = m_RootA + QStringLiteral("/chain-b.txt");
    const QString c = m_RootA + QStringLiteral("/chain-c.txt");
    QVERIFY(TestSupport::writeFile(a, "renamed twice\n"));
    syncFrom(*m_A, m_SpaceA);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const std::unique_ptr<const int, void (*)(const int *)> closeWatch(
        &watch, [](const int *fd) { ::close(*fd); });
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(m_RootA).constData(), IN_CREATE | IN_MOVED_TO) >= 0);
    const auto rowNamed = [&](const QString &name) {
        return m_A->count(QStringLiteral(
                   "SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Name = '%2' AND Flags & 2 = 0")
                              .arg(m_SpaceA)
                              .arg(name))
            == 1;
    };
    QVERIFY(QFile::rename(a, b));
    // A records the first rename (and sends it) before the second is made.
    QVERIFY2(E2E::waitUntil(
                 [&]() { return rowNamed(QStringLiteral("chain-b.txt")); }, cScenarioBoundMs, {m_A.get()}),
        qPrintable(failureText(QStringLiteral("first rename not recorded"))));
    QVERIFY(QFile::rename(b, c));
    syncFrom(*m_A, m_SpaceA);
    // Both of A's renames came back and were confirmed.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     // Nothing of them is pending any more: neither counted nor kept as a row.
                     return m_A->count(QStringLiteral(
                                "SELECT COUNT(*) FROM tbl_file f WHERE f.SpaceID = %1 AND "
                                "f.Name = 'chain-c.txt' AND f.NameConfirmed = 0 AND NOT EXISTS "
                                "(SELECT 1 FROM tbl_ownchange o WHERE o.SpaceID = f.SpaceID "
                                "AND o.FileID = f.ID)")
                                           .arg(m_SpaceA))
                         == 1;
                 },
                 cScenarioBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("renames not read back"))));
    QStringList appeared;
    alignas(struct inotify_event) char buffer[65536];
    for (;;) {
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            if (event->len > 0)
                appeared.append(QFile::decodeName(event->name));
            at += ssize_t(sizeof(struct inotify_event) + event->len);
        }
    }
    const int cAt = appeared.indexOf(QStringLiteral("chain-c.txt"));
    QVERIFY2(cAt >= 0, qPrintable(appeared.join(QLatin1Char(','))));
    QVERIFY2(!appeared.mid(cAt).contains(QStringLiteral("chain-b.txt")),
        qPrintable(appeared.join(QLatin1Char(','))));
    QVERIFY(!appeared.contains(QStringLiteral("chain-a.txt")));
    QVERIFY(QFileInfo(m_RootB + QStringLiteral("/chain-c.txt")).isFile());
}

void CScenarios::folderMoveAndRename()
{
    QVERIFY(QDir().rename(m_RootB + QStringLiteral("/book"), m_RootB + QStringLiteral("/docs/book")));
    QVERIFY(QDir().rename(m_RootB + QStringLiteral("/docs/empty"), m_RootB + QStringLiteral("/docs/vacant")));
    syncFrom(*m_B, m_SpaceB);
    QVERIFY(QFileInfo(m_RootA + QStringLiteral("/docs/book/notes/n1.txt")).isFile());
    QVERIFY(!QFileInfo::exists(m_RootA + QStringLiteral("/book")));
    QVERIFY(QDir().rename(m_RootA + QStringLiteral("/docs/book/notes"), m_RootA + QStringLiteral("/notes")));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(QFileInfo(m_RootB + QStringLiteral("/notes/n1.txt")).isFile());
}

// Two folders swap names on A in one step (as "mv --exchange" does), a file inside one of them
// edited at the same time: A's jobs take one folder's rows through a temporary name, and B,
// applying the folder events in order, ends with the same tree.
void CScenarios::foldersSwapNames()
{
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/left/inner")));
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/left/l.txt"), "left"));
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/left/inner/i.txt"), "inner"));
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/right/r.txt"), "right"));
    syncFrom(*m_A, m_SpaceA);
    QCOMPARE(TestSupport::readFile(m_RootB + QStringLiteral("/right/r.txt")), QByteArray("right"));

    QVERIFY2(::renameat2(AT_FDCWD, QFile::encodeName(m_RootA + QStringLiteral("/left")).constData(), AT_FDCWD,
                 QFile::encodeName(m_RootA + QStringLiteral("/right")).constData(), RENAME_EXCHANGE)
            == 0,
        strerror(errno));
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/left/r.txt"), "right, edited"));
    syncFrom(*m_A, m_SpaceA);
    QCOMPARE(TestSupport::readFile(m_RootB + QStringLiteral("/left/r.txt")), QByteArray("right, edited"));
    QCOMPARE(TestSupport::readFile(m_RootB + QStringLiteral("/right/l.txt")), QByteArray("left"));
    QCOMPARE(TestSupport::readFile(m_RootB + QStringLiteral("/right/inner/i.txt")), QByteArray("inner"));
    QVERIFY(!QFileInfo::exists(m_RootB + QStringLiteral("/left/l.txt")));
    qInfo("temporary names B applied: %lld",
        m_B->count(QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Value LIKE '%.qvmove-%'")));

    // A folder moved away and its place taken by another one in the same scan.
    QVERIFY(QDir().rename(m_RootA + QStringLiteral("/left"), m_RootA + QStringLiteral("/right/gone")));
    QVERIFY(QDir().rename(m_RootA + QStringLiteral("/right/inner"), m_RootA + QStringLiteral("/left")));
    syncFrom(*m_A, m_SpaceA);
    QCOMPARE(
        TestSupport::readFile(m_RootB + QStringLiteral("/right/gone/r.txt")), QByteArray("right, edited"));
    QCOMPARE(TestSupport::readFile(m_RootB + QStringLiteral("/left/i.txt")), QByteArray("inner"));
}

void CScenarios::deletion()
{
    QVERIFY(QFile::remove(m_RootB + QStringLiteral("/docs/plan.txt")));
    QVERIFY(QDir(m_RootB + QStringLiteral("/docs/vacant")).removeRecursively());
    syncFrom(*m_B, m_SpaceB);
    QVERIFY(!QFileInfo::exists(m_RootA + QStringLiteral("/docs/plan.txt")));
    QVERIFY(!QFileInfo::exists(m_RootA + QStringLiteral("/docs/vacant")));
}

void CScenarios::emptyFile()
{
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/nothing.txt"), QByteArray()));
    syncFrom(*m_A, m_SpaceA);
    QVERIFY(QFileInfo(m_RootB + QStringLiteral("/nothing.txt")).isFile());
    QCOMPARE(QFileInfo(m_RootB + QStringLiteral("/nothing.txt")).size(), 0);
}

// Linux keeps names as bytes: the composed and the decomposed form are two files.
void CScenarios::nonAsciiNames()
{
    const QString composed = QStringLiteral("caf\u00e9 \u00fcber.txt");
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    QVERIFY(composed != decomposed);
    QVERIFY(TestSupport::writeFile(m_RootA + QLatin1Char('/') + composed, "composed"));
    QVERIFY(TestSupport::writeFile(m_RootA + QLatin1Char('/') + decomposed, "decomposed"));
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/\u65e5\u672c/\u0444\u0430\u0439\u043b")));
    syncFrom(*m_A, m_SpaceA);
    QCOMPARE(TestSupport::readFile(m_RootB + QLatin1Char('/') + decomposed), QByteArray("decomposed"));
    QCOMPARE(TestSupport::readFile(m_RootB + QLatin1Char('/') + composed), QByteArray("composed"));
}

// Names of 255 bytes, the longest Linux allows: ASCII, and two-byte characters mixed in.
void CScenarios::longestNames()
{
    const QString ascii = QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
    const QString twoByte = QString(125, QChar(0x00e4)) + QStringLiteral("12345");
    const QString mixed
        = QString(50, QChar(0x00e4)) + QString(151, QLatin1Char('n')) + QStringLiteral(".txt");
    for (const QString &name : {ascii, twoByte, mixed})
        QCOMPARE(QFile::encodeName(name).size(), 255);
    QVERIFY(TestSupport::writeFile(m_RootB + QLatin1Char('/') + ascii, "long ascii name"));
    QVERIFY(TestSupport::writeFile(m_RootB + QLatin1Char('/') + mixed, "long mixed name"));
    QVERIFY(
        TestSupport::writeFile(m_RootB + QLatin1Char('/') + twoByte + QStringLiteral("/inside"), "inside"));
    syncFrom(*m_B, m_SpaceB);
}

void CScenarios::emptyFolderTree()
{
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/tree/a/b/c/d")));
    QVERIFY(QDir().mkpath(m_RootA + QStringLiteral("/tree/a/e")));
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/tree/a/b/zero"), QByteArray()));
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/tree/a/e/zero"), QByteArray()));
    syncFrom(*m_A, m_SpaceA);
}

void CScenarios::depotUnreachableThenBack()
{
    m_Depot.beginOutage(ADepot::e503);
    QVERIFY(TestSupport::writeFile(
        m_RootA + QStringLiteral("/offline-desk.txt"), "written while the depot was away\n"));
    QVERIFY(TestSupport::writeFile(
        m_RootB + QStringLiteral("/offline-book.txt"), "also written while it was away\n"));
    QVERIFY(waitForAttempts(5));
    m_Depot.endOutage();
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cScenarioBoundMs, why),
        qPrintable(failureText(why)));
    QVERIFY(QFileInfo::exists(m_RootB + QStringLiteral("/offline-desk.txt")));
    QVERIFY(QFileInfo::exists(m_RootA + QStringLiteral("/offline-book.txt")));
}

// The depot goes away, a file changes, the device holds its upload (trying it until its tries
// are spent, or waiting for the spell's probe; the depot comes back after a minute and a half at
// the latest), and nobody presses
// anything: the change is on the depot within a minute of the depot's return (not after the
// quarter of an hour of the idle retry).
void CScenarios::changeWhileAwayArrivesByItself()
{
    QVERIFY2(m_A->queuesEmpty(m_SpaceA) && m_B->queuesEmpty(m_SpaceB),
        qPrintable(failureText(QStringLiteral("queues not empty before the outage"))));
    m_Depot.beginOutage(ADepot::e503);
    const int before = m_Depot.refusedPackageTries();
    QElapsedTimer away;
    away.start();
    QVERIFY(TestSupport::writeFile(
        m_RootA + QStringLiteral("/while-away.txt"), "changed while the depot was away\n"));
    // The change is recorded to be sent. Whether its upload asks the away depot depends on which
    // request met the depot away first: a change made in the depot's spell waits for the spell's
    // next probe, which the device's log read may be.
    const QString recorded
        = QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Name = 'while-away.txt'")
              .arg(m_SpaceA);
    QVERIFY2(QTest::qWaitFor(
                 [&]() { return m_A->count(recorded) > 0 && !m_A->queuesEmpty(m_SpaceA); }, cScenarioBoundMs),
        qPrintable(failureText(QStringLiteral("the change was not recorded to be sent"))));
    // Held back for its spent tries (or tried more seldom each time, or waiting for the probe):
    // what the depot's return has to end. The depot stays away for a minute and a half at most.
    const bool spent
        = QTest::qWaitFor(
              [&]() { return m_A->spentTransfers(m_SpaceA) > 0 || away.elapsed() >= 90000; }, 95000)
        && m_A->spentTransfers(m_SpaceA) > 0;
    qInfo("the upload was tried %d times while the depot was away%s", m_Depot.refusedPackageTries() - before,
        spent ? ", its tries spent" : "");
    m_Depot.endOutage();
    QElapsedTimer back;
    back.start();
    const bool onDepot = QTest::qWaitFor([&]() { return m_A->queuesEmpty(m_SpaceA); }, 60000);
    QVERIFY2(onDepot,
        qPrintable(failureText(QStringLiteral("the change did not reach the depot within a minute: ")
            + m_A->queueSummary(m_SpaceA))));
    qInfo("the change was on the depot %lld ms after it was back", back.elapsed());
    syncBoth();
    QCOMPARE(TestSupport::readFile(m_RootB + QStringLiteral("/while-away.txt")),
        QByteArray("changed while the depot was away\n"));
}

void CScenarios::depotStallsThenBack()
{
    m_Depot.beginOutage(ADepot::eStall);
    QVERIFY(TestSupport::writeFile(m_RootB + QStringLiteral("/stalled-book.txt"), QByteArray(70000, 's')));
    QVERIFY(waitForAttempts(3));
    m_Depot.endOutage();
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cScenarioBoundMs, why),
        qPrintable(failureText(why)));
    QCOMPARE(TestSupport::readFile(m_RootA + QStringLiteral("/stalled-book.txt")), QByteArray(70000, 's'));
}

void CScenarios::bothWriteWhileUnreachable(
    const QString &relative, const QByteArray &desk, const QByteArray &book)
{
    m_Depot.beginOutage(ADepot::e503);
    QVERIFY(TestSupport::writeFile(m_RootA + QLatin1Char('/') + relative, desk));
    QVERIFY(TestSupport::writeFile(m_RootB + QLatin1Char('/') + relative, book));
    // Both have recorded their own version before the depot comes back.
    QVERIFY(E2E::waitUntil(
        [&]() {
            return versionsWithContent(*m_A, m_SpaceA, desk) == 1
                && versionsWithContent(*m_B, m_SpaceB, book) == 1;
        },
        cScenarioBoundMs, {m_A.get(), m_B.get()}));
    m_Depot.endOutage();
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cScenarioBoundMs, why),
        qPrintable(failureText(why)));
    QVERIFY(QFileInfo(m_RootA + QLatin1Char('/') + relative).isFile());
    // Nothing lost: both contents are versions on both devices.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return versionsWithContent(*m_A, m_SpaceA, book) >= 1
                         && versionsWithContent(*m_B, m_SpaceB, desk) >= 1;
                 },
                 cScenarioBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("A: %1 %2, B: %3 %4")
                                   .arg(versionsWithContent(*m_A, m_SpaceA, desk))
                                   .arg(versionsWithContent(*m_A, m_SpaceA, book))
                                   .arg(versionsWithContent(*m_B, m_SpaceB, desk))
                                   .arg(versionsWithContent(*m_B, m_SpaceB, book)))));
}

void CScenarios::bothEditWhileUnreachable()
{
    bothWriteWhileUnreachable(QStringLiteral("greeting.txt"),
        "the desk's words, written while the depot was away\n",
        "the book's words: longer, and written while the depot was away as well\n");
    // Both show the conflict, with the same version current, whichever edit reached each first.
    const QString state = QStringLiteral(
        "SELECT v.GlobalID, f.Flags & 4 FROM tbl_file f JOIN tbl_version v ON v.ID = f.CurrentVersionID "
        "WHERE f.SpaceID = %1 AND f.Path = '/' AND f.Name = 'greeting.txt'");
    const QStringList onA = m_A->rows(state.arg(m_SpaceA));
    QCOMPARE(onA.size(), 1);
    QVERIFY2(onA.first().endsWith(QLatin1String("|4")), qPrintable(onA.first()));
    QCOMPARE(m_B->rows(state.arg(m_SpaceB)), onA);
    // And the current version stands in both folders.
    QCOMPARE(TestSupport::readFile(m_RootB + QStringLiteral("/greeting.txt")),
        TestSupport::readFile(m_RootA + QStringLiteral("/greeting.txt")));
}

QString CScenarios::currentVersionOf(CDevice &device, quint32 spaceID, const QString &name)
{
    return device
        .rows(QStringLiteral("SELECT v.GlobalID FROM tbl_file f JOIN tbl_version v ON v.ID = "
                             "f.CurrentVersionID WHERE f.SpaceID = %1 AND f.Path = '/' AND f.Name = '%2'")
                  .arg(spaceID)
                  .arg(name))
        .value(0);
}

void CScenarios::settleOnTheLosingDevice(const QString &relative, const QByteArray &desk,
    const QByteArray &book, const std::function<void()> &beforeStart,
    const std::function<void()> &afterSettle)
{
    const QString onA = m_RootA + QLatin1Char('/') + relative;
    const QString onB = m_RootB + QLatin1Char('/') + relative;
    // The file both devices hold before the edits (each content is this scenario's own: the waits
    // count versions by content).
    QVERIFY(TestSupport::writeFile(onA, "the file as both devices had it: " + relative.toUtf8() + "\n"));
    syncFrom(*m_A, m_SpaceA);
    m_Depot.beginOutage(ADepot::e503);
    // B's edit first: its file time is the earlier one, and it loses.
    QVERIFY(TestSupport::writeFile(onB, book));
    QVERIFY(E2E::waitUntil([&]() { return versionsWithContent(*m_B, m_SpaceB, book) == 1; }, cScenarioBoundMs,
        {m_A.get(), m_B.get()}));
    QVERIFY2(m_B->stop(), qPrintable(m_B->diagnostics()));
    QVERIFY(TestSupport::writeFile(onA, desk));
    QVERIFY(E2E::waitUntil(
        [&]() { return versionsWithContent(*m_A, m_SpaceA, desk) == 1; }, cScenarioBoundMs, {m_A.get()}));
    m_Depot.endOutage();
    // A's edit is in the log (read back, numbered) before B comes back with its own.
    QVERIFY2(E2E::waitUntil([&]() { return versionsWithContent(*m_A, m_SpaceA, desk, true) == 1; },
                 cScenarioBoundMs, {m_A.get()}),
        qPrintable(failureText(QStringLiteral("A's edit never came back numbered"))));
    const QString name = QFileInfo(relative).fileName();
    // What A shows, before it knows of B's edit: the later edit, which wins.
    QString winner;
    QVERIFY(E2E::waitUntil(
        [&]() {
            winner = currentVersionOf(*m_A, m_SpaceA, name);
            return !winner.isEmpty();
        },
        cScenarioBoundMs, {m_A.get()}));
    beforeStart();
    QString error;
    QVERIFY2(m_B->start(error), qPrintable(error));
    QVERIFY2(E2E::waitUntil([&]() { return currentVersionOf(*m_B, m_SpaceB, name) == winner; },
                 cScenarioBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("B never settled the conflict for A's edit"))));
    afterSettle();
    // Nothing lost: both edits are versions on both devices.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return versionsWithContent(*m_A, m_SpaceA, book, true) >= 1
                         && versionsWithContent(*m_B, m_SpaceB, desk, true) >= 1;
                 },
                 cScenarioBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("an edit never reached the other device"))));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cScenarioBoundMs, why),
        qPrintable(failureText(why)));
    QCOMPARE(TestSupport::readFile(onA), desk);
    QCOMPARE(TestSupport::readFile(onB), desk);
    QCOMPARE(currentVersionOf(*m_B, m_SpaceB, name), winner);
    QCOMPARE(currentVersionOf(*m_A, m_SpaceA, name), winner);
}

// B's file is held open for writing when B settles the conflict: the exchange waits, and is done
// once the writer lets go.
void CScenarios::conflictSettledOverAFileBeingWritten()
{
    const QString onB = m_RootB + QStringLiteral("/settled-while-written.txt");
    auto writer = std::make_shared<QFile>(onB);
    settleOnTheLosingDevice(
        QStringLiteral("settled-while-written.txt"), "the desk's edit, the later one\n",
        "the book's edit, made first and kept open\n",
        [&]() { QVERIFY(writer->open(QIODevice::WriteOnly | QIODevice::Append)); },
        [&]() {
            // The exchange met the writer before it lets go.
            QVERIFY2(E2E::waitUntil(
                         [&]() {
                             return m_B->logText().contains(
                                 QStringLiteral("file is being written, its exchange waits"));
                         },
                         cScenarioBoundMs, {m_A.get(), m_B.get()}),
                qPrintable(failureText(QStringLiteral("B's exchange never waited for the writer"))));
            writer->close();
        });
}

// B's file is touched while B is stopped (its time set back, its content the same): B settles the
// conflict over it.
void CScenarios::conflictSettledOverATouchedFile()
{
    const QString onB = m_RootB + QStringLiteral("/settled-after-touch.txt");
    settleOnTheLosingDevice(
        QStringLiteral("settled-after-touch.txt"), "the desk's edit of the touched file, the later one\n",
        "the book's edit, made first and touched\n",
        [&]() {
            QFile touched(onB);
            QVERIFY(touched.open(QIODevice::ReadOnly));
            QVERIFY(touched.setFileTime(
                QFileInfo(onB).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
        },
        [] {});
}

// After A's edit won, the person edits the file on A with a file time an hour back, behind both
// edits of the conflict: that edit is the file's, in both folders.
void CScenarios::editOverTheSettledVersionStays()
{
    const QString name = QStringLiteral("settled-while-written.txt");
    const QByteArray edit = "the desk's edit over the settled version, its time an hour back\n";
    const QString outside = m_A->home() + QStringLiteral("/") + name;
    QVERIFY(TestSupport::writeFile(outside, edit));
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.setFileTime(
            QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    QVERIFY(::rename(QFile::encodeName(outside).constData(),
                QFile::encodeName(m_RootA + QLatin1Char('/') + name).constData())
        == 0);
    QVERIFY(E2E::waitUntil([&]() { return versionsWithContent(*m_B, m_SpaceB, edit, true) >= 1; },
        cScenarioBoundMs, {m_A.get(), m_B.get()}));
    QVERIFY(E2E::waitUntil([&]() { return versionsWithContent(*m_A, m_SpaceA, edit, true) >= 1; },
        cScenarioBoundMs, {m_A.get(), m_B.get()}));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cScenarioBoundMs, why),
        qPrintable(failureText(why)));
    QCOMPARE(TestSupport::readFile(m_RootA + QLatin1Char('/') + name), edit);
    QCOMPARE(TestSupport::readFile(m_RootB + QLatin1Char('/') + name), edit);
    QCOMPARE(currentVersionOf(*m_B, m_SpaceB, name), currentVersionOf(*m_A, m_SpaceA, name));
}

// Both devices make a new file of the same name while the depot is away: when it is back the
// folders agree and neither content is lost.
void CScenarios::bothCreateTheSameNameWhileUnreachable()
{
    QVERIFY(!QFileInfo::exists(m_RootA + QStringLiteral("/docs/clash.txt")));
    bothWriteWhileUnreachable(QStringLiteral("docs/clash.txt"), "the desk's new file of this name\n",
        "the book's new file of the same name, made at the same time\n");
}

// An orderly stop, then SIGKILL (the program dies at once, its database server goes on): what
// changed meanwhile on the other device arrives after each start, and the restarted device's own
// changes leave it.
void CScenarios::stopKillAndRestart()
{
    QString error;
    QVERIFY2(m_B->stop(), qPrintable(m_B->diagnostics()));
    QVERIFY(TestSupport::writeFile(
        m_RootA + QStringLiteral("/while-stopped.txt"), "written while the other device was stopped"));
    QVERIFY2(m_B->start(error), qPrintable(error));
    syncFrom(*m_A, m_SpaceA);

    m_B->kill();
    QVERIFY(TestSupport::writeFile(
        m_RootA + QStringLiteral("/while-killed.txt"), "written while the other device was dead"));
    QVERIFY2(m_B->start(error), qPrintable(error));
    syncFrom(*m_A, m_SpaceA);

    QVERIFY(
        TestSupport::writeFile(m_RootB + QStringLiteral("/after-restart.txt"), "written after the restart"));
    syncFrom(*m_B, m_SpaceB);
}

// B stops at the moment between a received version's record and its blob's request (the request
// never reaches its job manager); after its start the file arrives, once.
void CScenarios::stopBetweenRecordAndBlobRequest()
{
    QVERIFY2(m_B->command({{QStringLiteral("command"), QStringLiteral("holdBlobRequests")}})
                 .value(QStringLiteral("ok"))
                 .toBool(),
        qPrintable(m_B->diagnostics()));
    // Content that does not compress, too large to travel inside its package.
    QByteArray content(300000, '\0');
    for (int i = 0; i < content.size(); i += 4) {
        const quint32 word = QRandomGenerator::global()->generate();
        memcpy(content.data() + i, &word, 4);
    }
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/requested-at-the-stop.bin"), content));
    const auto held = [this]() {
        return m_B->command({{QStringLiteral("command"), QStringLiteral("heldBlobRequests")}})
            .value(QStringLiteral("held"))
            .toInt();
    };
    QVERIFY2(E2E::waitUntil([&]() { return held() > 0; }, cScenarioBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("B never asked for the blob"))));
    QVERIFY2(m_B->stop(), qPrintable(m_B->diagnostics()));
    QString error;
    QVERIFY2(m_B->start(error), qPrintable(error));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cScenarioBoundMs, why),
        qPrintable(failureText(why)));
    QCOMPARE(TestSupport::readFile(m_RootB + QStringLiteral("/requested-at-the-stop.bin")), content);
    const QString versions
        = QStringLiteral("SELECT COUNT(*) FROM tbl_version v, tbl_file f WHERE v.FileID = f.ID AND "
                         "f.SpaceID = %1 AND f.Name = 'requested-at-the-stop.bin'");
    QCOMPARE(m_B->count(versions.arg(m_SpaceB)), 1);
}

void CScenarios::receiverKilledDuringALargeTransfer()
{
    // Content that does not compress: the blob travels in several blocks.
    QByteArray content(24 * 1024 * 1024, '\0');
    for (int i = 0; i < content.size(); i += 4) {
        const quint32 word = QRandomGenerator::global()->generate();
        memcpy(content.data() + i, &word, 4);
    }
    QVERIFY(TestSupport::writeFile(m_RootA + QStringLiteral("/large.bin"), content));
    // B is killed once it has queued the download of the new content (whatever it has done of it),
    // or once it is whole on B already: a fast download's queue row may live shorter than a poll.
    const QString transfers
        = QStringLiteral("SELECT COUNT(*) FROM tbl_transferload WHERE SpaceID = %1 AND Size > 1048576")
              .arg(m_SpaceB);
    const QString onB = m_RootB + QStringLiteral("/large.bin");
    QVERIFY2(
        E2E::waitUntil([&]() { return m_B->count(transfers) > 0 || QFileInfo(onB).size() == content.size(); },
            cScenarioBoundMs, {m_A.get(), m_B.get()}),
        qPrintable(failureText(QStringLiteral("no download started on B"))));
    m_B->kill();
    QString error;
    QVERIFY2(m_B->start(error), qPrintable(error));
    QString why;
    QVERIFY2(E2E::waitForSameTrees(*m_A, m_SpaceA, *m_B, m_SpaceB, cScenarioBoundMs, why),
        qPrintable(failureText(why)));
    // Nothing twice: one version of the file on each device.
    const QString versions
        = QStringLiteral("SELECT COUNT(*) FROM tbl_version v, tbl_file f WHERE v.FileID = f.ID AND "
                         "f.SpaceID = %1 AND f.Name = 'large.bin'");
    QCOMPARE(m_A->count(versions.arg(m_SpaceA)), 1);
    QCOMPARE(m_B->count(versions.arg(m_SpaceB)), 1);
}

void CScenarios::sparseFilesPastTheSizeLimits_data()
{
    QTest::addColumn<qint64>("size");
    // Past 2^31 on every depot.
    QTest::newRow("2 GiB") << qint64(2) * 1024 * 1024 * 1024;
    // Past 2^32 once, through mod_dav: a 32-bit length anywhere on the road would cut it.
    if (m_Depot.name() == CDavServer::kindName(CDavServer::eApache))
        QTest::newRow("5 GiB") << qint64(5) * 1024 * 1024 * 1024;
}

// A file that is almost all hole, with marks at its start, past the 2^31 and (for 5 GiB) the 2^32
// boundaries and at its end: sizes past 32 bits and long runs of zeros travel whole, and the
// received copy's content is the sent one's.
void CScenarios::sparseFilesPastTheSizeLimits()
{
    QFETCH(qint64, size);
    const qint64 twoGiB = qint64(1) << 31;
    const qint64 fourGiB = qint64(1) << 32;
    const QString path = m_RootA + QStringLiteral("/sparse.img");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(::ftruncate(file.handle(), size), 0);
        QList<qint64> marks {0, size / 2 + 12345, size - 4096 - 3, size - 5};
        if (size > twoGiB + 4096)
            marks << twoGiB - 2 << twoGiB + 777;
        if (size > fourGiB + 4096)
            marks << fourGiB - 2 << fourGiB + 4242;
        for (int i = 0; i < marks.size(); ++i) {
            QVERIFY(file.seek(marks.at(i)));
            QCOMPARE(file.write("mark" + QByteArray::number(i)), qint64(5));
        }
        QCOMPARE(file.size(), size);
    }
    // Both trees are compared by content once they agree.
    syncFrom(*m_A, m_SpaceA, 1800000 - 120000);
    const QString onB = m_RootB + QStringLiteral("/sparse.img");
    QCOMPARE(QFileInfo(onB).size(), size);
    // The received copy stays sparse: its zeros take no room on B's disk.
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(onB).constData(), &st), 0);
    QVERIFY2(qint64(st.st_blocks) * 512 < 1024 * 1024,
        qPrintable(
            failureText(QStringLiteral("B's copy takes %1 bytes on disk").arg(qint64(st.st_blocks) * 512))));
    // Gone again on both.
    QVERIFY(QFile::remove(path));
    syncFrom(*m_A, m_SpaceA);
}

} // namespace E2E
