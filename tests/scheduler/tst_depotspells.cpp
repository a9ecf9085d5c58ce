#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/ReaderWriter/CDepotSpells.h"

#include <QtTest>

// One spell a depot: the spaces on one depot share its silence, its probes and the wait it asked
// for, whichever road (the poller, the transfers) or space meets it away; spaces on other depots
// keep their own.
class TstDepotSpells : public QObject
{
    Q_OBJECT

private slots:
    void depotOfASpace_data();
    void depotOfASpace();
    void severalSpacesAskOnceAStep_data();
    void severalSpacesAskOnceAStep();
    void aSpacePlacedLateJoinsTheSpell();
    void awayForCountsFromTheFirstSilence();
    void askedWaitHoldsEverySpace();
    void aForgottenSpaceLeavesTheSpellToTheOthers();
    void causesAndWaitsAreTheDepots_data();
    void causesAndWaitsAreTheDepots();
};

void TstDepotSpells::depotOfASpace_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<QString>("depot");
    QTest::newRow("WebDAV folder") << "https://User:pw@Dav.Example:8443/remote/dav/s7/"
                                   << "https://dav.example:8443/remote/dav/";
    QTest::newRow("without the closing slash") << "https://dav.example:8443/remote/dav/s7"
                                               << "https://dav.example:8443/remote/dav/";
    QTest::newRow("own protocol") << "qv2://127.0.0.1:4711/alpha/"
                                  << "qv2://127.0.0.1:4711/";
    QTest::newRow("no port") << "http://example.org/s1/"
                             << "http://example.org:0/";
    QTest::newRow("no host") << "/only/a/path/"
                             << "";
}

void TstDepotSpells::depotOfASpace()
{
    QFETCH(QString, space);
    QFETCH(QString, depot);
    QCOMPARE(CDepotSpells::depotKeyOf(QUrl(space)), depot);
}

void TstDepotSpells::severalSpacesAskOnceAStep_data()
{
    QTest::addColumn<QStringList>("spaces");
    QTest::addColumn<int>("depots");
    QTest::newRow("one space") << QStringList {"http://h:80/dav/a/"} << 1;
    QTest::newRow("three spaces on one depot")
        << QStringList {"http://h:80/dav/a/", "http://h:80/dav/b/", "http://h:80/dav/c/"} << 1;
    QTest::newRow("three spaces on two depots")
        << QStringList {"http://h:80/dav/a/", "http://h:80/other/b/", "http://h:80/dav/c/"} << 2;
    QTest::newRow("ten spaces on one depot") << [] {
        QStringList spaces;
        for (int i = 0; i < 10; ++i)
            spaces << QStringLiteral("http://h:80/dav/s%1/").arg(i);
        return spaces;
    }() << 1;
}

void TstDepotSpells::severalSpacesAskOnceAStep()
{
    QFETCH(QStringList, spaces);
    QFETCH(int, depots);
    CDepotSpells spells;
    for (int i = 0; i < spaces.size(); ++i)
        spells.placeSpace(quint32(i + 1), QUrl(spaces.at(i)));
    // Every space meets the depot away at once; then each asks for its probe every 100 ms for
    // three minutes, as the poller and the transfers would.
    const qint64 t0 = 1000000;
    for (int i = 0; i < spaces.size(); ++i)
        spells.noteAway(quint32(i + 1), t0);
    QList<qint64> probes;
    for (qint64 now = t0; now <= t0 + 180000; now += 100) {
        for (int i = 0; i < spaces.size(); ++i) {
            if (spells.takeDue(quint32(i + 1), now))
                probes << now - t0;
        }
    }
    // The depot's back-off, once a depot: at 2, 6, 14, 30, 62, 112 and 162 s.
    QCOMPARE(probes.size(), 7 * depots);
    int afterTheFirstMinute = 0;
    for (const qint64 at : qAsConst(probes))
        afterTheFirstMinute += at >= 60000 && at < 120000 ? 1 : 0;
    QCOMPARE(afterTheFirstMinute, 2 * depots);
    QVERIFY(afterTheFirstMinute <= 20);
    // An answer to one space's request ends the spell of every space on its depot.
    QVERIFY(spells.noteAnswered(1));
    for (int i = 0; i < spaces.size(); ++i) {
        if (CDepotSpells::depotKeyOf(QUrl(spaces.at(i))) == CDepotSpells::depotKeyOf(QUrl(spaces.at(0))))
            QVERIFY(!spells.isAway(quint32(i + 1)));
        else
            QVERIFY(spells.isAway(quint32(i + 1)));
    }
}

void TstDepotSpells::aSpacePlacedLateJoinsTheSpell()
{
    CDepotSpells spells;
    spells.placeSpace(1, QUrl(QStringLiteral("http://h/dav/a/")));
    spells.noteAway(1, 0);
    QVERIFY(spells.takeDue(1, 2000));
    // Space 2 lies on the same depot: it is away as it stands, its next probe the depot's.
    spells.placeSpace(2, QUrl(QStringLiteral("http://h/dav/b/")));
    QVERIFY(spells.isAway(2));
    QCOMPARE(spells.nextProbeAt(2), qint64(6000));
    QCOMPARE(spells.spacesBeside(2), (QList<quint32> {1, 2}));
    // A space met away before its address was known takes its spell along to its depot.
    spells.noteAway(3, 100000);
    QVERIFY(spells.isAway(3));
    spells.placeSpace(3, QUrl(QStringLiteral("http://other/dav/c/")));
    QVERIFY(spells.isAway(3));
    QCOMPARE(spells.nextProbeAt(3), qint64(102000));
    QCOMPARE(spells.awaySpaces(), (QList<quint32> {1, 2, 3}));
}

void TstDepotSpells::awayForCountsFromTheFirstSilence()
{
    CDepotSpells spells;
    spells.placeSpace(3, QUrl(QStringLiteral("http://h/dav/c/")));
    spells.placeSpace(4, QUrl(QStringLiteral("http://h/dav/d/")));
    QCOMPARE(spells.awayForMs(3, 5000), qint64(0));
    spells.noteAway(3, 5000);
    // Later silences of the spell, of any space of the depot, do not restart it.
    spells.noteAway(4, 9000);
    QCOMPARE(spells.awayForMs(3, 12000), qint64(7000));
    QCOMPARE(spells.awayForMs(4, 12000), qint64(7000));
    QCOMPARE(spells.awayForMs(5, 12000), qint64(0));
    spells.noteAnswered(4);
    QCOMPARE(spells.awayForMs(3, 13000), qint64(0));
    // A new spell counts anew.
    spells.noteAway(3, 20000);
    QCOMPARE(spells.awayForMs(3, 20500), qint64(500));
}

void TstDepotSpells::askedWaitHoldsEverySpace()
{
    CDepotSpells spells;
    spells.placeSpace(1, QUrl(QStringLiteral("http://h/dav/a/")));
    spells.placeSpace(2, QUrl(QStringLiteral("http://h/dav/b/")));
    // The depot asked one space's request to wait 30 s: no space on it asks before.
    spells.noteAway(1, 0, 30000);
    QCOMPARE(spells.nextProbeAt(2), qint64(30000));
    QVERIFY(!spells.takeDue(2, 29999));
    QVERIFY(spells.takeDue(2, 30000));
    QVERIFY(!spells.takeDue(1, 30000));
    // A wait beyond the bound is cut to it.
    spells.noteAway(2, 40000, 24 * 3600 * 1000);
    QCOMPARE(spells.nextProbeAt(1), qint64(40000 + 10 * 60 * 1000));
}

void TstDepotSpells::aForgottenSpaceLeavesTheSpellToTheOthers()
{
    CDepotSpells spells;
    spells.placeSpace(1, QUrl(QStringLiteral("http://h/dav/a/")));
    spells.placeSpace(2, QUrl(QStringLiteral("http://h/dav/b/")));
    spells.noteAway(1, 0);
    spells.forget(1);
    QVERIFY(!spells.isAway(1));
    QVERIFY(spells.isAway(2));
    QCOMPARE(spells.spacesBeside(2), QList<quint32> {2});
    // The last space of the depot takes the spell with it.
    spells.forget(2);
    QVERIFY(!spells.isAway(2));
    QVERIFY(spells.awaySpaces().isEmpty());
}

void TstDepotSpells::causesAndWaitsAreTheDepots_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("shared");
    // Two spaces; each server is one of this test alone.
    QTest::newRow("two folders on one server") << "http://127.0.0.1:8101/dav/a/s1/"
                                               << "http://127.0.0.1:8101/dav/b/s2/" << false;
    QTest::newRow("a folder and one below the other's") << "http://127.0.0.1:8102/dav/s1/"
                                                        << "http://127.0.0.1:8102/dav/s1/in/s2/" << false;
    QTest::newRow("two spaces on one depot") << "http://127.0.0.1:8103/dav/a/s1/"
                                             << "http://127.0.0.1:8103/dav/a/s2" << true;
    QTest::newRow("two schemes on one host and port") << "http://127.0.0.1:8104/dav/s1/"
                                                      << "https://127.0.0.1:8104/dav/s2/" << false;
}

// The cause a depot's requests met, the wait it asked for and its spell of outage are the
// depot's: another depot on the same server keeps its own, the spaces of one depot share them.
void TstDepotSpells::causesAndWaitsAreTheDepots()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, shared);
    CDepotFailure::forgetAll();
    CDepotSpells spells;
    const QUrl one(first);
    const QUrl two(second);
    spells.placeSpace(1, one);
    spells.placeSpace(2, two);
    // A read of the first space's log meets a page of the network that asks to wait 30 s.
    const QUrl request(first + (first.endsWith(QLatin1Char('/')) ? "" : "/") + QStringLiteral("log/0001"));
    const qint64 t0 = 1000000;
    CDepotFailure::noteAskedWait(request, 30000, t0);
    CDepotFailure::noteCause(request, CDepotFailure(CDepotFailure::ePageOfItsOwn, 200));
    QByteArray more;
    QCOMPARE(CDepotFailure::failureLogLevel(request, true, "failed", &more), QtWarningMsg);

    QCOMPARE(CDepotFailure::askedWaitLeftMs(one, t0 + 1000), qint64(29000));
    QCOMPARE(CDepotFailure::askedWaitLeftMs(two, t0 + 1000), shared ? qint64(29000) : qint64(0));
    QCOMPARE(spells.askedWaitLeftMs(1, t0 + 1000), qint64(29000));
    QCOMPARE(spells.askedWaitLeftMs(2, t0 + 1000), shared ? qint64(29000) : qint64(0));
    QCOMPARE(CDepotFailure::inOutage(two), shared);
    // The second space's depot does not answer: on the first's depot that is the network's page
    // its request met; elsewhere it is a plain lost connection.
    CDepotFailure::note(two, CDepotFailure(CDepotFailure::eNotReachable));
    QUrl noted;
    CDepotFailure failure;
    QVERIFY(CDepotFailure::lastFor(two, noted, failure));
    QCOMPARE(failure.kind(), shared ? CDepotFailure::ePageOfItsOwn : CDepotFailure::eNotReachable);
    QCOMPARE(CDepotFailure::answeredInItsPlace(two), shared);
    QCOMPARE(CDepotFailure::lastFor(one, noted, failure), shared);
    // An answer of the second depot ends only its own spell.
    QCOMPARE(CDepotFailure::outageEnded(two), shared);
    QCOMPARE(CDepotFailure::inOutage(one), !shared);
}

QTEST_GUILESS_MAIN(TstDepotSpells)
#include "tst_depotspells.moc"
