// The space watcher's one-notification cache, driven directly: each row feeds notifications to
// preoptimize over a real watched folder, then flushes, and checks what was absorbed, what is held,
// what was passed on (in order) and that every notification was released.

#include "ArchiverSupport.h"
#include "EventsAndMessages/CFSNotification.h"
#include "fsFilter/CFileSystemFilter.h"
#include "watcher/CFSWatcher.h"
#include "watcher/CWatcherSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// A watcher that feeds every notification through the cache; it has no gate and no daemon.
class CCachingWatcher : public CFSWatcher
{
    Q_OBJECT

public:
    explicit CCachingWatcher(CFileSystemFilter *filters)
        : CFSWatcher(nullptr, nullptr, filters)
    {
    }
    // finalize() runs here rather than in a base destructor because virtual calls reach this
    // class's overrides only until this destructor's body has ended.
    ~CCachingWatcher() override { finalize(); }

    int runObservation() override { return 0; }
    void stopObservation() override { }
    void cleanUpRessources() override { }
    // The answer is dropped here. The test calls preoptimize itself, since it has to record what
    // each call returned.
    void processNotification(CFSNotification *notification) override { preoptimize(notification); }

    // Null while the cache is empty. The watcher keeps ownership, so the pointer must not be kept
    // across another preoptimize or flushCache.
    const CFSNotification *held() const { return m_CachedNotification; }
};

// "type folder+name>newFolder+newName fsid/newFsid @seconds after the row's start".
QString describe(const CFSNotification *n, const QDateTime &base)
{
    // Two empty new parts leave a bare ">", so type 8, folder /d/, name a, id 5 at second 2 reads
    // "8 /d/a> 5/0 @2". Later arg calls also scan text already filled in, so names in the rows
    // must not contain a percent sign followed by a digit.
    return QStringLiteral("%1 %2%3>%4%5 %6/%7 @%8")
        .arg(int(n->type))
        .arg(n->path, n->name, n->newPath, n->newName)
        .arg(n->fsid)
        .arg(n->newFsid)
        .arg(base.secsTo(n->time));
}

// "type|path|name|newPath|newName|fsid|seconds after the row's start", or "null".
CFSNotification *parse(const QString &row, const QDateTime &base)
{
    if (row == QLatin1String("null"))
        return nullptr;
    // Empty parts are kept, so "8|/d/|a|||5|1" splits into seven fields with the third and fourth
    // counted from 0 empty. A row needs all six bars, or the at() calls below run past the end.
    const QStringList f = row.split(QLatin1Char('|'));
    // Ownership goes to the caller, which hands the notification straight to preoptimize. newFsid
    // is not set from the row; the expected texts have it as 0.
    CFSNotification *n = new CFSNotification;
    n->type = static_cast<CFSJobTypes::TFSJobType>(f.at(0).toInt());
    n->spaceId = 3;
    n->path = f.at(1);
    n->name = f.at(2);
    n->newPath = f.at(3);
    n->newName = f.at(4);
    // Read as 64 bits, because one row uses 4294967297, which would shrink to 1 in 32 bits.
    n->fsid = f.at(5).toULongLong();
    // A negative offset is allowed and puts the report before the row's start.
    n->time = base.addSecs(f.at(6).toLongLong());
    return n;
}

} // namespace

class TestNotificationCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void preoptimizeAndFlush_data();
    void preoptimizeAndFlush();

private:
    QTemporaryDir m_FilterDir;
};

void TestNotificationCache::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the data rows altogether.
    QVERIFY(m_FilterDir.isValid());
}

// Going by the rows, types 1 and 4 are a folder's creation and deletion, 8 and 10 a file's. Type 2
// is a folder moved in, 6 and 7 a folder moved without and with a new name, 12 and 13 the same for
// a file.
void TestNotificationCache::preoptimizeAndFlush_data()
{
    // Below the watched folder; a trailing "/" makes a folder, "link->x" a symbolic link to the
    // folder x beside the watched one.
    QTest::addColumn<QStringList>("disk");
    QTest::addColumn<QStringList>("inputs");
    // One letter per input: t when it was absorbed into the held notification, f when it was not,
    // which includes a null input.
    QTest::addColumn<QString>("results"); // preoptimize's answers, t or f
    QTest::addColumn<QString>("held"); // after the inputs
    QTest::addColumn<QStringList>("passedOn"); // before the flush
    // Holds only what the flush adds; the test appends it to passedOn before comparing.
    QTest::addColumn<QStringList>("flushed"); // by the flush

    const QStringList none;
    QTest::newRow("same change twice: the later one is kept")
        << none << QStringList {"8|/d/|a|||5|1", "8|/d/|a|||5|2"} << "ft"
        << "8 /d/a> 5/0 @2" << none << QStringList {"8 /d/a> 5/0 @2"};
    // 4294967297 is 2^32 + 1. Compared in 32 bits it would equal the first id, and the second
    // change would be swallowed as a repeat.
    QTest::newRow("ids differing above 32 bits are different changes")
        << none << QStringList {"9|/d/|a|||1|0", "9|/d/|a|||4294967297|0"} << "ff"
        << "9 /d/a> 4294967297/0 @0" << QStringList {"9 /d/a> 1/0 @0"}
        << QStringList {"9 /d/a> 4294967297/0 @0"};
    // Folder x is born at about second 0 and reported at 3600, so it is older than its report, and
    // both ids are 9. The pair becomes one type 6 with the creation's time. It goes out at once,
    // leaving nothing to hold or flush.
    QTest::newRow("folder moved") << QStringList {"b/x/"} << QStringList {"4|/a/|x|||9|0", "1|/b/|x|||9|3600"}
                                  << "ft"
                                  << "" << QStringList {"6 /a/x>/b/x 9/0 @3600"} << none;
    QTest::newRow("folder moved and renamed")
        << QStringList {"b/y/"} << QStringList {"4|/a/|x|||9|0", "1|/b/|y|||9|3600"} << "ft"
        << "" << QStringList {"7 /a/x>/b/y 9/0 @3600"} << none;
    QTest::newRow("file moved") << QStringList {"b/f.txt"}
                                << QStringList {"10|/a/|f.txt|||9|0", "8|/b/|f.txt|||9|3600"} << "ft"
                                << "" << QStringList {"12 /a/f.txt>/b/f.txt 9/0 @3600"} << none;
    QTest::newRow("file moved and renamed")
        << QStringList {"b/g.txt"} << QStringList {"10|/a/|f.txt|||9|0", "8|/b/|g.txt|||9|3600"} << "ft"
        << "" << QStringList {"13 /a/f.txt>/b/g.txt 9/0 @3600"} << none;
    // The creation arrives with an empty folder, yet the merged notification must name "/" as the
    // new one.
    QTest::newRow("moved to the root: the new folder is /")
        << QStringList {"x/"} << QStringList {"4|/a/|x|||9|0", "1||x|||9|3600"} << "ft"
        << "" << QStringList {"6 /a/x>/x 9/0 @3600"} << none;
    QTest::newRow("delete and create in one folder are no move")
        << QStringList {"d/b"} << QStringList {"10|/d/|a|||5|0", "8|/d/|b|||9|3600"} << "ff"
        << "8 /d/b> 9/0 @3600" << QStringList {"10 /d/a> 5/0 @0"} << QStringList {"8 /d/b> 9/0 @3600"};
    // The report lies an hour before the birth of the item on disk, so the item counts as new even
    // though the ids match.
    QTest::newRow("created item not older than its report")
        << QStringList {"b/x/"} << QStringList {"4|/a/|x|||9|0", "1|/b/|x|||9|-3600"} << "ff"
        << "1 /b/x> 9/0 @-3600" << QStringList {"4 /a/x> 9/0 @0"} << QStringList {"1 /b/x> 9/0 @-3600"};
    // With nothing on disk there is no birth time to compare, and equal ids alone do not make a
    // move.
    QTest::newRow("created item gone")
        << none << QStringList {"10|/a/|f|||9|0", "8|/b/|f|||9|3600"} << "ff"
        << "8 /b/f> 9/0 @3600" << QStringList {"10 /a/f> 9/0 @0"} << QStringList {"8 /b/f> 9/0 @3600"};
    // With the cache empty, the birth time is tested as the notification is taken in: born at
    // about 0, reported at 3600, so type 1 is already 2 while held.
    QTest::newRow("folder created long before its report: moved in")
        << QStringList {"b/x/"} << QStringList {"1|/b/|x|||9|3600"} << "f"
        << "2 /b/x> 9/0 @3600" << none << QStringList {"2 /b/x> 9/0 @3600"};
    QTest::newRow("new folder stays created")
        << QStringList {"b/x/"} << QStringList {"1|/b/|x|||9|-3600"} << "f"
        << "1 /b/x> 9/0 @-3600" << none << QStringList {"1 /b/x> 9/0 @-3600"};
    // The same folder and times as in the moved-in row, but the cache is occupied when it arrives,
    // so it stays type 1 through the flush.
    QTest::newRow("folder behind a held notification is not tested")
        << QStringList {"b/x/"} << QStringList {"8|/d/|a|||5|0", "1|/b/|x|||9|3600"} << "ff"
        << "1 /b/x> 9/0 @3600" << QStringList {"8 /d/a> 5/0 @0"} << QStringList {"1 /b/x> 9/0 @3600"};
    // The folder is on disk and older than its report, so a lookup would have turned type 1 into
    // 2. That it still reads 1 shows none was made.
    QTest::newRow("excluded folder: held untested, dropped on the flush")
        << QStringList {".Trash/"} << QStringList {"1|/|.Trash|||9|3600"} << "f"
        << "1 /.Trash> 9/0 @3600" << none << none;
    QTest::newRow("folder outside the space: not looked up, dropped on the flush")
        << QStringList {"../x/"} << QStringList {"1|/../|x|||9|3600"} << "f"
        << "1 /../x> 9/0 @3600" << none << none;
    QTest::newRow("created behind a link out of the space: no move, the delete goes on")
        << QStringList {"../out/x/", "b->out"} << QStringList {"4|/a/|x|||9|0", "1|/b/|x|||9|3600"} << "ff"
        << "1 /b/x> 9/0 @3600" << QStringList {"4 /a/x> 9/0 @0"} << none;
    // Another item's held deletion and an older item that comes elsewhere (the synchroniser's swap
    // or put-back of a file) are two changes, not a move.
    QTest::newRow("file deleted, another older file comes elsewhere: no move")
        << QStringList {"b/g.txt"} << QStringList {"10|/a/|f.txt|||5|0", "8|/b/|g.txt|||9|3600"} << "ff"
        << "8 /b/g.txt> 9/0 @3600" << QStringList {"10 /a/f.txt> 5/0 @0"}
        << QStringList {"8 /b/g.txt> 9/0 @3600"};
    QTest::newRow("file deleted, another older file of its name comes elsewhere: no move")
        << QStringList {"b/f.txt"} << QStringList {"10|/a/|f.txt|||5|0", "8|/b/|f.txt|||9|3600"} << "ff"
        << "8 /b/f.txt> 9/0 @3600" << QStringList {"10 /a/f.txt> 5/0 @0"}
        << QStringList {"8 /b/f.txt> 9/0 @3600"};
    QTest::newRow("folder deleted, another older folder comes elsewhere: no move")
        << QStringList {"b/y/"} << QStringList {"4|/a/|x|||5|0", "1|/b/|y|||9|3600"} << "ff"
        << "1 /b/y> 9/0 @3600" << QStringList {"4 /a/x> 5/0 @0"} << QStringList {"1 /b/y> 9/0 @3600"};
    // Where a notification carries no id, the birth time alone decides.
    QTest::newRow("deletion without an id: the birth time decides")
        << QStringList {"b/f.txt"} << QStringList {"10|/a/|f.txt|||0|0", "8|/b/|f.txt|||9|3600"} << "ft"
        << "" << QStringList {"12 /a/f.txt>/b/f.txt 9/0 @3600"} << none;
    // The merged notification takes its id from the creation, so it reads 0 and not the deletion's
    // 5.
    QTest::newRow("creation without an id: the birth time decides")
        << QStringList {"b/g.txt"} << QStringList {"10|/a/|f.txt|||5|0", "8|/b/|g.txt|||0|3600"} << "ft"
        << "" << QStringList {"13 /a/f.txt>/b/g.txt 0/0 @3600"} << none;
    QTest::newRow("null keeps the held one") << none << QStringList {"8|/d/|a|||5|0", "null"} << "ff"
                                             << "8 /d/a> 5/0 @0" << none << QStringList {"8 /d/a> 5/0 @0"};
    QTest::newRow("flush of an empty cache") << none << none << ""
                                             << "" << none << none;
}

void TestNotificationCache::preoptimizeAndFlush()
{
    QFETCH(QStringList, disk);
    QFETCH(QStringList, inputs);
    QFETCH(QString, results);
    QFETCH(QString, held);
    QFETCH(QStringList, passedOn);
    QFETCH(QStringList, flushed);

    // The watched folder sits one level down, so a row can put an item just outside it.
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString watchPath = top.filePath(QStringLiteral("space"));
    QVERIFY(ArchiverTest::writeSpaceCookie(watchPath, "space-3"));
    // The items are made before base is taken, so a report at 3600 is later than their birth and
    // one at -3600 is earlier.
    for (const QString &item : disk) {
        const QString path = watchPath + QLatin1Char('/') + item;
        const int arrow = item.indexOf(QLatin1String("->"));
        if (arrow > 0) {
            QVERIFY(QFile::link(
                top.filePath(item.mid(arrow + 2)), watchPath + QLatin1Char('/') + item.left(arrow)));
        } else if (item.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
        } else {
            // Opening a file for writing does not create its folder, so the parent has to be made
            // first.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    // The count is compared with this starting value at the end, so only notifications left over
    // from this row can make it differ.
    const int live = CFSNotification::s_Count.loadAcquire();
    // Notification times are whole hours away from the items' birth: no clock race decides a row.
    const QDateTime base = QDateTime::currentDateTimeUtc();
    {
        // Declared before the watcher, which is given a pointer to it, so that it is destroyed
        // after the watcher.
        CFileSystemFilter filters(m_FilterDir.filePath(QStringLiteral("no-default-filter.txt")));
        CCachingWatcher watcher(&filters);
        watcher.setWatcherSettings(
            CWatcherSettings(3, QByteArray("space-3"), watchPath, watchPath, QByteArray(), 51, 0));
        QStringList passed;
        // Declared after the list and the watcher, so it is destroyed first and takes the
        // connection with it. Nothing emitted during the watcher's destruction can then reach the
        // list, also when a failed check returns early.
        QObject receiver;
        // The direct connection runs the lambda inside the emit, so the list is complete when
        // preoptimize or flushCache returns, with no event loop. The receiver has to release what
        // it is sent, and only after describing it.
        QVERIFY(QObject::connect(
            &watcher, &CFSWatcher::newFSNotification, &receiver,
            [&passed, &base](CFSNotification *n) {
                passed << describe(n, base);
                IGuardedEmit::deleteEvent(n);
            },
            Qt::DirectConnection));

        QString answers;
        for (const QString &input : inputs)
            answers += watcher.preoptimize(parse(input, base)) ? QLatin1Char('t') : QLatin1Char('f');
        QCOMPARE(answers, results);
        // An empty cache gives a null QString, which compares equal to the "" in the rows.
        QCOMPARE(watcher.held() ? describe(watcher.held(), base) : QString(), held);
        QCOMPARE(passed, passedOn);

        watcher.flushCache();
        QVERIFY(!watcher.held());
        // The list is not cleared between the two phases, so this also checks that the flush adds
        // its notifications after the earlier ones.
        QCOMPARE(passed, passedOn + flushed);
        // Every notification fed in, merged or copied for the receivers has been released.
        QCOMPARE(CFSNotification::s_Count.loadAcquire(), live);
    }
}

QTEST_GUILESS_MAIN(TestNotificationCache)
#include "tst_notificationcache.moc"
