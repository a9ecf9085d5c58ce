// The GUI event buffer: what a flush sends for each kind of notice and when (a table of notice
// kinds against the flush in which they arrive, the flushes driven by hand as a fake clock), the
// transfer-count rhythm, and the refresh rhythm's handshake with the buffer running in its own
// thread.
#include "app/CGUIRefreshCycle.h"
#include "core/CGUIFileEventBuffer.h"

#include <QtTest>

namespace {

// Every signal of one flush, as text, in the order sent.
class CFlushRecorder : public QObject
{
public:
    // Each connection takes the recorder as its context. While buffer and recorder live in the
    // same thread, the calls are direct: a line is stored before the buffer method that emitted it
    // returns, so a test can read the result without running an event loop. The context also ends
    // the connections when the recorder is destroyed.
    explicit CFlushRecorder(CGUIFileEventBuffer *buffer)
    {
        // The signal handlers below outlive this constructor, so they capture this helper by
        // value; a reference to it would dangle. The copy holds only the recorder's pointer.
        const auto add = [this](const QString &line) { lines << line; };
        connect(buffer, &CGUIFileEventBuffer::doRefreshForModel, this,
            [add](quint32 s, QString p) { add(QStringLiteral("model %1 %2").arg(s).arg(p)); });
        connect(buffer, &CGUIFileEventBuffer::doRefreshForVersionModel, this,
            [add](quint32 s, QString p) { add(QStringLiteral("versions %1 %2").arg(s).arg(p)); });
        connect(buffer, &CGUIFileEventBuffer::doRefreshTrash, this, [add](quint32 s, int n, quint64 b) {
            add(QStringLiteral("trash %1 %2 %3").arg(s).arg(n).arg(b));
        });
        connect(
            buffer, &CGUIFileEventBuffer::doConflictDetected, this, [add](quint32 s, QString p, QString n) {
                // Path and name go in through one two-argument call, which fills both places in a
                // single pass, so a percent sign in the path is not taken for a placeholder. Space
                // 7, "/p/" and "n1" give "conflict 7 /p/n1", with no blank between path and name.
                add(QStringLiteral("conflict %1 %2%3").arg(s).arg(p, n));
            });
        connect(buffer, &CGUIFileEventBuffer::doNameCollisionDetected, this,
            [add](quint32 s, QString p, QString n) {
                add(QStringLiteral("collision %1 %2%3").arg(s).arg(p, n));
            });
        connect(buffer, &CGUIFileEventBuffer::doProcessGUIEvents, this,
            [add] { add(QStringLiteral("process")); });
        connect(
            buffer, &CGUIFileEventBuffer::doUpdateFinished, this, [add] { add(QStringLiteral("finished")); });
        connect(buffer, &CGUIFileEventBuffer::doUpdateMessageCount, this,
            [add](quint32 c) { add(QStringLiteral("count %1").arg(c)); });
        connect(buffer, &CGUIFileEventBuffer::doSetTransferProgress, this,
            [add](QString id, qint64 a, qint64 b, qint64 c) {
                add(QStringLiteral("progress %1 %2 %3 %4").arg(id).arg(a).arg(b).arg(c));
            });
        connect(buffer, &CGUIFileEventBuffer::doTransferMessage, this,
            [add](CTransferManager::TTransferMessage m, QString id, quint32 s, quint32 r, quint32 x) {
                // The message kind is written as its number, so the expected lines hold numbers
                // too: kind 2 for "GV" reads "message 2 GV 7 1 5".
                add(QStringLiteral("message %1 %2 %3 %4 %5").arg(int(m)).arg(id).arg(s).arg(r).arg(x));
            });
        connect(buffer, &CGUIFileEventBuffer::doShowInBrowser, this,
            [add](QString url) { add(QStringLiteral("browser %1").arg(url)); });
        connect(buffer, &CGUIFileEventBuffer::doUpdateEventOutProgress, this,
            [add](quint32 a, quint32 b, quint32 c) {
                add(QStringLiteral("out %1 %2 %3").arg(a).arg(b).arg(c));
            });
        connect(buffer, &CGUIFileEventBuffer::doUpdateEventInProgress, this,
            [add](quint32 a, quint32 b, quint32 c) {
                add(QStringLiteral("in %1 %2 %3").arg(a).arg(b).arg(c));
            });
        connect(
            buffer, &CGUIFileEventBuffer::doRWTransferCounts, this, [add](quint32 u, quint32 d, quint32 r) {
                add(QStringLiteral("counts %1 %2 %3").arg(u).arg(d).arg(r));
            });
    }
    // The lines since the last take, sorted within the hash-ordered part is not needed: the
    // tables below use one key per kind.
    QStringList take()
    {
        // Copying and then clearing makes each take cover only what came after the previous one.
        // The tests rely on this to tell signals sent at once from those of a flush, and one flush
        // from the next.
        QStringList out = lines;
        lines.clear();
        return out;
    }
    QStringList lines;
};

// One notice of a kind, with its payload number.
void notice(CGUIFileEventBuffer &b, const QString &kind, int n)
{
    // One fixed id, so that repeated progress or message notices concern the same transfer and can
    // replace each other. Some kinds ignore n, among them both path kinds and the "in" kinds. A
    // word that matches no branch does nothing, so a new kind used in a table needs a branch here.
    const QString id = QStringLiteral("GV");
    if (kind == "path")
        b.onRefreshDBPathInfo(7, QStringLiteral("/docs/"));
    else if (kind == "empty path")
        b.onRefreshDBPathInfo(7, QString());
    else if (kind == "versions")
        b.onUpdateVersionsByPath(quint32(n), QStringLiteral("/v/"));
    else if (kind == "versions of the path")
        b.onUpdateVersionsByPath(7, QStringLiteral("/docs/"));
    else if (kind == "progress")
        b.onSetTransferProgress(id, 0, 100, n);
    else if (kind == "message")
        b.onTransferMessage(CTransferManager::TTransferMessage(n), id, 7, 1, 5);
    else if (kind == "browser")
        b.onShowInBrowser(QStringLiteral("https://example.invalid/%1").arg(n));
    else if (kind == "count")
        b.onNewMessageCount(quint32(n));
    else if (kind == "trash")
        b.onRefreshTrash(7, n, 1024);
    else if (kind == "conflict")
        b.onConflictDetected(7, QStringLiteral("/p/"), QStringLiteral("n%1").arg(n));
    else if (kind == "collision")
        b.onNameCollisionDetected(7, QStringLiteral("/p/"), QStringLiteral("n%1").arg(n));
    else if (kind == "in started")
        b.onEventInStarted(0);
    else if (kind == "in finished")
        b.onEventInFinished(0);
    else if (kind == "out started")
        b.onEventOutStarted(0);
    else if (kind == "out finished")
        b.onEventOutFinishedTotally(quint32(n));
}

using TCounts = QList<QPair<int, int>>;

} // namespace

class TstGuiEventBuffer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the first test function, so the types are registered
    // before any buffer below is created.
    void initTestCase() { CTransferManager::registerMetaTypes(); }

    // Each row: notices before flush 1 ("a"), between flush 1 and 2 ("b"); what passes at once,
    // and what flushes 1 and 2 send beyond their fixed lines (count, finished, progress bars).
    void mergeTable_data()
    {
        // The rows stream their values by position, so the order of these five columns must match
        // the order of the lists in every row.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("between");
        QTest::addColumn<QStringList>("atOnce");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        const QStringList none;
        // Both notices name the same space and path, so one refresh remains. A path refresh is
        // sent as a model line and a versions line, and the flush then ends with "process"; rows
        // without a path refresh expect no "process".
        QTest::newRow("path twice, one period")
            << QStringList {"path", "path"} << none << none
            << QStringList {"model 7 /docs/", "versions 7 /docs/", "process"} << none;
        // Merging reaches only as far as the flush: the same path reported again afterwards is
        // sent again in full.
        QTest::newRow("path in each period")
            << QStringList {"path"} << QStringList {"path"} << none
            << QStringList {"model 7 /docs/", "versions 7 /docs/", "process"}
            << QStringList {"model 7 /docs/", "versions 7 /docs/", "process"};
        // An empty path yields no model line, no versions line and no "process" either.
        QTest::newRow("empty path leaves no trace")
            << QStringList {"empty path"} << none << none << none << none;
        // The two notices carry spaces 1 and 2 for the same path "/v/". Only space 2 is sent, so
        // here the later notice replaces the earlier one instead of adding a second refresh.
        QTest::newRow("versions: the last space wins")
            << QStringList {"versions", "versions"} << none << none
            << QStringList {"model 2 /v/", "versions 2 /v/", "process"} << none;
        // The two kinds of notice share one entry when space and path agree: a versions notice
        // followed by a path notice for 7 and "/docs/" gives one pair of lines, not two.
        QTest::newRow("path and its versions: read once")
            << QStringList {"versions of the path", "path"} << none << none
            << QStringList {"model 7 /docs/", "versions 7 /docs/", "process"} << none;
        QTest::newRow("versions in each period")
            << QStringList {"versions of the path"} << QStringList {"versions of the path"} << none
            << QStringList {"model 7 /docs/", "versions 7 /docs/", "process"}
            << QStringList {"model 7 /docs/", "versions 7 /docs/", "process"};
        // The payloads are 1 and then 2 for the same id, and only the line ending in 2 is sent.
        QTest::newRow("progress: the last one") << QStringList {"progress", "progress"} << none << none
                                                << QStringList {"progress GV 0 100 2"} << none;
        // Both flushes expect payload 1 because the test numbers the notices of each period from 1
        // again.
        QTest::newRow("progress per period")
            << QStringList {"progress"} << QStringList {"progress"} << none
            << QStringList {"progress GV 0 100 1"} << QStringList {"progress GV 0 100 1"};
        QTest::newRow("message: the last one") << QStringList {"message", "message"} << none << none
                                               << QStringList {"message 2 GV 7 1 5"} << none;
        QTest::newRow("browser: the last, once") << QStringList {"browser", "browser"} << none << none
                                                 << QStringList {"browser https://example.invalid/2"} << none;
        // Expected under "atOnce" and in neither flush: the buffer emits trash notices within the
        // call itself, and the two are not merged even though they are identical.
        QTest::newRow("trash passes at once")
            << QStringList {"trash"} << QStringList {"trash"}
            << QStringList {"trash 7 1 1024", "trash 7 1 1024"} << none << none;
        QTest::newRow("conflict passes at once")
            << QStringList {"conflict"} << none << QStringList {"conflict 7 /p/n1"} << none << none;
        // The only notice comes after the first flush, which shows that passing at once does not
        // depend on that flush still being ahead.
        QTest::newRow("collision passes at once")
            << none << QStringList {"collision"} << QStringList {"collision 7 /p/n1"} << none << none;
    }
    void mergeTable()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, between);
        QFETCH(QStringList, atOnce);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        // The buffer is declared before the recorder and so outlives it; the recorder's
        // connections are gone before the buffer is destroyed.
        CGUIFileEventBuffer buffer;
        CFlushRecorder rec(&buffer);
        // Strips the lines that come regardless of the notices, so that the table lists only what
        // a notice caused. The zero bars are dropped for the first flush only; if the second flush
        // sent them again, they would stay in the list and fail the comparison.
        const auto fixed = [](const QStringList &lines, bool firstFlush) {
            // The lines every flush sends, and the two progress bars of the first.
            QStringList rest;
            for (const QString &l : lines) {
                if (l == QLatin1String("count 0") || l == QLatin1String("finished"))
                    continue;
                if (firstFlush && (l == QLatin1String("out 0 0 0") || l == QLatin1String("in 0 0 0")))
                    continue;
                rest << l;
            }
            return rest;
        };
        QStringList passed;
        // The counter is raised before each call, so the first notice carries 1 and the second 2.
        // This is how the "last one wins" rows tell the two apart.
        int n = 0;
        for (const QString &k : before)
            notice(buffer, k, ++n);
        // Taken before the flush: whatever has been recorded by now was emitted directly by the
        // notice calls. The same step after the second group adds to this list, so "atOnce" holds
        // both periods in order.
        passed << rec.take();
        buffer.onProceedeUpdate();
        const QStringList one = rec.take();
        // The filter below removes "finished", so its arrival has to be checked here, on the
        // unfiltered lines.
        QVERIFY(one.contains(QStringLiteral("finished")));
        n = 0;
        for (const QString &k : between)
            notice(buffer, k, ++n);
        passed << rec.take();
        buffer.onProceedeUpdate();
        const QStringList two = rec.take();
        QCOMPARE(passed, atOnce);
        QCOMPARE(fixed(one, true), first);
        QCOMPARE(fixed(two, false), second);
    }

    void flushOrder()
    {
        CGUIFileEventBuffer buffer;
        CFlushRecorder rec(&buffer);
        buffer.onRefreshDBPathInfo(1, QStringLiteral("/a/"));
        buffer.onUpdateVersionsByPath(1, QStringLiteral("/b/"));
        buffer.onSetTransferProgress(QStringLiteral("G"), 0, 9, 3);
        buffer.onTransferMessage(CTransferManager::TTransferMessage(4), QStringLiteral("G"), 1, 0, 3);
        buffer.onNewMessageCount(12);
        buffer.onShowInBrowser(QStringLiteral("u"));
        buffer.onProceedeUpdate();
        // The whole list is compared, so an extra, missing or moved line fails. Path refreshes
        // come first, then progress, message, count and "finished"; the browser request, the two
        // bars and "process" follow "finished".
        QCOMPARE(rec.take(),
            (QStringList {"model 1 /a/", "versions 1 /a/", "model 1 /b/", "versions 1 /b/",
                "progress G 0 9 3", "message 4 G 1 0 3", "count 12", "finished", "browser u", "out 0 0 0",
                "in 0 0 0", "process"}));
        // An idle period still reports the count and its end, and nothing else.
        buffer.onProceedeUpdate();
        // The message count is kept across flushes and repeated as 12, while the paths, progress,
        // message and browser request were used up by the first flush. The bars stay silent
        // because their values have not changed.
        QCOMPARE(rec.take(), (QStringList {"count 12", "finished"}));
    }

    void packageProgress_data()
    {
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QStringList>("sent");
        // Two start notices make the total 2 and one finish notice makes the done count 1, giving
        // "in 0 2 1".
        QTest::newRow("in: two started, one done")
            << QStringList {"in started", "in started", "in finished"} << QStringList {"in 0 2 1"};
        // As soon as the done count reaches the total, 1 of 1, the bar is sent as zeros; "in 0 1
        // 1" is not expected.
        QTest::newRow("in: all done resets")
            << QStringList {"in started", "in finished"} << QStringList {"in 0 0 0"};
        // The finish notice is second in the list, so it reports 2 packages done after a single
        // start notice. The bar goes back to zeros instead of showing more done than started.
        QTest::newRow("out: more done than announced")
            << QStringList {"out started", "out finished"} << QStringList {"out 0 0 0"};
        // The finish notice is fourth in the list and therefore reports 4 done after three start
        // notices, which again brings the bar back to zeros.
        QTest::newRow("out: one of three") << QStringList {"out started", "out started", "out started",
            "out finished"} << QStringList {"out 0 0 0"};
    }
    void packageProgress()
    {
        QFETCH(QStringList, notices);
        QFETCH(QStringList, sent);
        CGUIFileEventBuffer buffer;
        CFlushRecorder rec(&buffer);
        buffer.onProceedeUpdate(); // the first flush sends both bars; from now on only changes
        rec.take();
        // The number belongs to the position in the list and not to the kind. It matters for "out
        // finished", which passes it on as the count of packages done.
        int n = 0;
        for (const QString &k : notices)
            notice(buffer, k, ++n);
        buffer.onProceedeUpdate();
        // Every bar line of the flush is collected, in both directions, so a line for the
        // direction that had no notices would fail the comparison as well.
        QStringList bars;
        for (const QString &l : rec.take())
            if (l.startsWith(QLatin1String("in ")) || l.startsWith(QLatin1String("out ")))
                bars << l;
        QCOMPARE(bars, sent);
    }

    void outFinishedTotally()
    {
        CGUIFileEventBuffer buffer;
        CFlushRecorder rec(&buffer);
        // The totals come in one call and the finish counts add up: 4 of 10 is shown as "out 0 10
        // 4", and 6 more make 10 of 10, which resets the bar. The incoming total of 3 is there to
        // show that the two directions are counted apart.
        buffer.onEventOutStartedTotally(10);
        buffer.onEventOutFinishedTotally(4);
        buffer.onEventInStartedTotally(3);
        buffer.onProceedeUpdate();
        QVERIFY(rec.take().contains(QStringLiteral("out 0 10 4")));
        buffer.onEventOutFinishedTotally(6);
        buffer.onProceedeUpdate();
        // This is only the second flush, too early for the reset after three flushes without
        // uploads, so the zeros come from the finish counts reaching the total.
        QVERIFY(rec.take().contains(QStringLiteral("out 0 0 0")));
    }

    // The packages-sent bar returns to idle once no upload has been queued for three flushes,
    // whether or not a finish notice came; while uploads are queued it keeps its count.
    // Steps: "total N" (counted at start), "queued N" (the reader-writer's upload count),
    // "done N" (finish notice), "flush"; each flush yields its "out" line or "-".
    void outBarEndsWithTheUploads_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sent");
        // No upload count is ever given, so the idle flushes are counted from the first one. Flush
        // 1 shows the total, flush 2 has no change, flush 3 resets the bar, and flush 4 has
        // nothing left to report.
        QTest::newRow("counted, never queued") << QStringList {"total 1", "flush", "flush", "flush", "flush"}
                                               << QStringList {"out 0 1 0", "-", "out 0 0 0", "-"};
        // The flush made while one upload is queued does not count as idle. After "queued 0" two
        // flushes are silent and the third sends the zeros, although no "done" step came.
        QTest::newRow("file content sent without notice")
            << QStringList {"flush", "total 1", "queued 1", "flush", "queued 0", "flush", "flush", "flush"}
            << QStringList {"out 0 0 0", "out 0 1 0", "-", "-", "out 0 0 0"};
        // The bar stands at 1 of 2 when the queue empties, so the finish counts alone would never
        // complete it; the third idle flush clears it.
        QTest::newRow("one of two finished, the other failed") << QStringList {"flush", "total 2", "queued 2",
            "flush", "done 1", "queued 1", "flush", "queued 0", "flush", "flush",
            "flush"} << QStringList {"out 0 0 0", "out 0 2 0", "out 0 2 1", "-", "-", "out 0 0 0"};
        // Five flushes pass with one upload queued, more than the three that would end an idle
        // bar. The total is sent once and no reset follows.
        QTest::newRow("busy keeps the count")
            << QStringList {"flush", "total 1", "queued 1", "flush", "flush", "flush", "flush", "flush"}
            << QStringList {"out 0 0 0", "out 0 1 0", "-", "-", "-", "-"};
    }
    void outBarEndsWithTheUploads()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sent);
        CGUIFileEventBuffer buffer;
        CFlushRecorder rec(&buffer);
        QStringList seen;
        for (const QString &step : steps) {
            const QStringList parts = step.split(QLatin1Char(' '));
            // A step without a number, here "flush", gives 0, and the flush branch does not use
            // it.
            const quint32 n = parts.size() > 1 ? parts.at(1).toUInt() : 0;
            if (parts.first() == QLatin1String("total")) {
                buffer.onEventOutStartedTotally(n);
            } else if (parts.first() == QLatin1String("queued")) {
                buffer.onRWTransferCounts(n, 0);
            } else if (parts.first() == QLatin1String("done")) {
                buffer.onEventOutFinishedTotally(n);
            } else {
                buffer.onProceedeUpdate();
                // A flush without an "out" line still adds a "-", so the position in the list is
                // the number of the flush and the expected lists can state exactly when a reset
                // happens.
                QString line = QStringLiteral("-");
                for (const QString &l : rec.take())
                    if (l.startsWith(QLatin1String("out ")))
                        line = l;
                seen << line;
            }
        }
        QCOMPARE(seen, sent);
    }

    // The counts by flush: idle directions report every third flush; busy ones every flush.
    void transferCountRhythm_data()
    {
        QTest::addColumn<TCounts>("counts");
        QTest::addColumn<QStringList>("sent");
        using C = TCounts;
        // Both directions are idle and fall due together, in flushes 3 and 6.
        QTest::newRow("idle from the start") << C {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
            {0, 0}} << QStringList {"-", "-", "counts 0 0 3", "-", "-", "counts 0 0 3"};
        // Upload is busy in flush 1 and reported at once. Download, idle from the start, is due in
        // flush 3; upload, idle since flush 2, is due in flush 4. The last number is 1 where only
        // upload is due, 2 where only download is, and 3 where both are.
        QTest::newRow("upload drops from 5") << C {{5, 0}, {0, 0}, {0, 0},
            {0, 0}} << QStringList {"counts 5 0 1", "-", "counts 0 0 2", "counts 0 0 1"};
        // Download is reported in each flush. In the third one the idle upload direction falls due
        // as well, and the last number changes from 2 to 3.
        QTest::newRow("downloads busy")
            << C {{0, 2}, {0, 2}, {0, 1}} << QStringList {"counts 0 2 2", "counts 0 2 2", "counts 0 1 3"};
    }
    void transferCountRhythm()
    {
        // The alias is needed here: the comma inside the pair type would otherwise split the
        // macro's arguments.
        QFETCH(TCounts, counts);
        QFETCH(QStringList, sent);
        CGUIFileEventBuffer buffer;
        CFlushRecorder rec(&buffer);
        QStringList seen;
        for (const auto &c : counts) {
            // The counts are given anew before every flush, so each pair in the row stands for
            // exactly one flush.
            buffer.onRWTransferCounts(quint32(c.first), quint32(c.second));
            buffer.onProceedeUpdate();
            QString line = QStringLiteral("-");
            for (const QString &l : rec.take())
                if (l.startsWith(QLatin1String("counts")))
                    line = l;
            seen << line;
        }
        QCOMPARE(seen, sent);
    }

    // The rhythm: one batch per tick, the next only after the report; a lost report does not
    // stop refreshing for good. Ticks by hand (the fake clock).
    void rhythmWaitsForTheReport()
    {
        CGUIFileEventBuffer buffer;
        CGUIRefreshCycle cycle(&buffer);
        // Must come before the first tick: it ties the cycle's request to the buffer's flush and
        // the buffer's report back to the cycle. The cycle is not started here, so only the calls
        // below make it tick.
        cycle.connectBuffer();
        QSignalSpy asked(&cycle, &CGUIRefreshCycle::doBufferRefresh);
        QSignalSpy finished(&buffer, &CGUIFileEventBuffer::doUpdateFinished);
        cycle.onTick();
        QCOMPARE(asked.count(), 1);
        QVERIFY(cycle.isWaitingForReport());
        cycle.onTick(); // the flush has not reported yet
        QCOMPARE(asked.count(), 1);
        QTRY_COMPARE(finished.count(), 1); // queued: flushes in the event loop
        // Waited for separately, since the spy's seeing the signal does not by itself mean that
        // the cycle has already handled the report.
        QTRY_VERIFY(!cycle.isWaitingForReport());
        cycle.onTick();
        QCOMPARE(asked.count(), 2);
        QTRY_VERIFY(!cycle.isWaitingForReport());

        // A report that never comes: asked again after the missed ticks.
        QVERIFY(disconnect(
            &buffer, &CGUIFileEventBuffer::doUpdateFinished, &cycle, &CGUIRefreshCycle::onGuiBufferFinished));
        // This tick sends the third request and begins a new wait, which can no longer be ended by
        // a report.
        cycle.onTick();
        QCOMPARE(asked.count(), 3);
        // Runs one tick fewer than the limit, and none of them may ask again. The tick after the
        // loop is the one that reaches cMaxMissedTicks and sends the fourth request.
        for (int i = 1; i < CGUIRefreshCycle::cMaxMissedTicks; ++i)
            cycle.onTick();
        QCOMPARE(asked.count(), 3);
        cycle.onTick();
        QCOMPARE(asked.count(), 4);
    }

    // Producers in threads of their own, the buffer in its thread: nothing is lost between two
    // flushes, and each distinct path arrives once per batch it was reported in.
    void threadedProducersLoseNothing()
    {
        // On the heap because the test deletes it by hand, after the cycle has stopped and the
        // buffer is back in this thread.
        CGUIFileEventBuffer *buffer = new CGUIFileEventBuffer;
        CGUIRefreshCycle cycle(buffer);
        QSet<QString> seen;
        int batches = 0;
        // The queued connection runs the handler in the test's thread, so the set and the batch
        // counter need no lock. Both handlers are connected before the start, so no early batch is
        // missed. The set counts distinct paths, not how often each one arrived.
        connect(
            buffer, &CGUIFileEventBuffer::doRefreshForModel, this,
            [&seen](quint32, QString p) { seen.insert(p); }, Qt::QueuedConnection);
        connect(
            buffer, &CGUIFileEventBuffer::doUpdateFinished, this, [&batches] { ++batches; },
            Qt::QueuedConnection);
        // A short interval, in milliseconds, lets flushes fall between the producers' notices
        // instead of after all of them.
        cycle.timer().setInterval(5);
        QVERIFY(cycle.start());
        const int producers = 4;
        const int perProducer = 2000;
        QList<QThread *> threads;
        for (int p = 0; p < producers; ++p) {
            // The producers never call the buffer directly: each notice is posted as an event and
            // handled in the buffer's own thread. Producer and loop numbers make every path
            // unique, so 4 producers with 2000 notices each give 8000 paths.
            QThread *t = QThread::create([buffer, p] {
                for (int i = 0; i < perProducer; ++i)
                    QMetaObject::invokeMethod(buffer, "onRefreshDBPathInfo", Qt::QueuedConnection,
                        Q_ARG(quint32, 1), Q_ARG(QString, QStringLiteral("/p%1/%2/").arg(p).arg(i)));
            });
            threads << t;
            t->start();
        }
        for (QThread *t : threads) {
            // A thread object may be deleted only after its thread has ended. The end of a
            // producer means that its notices are posted, not that they have been flushed.
            QVERIFY(t->wait(60000));
            delete t;
        }
        // Waiting here runs this thread's event loop, which delivers the queued handler calls;
        // without it the set would not grow.
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), producers * perProducer, 60000);
        QVERIFY(batches >= 1);
        cycle.stop();
        // Stopping has to hand the buffer back to this thread, because an object should be deleted
        // in the thread it belongs to, or once that thread has ended.
        QCOMPARE(buffer->thread(), QThread::currentThread());
        delete buffer;
    }
};

// Starts the tests with a core application and no GUI, which is enough for the event loop that the
// queued connections need.
QTEST_GUILESS_MAIN(TstGuiEventBuffer)
#include "tst_guieventbuffer.moc"
