// What the depot holds damaged in the log never stalls the receiver, and never costs the files:
// the receiver is stopped while the other device sends three files one after the other, and the
// log slot that carries the middle one is damaged on the depot (cut to its first 8 bytes, emptied
// of its package, a byte of its package flipped, made larger than a reader takes, or holding the
// next package). Started again and asked once to sync, the receiver reads that slot a few times,
// passes it and tells it once (one history entry); the files before and after it arrive, nothing
// of it stays queued, and no Critical line. The writer, reading its own entry back, finds it lost
// and writes the package again once (one line of its history): the middle file arrives on the
// receiver without a new version of it. A new version of it arrives as well.
// Through mod_dav behind the tests' proxy, and through the own protocol, whose log is one page of
// framed entries with the packages inside: there the middle entry, the last of the page when it is
// damaged, is cut to its first 8 bytes, cut after its frame's head, or has a byte of its package
// flipped (its checksum made to match, so that the package is what is damaged), and the next entry
// is appended behind it (QV_E2E_DEPOT=dav or own runs one of them; both when unset).

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "LogSlotSupport.h"
#include "TestSupport.h"

#include <QtTest>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;

} // namespace

class TstE2EDamagedLog : public QObject
{
    Q_OBJECT

public:
    explicit TstE2EDamagedLog(E2E::ADepot &depot)
        : m_Depot(depot)
        , m_Dav(dynamic_cast<E2E::CDavDepot *>(&depot))
        , m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void damagedSlotIsPassedAndTold_data();
    void damagedSlotIsPassedAndTold();

private:
    // A wrote more to the log than `before` holds and its queues are empty.
    bool sent(const QString &what, const QMap<QString, QByteArray> &before);

    E2E::ADepot &m_Depot;
    E2E::CDavDepot *m_Dav;
    E2E::STwoDeviceSpace m_Two;
    int m_Round = 0;
};

void TstE2EDamagedLog::initTestCase()
{
    QString error;
    QVERIFY2(m_Two.start(QStringLiteral("annapc"), QStringLiteral("annabook"), error), qPrintable(error));
    QString why;
    QVERIFY2(
        m_Two.createAndJoin(QStringLiteral("Shared"), cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
}

void TstE2EDamagedLog::cleanupTestCase()
{
    QString why;
    QVERIFY2(m_Two.stop(why), qPrintable(why));
    const QStringList critical = E2E::unexpectedCriticalLines();
    QVERIFY2(critical.isEmpty(), qPrintable(critical.join(QLatin1Char('\n'))));
}

bool TstE2EDamagedLog::sent(const QString &what, const QMap<QString, QByteArray> &before)
{
    return E2E::waitForSentToLog(
        m_Two, m_Depot.objectsFolder(), m_Dav != nullptr, what, before, cSyncBoundMs);
}

void TstE2EDamagedLog::damagedSlotIsPassedAndTold_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut to its first 8 bytes") << "cut8";
    QTest::newRow("its package cut away") << "nopackage";
    QTest::newRow("a byte of its package flipped") << "flip";
    QTest::newRow("larger than the reader's bound") << "huge";
    QTest::newRow("holding the next package") << "next";
}

void TstE2EDamagedLog::damagedSlotIsPassedAndTold()
{
    QFETCH(QString, damage);
    // The own protocol's entries lie one after the other on a page: one cannot hold another.
    if (damage == QLatin1String("next") && !m_Dav)
        QSKIP("a WebDAV slot only");
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const QString round = QString::number(++m_Round);
    const QString before = QStringLiteral("before-%1.txt").arg(round);
    const QString damaged = QStringLiteral("damaged-%1.txt").arg(round);
    const QString after = QStringLiteral("after-%1.txt").arg(round);
    const QString told
        = QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value "
                         "LIKE '%A damaged message of space%'");
    const qlonglong toldBefore = b.count(told);
    // The writer's history line of its package sent again, naming the middle file (a page cut
    // below the writer's own read position costs it the entry after it too: that one is sent
    // again as well, under its own name).
    const QString resent
        = QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value "
                         "LIKE '%A message this device sent to space%was lost on the depot%%1%'")
              .arg(damaged);
    const qlonglong resentBefore = a.count(resent);
    // Every package A sends again, whatever its files: only the damaged one's.
    const QString anyResent = QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND "
                                             "Value LIKE '%was lost on the depot%'");
    const qlonglong anyResentBefore = a.count(anyResent);

    // A row before that failed may have left it stopped.
    QVERIFY2(!b.isRunning() || b.stop(), qPrintable(b.diagnostics()));
    const QString folder = m_Depot.objectsFolder();
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + before, "sent before the damaged one\n"));
    QVERIFY(sent(before, E2E::logSlots(folder)));
    const QMap<QString, QByteArray> slotsBefore = E2E::logSlots(folder);
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + damaged, "its package is damaged\n"));
    QVERIFY(sent(damaged, slotsBefore));
    QStringList hit;
    const QMap<QString, QByteArray> slotsAfter = E2E::logSlots(folder);
    if (damage != QLatin1String("next"))
        QVERIFY(E2E::damageNewSlots(damage, m_Dav != nullptr, slotsBefore, slotsAfter, hit));
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + after, "sent after the damaged one\n"));
    const QMap<QString, QByteArray> slotsBeforeNext = E2E::logSlots(folder);
    QVERIFY(sent(after, slotsBeforeNext));
    if (damage == QLatin1String("next")) {
        // The slot of the middle file holds the package of the one after it.
        const QMap<QString, QByteArray> slotsNext = E2E::logSlots(folder);
        QByteArray next;
        for (auto it = slotsNext.constBegin(); it != slotsNext.constEnd(); ++it)
            next = slotsBeforeNext.contains(it.key()) ? next : it.value();
        QVERIFY2(!next.isEmpty(), "no log slot was written for the file after the damaged one");
        for (auto it = slotsAfter.constBegin(); it != slotsAfter.constEnd(); ++it) {
            if (slotsBefore.contains(it.key()))
                continue;
            QVERIFY(TestSupport::writeFile(it.key(), next));
            hit << it.key();
        }
    }
    QVERIFY2(!hit.isEmpty(), "no log slot was written for the damaged file");

    // B comes back, is asked once, and is then left alone.
    m_Depot.clearRequests();
    QString error;
    QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY(b.syncNow());
    const QString afterOnB = m_Two.rootB + QLatin1Char('/') + after;
    QVERIFY2(E2E::waitUntil([&]() { return QFileInfo::exists(afterOnB) && b.queuesEmpty(m_Two.spaceB); },
                 cSyncBoundMs, {&b}),
        qPrintable(m_Two.failureText(QStringLiteral("the file after the damaged one did not arrive"))));
    QVERIFY(QFileInfo::exists(m_Two.rootB + QLatin1Char('/') + before));
    // The writer sends the lost package again: its file arrives without a new version.
    const QString damagedOnB = m_Two.rootB + QLatin1Char('/') + damaged;
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return TestSupport::readFile(damagedOnB) == "its package is damaged\n"
                         && b.queuesEmpty(m_Two.spaceB);
                 },
                 cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("the lost package was not sent again"))));
    // Once, in the writer's history.
    QVERIFY2(E2E::waitUntil([&]() { return a.count(resent) >= resentBefore + 1; }, cSyncBoundMs, {&a}),
        qPrintable(m_Two.failureText(QStringLiteral("the package sent again was not told"))));
    // Once a loss. An own-protocol page cut below the writer's own read position leaves the entry
    // written behind the cut where the writer's reader never reads: it is found there, not sent again.
    const qlonglong resends = a.count(resent) - resentBefore;
    QVERIFY2(resends == 1, qPrintable(QStringLiteral("%1 resends").arg(resends)));
    QCOMPARE(a.count(anyResent) - anyResentBefore, resends);
    // Told once, nothing of it held (the slot holding another package is no damage a reader sees).
    const int damagedSlots = damage == QLatin1String("next") ? 0 : int(hit.size());
    QVERIFY2(E2E::waitUntil([&]() { return b.count(told) == toldBefore + damagedSlots; }, cSyncBoundMs, {&b}),
        qPrintable(m_Two.failureText(QStringLiteral("the damaged message was not told once"))));
    QCOMPARE(
        b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferin WHERE SpaceID = %1").arg(m_Two.spaceB)),
        0);
    // A bounded number of reads of each damaged slot (the own protocol's page is read at every poll:
    // there the entry's passing is what bounds it).
    for (const QString &path : qAsConst(hit)) {
        if (!m_Dav)
            break;
        const QByteArray tail = path.mid(path.indexOf(QStringLiteral("/log/"))).toUtf8();
        int gets = 0;
        for (const auto &request : m_Dav->proxy().requests())
            gets += request.method == "GET" && request.path.endsWith(tail) ? 1 : 0;
        QVERIFY2(gets <= 2 * 3, qPrintable(QStringLiteral("%1 GETs of %2").arg(gets).arg(path)));
    }

    // A new version of the damaged file arrives.
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + damaged, "its new version\n"));
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(b.count(told), toldBefore + damagedSlots);
    QCOMPARE(a.count(resent) - resentBefore, resends);
    QCOMPARE(a.count(anyResent) - anyResentBefore, resends);
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return E2E::runOnEachDepot<TstE2EDamagedLog, E2E::CShortOwnCheckDepot<E2E::CDavDepot>,
        E2E::CShortOwnCheckDepot<E2E::COwnProtocolDepot>>(argc, argv);
}

#include "tst_e2edamagedlog.moc"
