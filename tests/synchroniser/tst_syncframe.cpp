// The received-event frame's shared steps on real space folders and the real database: the
// identity check, the real-path test of a disk step, the whole-path limit, the placeholder, the
// removal of a folder made for a failed event, the history copy, the own-device test and the
// parent rewrite.
#include "FrameSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "misc/CPathOperations.h"
#include "synchronizer/CSyncFrame.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <climits>
#include <memory>

using namespace ArchiverTest;
using namespace FrameTest;

namespace {

// Stands in for the receiver of history events. Each non-null event it gets counts as its own
// reference, so the slot notes what the test needs and then gives the event back.
class CHistoryCounter : public QObject
{
    Q_OBJECT

public:
    QList<int> classTypes;
    QStringList names;

public slots:
    void onNewHistoryEvent(AEvent *event)
    {
        if (!event)
            return;
        classTypes.append(event->getClassTypeID());
        CEventFileInfo *info = event->getFileInfo();
        // An event without file info still adds an empty name, so both lists stay the same length
        // and index i in one belongs to index i in the other.
        names.append(info ? info->getFileName() : QString());
        // Without this release the copy would stay alive and the live-object check in cleanup()
        // would fail.
        IGuardedEmit::deleteEvent(event);
    }
};

} // namespace

// The tests share one space, one database and one worker, set up once. Each test therefore has to
// remove the files and folders it makes: placeholder(), for instance, compares the full listing of
// docs/sub and expects only its own entry there.
class TstSyncFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void identity_data();
    void identity();
    void spaceRoot();
    void diskParent_data();
    void diskParent();
    void wholePath();
    void placeholder();
    void placeholderRefused();
    void removeMadeFolder();
    void historyCopy();
    void ownDevice();
    void parentRewrite();
    void parentMissing();

private:
    // Callers append relative paths such as "docs/link" directly, so they rely on the returned
    // root ending in a separator.
    QString root() const { return m_Fixture->spaceRoot(m_Space); }
    QString outsidePath() const { return m_Fixture->tempPath(QStringLiteral("outside")); }

    // Declaration order matters: members are destroyed in reverse, so the worker goes before the
    // queue and the fixture it was built with, even if cleanupTestCase() has not reset them.
    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CSynchronizer> m_Queue;
    std::unique_ptr<CFrameWorker> m_Worker;
    quint32 m_Space = 0;
    quint32 m_Docs = 0;
    int m_LiveObjects = 0;
};

void TstSyncFrame::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fixture = std::make_unique<CArchiverFixture>("syncframe");
    QVERIFY(m_Fixture->isValid());
    m_Queue = std::make_unique<CSynchronizer>(false);
    SSpace space;
    space.name = QStringLiteral("frame");
    space.globalId = "FRAMESPACE";
    m_Space = m_Fixture->addSpace(space);
    QVERIFY(m_Space);
    // These rows and the folders made on disk below describe the same tree, docs with sub inside
    // it. parentRewrite() later finds the global ID SUB-1 through the second row, so changing a
    // name here changes what that test must expect.
    const DBAPITest::SSeeded seeded
        = m_Fixture->db().seed({DBAPITest::dir(QStringLiteral("/"), QStringLiteral("docs"), "DOCS-1"),
                                   DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "SUB-1")},
            m_Space);
    m_Docs = seeded.fileId("DOCS-1");
    QVERIFY(m_Docs);
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs/sub"), QString()));
    QVERIFY(QDir().mkpath(outsidePath()));
    // The link sits inside the space root but leads out of it. The tests use it to show that a
    // disk step is judged by where a path really ends, not by how it is spelled.
    QVERIFY(QFile::link(outsidePath(), root() + QStringLiteral("docs/link")));
    m_Worker = std::make_unique<CFrameWorker>(*m_Fixture, m_Queue.get());
}

void TstSyncFrame::init()
{
    // Qt Test calls init() and cleanup() around every test function and every data row, so the
    // baseline is taken afresh and a leak is reported for the row that caused it.
    m_LiveObjects = IGuardedEmit::liveObjects();
}

void TstSyncFrame::cleanup()
{
    // Every event a test creates must be released by now. A failed check returns from the test at
    // once and skips its later release, so a mismatch here next to another failure may only be its
    // after-effect.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
    // Anything written through docs/link would land in this folder, so even a test that does not
    // look there itself fails if a step followed the link.
    QVERIFY(tree(outsidePath()).isEmpty());
}

void TstSyncFrame::cleanupTestCase()
{
    // The worker holds on to the queue and the fixture, so it has to go first.
    m_Worker.reset();
    m_Queue.reset();
    m_Fixture.reset();
}

void TstSyncFrame::identity_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // Both IDs are acceptable, the second being 31 characters long. Rows that use this list are
    // therefore decided by their path and name alone.
    const QStringList ok {QStringLiteral("ABC-1"), QStringLiteral("0123456789ABCDEF0123456789ABCDE")};
    QTest::newRow("plain") << ok << "/docs/"
                           << "a.txt" << true;
    QTest::newRow("root") << ok << "/"
                          << "a" << true;
    QTest::newRow("folder path alone") << ok << "/docs/sub/"
                                       << "" << true;
    // The hidden name is refused only directly at the root. Inside /docs/ the same name is
    // ordinary, and the next row shows that the match is on the full name, not on its beginning.
    QTest::newRow("hidden name in a folder") << ok << "/docs/"
                                             << ".quorvex" << true;
    QTest::newRow("name starting like the hidden folder") << ok << "/"
                                                          << ".quorvexx" << true;
    QTest::newRow("hidden folder at root") << ok << "/"
                                           << ".quorvex" << false;
    QTest::newRow("space cookie at root") << ok << ""
                                          << ".quorvex.spacecookie" << false;
    // Here the name is harmless and the path carries the hidden folder, so a check of the name
    // alone would let it through.
    QTest::newRow("below the hidden folder") << ok << "/.quorvex/.xchgIn/"
                                             << "x" << false;
    QTest::newRow("hidden folder as the path") << ok << "/.quorvex/"
                                               << "" << false;
    QTest::newRow("dot-dot") << ok << "/docs/"
                             << ".." << false;
    QTest::newRow("dot-dot in path") << ok << "/docs/../../"
                                     << "a" << false;
    QTest::newRow("separator in name") << ok << "/docs/"
                                       << "a/b" << false;
    // Built by appending QChar(0), because a plain C string literal converted to QString would
    // stop at the NUL and test only "a".
    QTest::newRow("NUL") << ok << "/docs/" << QStringLiteral("a") + QChar(0) << false;
    // From here on path and name are acceptable and the ID decides: a separator, an empty ID, 65
    // characters and a dot each lead to refusal.
    QTest::newRow("unsafe id") << QStringList {QStringLiteral("A/B")} << "/docs/"
                               << "a" << false;
    QTest::newRow("empty id") << QStringList {QString()} << "/docs/"
                              << "a" << false;
    QTest::newRow("id too long") << QStringList {QString(65, QLatin1Char('A'))} << "/docs/"
                                 << "a" << false;
    QTest::newRow("id with dot") << QStringList {QStringLiteral("A.B")} << "/docs/"
                                 << "a" << false;
}

void TstSyncFrame::identity()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QCOMPARE(CSyncFrame::isFrameIdentityAccepted("test", ids, {{path, name}}), accepted);
}

void TstSyncFrame::spaceRoot()
{
    QString rootPath;
    QByteArray key;
    QVERIFY(m_Worker->context().frame().frameSpaceRoot(m_Space, rootPath, &key));
    // cleanPath() on both sides keeps a trailing separator from making equal folders look
    // different.
    QCOMPARE(QDir::cleanPath(rootPath), QDir::cleanPath(root()));
    QVERIFY(!key.isEmpty());
    // A space this device does not know has no root to write into.
    QVERIFY(!m_Worker->context().frame().frameSpaceRoot(987654, rootPath));
    // rootPath still held the root from the first call, so this proves that a failing call empties
    // it and a caller cannot go on with a stale path.
    QVERIFY(rootPath.isEmpty());
}

void TstSyncFrame::diskParent_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<int>("place");
    QTest::newRow("root") << "" << int(CFrameWorker::cInside);
    QTest::newRow("folder") << "docs/sub/" << int(CFrameWorker::cInside);
    QTest::newRow("missing folder") << "docs/none/deeper/" << int(CFrameWorker::cMissing);
    QTest::newRow("symlinked folder") << "docs/link/" << int(CFrameWorker::cOutside);
    // "new" does not exist, yet the result is cOutside and not cMissing: the nearest existing
    // folder is the link, and where it leads outweighs the missing part.
    QTest::newRow("below a symlinked folder") << "docs/link/new/" << int(CFrameWorker::cOutside);
    QTest::newRow("dot-dot out of the root") << "../" << int(CFrameWorker::cOutside);
    // The file is written by diskParent() itself before the comparison; without it this row would
    // name a missing entry.
    QTest::newRow("a file as the folder") << "docs/file.txt/" << int(CFrameWorker::cOutside);
}

void TstSyncFrame::diskParent()
{
    QFETCH(QString, relative);
    QFETCH(int, place);
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), QStringLiteral("file.txt"), "x"));
    QCOMPARE(int(CSyncFrame::diskParentPlace(root(), root() + relative)), place);
    // With no root nothing can lie inside it, so even a path that is fine for the real root counts
    // as outside.
    QCOMPARE(int(CSyncFrame::diskParentPlace(QString(), root() + relative)), int(CFrameWorker::cOutside));
    QCOMPARE(int(CSyncFrame::diskParentPlace(root(), outsidePath())), int(CFrameWorker::cOutside));
    QVERIFY(QFile::remove(root() + QStringLiteral("docs/file.txt")));
}

void TstSyncFrame::wholePath()
{
    const QString shortPath = root() + QStringLiteral("docs/a");
    QVERIFY(!CSyncFrame::isWholePathTooLong(shortPath));
    // Each component fits, the whole does not.
    QString longPath = root();
    // Each round adds 201 bytes. With PATH_MAX at 4096 and a root of 40 bytes, 21 rounds give 40 +
    // 21 * 201 = 4261 bytes, while no single component exceeds 200.
    while (longPath.toLocal8Bit().size() < PATH_MAX)
        longPath += QString(200, QLatin1Char('x')) + QLatin1Char('/');
    QVERIFY(CSyncFrame::isWholePathTooLong(longPath));
    // Counted in bytes of the local encoding, not in characters.
    QString wide = root();
    while (wide.toLocal8Bit().size() < PATH_MAX)
        wide += QString(100, QChar(0x00e9)) + QLatin1Char('/');
    // In UTF-8 each of these characters takes two bytes, so 21 rounds on a 40-byte root give 4261
    // bytes but only 2161 characters. The check needs a multi-byte local encoding; with one byte
    // per character it would fail.
    QVERIFY(wide.size() < PATH_MAX);
    QVERIFY(CSyncFrame::isWholePathTooLong(wide));
}

void TstSyncFrame::placeholder()
{
    const QDateTime created(QDate(2025, 5, 6), QTime(7, 8, 9), Qt::UTC);
    // Differs from the creation time, so the comparison below can tell which of the two was put on
    // the file as its modification time.
    const QDateTime modified(QDate(2025, 6, 7), QTime(8, 9, 10), Qt::UTC);
    bool made = false;
    QVERIFY(m_Worker->context().frame().createPlaceholderFile(
        root(), QStringLiteral("/docs/sub/"), QStringLiteral("a.txt"), created, modified, &made));
    QVERIFY(made);
    const QString path = root() + QStringLiteral("docs/sub/a.txt.quorvex");
    QFileInfo info(path);
    QVERIFY(info.isFile());
    QCOMPARE(info.size(), qint64(0));
    QCOMPARE(info.lastModified().toUTC().toSecsSinceEpoch(), modified.toSecsSinceEpoch());
    QVERIFY(QFile::remove(path));

    // A name that fits while the suffixed one does not: the placeholder takes the shortened form.
    const QString edge(int(CPathOperations::cMaxNameBytes), QLatin1Char('e'));
    QVERIFY(m_Worker->context().frame().createPlaceholderFile(
        root(), QStringLiteral("/docs/sub/"), edge, created, modified, &made));
    QVERIFY(made);
    // Comparing the whole listing proves that the shortened name is the only entry, with no second
    // file under the full name.
    QCOMPARE(tree(root() + QStringLiteral("docs/sub")),
        QStringList {QStringLiteral("f %1 (0)").arg(CPathOperations::placeholderName(edge))});
    QVERIFY(QFile::remove(root() + QStringLiteral("docs/sub/") + CPathOperations::placeholderName(edge)));

    // A name that cannot stand itself: nothing made, and that is no failure.
    const QString tooLong(int(CPathOperations::cMaxNameBytes) + 1, QLatin1Char('t'));
    QVERIFY(m_Worker->context().frame().createPlaceholderFile(
        root(), QStringLiteral("/docs/sub/"), tooLong, created, modified, &made));
    // made was still true from the call before, so this also shows that the call resets it. The
    // return value alone cannot tell a caller whether a file exists.
    QVERIFY(!made);
    QCOMPARE(tree(root() + QStringLiteral("docs/sub")), QStringList());
}

void TstSyncFrame::placeholderRefused()
{
    // Starts as true so that a refusal has to clear it. Unlike the overlong name in placeholder(),
    // a parent that leads outside or is missing makes the call itself return false, and the
    // missing folder is not created on the way.
    bool made = true;
    QVERIFY(!m_Worker->context().frame().createPlaceholderFile(
        root(), QStringLiteral("/docs/link/"), QStringLiteral("a.txt"), QDateTime(), QDateTime(), &made));
    QVERIFY(!made);
    QVERIFY(!m_Worker->context().frame().createPlaceholderFile(
        root(), QStringLiteral("/docs/none/"), QStringLiteral("a.txt"), QDateTime(), QDateTime(), &made));
    QVERIFY(!made);
}

void TstSyncFrame::removeMadeFolder()
{
    const QString empty = root() + QStringLiteral("docs/empty");
    QVERIFY(QDir().mkpath(empty));
    // Passed with a trailing separator here and without one below; both forms have to work.
    QVERIFY(CSyncFrame::removeFolderMadeForEvent(empty + QLatin1Char('/')));
    QVERIFY(!QFileInfo::exists(empty));

    // Something was put into it meanwhile: it stays with its content.
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs/full"), QStringLiteral("a"), "x"));
    QVERIFY(!CSyncFrame::removeFolderMadeForEvent(root() + QStringLiteral("docs/full")));
    QVERIFY(QFileInfo::exists(root() + QStringLiteral("docs/full/a")));
    QVERIFY(QDir(root() + QStringLiteral("docs/full")).removeRecursively());

    // A link standing where the folder was is not followed and not removed.
    QVERIFY(!CSyncFrame::removeFolderMadeForEvent(root() + QStringLiteral("docs/link")));
    QVERIFY(QFileInfo(root() + QStringLiteral("docs/link")).isSymLink());
    QVERIFY(QFileInfo::exists(outsidePath()));
    // Already gone is done.
    QVERIFY(CSyncFrame::removeFolderMadeForEvent(root() + QStringLiteral("docs/never")));
}

void TstSyncFrame::historyCopy()
{
    CHistoryCounter history;
    // The direct connection runs the slot inside emitHistoryCopy(), so the lists are filled when
    // it returns and no event loop is needed.
    CGuardedHandOver::connect(static_cast<CFSJobSynchronizer *>(m_Worker.get()),
        &CFSJobSynchronizer::newHistoryEvent, &history, &CHistoryCounter::onNewHistoryEvent,
        Qt::DirectConnection);
    CEventFolderCreated *event = receivedFolder(m_Space, QStringLiteral("FRAMESPACE"), QStringLiteral("H-1"),
        QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("h"));
    m_Worker->context().frame().emitHistoryCopy(event);
    m_Worker->context().frame().emitHistoryCopy(nullptr);
    // The caller keeps its reference; the copy is gone with its receiver's release.
    QCOMPARE(event->getConnectionCount(), 1);
    IGuardedEmit::deleteEvent(event);
    // Exactly one entry, although emitHistoryCopy() was called twice: the call with nullptr adds
    // nothing.
    QCOMPARE(history.classTypes, QList<int> {8});
    QCOMPARE(history.names, QStringList {QStringLiteral("h")});
    // The worker outlives this local receiver, so the connection is cut before history goes out of
    // scope.
    QObject::disconnect(m_Worker.get(), nullptr, &history, nullptr);
}

void TstSyncFrame::ownDevice()
{
    const QString device = QV2GlobalData()->getGlobalDeviceID();
    QVERIFY(!device.isEmpty());
    QVERIFY(CSyncFrame::isOwnDeviceEvent(device));
    // The ID's own case is not assumed. Trying both lower and upper case shows that the comparison
    // ignores case.
    QVERIFY(CSyncFrame::isOwnDeviceEvent(device.toLower()));
    QVERIFY(CSyncFrame::isOwnDeviceEvent(device.toUpper()));
    QVERIFY(!CSyncFrame::isOwnDeviceEvent(QString::fromLatin1(C_OTHER_DEVICE_ID)));
    QVERIFY(!CSyncFrame::isOwnDeviceEvent(QString()));
}

void TstSyncFrame::parentRewrite()
{
    CEventFileRenamed *event = new CEventFileRenamed();
    event->setSpaceID(m_Space);
    event->setParentGlobalID(QStringLiteral("WHATEVER-THE-SENDER-SAID"));
    QString parentPath;
    QString parentName;
    quint32 parentID = 0;
    // The folder path is split into its parent path and last component, here "/docs/" and "sub",
    // and the matching row supplies the IDs. The parent ID set above must be overwritten by the
    // row's SUB-1, so what the sender claimed does not decide the parent.
    QVERIFY(m_Worker->context().frame().rewriteParentFromRow(
        event, QStringLiteral("/docs/sub/"), false, parentPath, parentName, parentID));
    QCOMPARE(parentPath, QStringLiteral("/docs/"));
    QCOMPARE(parentName, QStringLiteral("sub"));
    QVERIFY(parentID);
    QCOMPARE(event->getParentGlobalID(), QStringLiteral("SUB-1"));
    QCOMPARE(event->getLocalParentID(), parentID);
    IGuardedEmit::deleteEvent(event);
}

void TstSyncFrame::parentMissing()
{
    CEventFileRenamed *event = new CEventFileRenamed();
    event->setSpaceID(m_Space);
    event->setParentGlobalID(QStringLiteral("SENT"));
    QString parentPath;
    QString parentName;
    // Any value but 0 would do: the later comparison then proves that a failed lookup resets it
    // and leaves no old ID behind.
    quint32 parentID = 7;
    // Has to be registered before the call. Qt Test also fails the test if the announced message
    // never comes, so this checks that the failure is logged.
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("no parent file information found in db")));
    QVERIFY(!m_Worker->context().frame().rewriteParentFromRow(
        event, QStringLiteral("/docs/none/"), false, parentPath, parentName, parentID));
    QCOMPARE(parentID, quint32(0));
    // Left as the sender wrote it.
    QCOMPARE(event->getParentGlobalID(), QStringLiteral("SENT"));
    IGuardedEmit::deleteEvent(event);
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT classes are defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSyncFrame)
#include "tst_syncframe.moc"
