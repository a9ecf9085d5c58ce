// The daemon object without its listener thread: which watched root an event path belongs to,
// which folders may be watched, the control commands, and the daemon's variant of the filter
// classes (its resources folder, no platform name checks).

#include "DaemonSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/CFSEventControlCommand.h"
#include "EventsAndMessages/CFSNotification.h"
#include "fsEventsDeamon/daemon/CFSEventsDeamon.h"
#include "fsEventsDeamon/daemon/channel/CFSNotificationProtocolHandler.h"
#include "fsFilter/CFSFilterConfig.h"
#include "fsFilter/CFSPlatformFilter.h"
#include "fsFilter/CFileSystemFilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using Daemon::CFSNotificationProtocolHandler;

using namespace DaemonSupport;

// The test functions share one daemon object and one folder tree, which initTestCase prepares
// once. Qt Test runs a test function anew for each row of its _data table and calls cleanup after
// each run, so a row has to add the roots it needs itself.
class TestDaemonObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void spaceOfPath_data();
    void spaceOfPath();
    void acceptableRoots_data();
    void acceptableRoots();
    void rootOfAnotherUser();
    void controlCommands();
    void addWatcherAgain_data();
    void addWatcherAgain();
    void rootsBoundToTheirChannel_data();
    void rootsBoundToTheirChannel();
    void filterConfiguration();
    void platformFilterVariants_data();
    void platformFilterVariants();
    void spacesGoToTheirProgram_data();
    void spacesGoToTheirProgram();
    void fullSendQueueAsksForRescan();
    void listenerRestartBacksOff_data();
    void listenerRestartBacksOff();

private:
    // Plain concatenation, so `relative` must begin with a slash: "/A/Space" lands inside the
    // temporary folder, while "A/Space" would name a sibling of it.
    QString path(const QString &relative) const { return m_Dir.path() + relative; }

    // Created with the test object, before initTestCase runs, which is why its validity is checked
    // there first. The folder and all below it are removed when the object goes.
    QTemporaryDir m_Dir {testRoot() + QStringLiteral("/fsdobj-XXXXXX")};
    // The daemon's single instance, fetched in initTestCase and not owned here. Its table of roots
    // outlives a test function.
    CFSEventsDeamon *m_Deamon = nullptr;
};

void TestDaemonObject::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    QVERIFY(QDir::setCurrent(QCoreApplication::applicationDirPath()));
    // The variant holds for later calls too, not just for objects made now. platformFilterVariants
    // switches it for one call and must put this one back.
    CFSFilterConfig::selectVariant(CFSFilterConfig::eDaemonVariant);
    m_Deamon = CFSEventsDeamon::instance();
    // The names are chosen for the path tests: "Space2" continues the name "Space" without lying
    // inside it, and "inner" makes a root nested in another root possible.
    QVERIFY(
        makePaths({path("/A/Space/inner"), path("/A/Space2"), path("/A/file-parent"), path("/real/folder")}));
    QVERIFY(writeFile(path("/A/plain.txt"), "x"));
    // Two kinds of link for acceptableRoots: "/A/linked" is a link itself, while "/via" is a link
    // in the middle of a path, so "/via/folder" ends in a real folder but is reached through a
    // link.
    QVERIFY(QFile::link(path("/real/folder"), path("/A/linked")));
    QVERIFY(QFile::link(path("/real"), path("/via")));
}

// Runs after a failed row too, since a failed check just returns from the test function. Without
// it a leftover root could make the next row's addWatchPath fail or change its result.
void TestDaemonObject::cleanup()
{
    for (const auto &root : m_Deamon->watchedRoots())
        m_Deamon->removeWatchPath(root.first);
}

void TestDaemonObject::spaceOfPath_data()
{
    // Paths are relative to the temporary folder. A spaceId of 0 means that no root is expected to
    // match, and the lookup must then answer false.
    QTest::addColumn<QString>("eventPath");
    QTest::addColumn<quint32>("spaceId");
    QTest::newRow("inside a root") << "/A/Space/x.txt" << 1u;
    // Guards against a bare prefix comparison: "/A/Space.txt" starts with "/A/Space", but the
    // match has to end at a path separator.
    QTest::newRow("a name that continues the root") << "/A/Space.txt" << 0u;
    QTest::newRow("the root that continues another") << "/A/Space2/y" << 2u;
    QTest::newRow("other letter case") << "/a/space/x" << 0u;
    // This path lies below the roots of both space 1 and space 3. The deeper one must win,
    // although it is added last.
    QTest::newRow("innermost of nested roots") << "/A/Space/inner/z" << 3u;
    // An event on the root folder itself belongs to no space; what lies below it does.
    QTest::newRow("the root itself") << "/A/Space" << 0u;
    QTest::newRow("outside every root") << "/B/x" << 0u;
}

void TestDaemonObject::spaceOfPath()
{
    QFETCH(QString, eventPath);
    QFETCH(quint32, spaceId);
    QVERIFY(m_Deamon->addWatchPath(path("/A/Space"), 1));
    // Added with a trailing separator, unlike the other two, so the lookup has to cope with both
    // spellings of a root.
    QVERIFY(m_Deamon->addWatchPath(path("/A/Space2/"), 2));
    QVERIFY(m_Deamon->addWatchPath(path("/A/Space/inner"), 3));
    QString root;
    quint32 found = 0;
    // `found` starts at 0 and is compared in the miss rows as well, so a failed lookup must not
    // leave a space number behind.
    QCOMPARE(m_Deamon->getSpaceIDAndPathByPath(path(eventPath), root, found), spaceId != 0);
    QCOMPARE(found, spaceId);
}

void TestDaemonObject::acceptableRoots_data()
{
    QTest::addColumn<QString>("root");
    // Tells whether the temporary folder is put in front of `root`. It is false for "/" too, which
    // is absolute but has to reach the check unchanged.
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder of ours") << "/A/Space" << true << QString();
    QTest::newRow("relative") << "A/Space" << false << "not an absolute path";
    QTest::newRow("the file system's root") << "/" << false << "the file system's root";
    QTest::newRow("missing") << "/A/none" << true << "does not exist";
    QTest::newRow("a file") << "/A/plain.txt" << true << "not a folder";
    QTest::newRow("a symbolic link") << "/A/linked" << true << "a symbolic link";
    QTest::newRow("behind a symbolic link") << "/via/folder" << true << "reached through a symbolic link";
    QTest::newRow("empty") << "" << false << "no path";
}

void TestDaemonObject::acceptableRoots()
{
    QFETCH(QString, root);
    QFETCH(bool, absolute);
    QFETCH(QString, reason);
    const QString candidate = absolute ? path(root) : root;
    QString why;
    // The reason is part of the contract: it must be the exact text on refusal and still be empty
    // on success.
    QCOMPARE(CFSEventsDeamon::isAcceptableRoot(candidate, why), reason.isEmpty());
    QCOMPARE(why, reason);
    // addWatchPath has to reach the same verdict as the static check. Where it accepts, cleanup
    // takes the root of space 9 away again.
    QCOMPARE(m_Deamon->addWatchPath(candidate, 9), reason.isEmpty());
}

void TestDaemonObject::rootOfAnotherUser()
{
    if (::geteuid() != 0)
        QSKIP("handing a folder to another user needs root");
    QVERIFY(QDir().mkpath(path("/theirs")));
    // The folder exists and is a real one, so ownership is what is left to refuse it for. The
    // process runs as user 0 here, and any other user number would do.
    QCOMPARE(::chown(QFile::encodeName(path("/theirs")).constData(), 65534, 65534), 0);
    QString why;
    QVERIFY(!CFSEventsDeamon::isAcceptableRoot(path("/theirs"), why));
    QCOMPARE(why, QStringLiteral("owned by another user"));
}

void TestDaemonObject::controlCommands()
{
    const QString root = path("/A/Space");
    m_Deamon->onControlCommand(new CFSEventControlCommand(CFSEventControlCommand::eAddWatcher, 4, root));
    // Twice with another space: the first stays.
    m_Deamon->onControlCommand(new CFSEventControlCommand(CFSEventControlCommand::eAddWatcher, 5, root));
    // Space 0 is no valid space for a watcher: "/A/Space2" must be missing from the table compared
    // below.
    m_Deamon->onControlCommand(
        new CFSEventControlCommand(CFSEventControlCommand::eAddWatcher, 0, path("/A/Space2")));
    // These two commands leave the table of roots as it is. After five commands it still holds the
    // one entry from the first, with space 4.
    m_Deamon->onControlCommand(new CFSEventControlCommand(CFSEventControlCommand::eStartWatching, 4, root));
    m_Deamon->onControlCommand(new CFSEventControlCommand(CFSEventControlCommand::eSetWatchFilter, 4, root));
    QCOMPARE(m_Deamon->watchedRoots(), (QList<QPair<QString, quint32>>({qMakePair(root, 4u)})));
    // Removal by path, whatever space the command names.
    m_Deamon->onControlCommand(new CFSEventControlCommand(CFSEventControlCommand::eRemoveWatcher, 77, root));
    QVERIFY(m_Deamon->watchedRoots().isEmpty());
    // The root is gone already, so removing it a second time answers false.
    QVERIFY(!m_Deamon->removeWatchPath(root));
}

void TestDaemonObject::addWatcherAgain_data()
{
    QTest::addColumn<QString>("again");
    QTest::addColumn<quint32>("spaceId");
    QTest::addColumn<bool>("accepted");
    // The program repeats a space's AddWatcher whenever its channel to the daemon is set up.
    QTest::newRow("same folder, same space") << "/A/Space/" << 4u << true;
    QTest::newRow("same folder without separator") << "/A/Space" << 4u << true;
    QTest::newRow("same folder, another space") << "/A/Space/" << 5u << false;
    QTest::newRow("another folder, same space") << "/A/Space2" << 4u << false;
}

void TestDaemonObject::addWatcherAgain()
{
    QFETCH(QString, again);
    QFETCH(quint32, spaceId);
    QFETCH(bool, accepted);
    QVERIFY(m_Deamon->addWatchPath(path("/A/Space/"), 4));
    // Starts after the first addWatchPath, so the lines counted below come from the repeated
    // command alone.
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    m_Deamon->onControlCommand(
        new CFSEventControlCommand(CFSEventControlCommand::eAddWatcher, spaceId, path(again)));
    // The same table is expected in all four rows: an accepted repetition adds no second entry,
    // and a refused one does not replace the first. The root was added with a trailing separator
    // and is listed without it.
    QCOMPARE(m_Deamon->watchedRoots(), (QList<QPair<QString, quint32>>({qMakePair(path("/A/Space"), 4u)})));
    QCOMPARE(log.contains(QStringLiteral("failed to add watcher")), !accepted);
    // A refused command is the client's mistake, logged as a Warning; nothing is Critical.
    QCOMPARE(log.lines(QtWarningMsg).isEmpty(), accepted);
    QVERIFY(log.lines(QtCriticalMsg).isEmpty());
}

// A root belongs to one space and to the channel that added it: two programs sharing the daemon
// never get each other's folders under their space numbers.
void TestDaemonObject::rootsBoundToTheirChannel_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<quint32>("spaceId");
    // 1 stands for the channel that added the first root, 2 for a second channel that has added
    // nothing yet.
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the same again from the same channel") << "/A/Space/" << 4u << 1 << QString();
    QTest::newRow("another folder for that space, same channel")
        << "/A/Space2" << 4u << 1 << "the space has another root already";
    QTest::newRow("another folder for that space, other channel")
        << "/A/Space2" << 4u << 2 << "the space has another root already";
    QTest::newRow("the same folder and space from another channel")
        << "/A/Space" << 4u << 2 << "watched for this space by another channel";
    QTest::newRow("the same folder for another space")
        << "/A/Space" << 5u << 2 << "watched for space 4 already";
    QTest::newRow("another folder for another space") << "/A/Space2" << 5u << 2 << QString();
}

void TestDaemonObject::rootsBoundToTheirChannel()
{
    QFETCH(QString, root);
    QFETCH(quint32, spaceId);
    QFETCH(int, channel);
    QFETCH(QString, reason);
    // New keys for each row, so that nothing a former row registered can count as the same
    // channel.
    const CFSEventsDeamon::TChannelKey first = CFSEventsDeamon::newChannelKey();
    const CFSEventsDeamon::TChannelKey second = CFSEventsDeamon::newChannelKey();
    const CFSEventsDeamon::TChannelKey from = channel == 1 ? first : second;
    QString why;
    QVERIFY(m_Deamon->addWatchPath(path("/A/Space"), 4, first, &why));
    QCOMPARE(m_Deamon->addWatchPath(path(root), spaceId, from, &why), reason.isEmpty());
    QCOMPARE(why, reason);
    QList<QPair<QString, quint32>> expected {qMakePair(path("/A/Space"), 4u)};
    // An empty reason alone does not mean a new entry. The first row repeats "/A/Space/" and is
    // accepted without one; the last row adds "/A/Space2" for space 5, so two roots are expected.
    if (reason.isEmpty() && path(root) != path("/A/Space/"))
        expected << qMakePair(path(root), spaceId);
    QList<QPair<QString, quint32>> roots = m_Deamon->watchedRoots();
    // Pairs compare by path first, which puts "/A/Space" before "/A/Space2" as in `expected`,
    // whatever order the daemon lists them in.
    std::sort(roots.begin(), roots.end());
    QCOMPARE(roots, expected);
    // Only its own channel takes a root away; when a channel ends, its roots go with it.
    why.clear();
    QVERIFY(!m_Deamon->removeWatchPath(path("/A/Space"), second, &why));
    QCOMPARE(why, QStringLiteral("watched for another channel"));
    m_Deamon->releaseChannel(first);
    // Exactly the first channel's root goes: 0 remain in the rows that added nothing, and 1 in the
    // last row, where "/A/Space2" belongs to the second channel.
    QCOMPARE(m_Deamon->watchedRoots().size(), expected.size() - 1);
    // Once its channel is released, the folder and space 4 are free for another channel, which was
    // refused them before. In the last row the second channel now holds two roots, and releasing
    // it must drop both.
    QVERIFY(m_Deamon->addWatchPath(path("/A/Space"), 4, second, &why));
    m_Deamon->releaseChannel(second);
    QVERIFY(m_Deamon->watchedRoots().isEmpty());
}

void TestDaemonObject::filterConfiguration()
{
    CFSFilterConfig *config = CFSFilterConfig::instance();
    // cleanPath resolves the ".." and drops a trailing separator, so the slash is added
    // afterwards: a program in "/x/bin" gives "/x/Resources/".
    const QString resources = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Resources") + "/";
    QCOMPARE(config->getDefaultAppBinPath(), resources);
    QCOMPARE(config->getDefaultFilterFile(true), resources + "fsConfig/filter/default.ini");
    QCOMPARE(config->getDefaultFilterFile(false), QStringLiteral("fsConfig/filter/default.ini"));
    QCOMPARE(config->getDefaultFilterPath(true), resources + "fsConfig/filter/");
    // In the daemon's variant a space has no filter file of its own: spaces 0 and 7 both get the
    // default one.
    QCOMPARE(config->getSpaceFilterFile(0, true), config->getDefaultFilterFile(true));
    QCOMPARE(config->getSpaceFilterFile(7, false), config->getDefaultFilterFile(false));
}

void TestDaemonObject::platformFilterVariants_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("daemonExcludes");
    QTest::addColumn<bool>("programExcludes");
    QTest::newRow("plain name") << "notes.txt" << false << false;
    QTest::newRow("colon other systems refuse") << "a:b.txt" << false << true;
    QTest::newRow("reserved device name") << "CON" << false << true;
    QTest::newRow("excluded by the lists") << "draft.swp" << true << true;
}

void TestDaemonObject::platformFilterVariants()
{
    QFETCH(QString, name);
    QFETCH(bool, daemonExcludes);
    QFETCH(bool, programExcludes);
    CFSFilter *defaults = CFileSystemFilter::instance()->getDefaultFilter();
    CFSPlatformFilter filter(*defaults);
    QSignalSpy invalid(&filter, &CFSPlatformFilter::pathInvalid);
    CFSFilterTypes::_FSFilterType_ type = CFSFilterTypes::TypeNone;
    QCOMPARE(filter.filter(CFSFilterTypes::ModuleWatcher, QStringLiteral("/docs/"), name, false, type),
        daemonExcludes);
    // Counted before the switch below, so it speaks for the daemon's variant alone: it excludes
    // "draft.swp" without reporting the name as invalid.
    QCOMPARE(invalid.count(), 0);
    CFSFilterConfig::selectVariant(CFSFilterConfig::eProgramVariant);
    const bool program
        = filter.filter(CFSFilterTypes::ModuleWatcher, QStringLiteral("/docs/"), name, false, type);
    // Put back before the result is compared, because a failing QCOMPARE returns at once and would
    // leave the program's variant set for the tests that follow.
    CFSFilterConfig::selectVariant(CFSFilterConfig::eDaemonVariant);
    QCOMPARE(program, programExcludes);
}

void TestDaemonObject::spacesGoToTheirProgram_data()
{
    // Roots: space 1 from the daemon itself, space 2 from a control channel of process 100,
    // space 3 from one of process 200, space 4 from a channel that has ended.
    QTest::addColumn<quint32>("spaceId");
    QTest::addColumn<qint64>("process");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("the daemon's own root, any program") << 1u << qint64(300) << true;
    QTest::newRow("its own program") << 2u << qint64(100) << true;
    QTest::newRow("another program") << 2u << qint64(200) << false;
    QTest::newRow("that other program's own") << 3u << qint64(200) << true;
    QTest::newRow("a program not known") << 3u << qint64(-1) << false;
    // Process 100 is the very process of the ended channel and still gets nothing: the root went
    // with its channel.
    QTest::newRow("the root of an ended channel") << 4u << qint64(100) << false;
    QTest::newRow("a space nobody watches") << 9u << qint64(100) << false;
}

void TestDaemonObject::spacesGoToTheirProgram()
{
    QFETCH(quint32, spaceId);
    QFETCH(qint64, process);
    QFETCH(bool, delivered);
    const CFSEventsDeamon::TChannelKey first = CFSEventsDeamon::newChannelKey();
    const CFSEventsDeamon::TChannelKey second = CFSEventsDeamon::newChannelKey();
    const CFSEventsDeamon::TChannelKey ended = CFSEventsDeamon::newChannelKey();
    m_Deamon->setChannelProcess(first, 100);
    m_Deamon->setChannelProcess(second, 200);
    m_Deamon->setChannelProcess(ended, 100);
    QString why;
    // Added without a channel key, which makes it the daemon's own root. It is therefore delivered
    // even to process 300, which no channel here belongs to.
    QVERIFY(m_Deamon->addWatchPath(path("/A/Space"), 1));
    QVERIFY(m_Deamon->addWatchPath(path("/A/Space2"), 2, first, &why));
    QVERIFY(m_Deamon->addWatchPath(path("/A/Space/inner"), 3, second, &why));
    QVERIFY(m_Deamon->addWatchPath(path("/A/file-parent"), 4, ended, &why));
    m_Deamon->releaseChannel(ended);
    QCOMPARE(m_Deamon->isSpaceOfProcess(spaceId, process), delivered);
    m_Deamon->releaseChannel(first);
    m_Deamon->releaseChannel(second);
}

void TestDaemonObject::fullSendQueueAsksForRescan()
{
    // A channel that cannot take more: what does not fit is not sent, but its space is rescanned.
    // The spaces are the daemon's own roots, which go to every channel.
    QVERIFY(m_Deamon->addWatchPath(path("/A/Space"), 5));
    QVERIFY(m_Deamon->addWatchPath(path("/A/Space2"), 6));
    // Made without a channel, so nothing drains the queue in between; packets leave it just
    // through the process() calls below.
    CFSNotificationProtocolHandler handler(nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < CFSNotificationProtocolHandler::cMaxQueued + 20; ++i) {
        auto *n = new CFSNotification();
        n->type = CFSJobTypes::eCreateFile;
        // With M for cMaxQueued, notifications 0 to M-1 fill the queue for space 5, the next 10
        // overflow for space 5 and the last 10 for space 6. Space 6 thus gets no notification
        // through at all, but must still be rescanned.
        n->spaceId = i < CFSNotificationProtocolHandler::cMaxQueued + 10 ? 5 : 6;
        n->path = QStringLiteral("/");
        n->name = QStringLiteral("f%1").arg(i);
        handler.onNewFSNotification(n);
    }
    QCOMPARE(handler.queued(), int(CFSNotificationProtocolHandler::cMaxQueued));
    QList<quint32> rescans;
    int files = 0;
    // Each call yields one packet: M notifications and one rescan for each of the two spaces,
    // however many of their notifications were dropped.
    for (int i = 0; i < CFSNotificationProtocolHandler::cMaxQueued + 2; ++i) {
        QByteArray packet;
        handler.process(packet);
        // Held with the Releaser instead of a plain delete, and given back even when the check on
        // the next line returns early.
        std::unique_ptr<CFSNotification, IGuardedEmit::Releaser> n(new CFSNotification());
        QVERIFY(n->deserialize(packet));
        if (n->type == CFSNotification::cRescanType)
            rescans.append(n->spaceId);
        else
            ++files;
    }
    std::sort(rescans.begin(), rescans.end());
    QCOMPARE(files, int(CFSNotificationProtocolHandler::cMaxQueued));
    QCOMPARE(rescans, (QList<quint32>({5, 6})));
    QCOMPARE(handler.queued(), 0);
}

void TestDaemonObject::listenerRestartBacksOff_data()
{
    // The lengths of the runs that ended one after the other (-1: not known), and the pauses
    // before each start again.
    QTest::addColumn<QList<qint64>>("runs");
    QTest::addColumn<QList<int>>("pauses");
    // Each pause doubles the one before. After 25600 the next would be 51200, which the cap cuts
    // to 30000.
    const QList<int> doubling {100, 200, 400, 800, 1600, 3200, 6400, 12800, 25600, 30000};
    QList<qint64> tenFailures;
    for (int i = 0; i < doubling.size(); ++i)
        tenFailures << 0;
    // A run of unknown length (-1) counts as a failure like the short ones, so the fourth pause is
    // 800.
    QTest::newRow("failing at once, doubling") << QList<qint64> {0, 5, 1, -1} << doubling.mid(0, 4);
    QTest::newRow("up to the cap") << tenFailures + QList<qint64> {0, 0}
                                   << doubling + QList<int> {30000, 30000};
    // A run of 10000 is just long enough to start again at 100, while 9999 is still too short.
    // After the reset the pauses are therefore 100, 200 and 400.
    QTest::newRow("a healthy run starts afresh")
        << QList<qint64> {0, 0, 0, 10000, 0, 9999} << QList<int> {100, 200, 400, 100, 200, 400};
    QTest::newRow("a long run after the cap")
        << tenFailures + QList<qint64> {3600000} << doubling + QList<int> {100};
}

// A listener that keeps ending on its own is started again after pauses that double up to a cap,
// never in a busy loop; a run that lasted starts the pauses afresh.
void TestDaemonObject::listenerRestartBacksOff()
{
    QFETCH(QList<qint64>, runs);
    QFETCH(QList<int>, pauses);
    QCOMPARE(runs.size(), pauses.size());
    // One object for the whole row, since each pause depends on the runs reported before it.
    CRestartBackOff backOff;
    QList<int> got;
    for (const qint64 run : qAsConst(runs))
        got << backOff.pauseAfterRun(run);
    QCOMPARE(got, pauses);
}

QTEST_GUILESS_MAIN(TestDaemonObject)
#include "tst_daemonobject.moc"
