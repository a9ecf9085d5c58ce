// The per-space watcher: what becomes of each notification (type x exclusion x signal mode), the
// rescan request, refused input, a space filter loaded after the watcher was made, and that every
// guarded object handed around is released.
#include "ArchiverSupport.h"
#include "EventsAndMessages/CFSNotification.h"
#include "QV2Interfaces/CFSJobTypes.h"
#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "TestSupport.h"
#include "fsFilter/CFSFilter.h"
#include "fsFilter/CFileSystemFilter.h"
#include "jobs/CArchiveJob.h"
#include "jobs/CFileSystemScanJob.h"
#include "watcher/CWatcher.h"
#include "watcher/CWatcherSettings.h"
#include "watcher/linux/CFSWatcherLinux.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// The ids are all different, so a source id that ends up on the target side, or a space id in the
// wrong field, shows in a comparison.
const quint32 C_SPACE_ID = 17;
const quint64 C_FSID = 4242;
const quint64 C_NEW_FSID = 4343;
// The type of a rescan request. It does not follow on from the other types, so the loops over the
// enum add it separately.
const int C_RESCAN = 255;

// Receives all three outputs of a watcher the way the real consumers do: it keeps what it needs
// and releases its reference at once.
class Sink : public QObject,
             public IFSNotificationConsumer,
             public IArchiveJobConsumer,
             public IScanJobConsumer
{
    Q_OBJECT

public:
    // Plain copies of the fields, because the notification itself may be gone as soon as the slot
    // has released it.
    struct SNotification
    {
        int type;
        QString path, name, newPath, newName;
        quint64 fsid;
    };
    // Filled by position in onNewArchiveJob; the order of the members has to match the order
    // there.
    struct SJob
    {
        int type;
        int creator;
        quint32 spaceID;
        QString sourcePath, targetPath, sourceName, targetName;
        quint64 sourceFSID, targetFSID;
    };
    struct SScan
    {
        quint32 spaceID;
        QString directory, rootPath;
        QByteArray globalID;
        int scanType;
    };

    // The interface's getter is const but returns a plain QObject pointer, so the const has to be
    // cast away. The same goes for the two getters below.
    QObject *getIFSNotificationConsumer() const override { return const_cast<Sink *>(this); }
    QObject *getIArchiveJobConsumer() const override { return const_cast<Sink *>(this); }
    QObject *getIScanJobConsumer() const override { return const_cast<Sink *>(this); }

    QList<SNotification> notifications;
    QList<SJob> jobs;
    QList<SScan> scans;

public slots:
    void onNewFSNotification(CFSNotification *n) override
    {
        // Copies before the release: after deleteEvent the pointer must not be used again, as this
        // may have been the last reference.
        notifications.append({int(n->type), n->path, n->name, n->newPath, n->newName, n->fsid});
        IGuardedEmit::deleteEvent(n);
    }
    void onNewArchiveJob(CArchiveJob *j) override
    {
        // The same order as above, first copy and then release, here by way of the job's getters.
        jobs.append(
            {int(j->m_JobType), int(j->m_Creator), j->m_SpaceID, j->getSourcePath(), j->getTargetPath(),
                j->getSourceName(), j->getTargetName(), j->getSourceFSID(), j->getTargetFSID()});
        IGuardedEmit::deleteEvent(j);
    }
    void onNewFileSystemScanJob(CFileSystemScanJob *j) override
    {
        // Reads what the rescan tests compare, then gives up the reference. Without the release
        // the count of scan jobs would not return to its start.
        scans.append(
            {j->getSpaceID(), j->getDirectory(), j->getRootPath(), j->getGlobalID(), int(j->getScanType())});
        IGuardedEmit::deleteEvent(j);
    }
};

// Status reports as the supervisor receives them, each marked with whether the test was still
// inside its call into the watcher (where the owning CWatcher's lock is held in the program).
class StatusSink : public QObject, public IStatusInfoConsumer
{
    Q_OBJECT

public:
    // Keeps the address and not the value: the test changes its flag while it runs, and each
    // report has to see the state at its own delivery. The flag must therefore outlive this
    // object.
    explicit StatusSink(const bool *inside)
        : m_Inside(inside)
    {
    }
    QObject *getIStatusInfoConsumer() const override { return const_cast<StatusSink *>(this); }

    struct SReport
    {
        QString what;
        quint32 type, spaceID;
        bool inside;
    };
    QList<SReport> reports;

public slots:
    // Each slot stores its own name, so the list holds the order in which the different kinds
    // arrived, not just how many came.
    void onStartingUp(quint32 t, quint32 s) override { add("startingUp", t, s); }
    void onStarted(quint32 t, quint32 s) override { add("started", t, s); }
    void onShuttingDown(quint32 t, quint32 s) override { add("shuttingDown", t, s); }
    void onShutDown(quint32 t, quint32 s) override { add("shutDown", t, s); }
    void onReady(quint32 t, quint32 s) override { add("ready", t, s); }
    void onBusy(quint32 t, quint32 s) override { add("busy", t, s); }
    void onAbort(quint32 t, quint32 s) override { add("abort", t, s); }
    void onOverload(quint32 t, quint32 s) override { add("overload", t, s); }

private:
    void add(const char *what, quint32 type, quint32 spaceID)
    {
        // The flag is read at this moment. A report delivered directly from within the watcher's
        // call finds it true, one delivered later by the event loop finds it false.
        reports.append({what, type, spaceID, *m_Inside});
    }
    const bool *m_Inside;
};

// Makes a notification with one reference, which passes to the watcher together with the pointer:
// the tests release nothing themselves and still expect the count to return to its start.
CFSNotification *makeNotification(int type, const QString &path, const QString &name,
    const QString &newPath = {}, const QString &newName = {})
{
    auto *n = new CFSNotification();
    // Takes any number, so that the tests can also send types that the enum does not have.
    n->type = CFSJobTypes::_TFSJobType_(type);
    n->path = path;
    n->name = name;
    n->newPath = newPath;
    n->newName = newName;
    n->spaceId = C_SPACE_ID;
    n->fsid = C_FSID;
    n->newFsid = C_NEW_FSID;
    return n;
}

// This and the two helpers below treat the folder and file forms of a change alike; they tell
// which target fields a type carries.
bool isRename(int t)
{
    return t == CFSJobTypes::eRenameDirectory || t == CFSJobTypes::eRenameFile;
}
bool isMove(int t)
{
    return t == CFSJobTypes::eMoveDirectory || t == CFSJobTypes::eMoveFile;
}
bool isMoveAndRename(int t)
{
    return t == CFSJobTypes::eMoveAndRenameDirectory || t == CFSJobTypes::eMoveAndRenameFile;
}

} // namespace

// The tests share the space that init builds, and each feeds a watcher by hand through
// processNotification and reads the results from a Sink. init and cleanup run around each row of a
// table, so no row sees the files or filters of another.
class TestFSWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void decisionTable_data();
    void decisionTable();
    void rescanRequest();
    void refusedNotificationsToldOnce();
    void changesAfterARescanPassAtOnce();
    void refusedInput_data();
    void refusedInput();
    void gate();
    void deletionInUnavailableSpace();
    void filterLoadedLater();
    void filterLoadedLaterInWatcherThread();
    void noConsumer();
    void statusReports();

private:
    // The settings for the space that init creates. The global id has to equal the one in the
    // cookie written there, or deletions are dropped as coming from a space that is not available.
    // Mode 0 passes notifications on, mode 1 turns them into archive jobs.
    CWatcherSettings settings(int mode) const
    {
        return CWatcherSettings(
            C_SPACE_ID, QByteArrayLiteral("GLOBAL_17"), m_Root, m_Root, QByteArray(), 51, mode);
    }
    // The counts of every guarded kind the watcher hands around are back where they were.
    void verifyReleased() const
    {
        // Compared with the counts that init took. Call it after the watcher is gone, unless the
        // test means to show that the release already happens during the call, as noConsumer does.
        // A failed comparison here ends this helper but not the test that called it.
        QCOMPARE(int(CFSNotification::s_Count.loadAcquire()), m_Notifications);
        QCOMPARE(CArchiveJob::getCount(), m_Jobs);
        QCOMPARE(CFileSystemScanJob::getCount(), m_Scans);
    }
    // Leaves the filter with two kinds of rule for the watcher module. The tests rely on it for
    // names such as "ex_a.txt" and for the folder "/exdir/".
    void configureSpaceFilter(CFSFilter *filter) const
    {
        // Names starting with "ex_" and anything in a folder "/exdir/" are excluded for the watcher.
        filter->setFilterOptions(CFSFilterTypes::ModuleWatcher,
            CFSFilterTypes::_FSFilterOptions_(
                CFSFilterTypes::FilterNamePrefixes | CFSFilterTypes::FilterDirectories));
        // An entry takes effect for a kind that is switched on, so the prefixes go with the option
        // set above, and the directories below likewise.
        filter->addNamePrefixesFilter(CFSFilterTypes::ModuleWatcher, CFSFilterTypes::TypeUserDefined, "ex_");
        filter->addDirectoriesFilter(
            CFSFilterTypes::ModuleWatcher, CFSFilterTypes::TypeUserDefined, "/exdir/");
    }

    // Holds the space and the folder outside it, next to each other, and is made anew for each
    // row.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    // Has to outlive the watchers, which take a plain pointer to it.
    std::unique_ptr<CFileSystemFilter> m_Filters;
    QString m_Root;
    QString m_Outside;
    // The object counts at the end of init; the starting point for verifyReleased.
    int m_Notifications = 0;
    int m_Jobs = 0;
    int m_Scans = 0;
};

void TestFSWatcher::initTestCase()
{
    // Done once before the first test, as Qt can carry an argument over a queued connection only
    // if its type is registered.
    registerInterfacePayloadMetaTypes();
}

// Builds the space in the state a watcher expects: hidden folder, cookie, two ordinary folders and
// a link that leads out. The filter is loaded last, as it belongs to the finished space.
void TestFSWatcher::init()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    m_Root = m_Dir->filePath("space");
    m_Outside = m_Dir->filePath("outside");
    QDir top(m_Dir->path());
    QVERIFY(top.mkpath("space/.quorvex"));
    // The cookie marks the folder as this very space. deletionInUnavailableSpace replaces it to
    // show that another id is not accepted.
    QVERIFY(ArchiverTest::writeSpaceCookie(m_Root, "GLOBAL_17"));
    QVERIFY(top.mkpath("space/docs"));
    QVERIFY(top.mkpath("space/other"));
    QVERIFY(top.mkpath("outside"));
    // A folder inside the space that leads out of it.
    QVERIFY(QFile::link(m_Outside, m_Root + "/link"));

    // The named file does not exist, so no settings from the machine the test runs on can get into
    // the filters.
    m_Filters = std::make_unique<CFileSystemFilter>(m_Dir->filePath("missing.ini"));
    // Has to come before getSpaceFilter, which hands out the filter that this call sets up.
    QVERIFY(m_Filters->loadSpaceFilter(C_SPACE_ID, m_Root));
    configureSpaceFilter(m_Filters->getSpaceFilter(C_SPACE_ID));

    // Taken at the end of the preparations, so that objects made before this point do not count
    // against the test.
    m_Notifications = CFSNotification::s_Count.loadAcquire();
    m_Jobs = CArchiveJob::getCount();
    m_Scans = CFileSystemScanJob::getCount();
}

void TestFSWatcher::cleanup()
{
    // The filters go first, while the folder they were loaded for still exists.
    m_Filters.reset();
    m_Dir.reset();
}

// Builds the full product of types, exclusions and modes and works out the expected result by
// rule, so a type added to the enum within this range gets its rows without further work.
void TestFSWatcher::decisionTable_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("passed");

    QList<int> types;
    // Runs one past the last enumerator on purpose, to have a number directly behind the known
    // ones.
    for (int t = CFSJobTypes::eInvalid; t <= CFSJobTypes::eMoveAndRenameFile + 1; ++t)
        types << t;
    types << C_RESCAN;
    // What is excluded: nothing, the source name, the source folder, the target (name or folder).
    const QStringList exclusions {"none", "sourceName", "sourceFolder", "target"};

    for (int mode : {0, 1}) {
        for (int t : qAsConst(types)) {
            for (const QString &ex : exclusions) {
                // The starting values are excluded by no rule, on either side. Each case below
                // spoils one of them.
                QString path = "/docs/", name = "a.txt", newPath = "/other/", newName = "b.txt";
                if (ex == "sourceName")
                    name = "ex_a.txt";
                else if (ex == "sourceFolder")
                    path = "/exdir/";
                else if (ex == "target") {
                    // The target side a type carries: the new name, the new folder, or both.
                    if (isMove(t))
                        newPath = "/exdir/";
                    else
                        newName = "ex_b.txt";
                }
                // A modified folder is a valid enumerator but is not passed on by the watcher, so
                // it counts as unknown here, together with the invalid type and the numbers past
                // the end.
                const bool known = t != CFSJobTypes::eInvalid && t != CFSJobTypes::eModifyDirectory
                    && t <= CFSJobTypes::eMoveAndRenameFile;
                const bool hasTarget = isRename(t) || isMove(t) || isMoveAndRename(t);
                // An excluded target matters only for a type that has one. A new file with the
                // target name "ex_b.txt" is still expected to pass, because a creation does not
                // use that field.
                const bool excluded
                    = ex == "sourceName" || ex == "sourceFolder" || (ex == "target" && hasTarget);
                // isValid comes before toString, so a number without a name appears as itself in
                // the row's title.
                const QString typeName = t == C_RESCAN ? QString("Rescan")
                    : CFSJobTypes::isValid(t)          ? CFSJobTypes::toString(t)
                                                       : QString::number(t);
                // The title names all three factors, for example Rescan/target/mode1. A rescan is
                // expected to go through with each exclusion, as it concerns the whole space and
                // not one item.
                QTest::addRow("%s/%s/mode%d", qPrintable(typeName), qPrintable(ex), mode)
                    << t << path << name << newPath << newName << mode
                    << (t == C_RESCAN || (known && !excluded));
            }
        }
    }
}

void TestFSWatcher::decisionTable()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, newPath);
    QFETCH(QString, newName);
    QFETCH(int, mode);
    QFETCH(bool, passed);

    // The expected message has to be announced before it is logged, and QTest fails the row if it
    // does not come. So this chain also checks that the right warning is given; rows that match no
    // branch expect none.
    if (type == CFSJobTypes::eInvalid)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Invalid notification received"));
    else if (type != C_RESCAN && !CFSJobTypes::isValid(type))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown notification received"));
    else if (type == CFSJobTypes::eModifyDirectory)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown notification received"));
    else if (type == C_RESCAN)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rescan requested"));
    else if (type == CFSJobTypes::eCreateMovedDirectory && mode == 1 && passed)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("found directory moved into space"));

    // Declared outside the block so that it outlives the watcher; the checks then run when the
    // watcher is gone and can hold no more references.
    Sink sink;
    {
        // Made without settings and given them afterwards; other tests pass them to the
        // constructor, so both ways are covered.
        CFSWatcherLinux watcher(nullptr, nullptr, m_Filters.get());
        watcher.setWatcherSettings(settings(mode));
        // The very same object, not an equal one: the watcher picked up the filter that init had
        // already loaded.
        QCOMPARE(watcher.getFSFilter(), m_Filters->getSpaceFilter(C_SPACE_ID));
        QVERIFY(watcher.registerIFSNotificationConsumer(&sink));
        QVERIFY(watcher.registerIArchiveJobConsumer(&sink));
        QVERIFY(watcher.registerIScanJobConsumer(&sink));
        // Until this call the watcher lets nothing through, whatever is registered.
        watcher.startWatching();
        QVERIFY(watcher.isObserving());

        // The checks below run without a turn of the event loop, so the consumers must have been
        // served by the time this returns.
        watcher.processNotification(makeNotification(type, path, name, newPath, newName));
    }

    // A rescan gives a scan job in both modes and nothing else, which is why it is handled before
    // the mode is looked at.
    if (type == C_RESCAN) {
        QCOMPARE(sink.scans.size(), 1);
        QCOMPARE(sink.notifications.size(), 0);
        QCOMPARE(sink.jobs.size(), 0);
    } else if (!passed) {
        // One sum is enough: no output of any kind may come from a dropped notification.
        QCOMPARE(sink.notifications.size() + sink.jobs.size() + sink.scans.size(), 0);
    } else if (mode == 0) {
        // In mode 0 the notification arrives with its fields unchanged, also those that its type
        // does not use, such as a new name on a creation.
        QCOMPARE(sink.notifications.size(), 1);
        QCOMPARE(sink.jobs.size(), 0);
        const Sink::SNotification &n = sink.notifications.first();
        QCOMPARE(n.type, type);
        QCOMPARE(n.path, path);
        QCOMPARE(n.name, name);
        QCOMPARE(n.newPath, newPath);
        QCOMPARE(n.newName, newName);
        QCOMPARE(n.fsid, C_FSID);
    } else {
        // In mode 1 the consumer of notifications is registered as well and must still get
        // nothing.
        QCOMPARE(sink.notifications.size(), 0);
        QCOMPARE(sink.jobs.size(), 1);
        const Sink::SJob &j = sink.jobs.first();
        QCOMPARE(j.type, type);
        QCOMPARE(j.creator, int(CModuleTypes::eWatcher));
        QCOMPARE(j.spaceID, C_SPACE_ID);
        // A creation names the item on disk (target), every other job the item known (source).
        const bool creation = type == CFSJobTypes::eCreateDirectory
            || type == CFSJobTypes::eCreateMovedDirectory || type == CFSJobTypes::eCreateFile;
        // The notification's single id ends up on one side or the other: for a new file 4242 is
        // the target id, for a removal it is the source id.
        QCOMPARE(creation ? j.targetFSID : j.sourceFSID, C_FSID);
        // A modified file keeps its identity: both sides carry the notification's id.
        if (type == CFSJobTypes::eModifyFile)
            QCOMPARE(j.targetFSID, C_FSID);
        // A plain move keeps the name. The notification does carry "b.txt" as its new name, but
        // the job has to name "a.txt" on both sides.
        if (isMove(type) || isMoveAndRename(type)) {
            QCOMPARE(j.sourcePath, path);
            QCOMPARE(j.targetPath, newPath);
            QCOMPARE(j.sourceName, name);
            QCOMPARE(j.targetName, isMove(type) ? name : newName);
        }
        if (isRename(type)) {
            QCOMPARE(j.sourceName, name);
            QCOMPARE(j.targetName, newName);
        }
    }
    // Reached by dropped notifications too, so those have to be released just like the ones that
    // went on.
    verifyReleased();
}

void TestFSWatcher::refusedNotificationsToldOnce()
{
    // A daemon that sends what no job comes of sends it again: each kind is one Warning, no line
    // is Critical, and nothing goes on.
    Sink sink;
    // Captures the lines so that they can be counted; ignoreMessage could only tell that they
    // came.
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    {
        CFSWatcherLinux watcher(nullptr, nullptr, settings(0), m_Filters.get());
        QVERIFY(watcher.registerIFSNotificationConsumer(&sink));
        watcher.startWatching();
        // Three rounds with two kinds each: six notifications, of which two may leave a line in
        // the log.
        for (int i = 0; i < 3; ++i) {
            watcher.processNotification(makeNotification(CFSJobTypes::eInvalid, m_Root, QStringLiteral("a")));
            // 14 is the number right behind the last known type.
            watcher.processNotification(makeNotification(14, m_Root, QStringLiteral("a")));
        }
    }
    QVERIFY(sink.notifications.isEmpty());
    // The captured text goes along as the message, so a failure shows which line was Critical.
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    const QStringList warnings = log.lines(QtWarningMsg);
    // One each in spite of the three rounds. Counting the two texts separately shows that the
    // first kind does not silence the second.
    QCOMPARE(warnings.filter(QStringLiteral("Invalid notification received")).size(), 1);
    QCOMPARE(warnings.filter(QStringLiteral("Unknown notification received")).size(), 1);
}

void TestFSWatcher::rescanRequest()
{
    // Both modes, with two consumers: each gets the scan job of the whole space and releases it.
    for (int mode : {0, 1}) {
        // Two consumers share one job, each giving back one reference. If too few were counted,
        // the job would be gone before the second consumer reads it; if too many, it would stay
        // alive.
        Sink first, second;
        {
            CFSWatcherLinux watcher(nullptr, nullptr, settings(mode), m_Filters.get());
            QVERIFY(watcher.registerIScanJobConsumer(&first));
            QVERIFY(watcher.registerIScanJobConsumer(&second));
            watcher.startWatching();
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rescan requested"));
            watcher.processNotification(makeNotification(C_RESCAN, QString(), QString()));
        }
        // Both sinks are held to the same values, so it makes no difference which of them was
        // served first.
        for (const Sink *s : {&first, &second}) {
            QCOMPARE(s->scans.size(), 1);
            const Sink::SScan &scan = s->scans.first();
            QCOMPARE(scan.spaceID, C_SPACE_ID);
            QCOMPARE(scan.rootPath, m_Root);
            // The folder to scan is the root itself, so the request covers the whole space even
            // though the notification named no path.
            QCOMPARE(scan.directory, m_Root);
            QCOMPARE(scan.globalID, QByteArrayLiteral("GLOBAL_17"));
            QCOMPARE(scan.scanType, int(CFileSystemScanJob::Equalize));
            QVERIFY(s->notifications.isEmpty());
            QVERIFY(s->jobs.isEmpty());
        }
        // Checked within the loop, so that a leak can be put down to one of the two modes.
        verifyReleased();
    }
}

// A rescan request holds nothing back: the changes reported after it (as after two folders
// changed places) go on at once, in order, while the scan it asked for has not even begun.
void TestFSWatcher::changesAfterARescanPassAtOnce()
{
    Sink sink;
    {
        // Mode 0, where the names can be read straight from the notifications that arrive.
        CFSWatcherLinux watcher(nullptr, nullptr, settings(0), m_Filters.get());
        QVERIFY(watcher.registerIScanJobConsumer(&sink));
        QVERIFY(watcher.registerIFSNotificationConsumer(&sink));
        watcher.startWatching();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rescan requested"));
        watcher.processNotification(makeNotification(C_RESCAN, QString(), QString()));
        watcher.processNotification(makeNotification(CFSJobTypes::eModifyFile, "/docs/", "r.txt"));
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateMovedDirectory, "/other/", "came"));
        watcher.processNotification(makeNotification(CFSJobTypes::eDeleteDirectory, "/docs/", "inner"));
        // Each announcement covers one message, so the second rescan needs its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rescan requested"));
        watcher.processNotification(makeNotification(C_RESCAN, QString(), QString()));
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/", "n.txt"));
    }
    QCOMPARE(sink.scans.size(), 2);
    // Four changes were sent, three between the two requests and one after the second, and all
    // have to be there without any scan having run.
    QCOMPARE(sink.notifications.size(), 4);
    QCOMPARE(sink.notifications.at(0).name, QStringLiteral("r.txt"));
    QCOMPARE(sink.notifications.at(1).name, QStringLiteral("came"));
    QCOMPARE(sink.notifications.at(2).name, QStringLiteral("inner"));
    QCOMPARE(sink.notifications.at(3).name, QStringLiteral("n.txt"));
    verifyReleased();
}

void TestFSWatcher::refusedInput_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newPath");
    QTest::addColumn<QString>("newName");

    // The reason for refusal lies in the fields and not in the type, so most rows use a plain
    // creation.
    const int cf = CFSJobTypes::eCreateFile;
    QTest::newRow("dot-dot name") << cf << "/docs/"
                                  << ".." << QString() << QString();
    QTest::newRow("dot name") << cf << "/docs/"
                              << "." << QString() << QString();
    QTest::newRow("empty name") << cf << "/docs/"
                                << "" << QString() << QString();
    QTest::newRow("separator in name") << cf << "/docs/"
                                       << "a/b" << QString() << QString();
    // The parts are joined from a QChar, since a C string would end at the NUL and leave a valid
    // "a".
    QTest::newRow("NUL in name") << cf << "/docs/" << QString("a") + QChar(0) + "b" << QString() << QString();
    QTest::newRow("dot-dot folder") << cf << "/docs/../../"
                                    << "a.txt" << QString() << QString();
    // "link" is made by init and leads to the folder outside. The text of the path is in order;
    // the refusal has to come from looking at the disk.
    QTest::newRow("folder through a link") << cf << "/link/"
                                           << "a.txt" << QString() << QString();
    // A deletion through the link would concern a folder that does not belong to the space, even
    // though the reported path begins in it.
    QTest::newRow("deletion through a link") << int(CFSJobTypes::eDeleteDirectory) << "/link/"
                                             << "sub" << QString() << QString();
    QTest::newRow("rename to dot-dot") << int(CFSJobTypes::eRenameFile) << "/docs/"
                                       << "a.txt" << QString() << "..";
    // The new name contains separators and climbs out of the folder on its second part, so a check
    // for a name that equals ".." would not catch it.
    QTest::newRow("rename with separator") << int(CFSJobTypes::eRenameDirectory) << "/docs/"
                                           << "d" << QString() << "x/../../y";
    QTest::newRow("move out by dot-dot") << int(CFSJobTypes::eMoveFile) << "/docs/"
                                         << "a.txt"
                                         << "/../" << QString();
    // Source, name and new name are all fine; the target folder alone leads outside.
    QTest::newRow("move through a link") << int(CFSJobTypes::eMoveAndRenameFile) << "/docs/"
                                         << "a.txt"
                                         << "/link/"
                                         << "b.txt";
}

void TestFSWatcher::refusedInput()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, newPath);
    QFETCH(QString, newName);

    for (int mode : {0, 1}) {
        // Announced once per mode, as each round makes a new watcher and sends one notification.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused notification"));
        Sink sink;
        {
            CFSWatcherLinux watcher(nullptr, nullptr, settings(mode), m_Filters.get());
            QVERIFY(watcher.registerIFSNotificationConsumer(&sink));
            QVERIFY(watcher.registerIArchiveJobConsumer(&sink));
            watcher.startWatching();
            watcher.processNotification(makeNotification(type, path, name, newPath, newName));
        }
        // Refused before the modes part: neither the notification nor a job made from it may
        // appear.
        QCOMPARE(sink.notifications.size() + sink.jobs.size(), 0);
        // A refused notification has been handed over all the same, so the watcher has to release
        // it.
        verifyReleased();
    }
    // Nothing outside the space was touched.
    QCOMPARE(QDir(m_Outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestFSWatcher::gate()
{
    Sink sink;
    {
        CFSWatcherLinux watcher(nullptr, nullptr, settings(0), m_Filters.get());
        QVERIFY(watcher.registerIFSNotificationConsumer(&sink));
        // Before the start and after the stop nothing passes; a null notification is ignored.
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "early.txt"));
        // Sent while the gate is shut; the call has to return without touching the pointer.
        watcher.processNotification(nullptr);
        watcher.startWatching();
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "open.txt"));
        // Shuts the gate but leaves the consumer registered, which is why "again.txt" arrives
        // after the second start without another registration.
        watcher.stopWatching();
        QVERIFY(!watcher.isObserving());
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "late.txt"));
        // A stopped watcher can be started again.
        watcher.startWatching();
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "again.txt"));
    }
    // Two of the four: "early.txt" and "late.txt" were not kept for later delivery either, or they
    // would turn up after the next start.
    QCOMPARE(sink.notifications.size(), 2);
    QCOMPARE(sink.notifications.at(0).name, QString("open.txt"));
    QCOMPARE(sink.notifications.at(1).name, QString("again.txt"));
    // The two that met the shut gate must have been released too.
    verifyReleased();
}

void TestFSWatcher::deletionInUnavailableSpace()
{
    Sink sink;
    {
        // Mode 1, because there a deletion becomes a job that would record the files as removed.
        CFSWatcherLinux watcher(nullptr, nullptr, settings(1), m_Filters.get());
        QVERIFY(watcher.registerIArchiveJobConsumer(&sink));
        watcher.startWatching();
        // The space's hidden folder is gone (a disk unmounted under its root): deletions reported
        // for it are no deletions of the member's files.
        QVERIFY(QDir(m_Root + "/.quorvex").removeRecursively());
        // Each dropped deletion gives its own warning, so each call has its own announcement.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("space not available"));
        watcher.processNotification(makeNotification(CFSJobTypes::eDeleteFile, "/docs/", "a.txt"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("space not available"));
        watcher.processNotification(makeNotification(CFSJobTypes::eDeleteDirectory, "/", "docs"));
        // Checked here, before the space comes back, so that a job made too early cannot be
        // mistaken for the one expected at the end.
        QCOMPARE(sink.jobs.size(), 0);
        // Another space's folder in its place (its own hidden folder and cookie): no deletion either.
        QVERIFY(ArchiverTest::writeSpaceCookie(m_Root, "GLOBAL_OTHER"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("space not available"));
        watcher.processNotification(makeNotification(CFSJobTypes::eDeleteFile, "/docs/", "a.txt"));
        QCOMPARE(sink.jobs.size(), 0);
        // Back again: a deletion is recorded.
        QVERIFY(QDir(m_Root + "/.quorvex").removeRecursively());
        // The watcher was not restarted, so it has to look at the space anew for a deletion and
        // cannot rely on an earlier answer.
        QVERIFY(ArchiverTest::writeSpaceCookie(m_Root, "GLOBAL_17"));
        watcher.processNotification(makeNotification(CFSJobTypes::eDeleteFile, "/docs/", "a.txt"));
    }
    // One of four: the first two came without the hidden folder, the third with the wrong cookie,
    // and the last one with the right one.
    QCOMPARE(sink.jobs.size(), 1);
    QCOMPARE(sink.jobs.first().type, int(CFSJobTypes::eDeleteFile));
    verifyReleased();
}

void TestFSWatcher::filterLoadedLater()
{
    // The watcher is made and started before its space has a filter of its own: it tests with the
    // default filter, then with the space's filter once that is loaded.
    const quint32 lateSpace = 23;
    // A set of filters of its own, in which no space has been loaded yet. It is declared before
    // the watcher and so is destroyed after it.
    CFileSystemFilter filters(m_Dir->filePath("missing.ini"));
    Sink sink;
    {
        CFSWatcherLinux watcher(nullptr, nullptr, &filters);
        watcher.setWatcherSettings(
            CWatcherSettings(lateSpace, QByteArrayLiteral("GLOBAL_23"), m_Root, m_Root, QByteArray(), 51, 0));
        // With no filter for space 23 the watcher falls back to the default filter instead of
        // working without one.
        QCOMPARE(watcher.getFSFilter(), filters.getDefaultFilter());
        QVERIFY(watcher.registerIFSNotificationConsumer(&sink));
        watcher.startWatching();
        // Passes, because the prefix "ex_" is a rule of the space filter and the default filter
        // does not know it.
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "ex_before.txt"));
        // The built-in exclusions hold with the default filter as well.
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "a.txt.quorvex"));

        QVERIFY(filters.loadSpaceFilter(lateSpace, m_Root));
        // The rules are added to the filter object that the watcher is about to switch to, so they
        // are in place when "ex_after.txt" is tested.
        configureSpaceFilter(filters.getSpaceFilter(lateSpace));
        // The announcement may be queued (the manager lives in another thread in the program).
        QTRY_COMPARE_WITH_TIMEOUT(watcher.getFSFilter(), filters.getSpaceFilter(lateSpace), 10000);
        // The same prefix as "ex_before.txt", now dropped: the difference lies in the exchanged
        // filter alone.
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "ex_after.txt"));
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "kept.txt"));

        // Another space's filter changes nothing for this watcher.
        CFSFilter *own = watcher.getFSFilter();
        // Space 24, which this watcher does not serve.
        QVERIFY(filters.loadSpaceFilter(lateSpace + 1, m_Root));
        // Lets a queued announcement arrive first. Without this the comparison could pass merely
        // because the watcher had not heard of the new filter yet.
        QCoreApplication::processEvents();
        QCOMPARE(watcher.getFSFilter(), own);

        // The space's filter taken away: back to the default filter.
        QVERIFY(filters.removeSpaceFilter(lateSpace));
        // Waits until the watcher has let go of the removed filter; the next notification is then
        // tested with the default one.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.getFSFilter(), filters.getDefaultFilter(), 10000);
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "ex_default.txt"));
    }
    QStringList names;
    for (const Sink::SNotification &n : qAsConst(sink.notifications))
        names << n.name;
    // Three of the five names that were sent, in the order of sending. "ex_default.txt" passes
    // again because the prefix rule went away with the space filter.
    QCOMPARE(names, QStringList({"ex_before.txt", "kept.txt", "ex_default.txt"}));
    verifyReleased();
}

void TestFSWatcher::filterLoadedLaterInWatcherThread()
{
    // As in the program: the watcher lives in the watcher module's thread, the filter is loaded in
    // another one, and the announcement reaches the watcher queued.
    const quint32 lateSpace = 29;
    // Stays in this thread, while the watcher moves to the worker; that is what makes the
    // announcement cross threads.
    CFileSystemFilter filters(m_Dir->filePath("missing.ini"));
    QThread worker;
    // On the heap, since it is to be deleted by deleteLater and not at the end of a scope.
    auto *watcher = new CFSWatcherLinux(nullptr, nullptr, &filters);
    // Done before the move, while the watcher still belongs to this thread.
    watcher->setWatcherSettings(
        CWatcherSettings(lateSpace, QByteArrayLiteral("GLOBAL_29"), m_Root, m_Root, QByteArray(), 51, 0));
    QCOMPARE(watcher->getFSFilter(), filters.getDefaultFilter());
    watcher->moveToThread(&worker);
    // Ties the watcher's end to that of its thread: Qt still carries out a deferred deletion that
    // is requested when the thread finishes.
    connect(&worker, &QThread::finished, watcher, &QObject::deleteLater);
    worker.start();

    QVERIFY(filters.loadSpaceFilter(lateSpace, m_Root));
    // Polls, as the worker takes up the announcement in its own time. The limit of ten seconds is
    // for slow machines and is not a waiting time that is always used up.
    QTRY_COMPARE_WITH_TIMEOUT(watcher->getFSFilter(), filters.getSpaceFilter(lateSpace), 10000);

    // Becomes null when the watcher is destroyed, so the deletion can be checked without touching
    // the object.
    QPointer<CFSWatcherLinux> guard(watcher);
    // Ends the worker's event loop; the thread then finishes and sets off the deletion connected
    // above.
    worker.quit();
    QVERIFY(worker.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
}

void TestFSWatcher::noConsumer()
{
    // Nobody registered: the copy made for the receivers is deleted at once by its own release.
    for (int mode : {0, 1}) {
        CFSWatcherLinux watcher(nullptr, nullptr, settings(mode), m_Filters.get());
        watcher.startWatching();
        // Gives a notification in mode 0 and an archive job in mode 1; the rescan below adds the
        // scan job, so all three kinds are tried without a receiver.
        watcher.processNotification(makeNotification(CFSJobTypes::eModifyFile, "/docs/", "a.txt"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rescan requested"));
        watcher.processNotification(makeNotification(C_RESCAN, QString(), QString()));
        // The watcher is still alive here, so the objects must have been released during the calls
        // and not by its destructor.
        verifyReleased();
    }
}

void TestFSWatcher::statusReports()
{
    // started on each start; busy and ready around every notification that passes the gate, also
    // one the filter drops; none for one that arrives while the gate is shut. The reports reach
    // the status consumer after the call into the watcher has returned.
    bool inside = false;
    // Stands between the watcher and the status consumer: the watcher gets it as its owner, and
    // the consumer is registered with it.
    CWatcher owner;
    StatusSink status(&inside);
    QVERIFY(owner.registerIStatusInfoConsumer(&status));
    {
        CFSWatcherLinux watcher(nullptr, &owner, settings(0), m_Filters.get());
        // From here until the flag is cleared, a report that is delivered directly would be marked
        // as inside.
        inside = true;
        // Sent before the start, so it must leave no report; the first one in the list has to be
        // "started".
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "shut.txt"));
        watcher.startWatching();
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "a.txt"));
        // The filter drops it by its prefix, but it got through the gate, so it still counts as
        // work and gives busy and ready.
        watcher.processNotification(makeNotification(CFSJobTypes::eCreateFile, "/docs/", "ex_dropped.txt"));
        // Cleared before the event loop gets its turn in the next line, so that reports which were
        // properly queued find it false.
        inside = false;
        // One start and two notifications with two reports each make five. The macro runs the
        // event loop, without which the queued reports would not arrive.
        QTRY_COMPARE_WITH_TIMEOUT(status.reports.size(), 5, 10000);
    }
    QStringList order;
    for (const StatusSink::SReport &r : qAsConst(status.reports)) {
        order << r.what;
        QCOMPARE(r.type, quint32(CModuleTypes::eWatcher));
        QCOMPARE(r.spaceID, C_SPACE_ID);
        // The name of the report goes into the message, as the place alone does not tell which of
        // the five came too early.
        QVERIFY2(!r.inside, qPrintable(r.what + " reached the consumer inside the watcher's call"));
    }
    // busy and ready have to alternate: one notification is finished before the next one begins.
    QCOMPARE(order, QStringList({"started", "busy", "ready", "busy", "ready"}));
    verifyReleased();
}

// Creates the application object that the tests with queued calls need for their event loop.
QTEST_MAIN(TestFSWatcher)
#include "tst_fswatcher.moc"
