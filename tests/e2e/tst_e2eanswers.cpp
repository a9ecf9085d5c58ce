// Something other than the depot answers every request while both devices write into each of
// three spaces on the one depot: a line of text or a short body without a type with "200 OK", the
// network's 511, a server that asks to wait (429, 503, each with Retry-After: 30); and in front of a
// WebDAV depot also a 302 to the very URL, every answer cut after half its body, a 200 typed
// application/json or application/octet-stream, a 401 naming a new realm at every answer, a 302 to
// the network's sign-in path, a 407 of a proxy nobody set, a 301 or 308 to https on the same host,
// a 307 of every request to a second server with the same depot behind it.
// Each is no answer of the depot's: the devices back off
// as from a depot that is away (one back-off for the depot, however many spaces use it), the first
// minute of the spell ramping up, then at most 20 requests a device a minute and 10 Warning lines a
// device for the whole spell; they tell the cause in true words (a 407 or a changing realm never as
// wrong login details), in no modal box; nothing is lost, damaged or taken as content; once the
// depot answers again everything written meanwhile is in on both devices within a minute and a
// half. A click on "Synchronize" inside a spell is one look, not a new burst.
//
// The spell is two minutes, not three: the back-off reaches its cap (50 s) within the first
// minute, so the rate from then on is the rate of any longer spell; the bound is checked over the
// minute behind the first one (a click costs each device one look: a log read and one probe).
//
// One program for each depot: QV_E2E_DEPOT=dav (Apache mod_dav, the default), nginx or own; the
// suite runs a few rows in each test (QV_E2E_ROWS), side by side.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <memory>
#include <vector>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
const int cSpellMs = 120000;
// The back-off's ramp: the first minute of a spell.
const int cRampMs = 60000;
const int cMaxRequestsPerDeviceMinute = 20;
const int cMaxWarningsPerDeviceSpell = 10;
// What came in while the depot was away is in on both devices this long after it answers again:
// the probes' cap (50 s) and the read that follows, with room for a loaded machine. The sanitizer
// build runs each device several times slower (three spaces' uploads, reads and downloads on two
// devices): there the same road gets twice the time.
const int cCatchUpMs = TestSupport::cAddressSanitizer ? 180000 : 90000;
const QString cDamagedTold
    = QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value LIKE '%damaged%'");
// The history's entry of a refused login (its source text).
const QString cWrongLoginTold = QStringLiteral(
    "SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value LIKE '%Logindaten sind falsch%'");
// The spaces on the one depot that both devices write into.
const int cSpaces = 3;

struct SSpace
{
    quint32 a = 0;
    quint32 b = 0;
    QString rootA;
    QString rootB;
};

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
    // The device's visible windows that are modal, by title (empty: none); false when it could not
    // tell.
    bool modalWindows(CDevice &device, QStringList &titles);

    E2E::STwoDeviceSpace m_Two;
    QList<SSpace> m_Spaces;
    int m_Round = 0;
};

void TstE2EAnswers::initTestCase()
{
    QString why;
    QVERIFY2(m_Two.startSharing(QStringLiteral("annapc"), QStringLiteral("annabook"), cSyncBoundMs, why),
        qPrintable(why));
    m_Spaces << SSpace {m_Two.spaceA, m_Two.spaceB, m_Two.rootA, m_Two.rootB};
    for (int n = 2; n <= cSpaces; ++n) {
        SSpace space;
        QVERIFY2(E2E::createAndJoinSpace(m_Two.depot, *m_Two.a, *m_Two.b, QStringLiteral("Shared %1").arg(n),
                     cSyncBoundMs, space.a, space.b, why),
            qPrintable(m_Two.failureText(why)));
        space.rootA = m_Two.a->spaceRoot(space.a);
        space.rootB = m_Two.b->spaceRoot(space.b);
        QVERIFY2(E2E::waitForSameTrees(*m_Two.a, space.a, *m_Two.b, space.b, cSyncBoundMs, why),
            qPrintable(m_Two.failureText(why)));
        m_Spaces << space;
    }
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

bool TstE2EAnswers::modalWindows(CDevice &device, QStringList &titles)
{
    const QJsonObject answer = device.command(QJsonObject {
        {QStringLiteral("command"), QStringLiteral("gui")}, {QStringLiteral("action"), "windows"}});
    if (!answer.value(QStringLiteral("ok")).toBool())
        return false;
    for (const QJsonValue &window : answer.value(QStringLiteral("windows")).toArray())
        if (window.toObject().value(QStringLiteral("modal")).toBool())
            titles << window.toObject().value(QStringLiteral("title")).toString();
    return true;
}

void TstE2EAnswers::notTheDepotsAnswer_data()
{
    QTest::addColumn<int>("outage");
    // The causes that are true of the answer (either told).
    QTest::addColumn<QList<int>>("causes");
    // A click on "Synchronize" in the spell, this long after its start (0: none).
    QTest::addColumn<int>("clickMs");
    const QList<int> page {CDepotFailure::ePageOfItsOwn};
    const QList<int> wait {CDepotFailure::eAsksToWait};
    const QList<int> moved {CDepotFailure::eMoved};
    using D = E2E::ADepot;
    QTest::newRow("a line of text") << int(D::eText200) << page << 0;
    QTest::newRow("no type, and a click") << int(D::eUntyped200) << page << 75000;
    QTest::newRow("511") << int(D::e511) << page << 0;
    QTest::newRow("429, Retry-After: 30") << int(D::e429) << wait << 0;
    QTest::newRow("503, Retry-After: 30, and a click") << int(D::e503Wait) << wait << 95000;
    QTest::newRow("302 to the same URL") << int(D::eLoop302) << page << 0;
    QTest::newRow("every answer cut after half its body")
        << int(D::eHalfBody) << QList<int> {CDepotFailure::eNotReachable} << 0;
    QTest::newRow("200 typed application/json") << int(D::eJson200) << page << 0;
    QTest::newRow("200 typed application/octet-stream, and a click") << int(D::eOctet200) << page << 75000;
    QTest::newRow("401 of a new realm at every answer")
        << int(D::eRealm401) << QList<int> {CDepotFailure::eRealmChanges} << 0;
    QTest::newRow("302 to a sign-in path") << int(D::eSignIn302) << page << 0;
    QTest::newRow("407, no proxy set") << int(D::e407) << QList<int> {CDepotFailure::eProxyAsksLogin} << 0;
    QTest::newRow("301 to https") << int(D::eHttps301) << moved << 0;
    QTest::newRow("308 to https") << int(D::eHttps308) << moved << 0;
    QTest::newRow("307 of every request to a second server")
        << int(D::eElsewhere307) << QList<int> {CDepotFailure::eUploadsElsewhere} << 0;
}

void TstE2EAnswers::notTheDepotsAnswer()
{
    QFETCH(int, outage);
    QFETCH(QList<int>, causes);
    QFETCH(int, clickMs);
    if (!m_Two.depot.plays(E2E::ADepot::EOutage(outage)))
        QSKIP("the test plays this answer only in front of a WebDAV depot");
    QVERIFY(m_Spaces.size() == cSpaces);
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const int round = ++m_Round;
    const QStringList warnedA = E2E::warningLines(a);
    const QStringList warnedB = E2E::warningLines(b);
    const qlonglong damagedA = a.count(cDamagedTold);
    const qlonglong damagedB = b.count(cDamagedTold);
    const qlonglong wrongLoginA = a.count(cWrongLoginTold);
    const qlonglong wrongLoginB = b.count(cWrongLoginTold);
    const QString fromA = QStringLiteral("/a-%1.txt").arg(round);
    const QString fromB = QStringLiteral("/b-%1.txt").arg(round);
    const QString laterA = QStringLiteral("/later-a-%1.txt").arg(round);
    const QByteArray bytesA
        = "written on A while the depot was away, round " + QByteArray::number(round) + '\n';
    const QByteArray bytesB
        = "written on B while the depot was away, round " + QByteArray::number(round) + '\n';

    const QList<CDevice *> devices {&a, &b};
    m_Two.depot.countRequestsBy({a.processId(), b.processId()});
    m_Two.depot.beginOutage(E2E::ADepot::EOutage(outage));
    QElapsedTimer spell;
    spell.start();
    // The devices' watches see the files: no scan is asked for (one asked for is a Warning line
    // of its own, none of the depot's answer).
    for (const SSpace &space : qAsConst(m_Spaces)) {
        QVERIFY(TestSupport::writeFile(space.rootA + fromA, bytesA));
        QVERIFY(TestSupport::writeFile(space.rootB + fromB, bytesB));
    }

    // Nothing can pass the answer, so the waits are for its time, not for a state.
    E2E::waitUntil([&]() { return spell.elapsed() >= cSpellMs / 2; }, cSpellMs + 60000, {});
    for (const SSpace &space : qAsConst(m_Spaces)) {
        QVERIFY(TestSupport::writeFile(space.rootA + laterA, "a second file on A\n"));
    }
    E2E::waitUntil([&]() { return spell.elapsed() >= cRampMs; }, cSpellMs + 60000, {});
    const int rampRequests = m_Two.depot.requestCount();
    // Those not told apart (a connection gone before it was looked at) count for each device.
    const int rampUntold = m_Two.depot.requestCountOf(0);
    QList<int> rampRequestsOf;
    for (const CDevice *device : devices)
        rampRequestsOf << m_Two.depot.requestCountOf(device->processId());
    // The requests by method: those answered in the depot's place and those handed on to it.
    auto *dav = dynamic_cast<E2E::CDavDepot *>(&m_Two.depot);
    const auto methodCount = [dav](const QByteArray &method) {
        int count = dav->proxy().refusedCount(method);
        for (const CDepotProxy::SRequest &request : dav->proxy().requests())
            count += request.method == method ? 1 : 0;
        return count;
    };
    const char *const shownMethods[]
        = {"GET", "HEAD", "PROPFIND", "PUT", "LOCK", "UNLOCK", "MOVE", "DELETE", "MKCOL"};
    QHash<QByteArray, int> rampMethods;
    if (dav) {
        for (const char *method : shownMethods)
            rampMethods.insert(method, methodCount(method));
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
    if (dav) {
        for (const char *method : shownMethods)
            methods += QStringLiteral(" %1 %2")
                           .arg(QLatin1String(method))
                           .arg(methodCount(method) - rampMethods.value(method));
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
    // And each device by itself: the bound is every device's.
    const int allowedOfOne = int(cMaxRequestsPerDeviceMinute * minutes + 0.5);
    const int untold = m_Two.depot.requestCountOf(0) - rampUntold;
    for (int i = 0; i < devices.size(); ++i) {
        const int ofOne
            = m_Two.depot.requestCountOf(devices.at(i)->processId()) - rampRequestsOf.at(i) + untold;
        qInfo("%s: %d requests (at most %d)", qPrintable(devices.at(i)->name()), ofOne, allowedOfOne);
        QVERIFY2(ofOne <= allowedOfOne,
            qPrintable(m_Two.failureText(
                QStringLiteral("%1 sent %2 requests in %3 ms behind the first minute (at most %4)")
                    .arg(devices.at(i)->name())
                    .arg(ofOne)
                    .arg(window.elapsed())
                    .arg(allowedOfOne))));
    }
    // Each device tells the person the cause (each met the answer by itself long before), in
    // words of its own: the depot's password was never refused; and in no box that waits for a
    // click.
    for (CDevice *device : {&a, &b}) {
        QString text;
        const int told = causeKind(*device, text);
        QVERIFY2(causes.contains(told),
            qPrintable(QStringLiteral("%1 tells \"%2\" (kind %3, not %4)")
                           .arg(device->name(), text)
                           .arg(told)
                           .arg(QString::number(causes.value(0)))));
        QVERIFY2(told != CDepotFailure::eLoginRefused && !text.contains(QLatin1String("refused the login")),
            qPrintable(device->name() + QStringLiteral(" tells ") + text));
        QStringList modal;
        QVERIFY2(modalWindows(*device, modal), qPrintable(device->name()));
        QVERIFY2(modal.isEmpty(), qPrintable(device->name() + QStringLiteral(": ") + modal.join(", ")));
    }
    QCOMPARE(a.count(cWrongLoginTold), wrongLoginA);
    QCOMPARE(b.count(cWrongLoginTold), wrongLoginB);
    m_Two.depot.endOutage();

    // Everything written meanwhile goes out and comes in, soon: within the catch-up bound after the
    // depot answers again, for every space.
    QElapsedTimer catchUp;
    catchUp.start();
    for (const SSpace &space : qAsConst(m_Spaces)) {
        QString why;
        QVERIFY2(E2E::waitForSameTrees(
                     a, space.a, b, space.b, qMax<qint64>(1, cCatchUpMs - catchUp.elapsed()), why),
            qPrintable(m_Two.failureText(why)));
        QCOMPARE(TestSupport::readFile(space.rootB + fromA), bytesA);
        QCOMPARE(TestSupport::readFile(space.rootB + laterA), QByteArray("a second file on A\n"));
        QCOMPARE(TestSupport::readFile(space.rootA + fromB), bytesB);
    }
    qInfo("all three spaces agree %lld ms after the spell", catchUp.elapsed());
    // Nothing of the answers was taken for a file, and nothing was counted damaged.
    for (const SSpace &space : qAsConst(m_Spaces)) {
        for (const QString &root : {space.rootA, space.rootB}) {
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QByteArray content = TestSupport::readFile(it.next());
                QVERIFY2(!content.contains("Please wait") && !content.contains("Slow down") && content != "OK"
                        && !content.contains("network") && !content.contains("Moved")
                        && !content.contains("Unauthorized") && !content.contains("Proxy Authentication"),
                    qPrintable(it.filePath()));
            }
        }
    }
    QCOMPARE(a.count(cDamagedTold), damagedA);
    QCOMPARE(b.count(cDamagedTold), damagedB);
    for (const auto &[device, before] : {std::make_pair(&a, &warnedA), std::make_pair(&b, &warnedB)}) {
        const QStringList warnings = E2E::newWarningLines(*device, *before);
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
    // QV_E2E_ROWS="row|row...": those rows alone, when the command line names no test function
    // (the suite spreads the rows over several tests, side by side).
    std::vector<QByteArray> rows;
    std::vector<char *> args(argv, argv + argc);
    if (argc == 1 && !qEnvironmentVariableIsEmpty("QV_E2E_ROWS")) {
        for (const QByteArray &row : qgetenv("QV_E2E_ROWS").split('|'))
            rows.push_back("notTheDepotsAnswer:" + row);
        for (QByteArray &row : rows)
            args.push_back(row.data());
        argc = int(args.size());
        argv = args.data();
    }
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
