// A network's sign-in page in front of the depot while both devices write, for three minutes: every
// request is answered "200 OK" with the network's own web page (a hotel's, say). The depot counts as
// away for both devices: behind the back-off's first minute they ask at most 20 times a minute each
// (never a loop of requests), log at most 10 Warning lines each for the spell, tell the person that the
// network answers with a page of its own, count nothing damaged and take nothing of the page for a file; once
// the page goes, everything written meanwhile goes out and comes in. Through mod_dav behind the tests' proxy,
// and through the own protocol (QV_E2E_DEPOT=dav or own runs one of them; both when unset).

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QtTest>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
// How long the page stands: three minutes, longer than an upload's clean-up polls of a deleted
// temporary name (1, 4, 9, 16 and 25 s: a bound of the engine's own), past which a road that ends at
// once and starts over would show as thousands of requests a second, and long enough for each
// device's log reads and uploads to meet the page many times at the back-off's cap.
const int cPageMs = 180000;
// The first minute of a spell: the back-off ramps up to its cap (50 s).
const int cRampMs = 60000;
// Requests a device may make in a minute behind that first minute while the depot is away (its
// log reads, its uploads' probes, each with the few requests of one attempt): a design bound, far
// below a loop's thousands a second.
const int cMaxRequestsPerDeviceMinute = 20;
// Warning lines a device may log for the whole spell (the first failure of each road, the cause
// once a spell, the depot's return).
const int cMaxWarningsPerDevice = 10;
// The cause is noted at the first failure of a spell: long before the page's time is up.
const int cCauseBoundMs = 30000;
const QString cDamagedTold
    = QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value LIKE '%damaged%'");

} // namespace

class TstE2ESignInPage : public QObject
{
    Q_OBJECT

public:
    explicit TstE2ESignInPage(E2E::ADepot &depot)
        : m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pageInFrontOfTheDepot();

private:
    // The cause the device's windows give for the depot's server.
    int causeKind(CDevice &device, QString &text);

    E2E::STwoDeviceSpace m_Two;
};

void TstE2ESignInPage::initTestCase()
{
    QString why;
    QVERIFY2(m_Two.startSharing(QStringLiteral("annapc"), QStringLiteral("annabook"), cSyncBoundMs, why),
        qPrintable(why));
}

void TstE2ESignInPage::cleanupTestCase()
{
    m_Two.depot.endOutage();
    QString why;
    QVERIFY2(m_Two.stop(why), qPrintable(why));
}

int TstE2ESignInPage::causeKind(CDevice &device, QString &text)
{
    const QJsonObject answer = E2E::depotCause(device);
    text = answer.value(QStringLiteral("cause")).toString();
    return answer.value(QStringLiteral("kind")).toInt();
}

void TstE2ESignInPage::pageInFrontOfTheDepot()
{
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const QStringList warnedA = E2E::warningLines(a);
    const QStringList warnedB = E2E::warningLines(b);
    const qlonglong damagedA = a.count(cDamagedTold);
    const qlonglong damagedB = b.count(cDamagedTold);

    m_Two.depot.beginOutage(E2E::ADepot::ePage);
    QElapsedTimer page;
    page.start();
    // Both devices write while the page stands: new files, and a change of a file both have.
    QVERIFY(TestSupport::writeFile(
        m_Two.rootA + QStringLiteral("/from-a.txt"), "written on A behind the page\n"));
    QVERIFY(TestSupport::writeFile(
        m_Two.rootB + QStringLiteral("/from-b.txt"), "written on B behind the page\n"));
    QVERIFY(a.requestScan(m_Two.spaceA));
    QVERIFY(b.requestScan(m_Two.spaceB));

    // The page stands on; nothing can pass it, so the waits are for its time, not for a state.
    // Nobody presses anything meanwhile: the devices keep to their own back-off.
    E2E::waitUntil([&]() { return page.elapsed() >= cPageMs / 2; }, cPageMs + 60000, {});
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QStringLiteral("/later-a.txt"), "a second file on A\n"));
    QVERIFY(a.requestScan(m_Two.spaceA));
    E2E::waitUntil([&]() { return page.elapsed() >= cRampMs; }, cPageMs + 60000, {});
    const int requestsBefore = m_Two.depot.requestCount();
    QElapsedTimer window;
    window.start();
    E2E::waitUntil([&]() { return page.elapsed() >= cPageMs; }, cPageMs + 60000, {});
    const int requests = m_Two.depot.requestCount() - requestsBefore;
    const double minutes = double(window.elapsed()) / 60000.0;
    const int allowed = int(2 * cMaxRequestsPerDeviceMinute * minutes + 0.5);
    QString methods;
    if (auto *dav = dynamic_cast<E2E::CDavDepot *>(&m_Two.depot)) {
        for (const char *method : {"GET", "PROPFIND", "PUT", "LOCK", "UNLOCK", "MOVE", "DELETE", "MKCOL"})
            methods
                += QStringLiteral(" %1 %2").arg(QLatin1String(method)).arg(dav->proxy().refusedCount(method));
    }
    qInfo("%d requests in the %lld ms behind the page's first minute:%s", requests, window.elapsed(),
        qPrintable(methods));
    QVERIFY2(requests <= allowed,
        qPrintable(QStringLiteral("%1 requests in the %2 ms behind the page's first minute (at most %3):%4")
                       .arg(requests)
                       .arg(window.elapsed())
                       .arg(allowed)
                       .arg(methods)));
    // Each device tells the person why the depot cannot be reached (by then each met the page by
    // itself).
    for (CDevice *device : {&a, &b}) {
        QString text;
        QVERIFY2(
            E2E::waitUntil([&]() { return causeKind(*device, text) == int(CDepotFailure::ePageOfItsOwn); },
                cCauseBoundMs, {}),
            qPrintable(m_Two.failureText(
                QStringLiteral("%1 does not tell the network's page: \"%2\"").arg(device->name(), text))));
        QVERIFY2(text.contains(QLatin1String("page of its own")), qPrintable(text));
    }
    m_Two.depot.endOutage();

    // Everything written meanwhile goes out and comes in.
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(TestSupport::readFile(m_Two.rootB + QStringLiteral("/from-a.txt")),
        QByteArray("written on A behind the page\n"));
    QCOMPARE(TestSupport::readFile(m_Two.rootB + QStringLiteral("/later-a.txt")),
        QByteArray("a second file on A\n"));
    QCOMPARE(TestSupport::readFile(m_Two.rootA + QStringLiteral("/from-b.txt")),
        QByteArray("written on B behind the page\n"));

    // Nothing was counted damaged because of the page, and a handful of Warning lines told it.
    QCOMPARE(a.count(cDamagedTold), damagedA);
    QCOMPARE(b.count(cDamagedTold), damagedB);
    for (const auto &[device, before] : {std::make_pair(&a, &warnedA), std::make_pair(&b, &warnedB)}) {
        const QStringList warnings = E2E::newWarningLines(*device, *before);
        QVERIFY2(warnings.size() <= cMaxWarningsPerDevice,
            qPrintable(QStringLiteral("%1: %2 Warning lines:\n%3")
                           .arg(device->name())
                           .arg(warnings.size())
                           .arg(warnings.mid(0, 40).join(QLatin1Char('\n')))));
    }
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return E2E::runOnEachDepot<TstE2ESignInPage>(argc, argv);
}

#include "tst_e2esigninpage.moc"
