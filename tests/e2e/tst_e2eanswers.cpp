// Something other than the depot answers every request while both devices write: a line of text
// or a short body without a type with "200 OK", the network's 511, a server that asks to wait (429,
// 503, each with Retry-After: 30). Each is no answer of the depot's: the devices back off as from a
// depot that is away, the first minute of the spell ramping up, then at most 20 requests a device
// a minute and 10 Warning lines a device for the whole spell; they tell the cause; nothing is lost,
// damaged or taken as content; once the depot answers again everything written meanwhile is in on
// both devices within a minute and a half. A click on "Synchronize" inside a spell is one look, not
// a new burst.
//
// The spell is two minutes, not three: the back-off reaches its cap (50 s) within the first
// minute, so the rate from then on is the rate of any longer spell; the bound is checked over the
// minute behind the first one (a click costs each device one look: a log read and one probe).
//
// One program for each depot: QV_E2E_DEPOT=dav (Apache mod_dav, the default), nginx or own.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
const int cSpellMs = 120000;
// The back-off's ramp: the first minute of a spell.
const int cRampMs = 60000;
const int cMaxRequestsPerDeviceMinute = 20;
const int cMaxWarningsPerDeviceSpell = 10;
// What came in while the depot was away is in on both devices this long after it answers again:
// the probes' cap (50 s) and the read that follows, with room for a loaded machine.
const int cCatchUpMs = 90000;
const QString cDamagedTold
    = QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value LIKE '%damaged%'");

} // namespace

class TstE2EAnswers : public QObject
{
    Q_OBJECT

public:
    explicit TstE2EAnswers(E2E::ADepot &depot)
        : m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void notTheDepotsAnswer_data();
    void notTheDepotsAnswer();

private:
    int causeKind(CDevice &device, QString &text);

    E2E::STwoDeviceSpace m_Two;
    int m_Round = 0;
};

void TstE2EAnswers::initTestCase()
{
    QString why;
    QVERIFY2(m_Two.startSharing(QStringLiteral("annapc"), QStringLiteral("annabook"), cSyncBoundMs, why),
        qPrintable(why));
}

void TstE2EAnswers::cleanupTestCase()
{
    m_Two.depot.endOutage();
    QString why;
    QVERIFY2(m_Two.stop(why), qPrintable(why));
}

int TstE2EAnswers::causeKind(CDevice &device, QString &text)
{
    const QJsonObject answer = E2E::depotCause(device);
    text = answer.value(QStringLiteral("cause")).toString() + QStringLiteral(" (until ")
        + answer.value(QStringLiteral("until")).toString() + QLatin1Char(')');
    return answer.value(QStringLiteral("kind")).toInt();
}

void TstE2EAnswers::notTheDepotsAnswer_data()
{
    QTest::addColumn<int>("outage");
    QTest::addColumn<int>("cause");
    // A click on "Synchronize" in the spell, this long after its start (0: none).
    QTest::addColumn<int>("clickMs");
    const int page = CDepotFailure::ePageOfItsOwn;
    const int wait = CDepotFailure::eAsksToWait;
    QTest::newRow("a line of text") << int(E2E::ADepot::eText200) << page << 0;
    QTest::newRow("no type, and a click") << int(E2E::ADepot::eUntyped200) << page << 75000;
    QTest::newRow("511") << int(E2E::ADepot::e511) << page << 0;
    QTest::newRow("429, Retry-After: 30") << int(E2E::ADepot::e429) << wait << 0;
    QTest::newRow("503, Retry-After: 30, and a click") << int(E2E::ADepot::e503Wait) << wait << 95000;
}

void TstE2EAnswers::notTheDepotsAnswer()
{
    QFETCH(int, outage);
    QFETCH(int, cause);
    QFETCH(int, clickMs);
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const int round = ++m_Round;
    const int logA = a.logText().size();
    const int logB = b.logText().size();
    const qlonglong damagedA = a.count(cDamagedTold);
    const qlonglong damagedB = b.count(cDamagedTold);
    const QString fromA = QStringLiteral("/a-%1.txt").arg(round);
    const QString fromB = QStringLiteral("/b-%1.txt").arg(round);
    const QString laterA = QStringLiteral("/later-a-%1.txt").arg(round);
    const QByteArray bytesA
        = "written on A while the depot was away, round " + QByteArray::number(round) + '\n';
    const QByteArray bytesB
        = "written on B while the depot was away, round " + QByteArray::number(round) + '\n';

    m_Two.depot.beginOutage(E2E::ADepot::EOutage(outage));
    QElapsedTimer spell;
    spell.start();
    QVERIFY(TestSupport::writeFile(m_Two.rootA + fromA, bytesA));
    QVERIFY(TestSupport::writeFile(m_Two.rootB + fromB, bytesB));
    QVERIFY(a.requestScan(m_Two.spaceA));
    QVERIFY(b.requestScan(m_Two.spaceB));

    // Nothing can pass the answer, so the waits are for its time, not for a state.
    E2E::waitUntil([&]() { return spell.elapsed() >= cSpellMs / 2; }, cSpellMs + 60000, {});
    QVERIFY(TestSupport::writeFile(m_Two.rootA + laterA, "a second file on A\n"));
    QVERIFY(a.requestScan(m_Two.spaceA));
    E2E::waitUntil([&]() { return spell.elapsed() >= cRampMs; }, cSpellMs + 60000, {});
    const int rampRequests = m_Two.depot.requestCount();
    QHash<QByteArray, int> rampMethods;
    if (auto *dav = dynamic_cast<E2E::CDavDepot *>(&m_Two.depot)) {
        for (const char *method : {"GET", "PROPFIND", "PUT", "LOCK", "UNLOCK", "MOVE", "DELETE", "MKCOL"})
            rampMethods.insert(method, dav->proxy().refusedCount(method));
    }
    QElapsedTimer window;
    window.start();
    if (clickMs > 0) {
        E2E::waitUntil([&]() { return spell.elapsed() >= clickMs; }, cSpellMs + 60000, {});
        // The person presses "Synchronize" on both devices.
        for (CDevice *device : {&a, &b})
            QVERIFY(device->command(QJsonObject {{QStringLiteral("command"), QStringLiteral("syncNow")}})
                        .value(QStringLiteral("ok"))
                        .toBool());
    }
    E2E::waitUntil([&]() { return spell.elapsed() >= cSpellMs; }, cSpellMs + 60000, {});
    const int requests = m_Two.depot.requestCount() - rampRequests;
    QString methods;
    if (auto *dav = dynamic_cast<E2E::CDavDepot *>(&m_Two.depot)) {
        for (const char *method : {"GET", "PROPFIND", "PUT", "LOCK", "UNLOCK", "MOVE", "DELETE", "MKCOL"})
            methods += QStringLiteral(" %1 %2")
                           .arg(QLatin1String(method))
                           .arg(dav->proxy().refusedCount(method) - rampMethods.value(method));
    }
    const double minutes = double(window.elapsed()) / 60000.0;
    const int allowed = int(2 * cMaxRequestsPerDeviceMinute * minutes + 0.5);
    qInfo("%d requests in the %lld ms behind the ramp of the spell (at most %d for both devices):%s",
        requests, window.elapsed(), allowed, qPrintable(methods));
    QVERIFY2(requests <= allowed,
        qPrintable(
            m_Two.failureText(QStringLiteral("%1 requests in %2 ms behind the first minute (at most %3):%4")
                                  .arg(requests)
                                  .arg(window.elapsed())
                                  .arg(allowed)
                                  .arg(methods))));
    // Each device tells the person the cause (each met the answer by itself long before).
    for (CDevice *device : {&a, &b}) {
        QString text;
        const int told = causeKind(*device, text);
        QVERIFY2(told == cause,
            qPrintable(QStringLiteral("%1 tells \"%2\" (kind %3, not %4)")
                           .arg(device->name(), text)
                           .arg(told)
                           .arg(cause)));
    }
    m_Two.depot.endOutage();

    // Everything written meanwhile goes out and comes in, soon.
    QString why;
    QVERIFY2(m_Two.waitForBoth(cCatchUpMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(TestSupport::readFile(m_Two.rootB + fromA), bytesA);
    QCOMPARE(TestSupport::readFile(m_Two.rootB + laterA), QByteArray("a second file on A\n"));
    QCOMPARE(TestSupport::readFile(m_Two.rootA + fromB), bytesB);
    // Nothing of the answers was taken for a file, and nothing was counted damaged.
    for (const QString &root : {m_Two.rootA, m_Two.rootB}) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QByteArray content = TestSupport::readFile(it.next());
            QVERIFY2(!content.contains("Please wait") && !content.contains("Slow down") && content != "OK",
                qPrintable(it.filePath()));
        }
    }
    QCOMPARE(a.count(cDamagedTold), damagedA);
    QCOMPARE(b.count(cDamagedTold), damagedB);
    for (const auto &[device, from] : {std::make_pair(&a, logA), std::make_pair(&b, logB)}) {
        const QStringList warnings = E2E::warningLinesAfter(*device, from);
        QVERIFY2(warnings.size() <= cMaxWarningsPerDeviceSpell,
            qPrintable(QStringLiteral("%1: %2 Warning lines:\n%3")
                           .arg(device->name())
                           .arg(warnings.size())
                           .arg(warnings.mid(0, 20).join(QLatin1Char('\n')))));
    }
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QByteArray which = qgetenv("QV_E2E_DEPOT");
    if (which == "own") {
        E2E::COwnProtocolDepot depot;
        TstE2EAnswers test(depot);
        return E2E::runTwoDeviceTest(test, argc, argv);
    }
    E2E::CDavDepot depot(which == "nginx" ? CDavServer::eNginx : CDavServer::eApache);
    TstE2EAnswers test(depot);
    return E2E::runTwoDeviceTest(test, argc, argv);
}

#include "tst_e2eanswers.moc"
