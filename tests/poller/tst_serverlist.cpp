// The log poller's server list: poll and statistics waits (after polls, after
// sync now, with values out of range), the order of a poll cycle over several
// servers and the priority queue, additions and removals of spaces, the walks,
// the depot figures of statistics answers and the "not found" verdict.
#include "ReaderWriter/ReaderWriter/CServerList.h"
#include "TestSupport.h"

#include <QtTest>

#include <limits>

namespace {

// Checks the timing, ordering and bookkeeping of the log poller's server list without a network or
// a real clock: times are plain millisecond numbers handed in by each test. A small text notation
// is turned into a filled list, the list is asked for waits, spaces or verdicts at a chosen time,
// and the answers are compared as numbers or id lists. Some tests address a single server entry,
// others the whole list, which picks among its servers. Order matters in many places, because the
// list keeps state between calls: last poll times, sync now, the priority queue, errors and walk
// positions.
const qint64 cNow = 1000000;

// The address of a space on the server with the key: own-protocol spaces carry
// their server-side id (local id + 1000) as user name.
CTransferUrl2 spaceUrlFor(const QString &key, quint32 spaceID)
{
    QString text = key;
    const int at = text.indexOf(QLatin1String("://")) + 3;
    const QString user
        = key.startsWith(QLatin1String("dav")) ? QStringLiteral("user") : QString::number(spaceID + 1000);
    text.insert(at, user + QLatin1String(":pw@"));
    return CTransferUrl2(text + QLatin1String("/space") + QString::number(spaceID));
}

// The position "0:0" is handed in for WebDAV spaces as well; the tests that look at positions set
// their own or go through fillForPolling().
CLogSpaceEntry spaceFor(const QString &key, quint32 spaceID)
{
    return CLogSpaceEntry(spaceID, QStringLiteral("0:0"), spaceUrlFor(key, spaceID));
}

// Servers written as "key=1,3 key=5": a prefix "~" marks a server polled at
// cNow, "^" one whose statistics were requested at cNow, "!" an unreachable
// one; a space "-5" is no longer active in this cycle.
CServerList makeList(const QString &description, quint64 pollIntervall = 60000)
{
    // The interval applies to every server of the text and the statistics factor is fixed at 5, so
    // with the default interval statistics are due every 60000 * 5 = 300000 ms. An empty text
    // gives an empty list, and the interval is then not used at all.
    CServerList list;
    for (const QString &item : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString key = item.section(QLatin1Char('='), 0, 0);
        bool touchLog = false, touchStatistic = false, unreachable = false;
        while (!key.isEmpty() && QStringLiteral("~^!").contains(key.at(0))) {
            touchLog |= key.at(0) == QLatin1Char('~');
            touchStatistic |= key.at(0) == QLatin1Char('^');
            unreachable |= key.at(0) == QLatin1Char('!');
            key.remove(0, 1);
        }
        for (const QString &idText : item.section(QLatin1Char('='), 1).split(QLatin1Char(','))) {
            const bool inactive = idText.startsWith(QLatin1Char('-'));
            const quint32 id = idText.mid(inactive ? 1 : 0).toUInt();
            // The first id of an item creates the server through insert(), the following ones join
            // it through append(), which refuses an unknown key.
            const bool added = list.contains(key) ? list.append(key, spaceFor(key, id))
                                                  : list.insert(key, pollIntervall, 5, spaceFor(key, id));
            // QVERIFY cannot be used here, as it returns without a value from a function that must
            // return a list. qFail() records the failure but does not stop, so the list is still
            // built to the end.
            if (!added)
                QTest::qFail(qPrintable(QLatin1String("space not added: ") + idText), __FILE__, __LINE__);
            if (inactive)
                list.setSpaceActive(id, false);
        }
        if (touchLog)
            list.touchLog(key, cNow);
        if (touchStatistic)
            list.touchStatistic(key, cNow);
        // Reachability is set through one of the server's spaces, not through its key; the first
        // space stands for the whole server.
        if (unreachable)
            list.setServerReachableBySpaceID(list.getServer(key).getAllSpaceIDs().value(0), false);
    }
    return list;
}

// Keeps the order of the spaces, which the cycle tests rely on: they compare sequences, not sets.
QList<quint32> idsOf(const QList<CLogSpaceEntry> &spaces)
{
    QList<quint32> ids;
    for (const CLogSpaceEntry &space : spaces)
        ids.append(space.getSpaceID());
    return ids;
}

// Skipping empty parts makes an empty text an empty list. Without it the split would yield one
// empty part, which toUInt() turns into the id 0.
QList<quint32> idList(const QString &text)
{
    QList<quint32> ids;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.append(part.toUInt());
    return ids;
}

} // namespace

// The class has no members and no init or cleanup slot: every test builds its own list or server
// entry, so the tests don't depend on the order in which they run. Qt Test calls a slot once for
// each row of the slot with the same name and the ending _data.
class TstServerList : public QObject
{
    Q_OBJECT

private slots:
    void pollWait_data();
    void pollWait();
    void statisticWait_data();
    void statisticWait();
    void syncNowMakesDue();
    void listWaits_data();
    void listWaits();
    void cycleOrder_data();
    void cycleOrder();
    void leftOversGoFirst();
    void addAndRemove();
    void spaceCursor();
    void webDAVWalk();
    void serverSideIDs();
    void depotFigures();
    void notFoundSpreadOverTime();
    void failuresKeepPolling();
    void intervallFromSettings_data();
    void intervallFromSettings();
    void fillForPolling_data();
    void fillForPolling();
    void unusableAddressToldOnce_data();
    void unusableAddressToldOnce();
};

void TstServerList::pollWait_data()
{
    // The values in the rows are cast because Qt Test checks each one against the type of its
    // column at run time; a plain int in a qint64 column would abort the test. A "last" of -1
    // stands for a server that has not been polled, since 0 is a valid time here.
    QTest::addColumn<quint64>("intervall");
    QTest::addColumn<double>("factor");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("wait");

    // NaN needs a row of its own because every ordered comparison with it is false, so a simple
    // clamp can let it through. Unusable factors count as 1 and are not moved to the nearest
    // limit: infinity gives 60000 where 1e6 gives 600000, and -2 gives 60000 where 1e-9 gives
    // 15000.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const quint64 huge = std::numeric_limits<quint64>::max();
    QTest::newRow("never polled") << quint64(60000) << 1.0 << qint64(-1) << cNow << qint64(0);
    QTest::newRow("half way") << quint64(60000) << 1.0 << qint64(0) << qint64(30000) << qint64(30000);
    QTest::newRow("quarter factor due") << quint64(60000) << 0.25 << qint64(0) << qint64(30000) << qint64(0);
    QTest::newRow("exactly due") << quint64(60000) << 1.0 << qint64(0) << qint64(60000) << qint64(0);
    QTest::newRow("long overdue") << quint64(60000) << 1.0 << qint64(0) << qint64(1) * 1000 * 3600 * 48
                                  << qint64(0);
    // The clock went back: the plain formula would give 60000 - (0 - 1000000) = 1060000. The wait
    // is limited to one interval, so a clock change can't hold a server back for longer than that.
    QTest::newRow("last after now waits one span at most")
        << quint64(60000) << 1.0 << cNow << qint64(0) << qint64(60000);
    // The interval is raised to 1000 before the elapsed time is taken off: 1000 - 400 = 600.
    QTest::newRow("interval 0 clamped") << quint64(0) << 1.0 << qint64(0) << qint64(400) << qint64(600);
    QTest::newRow("interval beyond a day clamped")
        << huge << 1.0 << qint64(0) << qint64(0) << qint64(CLogServerEntry::cMaxPollIntervall);
    // Truncated to 32 bits the product of these would be negative: never "due forever" nor "never".
    QTest::newRow("largest span still a timer's int")
        << huge << 1e300 << qint64(0) << qint64(0)
        << qint64(CLogServerEntry::cMaxPollIntervall * CLogServerEntry::cMaxPollIntervallFactor);
    QTest::newRow("factor NaN taken as 1")
        << quint64(60000) << nan << qint64(0) << qint64(0) << qint64(60000);
    QTest::newRow("factor infinite taken as 1")
        << quint64(60000) << inf << qint64(0) << qint64(0) << qint64(60000);
    QTest::newRow("factor negative taken as 1")
        << quint64(60000) << -2.0 << qint64(0) << qint64(0) << qint64(60000);
    // The two clamped rows show the range of the factor: 15000 / 60000 = 0.25 at the low end and
    // 600000 / 60000 = 10 at the high end.
    QTest::newRow("factor tiny clamped") << quint64(60000) << 1e-9 << qint64(0) << qint64(0) << qint64(15000);
    QTest::newRow("factor large clamped")
        << quint64(60000) << 1e6 << qint64(0) << qint64(0) << qint64(600000);
}

void TstServerList::pollWait()
{
    QFETCH(quint64, intervall);
    QFETCH(double, factor);
    QFETCH(qint64, last);
    QFETCH(qint64, now);
    QFETCH(qint64, wait);

    CLogServerEntry server(QStringLiteral("qv2://a.example:8080"), intervall, 5);
    server.setPollIntervallFactor(factor);
    // Without a touch the entry keeps its initial state, in which it is due at once whatever the
    // interval is.
    if (last >= 0)
        server.touchLog(last);
    QCOMPARE(server.getServerPollIntervall(now), wait);
    // Checked for every row, whatever wait it expects: the interval after the factor has to stay
    // within these limits, and the upper one matters because Qt timers take their interval as an
    // int.
    QVERIFY(server.getEffectivePollIntervall() >= qint64(CLogServerEntry::cMinPollIntervall));
    QVERIFY(server.getEffectivePollIntervall() <= std::numeric_limits<int>::max());
}

void TstServerList::statisticWait_data()
{
    QTest::addColumn<quint64>("intervall");
    QTest::addColumn<quint16>("factor");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("wait");

    // The wait is the poll interval times the factor, less the time since the last request: 60000
    // * 5 - 100000 = 200000. At 300000 nothing is left and the statistics are due.
    QTest::newRow("never requested") << quint64(60000) << quint16(5) << qint64(-1) << cNow << qint64(0);
    QTest::newRow("every fifth poll interval")
        << quint64(60000) << quint16(5) << qint64(0) << qint64(100000) << qint64(200000);
    QTest::newRow("due") << quint64(60000) << quint16(5) << qint64(0) << qint64(300000) << qint64(0);
    QTest::newRow("factor 0 clamped to 1")
        << quint64(60000) << quint16(0) << qint64(0) << qint64(30000) << qint64(30000);
    // The low 32 bits of 2^32 * 5 are 0: "due at every cycle" without the clamp.
    QTest::newRow("wide interval does not wrap") << (quint64(1) << 32) << quint16(5) << qint64(0) << qint64(0)
                                                 << qint64(CLogServerEntry::cMaxPollIntervall * 5);
    // Both values are in range for their types, yet the product of the clamped interval and 65535
    // is far too long for a timer, so the product has a limit of its own besides that of the
    // interval.
    QTest::newRow("largest product capped")
        << std::numeric_limits<quint64>::max() << std::numeric_limits<quint16>::max() << qint64(0)
        << qint64(0) << CLogServerEntry::cMaxStatisticIntervall;
}

void TstServerList::statisticWait()
{
    QFETCH(quint64, intervall);
    QFETCH(quint16, factor);
    QFETCH(qint64, last);
    QFETCH(qint64, now);
    QFETCH(qint64, wait);

    // If the 0.25 set below did count, the span would be 75000 instead of 300000, and the row
    // asked at 100000 would be due instead of waiting another 200000.
    CLogServerEntry server(QStringLiteral("qv2://a.example:8080"), intervall, factor);
    // The poll factor does not apply to statistics.
    server.setPollIntervallFactor(0.25);
    if (last >= 0)
        server.touchStatistic(last);
    QCOMPARE(server.getStatisticIntervall(now), wait);
    QVERIFY(server.getStatisticIntervall(now) <= std::numeric_limits<int>::max());
}

void TstServerList::syncNowMakesDue()
{
    CLogServerEntry server(QStringLiteral("qv2://a.example:8080"), 60000, 5);
    server.touchLog(cNow);
    server.touchStatistic(cNow);
    // Shows that the statistics really wait before sync now, so that the 0 further down is due to
    // sync now and not to a server that was due anyway.
    QCOMPARE(server.getStatisticIntervall(cNow), qint64(300000));

    server.syncNow();
    QVERIFY(server.isSyncNowActive());
    // Polling started during sync now does not push the server back.
    server.touchLog(cNow);
    // The touch at the top of the test is forgotten and the one during sync now is not recorded,
    // so the server still counts as not polled.
    QCOMPARE(server.getLastLog(), CLogServerEntry::cNoTime);
    QCOMPARE(server.getStatisticIntervall(cNow), qint64(0));
    QCOMPARE(server.getServerPollIntervall(cNow), qint64(0));
    // Sync now works once: by the end of the calls above it is over, and the next touchLog()
    // counts again. Asked 1000 ms after that touch, the wait is 60000 - 1000 = 59000.
    QVERIFY(!server.isSyncNowActive());

    server.touchLog(cNow);
    QCOMPARE(server.getServerPollIntervall(cNow + 1000), qint64(59000));

    // Activating a space asks its server for sync now.
    CServerList list = makeList(QStringLiteral("~qv2://a.example=1 ~qv2://b.example=2"));
    QVERIFY(!list.isSyncNowActive());
    QVERIFY(list.setSpaceActive(2, true));
    QVERIFY(list.isSyncNowActive());
    QVERIFY(!list.getServer(QStringLiteral("qv2://a.example")).isSyncNowActive());
    // Both servers were touched at cNow and would normally be due again at 1060000. Only the
    // server of space 2 was asked for sync now, so only its space comes back; collecting the
    // spaces also uses the sync now up, as the next check shows.
    QCOMPARE(idsOf(list.getAllSpacesForLog(cNow)), QList<quint32>({2}));
    QVERIFY(!list.isSyncNowActive());
}

void TstServerList::listWaits_data()
{
    QTest::addColumn<QString>("servers");
    QTest::addColumn<quint64>("intervall");
    QTest::addColumn<double>("factor");
    QTest::addColumn<qint64>("minimumPoll");
    QTest::addColumn<qint64>("statistic");

    // With no server there is no entry that knows an interval, so 60000 and 300000 are the list's
    // own values. They keep an empty list from being asked again at once.
    QTest::newRow("no servers") << QString() << quint64(60000) << 1.0 << qint64(60000) << qint64(300000);
    // A server that is due has a wait of 0, but the list answers at least 1000, so a timer started
    // with it cannot fire without a pause. Among several servers the shortest wait counts, as the
    // next row shows.
    QTest::newRow("all due: at least 1000")
        << QStringLiteral("qv2://a=1 qv2://b=2") << quint64(60000) << 1.0 << qint64(1000) << qint64(1000);
    QTest::newRow("one due, one waiting")
        << QStringLiteral("~^qv2://a=1 qv2://b=2") << quint64(60000) << 1.0 << qint64(1000) << qint64(1000);
    QTest::newRow("all waiting") << QStringLiteral("~^qv2://a=1 ~^davs://b=2") << quint64(60000) << 1.0
                                 << qint64(60000) << qint64(300000);
    // No server here was touched, so the poll is due. WebDAV servers are not asked for statistics,
    // and the answer is the same 300000 as for an empty list instead of 1000.
    QTest::newRow("statistics over WebDAV servers only")
        << QStringLiteral("dav://a=1 davs://b=2") << quint64(60000) << 1.0 << qint64(1000) << qint64(300000);
    QTest::newRow("quarter factor") << QStringLiteral("~^qv2://a=1") << quint64(60000) << 0.25
                                    << qint64(15000) << qint64(300000);
    // The interval is raised to 1000 first and multiplied afterwards: 1000 * 5 = 5000 for the
    // statistics, not 0.
    QTest::newRow("interval 0 from settings")
        << QStringLiteral("~^qv2://a=1") << quint64(0) << 1.0 << qint64(1000) << qint64(5000);
    QTest::newRow("interval out of range")
        << QStringLiteral("~^qv2://a=1") << std::numeric_limits<quint64>::max() << 1.0
        << qint64(CLogServerEntry::cMaxPollIntervall) << qint64(CLogServerEntry::cMaxPollIntervall * 5);
}

void TstServerList::listWaits()
{
    QFETCH(QString, servers);
    QFETCH(quint64, intervall);
    QFETCH(double, factor);
    QFETCH(qint64, minimumPoll);
    QFETCH(qint64, statistic);

    CServerList list = makeList(servers, intervall);
    // Set on the list after the servers are in it: the row with the quarter factor expects it to
    // reach a server already listed. The statistics keep their 300000 in that row.
    list.setPollIntervallFactor(factor);
    QCOMPARE(list.getMinimumPollInterval(cNow), minimumPoll);
    QCOMPARE(list.getStatisticIntervall(cNow), statistic);
    // An empty list counts as failed altogether, while fresh spaces have no error. Callers thus
    // get true without a single request having failed.
    QCOMPARE(list.allSpacesFailed(), servers.isEmpty());
    if (servers.isEmpty())
        QVERIFY(list.getAllSpacesForLog(cNow).isEmpty());
}

void TstServerList::cycleOrder_data()
{
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QString>("cycle");

    QTest::newRow("list order") << QStringLiteral("qv2://a=1,3,5,7") << QString()
                                << QStringLiteral("1,3,5,7");
    // Each queued id swaps places with whatever stands at the next front position. From 1,3,5,7
    // the 7 changes with the 1, giving 7,3,5,1; the 3 already stands in second place. The
    // displaced 1 ends up where the 7 was and is not moved down by one.
    QTest::newRow("queued first, displaced swapped")
        << QStringLiteral("qv2://a=1,3,5,7") << QStringLiteral("7,3") << QStringLiteral("7,3,5,1");
    // The unknown 42 takes no place: 3 still goes to the second position, as if 42 were not
    // queued.
    QTest::newRow("queued id of a removed space")
        << QStringLiteral("qv2://a=1,3,5,7") << QStringLiteral("7,42,3") << QStringLiteral("7,3,5,1");
    QTest::newRow("servers in insertion order")
        << QStringLiteral("qv2://a=1,5 davs://b=3,7") << QString() << QStringLiteral("1,5,3,7");
    // The queue works on the joined list of all servers, so a swap may break up the block of a
    // server: from 1,5,3,7 the 7 changes with the 1 of the other server.
    QTest::newRow("queue across servers")
        << QStringLiteral("qv2://a=1,5 davs://b=3,7") << QStringLiteral("7") << QStringLiteral("7,5,3,1");
    // Being queued gives a space precedence but does not make its server due: 3 is left out until
    // the server's interval is over.
    QTest::newRow("waiting server left out")
        << QStringLiteral("qv2://a=1,5 ~davs://b=3,7") << QStringLiteral("3") << QStringLiteral("1,5");
    QTest::newRow("unreachable server left out")
        << QStringLiteral("!qv2://a=1,5 davs://b=3,7") << QString() << QStringLiteral("3,7");
    QTest::newRow("spaces done this cycle left out")
        << QStringLiteral("qv2://a=1,-5 davs://b=-3,9 qv2://c=-4") << QString() << QStringLiteral("1,9");
    QTest::newRow("nothing due") << QStringLiteral("~qv2://a=1 ~dav://b=2") << QString() << QString();
}

void TstServerList::cycleOrder()
{
    QFETCH(QString, servers);
    QFETCH(QString, queue);
    QFETCH(QString, cycle);

    CServerList list = makeList(servers);
    // The queue takes ids without asking whether the list holds such a space. 42 goes in and, as
    // the last check expects, is still there after the cycle was put together.
    for (quint32 id : idList(queue))
        list.insertIntoPrioQueue(id);
    QCOMPARE(idsOf(list.getAllSpacesForLog(cNow)), idList(cycle));
    // The queue stays as it was.
    QCOMPARE(list.getPriorityQueue(), idList(queue));
}

void TstServerList::leftOversGoFirst()
{
    CServerList list = makeList(QStringLiteral("qv2://a=1,2 dav://b=3,4"));
    // A cycle that reached 1 and 3 only.
    list.setSpaceActive(1, false);
    list.setSpaceActive(3, false);
    list.setAllActive();
    // setAllActive() ends a cycle: the spaces still active, here 2 and 4, were not reached and are
    // queued before all are made active again. Clearing the flags first would lose who was left
    // over.
    QCOMPARE(list.getPriorityQueue(), QList<quint32>({2, 4}));
    // From 1,2,3,4 the 2 changes with the 1 (2,1,3,4), then the 4 with the 1 (2,4,3,1).
    QCOMPARE(idsOf(list.getAllSpacesForLog(cNow)), QList<quint32>({2, 4, 3, 1}));
    // Again: nothing is queued twice.
    list.setAllActive();
    // This time no space was marked as done, so all four count as left over: 1 and 3 are added at
    // the end, while 2 and 4 keep their places. The explicit request for 2 changes nothing either.
    list.insertIntoPrioQueue(2);
    QCOMPARE(list.getPriorityQueue(), QList<quint32>({2, 4, 1, 3}));
    list.clear();
    QVERIFY(list.isEmpty());
    QVERIFY(list.getPriorityQueue().isEmpty());
}

void TstServerList::addAndRemove()
{
    const QString a = QStringLiteral("qv2://a.example:8080");
    const QString b = QStringLiteral("davs://b.example");
    CServerList list;
    QVERIFY(list.insert(a, 60000, 5, spaceFor(a, 1)));
    QVERIFY(list.append(a, spaceFor(a, 2)));
    QVERIFY(list.insert(b, 60000, 5, spaceFor(b, 3)));
    // Keys are compared exactly.
    QVERIFY(!list.contains(QStringLiteral("QV2://a.example:8080")));
    QVERIFY(!list.append(QStringLiteral("QV2://a.example:8080"), spaceFor(a, 4)));
    // A space lies on one server only, and 0 is no space.
    QVERIFY(!list.append(b, spaceFor(b, 1)));
    // The new key is refused together with its space: the count below is still 2, so no server
    // without spaces is left behind.
    QVERIFY(!list.insert(QStringLiteral("qv2://c.example"), 60000, 5, spaceFor(a, 2)));
    QVERIFY(!list.append(a, spaceFor(a, 0)));
    QCOMPARE(list.count(), 2);
    // An existing key gets the space instead of a second entry.
    QVERIFY(list.insert(b, 1000, 1, spaceFor(b, 5)));
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.getServer(b).getAllSpaceIDs(), QList<quint32>({3, 5}));

    QVERIFY(list.setLogPosition(2, QStringLiteral("3:120")));
    QCOMPARE(list.getEntryForSpaceID(2).getLogPosition(), QStringLiteral("3:120"));
    QCOMPARE(list.getEntryForSpaceID(2).getSpaceURL().getUserName(), QStringLiteral("1002"));
    // An unknown id gives an entry with the id 0 instead of an error. This works only because 0 is
    // refused as a space id above; callers have to look at the id before they use the entry.
    QCOMPARE(list.getEntryForSpaceID(99).getSpaceID(), quint32(0));
    QVERIFY(!list.setLogPosition(99, QStringLiteral("1:1")));

    QVERIFY(list.setError(1));
    QVERIFY(list.setError(2));
    // Disabled is not an error: 3 is missing from the last errors, and as neither 3 nor 5 has
    // failed yet, the list as a whole has not failed.
    QVERIFY(list.setDisabled(3));
    QCOMPARE(list.getLastErrors(), QList<quint32>({1, 2}));
    QVERIFY(!list.allSpacesFailed());
    QVERIFY(list.setError(3));
    QVERIFY(list.setError(5));
    QVERIFY(list.allSpacesFailed());
    // Errors and the disabled mark are separate states: clearing the errors leaves 3 disabled
    // until setAllEnabled() is called.
    list.clearErrors();
    QVERIFY(list.getLastErrors().isEmpty());
    QVERIFY(list.getEntryForSpaceID(3).isDisabled());
    list.setAllEnabled();
    QVERIFY(!list.getEntryForSpaceID(3).isDisabled());

    QVERIFY(!list.remove(99));
    QCOMPARE(list.count(), 2);
    // count() counts servers, not spaces. It stays at 2 here because 5 is still on the same
    // server.
    QVERIFY(list.remove(3));
    QCOMPARE(list.count(), 2);
    // The last space gone: so is its server.
    QVERIFY(list.remove(5));
    QCOMPARE(list.count(), 1);
    QVERIFY(!list.contains(b));
    QVERIFY(!list.remove(5));
    QVERIFY(list.remove(1));
    QVERIFY(list.remove(2));
    QVERIFY(list.isEmpty());
}

void TstServerList::spaceCursor()
{
    const QString a = QStringLiteral("qv2://a.example");
    CLogServerEntry server(a, 60000, 5);
    QVERIFY(server.append(spaceFor(a, 1)));
    QVERIFY(server.append(spaceFor(a, 2)));
    CLogSpaceEntry out;
    QList<quint32> walk;
    for (int i = 0; i < 4; ++i)
        walk.append(server.getNextSpace(out) ? out.getSpaceID() : 0);
    // The 0 is the end of the walk. Reaching it also rewinds the cursor, so the fourth call starts
    // again with space 1 and the cursor then stands behind it when the spaces are removed.
    QCOMPARE(walk, QList<quint32>({1, 2, 0, 1}));
    // Spaces removed under the cursor end the walk instead of reading past the end.
    server.remove(2);
    server.remove(1);
    QVERIFY(!server.getNextSpace(out));
    QVERIFY(!server.getNextSpace(out));
}

void TstServerList::webDAVWalk()
{
    CServerList list = makeList(QStringLiteral("dav://a=1,2 qv2://b=3 davs://c=4"));
    CLogSpaceEntry out;
    QList<quint32> walk;
    while (list.getNextWebDAVSpace(out))
        walk.append(out.getSpaceID());
    // The space on the qv2 server between the two WebDAV servers is passed over without ending the
    // walk.
    QCOMPARE(walk, QList<quint32>({1, 2, 4}));

    list.resetIndex();
    walk.clear();
    QVERIFY(list.getNextWebDAVSpace(out));
    walk.append(out.getSpaceID());
    // The first server goes away during the walk: the rest is still visited.
    QVERIFY(list.remove(1));
    QVERIFY(list.remove(2));
    while (list.getNextWebDAVSpace(out))
        walk.append(out.getSpaceID());
    QCOMPARE(walk, QList<quint32>({1, 4}));
}

void TstServerList::serverSideIDs()
{
    const QString a = QStringLiteral("qv2://a.example");
    CServerList list;
    // The server-side id is read from the user name of the address, here 1001 for the local space
    // 1. The user names "x" and "0" of the next two spaces both read as 0, which would put them
    // under one key of the mapping.
    QVERIFY(list.insert(a, 60000, 5, spaceFor(a, 1)));
    QVERIFY(list.append(
        a, CLogSpaceEntry(2, QString(), CTransferUrl2(QStringLiteral("qv2://x:pw@a.example/s")))));
    QVERIFY(list.append(
        a, CLogSpaceEntry(3, QString(), CTransferUrl2(QStringLiteral("qv2://0:pw@a.example/s")))));
    QVERIFY(list.append(a, spaceFor(a, 4)));
    // Unreadable ids are left out: they must not stand for a space (id 0) on the server.
    QCOMPARE(list.getRemoteSpaceIDsForServer(a), QList<quint32>({1001, 1004}));
    const QHash<quint32, quint32> mapping = list.getSpaceIDMappingServerToLocal(a);
    QCOMPARE(mapping.size(), 2);
    QCOMPARE(mapping.value(1001), quint32(1));
    QCOMPARE(mapping.value(1004), quint32(4));
    QVERIFY(!mapping.contains(0));
    QVERIFY(list.getRemoteSpaceIDsForServer(QStringLiteral("qv2://none")).isEmpty());

    const QString dav = QStringLiteral("davs://d.example");
    QVERIFY(list.insert(dav, 60000, 5, spaceFor(dav, 5)));
    // The user name of a WebDAV address is a login, not an id, so such a server has no server-side
    // ids to offer.
    QVERIFY(list.getRemoteSpaceIDsForServer(dav).isEmpty());
}

void TstServerList::depotFigures()
{
    const QString a = QStringLiteral("qv2://a.example");
    CServerList list = makeList(QStringLiteral("qv2://a.example=1,2,3"));
    // Space 1 has server-side id 1001.
    QVERIFY(list.depotDataChanged(a, 7, 100, 10, 200, 20, 1001));
    QCOMPARE(list.getEntryForSpaceID(1).getDepotID(), quint32(7));
    QCOMPARE(list.getLocalIDsForDepotID(a, 7), QList<quint32>({1}));
    QCOMPARE(list.getServer(a).getDepotData(7), QList<quint64>({100, 10, 200, 20}));
    QVERIFY(!list.depotDataChanged(a, 7, 100, 10, 200, 20, 1001));
    // The same figures, but a space learns its depot.
    QVERIFY(list.depotDataChanged(a, 7, 100, 10, 200, 20, 1002));
    QCOMPARE(list.getLocalIDsForDepotID(a, 7), QList<quint32>({1, 2}));
    // One figure going from 10 to 11 is enough for a change. Figures are kept per depot, not per
    // space, so a later answer with the same numbers is no news.
    QVERIFY(list.depotDataChanged(a, 7, 100, 11, 200, 20, 1001));
    QVERIFY(!list.depotDataChanged(a, 7, 100, 11, 200, 20, 1001));
    // An unknown depot or space id from the server changes nothing.
    QVERIFY(!list.depotDataChanged(a, 0, 1, 1, 1, 1, 1001));
    QVERIFY(!list.depotDataChanged(a, 8, 1, 1, 1, 1, 0));
    QCOMPARE(list.getEntryForSpaceID(1).getDepotID(), quint32(7));
    // Space 3 was not given a depot in this test. Asking for depot 0 must not return it as if 0
    // were a depot that such spaces share.
    QVERIFY(list.getLocalIDsForDepotID(a, 0).isEmpty());
    QVERIFY(list.getLocalIDsForDepotID(a, 9).isEmpty());
    QVERIFY(!list.depotDataChanged(QStringLiteral("qv2://none"), 7, 1, 1, 1, 1, 1001));
}

void TstServerList::notFoundSpreadOverTime()
{
    CServerList list = makeList(QStringLiteral("dav://a.example=1,2"));
    // The tests count in multiples of the gap so that they still hold when its length changes, as
    // long as it is longer than the 9000 ms the burst below takes.
    const qint64 gap = CLogServerEntry::cNotFoundMinGap;
    // A burst of answers counts once.
    for (int i = 0; i < 10; ++i)
        QVERIFY(!list.noteSpaceNotFound(1, cNow + i * 1000));
    QCOMPARE(list.getEntryForSpaceID(1).getNotFoundCount(), 1);
    QVERIFY(!list.noteSpaceNotFound(1, cNow + gap));
    // An answer that found the space starts over.
    QVERIFY(list.clearSpaceNotFound(1));
    // After the reset three answers, one gap apart, are needed: those at 2 and 3 gaps return
    // false, the one at 4 gaps returns true.
    QVERIFY(!list.noteSpaceNotFound(1, cNow + 2 * gap));
    QVERIFY(!list.noteSpaceNotFound(1, cNow + 3 * gap));
    QVERIFY(list.noteSpaceNotFound(1, cNow + 4 * gap));
    // The verdict ends nothing by itself: the space is still listed until removed.
    QVERIFY(list.containsSpace(1));
    // The count belongs to the space, not to its server: 2 lies on the same server and is still at
    // 0. An unknown space gets no verdict.
    QCOMPARE(list.getEntryForSpaceID(2).getNotFoundCount(), 0);
    QVERIFY(!list.noteSpaceNotFound(99, cNow));
}

void TstServerList::failuresKeepPolling()
{
    CServerList list = makeList(QStringLiteral("~qv2://a=1,2 ~davs://b=3"));
    // Every request of the cycle failed.
    for (quint32 id : {1, 2, 3})
        QVERIFY(list.setError(id));
    // Having failed does not take a space out of the cycle; the ids asked for below come back
    // although their errors are still set.
    QVERIFY(list.allSpacesFailed());
    QCOMPARE(list.getLastErrors(), QList<quint32>({1, 2, 3}));
    // The servers keep their rhythm: a failure neither stops nor hurries polling.
    QCOMPARE(list.getMinimumPollInterval(cNow), qint64(60000));
    // The servers were touched at cNow with 60000, so one millisecond before the end nothing is
    // due and at the end everything is.
    QVERIFY(list.getAllSpacesForLog(cNow + 59999).isEmpty());
    list.setAllActive();
    QCOMPARE(idsOf(list.getAllSpacesForLog(cNow + 60000)), QList<quint32>({1, 2, 3}));

    // A server that timed out sits out until the reachability reset.
    QVERIFY(list.setServerReachableBySpaceID(3, false));
    // Naming space 3 takes out its whole server. Asking for the spaces does not mark a server as
    // polled, which is why 1 and 2 come back at the same time again and again; only touchLog()
    // starts a new wait.
    QCOMPARE(idsOf(list.getAllSpacesForLog(cNow + 60000)), QList<quint32>({1, 2}));
    QCOMPARE(list.getMinimumPollInterval(cNow + 60000), qint64(1000));
    list.resetServerReachable();
    QCOMPARE(idsOf(list.getAllSpacesForLog(cNow + 60000)), QList<quint32>({1, 2, 3}));
    QVERIFY(!list.setServerReachableBySpaceID(99, false));
}

void TstServerList::intervallFromSettings_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<quint64>("intervall");

    // The setting is in seconds, the result in milliseconds: 90 * 1000 = 90000. Zero and negative
    // values mean the default of 60000, not the shortest interval.
    QTest::newRow("settings value") << qint64(90) << quint64(90000);
    QTest::newRow("zero: default") << qint64(0) << quint64(60000);
    QTest::newRow("negative: default") << qint64(-5) << quint64(60000);
    QTest::newRow("int minimum: default") << qint64(std::numeric_limits<int>::min()) << quint64(60000);
    // 2147483647 * 1000 does not fit into 32 bits, so the calculation has to be wide before the
    // result is limited.
    QTest::newRow("beyond a day: a day")
        << qint64(std::numeric_limits<int>::max()) << quint64(CLogServerEntry::cMaxPollIntervall);
}

void TstServerList::intervallFromSettings()
{
    QFETCH(qint64, seconds);
    QFETCH(quint64, intervall);
    QCOMPARE(CServerList::pollIntervallFromSeconds(seconds), intervall);
}

void TstServerList::fillForPolling_data()
{
    // Spaces "id|url|stored position|restore id" ("-": restore id not readable).
    QTest::addColumn<QString>("spaces");
    // "visible" holds the ids that have a root folder, "visibleRead" whether that list could be
    // read, and "deleted" the ids fillForPolling() returns as to be removed.
    QTest::addColumn<QString>("visible");
    QTest::addColumn<bool>("visibleRead");
    // Servers "key=id@position,..." in list order.
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QString>("deleted");

    // Space 3 has no stored position and starts at "0:0"; space 7 goes on at its stored "2:10".
    // The ids are taken from the highest down, which also decides the order of the servers: the
    // one of space 7 comes first in the row with two ports.
    const QString s3 = QStringLiteral("3|qv2://1003:pw@h.example:8080/s3||5");
    const QString s7 = QStringLiteral("7|qv2://1007:pw@h.example:8080/s7|2:10|9");
    QTest::newRow("one server, highest id first")
        << s3 + QLatin1Char(';') + s7 << QStringLiteral("3,7") << true
        << QStringLiteral("qv2://h.example:8080=7@2:10,3@0:0") << QString();
    QTest::newRow("another port, another server")
        << s3 + QStringLiteral(";7|qv2://1007:pw@h.example:8081/s7||1") << QStringLiteral("3,7") << true
        << QStringLiteral("qv2://h.example:8081=7@0:0 qv2://h.example:8080=3@0:0") << QString();
    QTest::newRow("WebDAV starts at 0, needs no restore id")
        << QStringLiteral("4|davs://u:pw@d.example/s4||-;2|dav://u:pw@e.example:8008/s2|17|-")
        << QStringLiteral("2,4") << true << QStringLiteral("davs://d.example=4@0 dav://e.example:8008=2@17")
        << QString();
    // A depot served without authentication: its stored address holds empty credentials.
    QTest::newRow("WebDAV without credentials")
        << QStringLiteral("5|dav://:@f.example:8080/depot/s5||-") << QStringLiteral("5") << true
        << QStringLiteral("dav://f.example:8080=5@0") << QString();
    QTest::newRow("no root folder: removed")
        << s3 + QLatin1Char(';') + s7 << QStringLiteral("3") << true
        << QStringLiteral("qv2://h.example:8080=3@0:0") << QStringLiteral("7");
    // An empty list of visible spaces is not taken as proof that all spaces are gone, whether
    // reading failed or gave nothing. Otherwise one bad read would have every space removed.
    QTest::newRow("visible spaces not read: nothing removed")
        << s3 + QLatin1Char(';') + s7 << QString() << false
        << QStringLiteral("qv2://h.example:8080=7@2:10,3@0:0") << QString();
    QTest::newRow("no visible space read: nothing removed")
        << s3 + QLatin1Char(';') + s7 << QString() << true
        << QStringLiteral("qv2://h.example:8080=7@2:10,3@0:0") << QString();
    // Not polling a space and removing it are separate decisions. A restore id that can't be read,
    // like the unusable address in the next row, only keeps the space out of the list; it is still
    // visible and so is not returned for removal.
    QTest::newRow("restore id not readable: not polled, kept")
        << s3 + QStringLiteral(";7|qvp://1007:pw@h.example:8080/s7||-") << QStringLiteral("3,7") << true
        << QStringLiteral("qv2://h.example:8080=3@0:0") << QString();
    QTest::newRow("invalid URL: not polled, kept")
        << s3 + QStringLiteral(";7|::no url::||1") << QStringLiteral("3,7") << true
        << QStringLiteral("qv2://h.example:8080=3@0:0") << QString();
    QTest::newRow("nothing to poll") << QString() << QString() << true << QString() << QString();
}

void TstServerList::fillForPolling()
{
    QFETCH(QString, spaces);
    QFETCH(QString, visible);
    QFETCH(bool, visibleRead);
    QFETCH(QString, servers);
    QFETCH(QString, deleted);

    QList<CPollingSpace> input;
    QHash<quint32, QString> restoreIDs;
    for (const QString &item : spaces.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Empty parts are kept on purpose: "3|...||5" has an empty position, and skipping it would
        // move the restore id to index 2 and leave nothing at index 3.
        const QStringList parts = item.split(QLatin1Char('|'));
        CPollingSpace space;
        space.m_SpaceID = parts.at(0).toUInt();
        space.m_SpaceURL = parts.at(1);
        space.m_LogPosition = parts.at(2);
        space.m_RestoreIDRead = parts.at(3) != QLatin1String("-");
        space.m_RestoreID = parts.at(3).toULongLong();
        restoreIDs.insert(space.m_SpaceID, parts.at(3));
        input.append(space);
    }
    CServerList list;
    // A list left from an earlier run is replaced.
    QVERIFY(list.insert(
        QStringLiteral("qv2://old.example"), 60000, 5, spaceFor(QStringLiteral("qv2://old"), 99)));
    list.insertIntoPrioQueue(99);
    // Started after the setup, so only messages of fillForPolling() are looked at.
    TestSupport::LogCapture log;
    const QList<quint32> toDelete = list.fillForPolling(input, idList(visible), visibleRead, 60000, 5);
    QCOMPARE(toDelete, idList(deleted));
    // Every polled address is a complete space address.
    QVERIFY2(!log.contains(QStringLiteral("isValidSpaceUrl")), qPrintable(log.text()));
    QVERIFY(list.getPriorityQueue().isEmpty());

    QStringList rendered;
    for (const CLogServerEntry &server : list.getServers()) {
        QStringList entries;
        for (quint32 id : server.getAllSpaceIDs()) {
            const CLogSpaceEntry entry = server.getEntryForSpaceID(id);
            entries.append(QStringLiteral("%1@%2").arg(id).arg(entry.getLogPosition()));
            // WebDAV spaces are excluded because their rows hold "-", which is no number to
            // compare with.
            if (entry.getSpaceURL().getType() != CTransferUrl2::eDAV)
                QCOMPARE(QString::number(entry.getSpaceURL().getRestoreID()), restoreIDs.value(id));
        }
        QCOMPARE(server.getPollIntervall(), quint64(60000));
        rendered.append(server.getServerString() + QLatin1Char('=') + entries.join(QLatin1Char(',')));
    }
    // Comparing the list as one text checks the servers, their order, the order of their spaces
    // and the log positions together, and would also show a server left over from before.
    QCOMPARE(rendered.join(QLatin1Char(' ')), servers);
}

void TstServerList::unusableAddressToldOnce_data()
{
    // The address of space 3 at each fill, one after the other ("-": the space is not asked for),
    // and at which fills it is told ("1": Warnings of this fill, "0": no line at all).
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("toldAt");
    const QString good = QStringLiteral("qv2://1003:pw@h.example:8080/s3");
    const QString bad = QStringLiteral("::no url::");
    QTest::newRow("no depot address: told once over three fills") << QStringList({"", "", ""}) << "100";
    QTest::newRow("an unusable address: told once") << QStringList({bad, bad}) << "10";
    QTest::newRow("another unusable address: told anew") << QStringList({"", bad, bad}) << "110";
    // Row by row, each digit belongs to the fill at the same place. A usable address, or a fill
    // without the space, makes the list forget what it told, so the third fill warns again
    // although its address equals the first.
    QTest::newRow("an address set ends the spell") << QStringList({"", good, ""}) << "101";
    QTest::newRow("a space no longer asked for ends the spell") << QStringList({"", "-", ""}) << "101";
}

void TstServerList::unusableAddressToldOnce()
{
    // A space without a usable depot address (its depot not set up yet) is an expected state: it
    // is not polled and told as a Warning once while it stays so, not as a fault at every fill.
    QFETCH(QStringList, addresses);
    QFETCH(QString, toldAt);
    // toldAt is read by the index of the fill below, so a row with too few digits would read past
    // its end.
    QCOMPARE(toldAt.size(), addresses.size());
    // One list serves all fills of a row, because what was already told has to outlast the
    // replacing of its contents. It is not shared between lists: the last row starts with the same
    // address the row before it ended with and still expects a warning.
    CServerList list;
    TestSupport::LogCapture log;
    for (int fill = 0; fill < addresses.size(); ++fill) {
        const QString &address = addresses.at(fill);
        QList<CPollingSpace> input;
        // Space 7 is usable at each fill and shows that the trouble with space 3 does not keep its
        // neighbours from being polled.
        CPollingSpace other;
        other.m_SpaceID = 7;
        other.m_SpaceURL = QStringLiteral("qv2://1007:pw@h.example:8080/s7");
        other.m_RestoreIDRead = true;
        input.append(other);
        if (address != QLatin1String("-")) {
            CPollingSpace space;
            space.m_SpaceID = 3;
            space.m_SpaceURL = address;
            space.m_RestoreIDRead = true;
            input.append(space);
        }
        // Cleared before each fill so that the count below belongs to this fill alone.
        log.clear();
        // Space 3 is listed as visible throughout, so an unusable address must not lead to its
        // removal.
        QVERIFY(list.fillForPolling(input, idList(QStringLiteral("3,7")), true, 60000, 5).isEmpty());
        QCOMPARE(list.containsSpace(3), address.startsWith(QLatin1String("qv2:")));
        QVERIFY(list.containsSpace(7));
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        const QStringList warnings = log.lines(QtWarningMsg);
        // Two wordings are counted together, and their sum has to be exactly 1: a fill that gave
        // both would fail. In a quiet fill no warning of any wording is allowed.
        const int told = warnings.filter(QStringLiteral("depot address")).size()
            + warnings.filter(QStringLiteral("invalid Url for Space")).size();
        if (toldAt.at(fill) == QLatin1Char('1'))
            QCOMPARE(told, 1);
        else
            QVERIFY2(warnings.isEmpty(), qPrintable(log.text()));
    }
}

// Runs without a GUI application. The include of the .moc file is needed because the class with
// Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstServerList)
#include "tst_serverlist.moc"
