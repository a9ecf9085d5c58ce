// The receiver after the depot's return. The depot goes away for longer than the receiver's poll
// interval (60 s, the shortest the settings allow), the other device changes a file meanwhile, and
// once the depot is back nobody presses anything: the change is on the receiver within its
// interval and about a minute of the depot's return. The receiver reads the away depot again on a
// short back-off of its own and keeps its interval; a read that failed must not stretch the next
// wait (doubled for each cycle that failed, it took two intervals and more). Through mod_dav behind
// the tests' proxy.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QtTest>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
const int cPollSeconds = 60;
// Longer than the receiver's interval, and long enough that its reads failed twice before the
// return: the first read fails as the depot goes, the next one an interval (or a doubled one) later.
const qint64 cAwayMs = 135000;
// The interval, the minute within which both devices find the depot back, and the time to read,
// fetch and apply one small change.
const int cArrivalBoundMs = (cPollSeconds + 75) * 1000;
const QByteArray cChange = "changed while the depot was away\n";

// Mod_dav behind the tests' proxy, with both devices on the shortest poll interval.
class CShortPollDavDepot : public E2E::CDavDepot
{
public:
    bool afterPrepare(CDevice &device) override
    {
        return E2E::CDavDepot::afterPrepare(device)
            && E2E::appendDeviceSettings(
                device, {{QStringLiteral("communication/pollIntervall"), cPollSeconds}});
    }
};

} // namespace

class TstE2EDepotReturn : public QObject
{
    Q_OBJECT

public:
    explicit TstE2EDepotReturn(E2E::ADepot &depot)
        : m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void changeWhileAwayReachesTheReceiver();

private:
    E2E::STwoDeviceSpace m_Two;
};

void TstE2EDepotReturn::initTestCase()
{
    QString why;
    QVERIFY2(m_Two.startSharing(QStringLiteral("annapc"), QStringLiteral("annabook"), cSyncBoundMs, why),
        qPrintable(why));
}

void TstE2EDepotReturn::cleanupTestCase()
{
    m_Two.depot.endOutage();
    QString why;
    QVERIFY2(m_Two.stop(why), qPrintable(why));
}

void TstE2EDepotReturn::changeWhileAwayReachesTheReceiver()
{
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const QString path = m_Two.rootB + QStringLiteral("/while-away.txt");
    m_Two.depot.beginOutage(E2E::ADepot::e503);
    QElapsedTimer away;
    away.start();
    // The receiver reads its log as the depot goes, so that its first failed read falls at a time
    // the test knows (its rhythm would put it anywhere in its first interval).
    QVERIFY(b.syncNow());
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QStringLiteral("/while-away.txt"), cChange));
    // The sender has recorded the change to send, and the depot stays away longer than an interval.
    // Whether the sender asks the away depot with it depends on when its own requests met the
    // depot away: a change made in the depot's spell waits for the spell's next probe, which the
    // sender's log read may be.
    const QString change
        = QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND Name = 'while-away.txt'")
              .arg(m_Two.spaceA);
    QVERIFY2(StartUpSupport::waitFor(
                 [&]() {
                     return !a.isRunning() || !b.isRunning()
                         || (a.count(change) > 0 && away.elapsed() >= cAwayMs);
                 },
                 cSyncBoundMs, 250),
        qPrintable(m_Two.failureText(QStringLiteral("the sender did not record its change"))));
    QVERIFY2(a.isRunning() && b.isRunning(), qPrintable(m_Two.failureText(QStringLiteral("a device ended"))));
    QVERIFY(!QFileInfo::exists(path));

    // The messages the receiver has taken from the log so far (the change is not among them).
    const QString recorded
        = QStringLiteral("SELECT COUNT(*) FROM tbl_processedmessage WHERE SpaceID = %1").arg(m_Two.spaceB);
    const qlonglong recordedBefore = b.count(recorded);
    QVERIFY(recordedBefore >= 0);
    // Back: nothing is pressed, no sync is asked for.
    m_Two.depot.endOutage();
    QElapsedTimer back;
    back.start();
    // What the receiver's rhythm promises: it reads the log again within its interval and a minute,
    // and takes the change's message from it. Putting the content into the folder is work whose time
    // a loaded machine decides: it is waited for with the wide bound.
    const bool known = StartUpSupport::waitFor(
        [&]() { return !b.isRunning() || b.count(recorded) > recordedBefore; }, cArrivalBoundMs, 250);
    QVERIFY2(b.isRunning(), qPrintable(b.diagnostics()));
    QVERIFY2(known,
        qPrintable(m_Two.failureText(QStringLiteral("the change was not known to the receiver %1 ms after "
                                                    "the depot's return (it was away for %2 ms)")
                                         .arg(back.elapsed())
                                         .arg(away.elapsed() - back.elapsed()))));
    qInfo("%s: the change was known to the receiver %lld ms after the depot's return",
        qPrintable(m_Two.depot.name()), back.elapsed());
    const bool arrived = StartUpSupport::waitFor(
        [&]() { return !b.isRunning() || TestSupport::readFile(path) == cChange; }, cSyncBoundMs, 250);
    QVERIFY2(b.isRunning() && arrived,
        qPrintable(m_Two.failureText(QStringLiteral("the change never reached "
                                                    "the receiver's folder"))));
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    CShortPollDavDepot depot;
    TstE2EDepotReturn test(depot);
    return E2E::runTwoDeviceTest(test, argc, argv);
}

#include "tst_e2edepotreturn.moc"
