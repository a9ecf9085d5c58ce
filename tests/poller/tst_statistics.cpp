// The hosting servers' statistics against a statistics service of our own on
// 127.0.0.1: the plain exchange of a personal server, the encrypted one of
// the own protocol with its host-name request, armoured and plain answers,
// hostile values, and what is stored and signalled.

#include "PollerTasksSupport.h"
#include "RegServerSupport.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "RegServerCom/CRegistration.h"
#include "cryptography/keystore/KVLM.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The same number is set as the registration device in initTestCase() and expected back as
// <deviceid>77</deviceid> in the decrypted statistic request.
const unsigned int cStatsDevice = 77;
// This is the name the server gives when asked, and also the name the host's public key is filed
// under in the KVLM store. Both must agree, because the poller picks the encryption key by the
// host name.
const char *const cStatsHostName = "hostserver.test";

// Both parts go in unescaped, so a test can place any text or markup in them. With two empty
// arguments the result is still well-formed XML that holds no values and no records.
QByteArray statsReply(const QByteArray &host, const QByteArray &records)
{
    return "<?xml version=\"1.0\"?><quorvex><host>" + host + "</host><spacelist>" + records
        + "</spacelist></quorvex>";
}

// The amounts run limit before use, traffic before disc. Traffic 11 and disc 22 of the space
// itself are fixed and come back in the stored rows as SPACE_TRAFFIC and SPACE_DISC. As in
// statsReply(), nothing is escaped, so a field may hold hostile text.
QByteArray statsRecord(const QByteArray &sid, const QByteArray &sstat, const QByteArray &did,
    const QByteArray &dtrafl, const QByteArray &dtrafu, const QByteArray &ddiscl, const QByteArray &ddiscu)
{
    return "<space><sid>" + sid + "</sid><sstat>" + sstat + "</sstat><straf>11</straf><sdisc>22</sdisc><did>"
        + did + "</did><dtrafl>" + dtrafl + "</dtrafl><dtrafu>" + dtrafu + "</dtrafu><ddiscl>" + ddiscl
        + "</ddiscl><ddiscu>" + ddiscu + "</ddiscu></space>";
}

} // namespace

// One server, one database and one clock serve all tests. Before each test init() resets the
// server only: the database stays until cleanupTestCase(), and the clock keeps the time the last
// test left. Each test makes its own poller, so due times and known host names start afresh.
class tst_Statistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void personalServerPlain();
    void serverValuesBounded_data();
    void serverValuesBounded();
    void hostileRecords_data();
    void hostileRecords();
    void firstServerStatusOnce_data();
    void firstServerStatusOnce();
    void ownProtocolAsksHostNameFirst();
    void encryptedRequestNeedsArmouredAnswer_data();
    void encryptedRequestNeedsArmouredAnswer();
    void hostKeyNotFetchedOverPlainHttp();
    void hostKeyFiledUnderTheServersName();
    void hostNamesOfTwoServersKeptApart();
    void silentHostServerWarnedOfOnce();
    void refusedAnswersWarnedOfOnceASpell();
    void invalidUrlDoesNotBlockTheCycle();
    void waitsForOtherWorkAndHandsOver();

private:
    // The number before the @ is the server's space ID, the one that appears in the request's
    // <list> and in <sid> of a record. The qvp scheme selects the plain exchange.
    QString personalUrl(quint32 serverID) const
    {
        return QStringLiteral("qvp://%1@127.0.0.1:%2/space").arg(serverID).arg(m_Server.port());
    }
    // The qv2 scheme selects the encrypted exchange, which needs the host's name and key first.
    // The port is a parameter so that a test can point at a second server or at a port where
    // nobody answers.
    QString ownUrl(quint32 serverID, quint16 port) const
    {
        return QStringLiteral("qv2://%1@127.0.0.1:%2/space").arg(serverID).arg(port);
    }
    // The tests look up both m_ServerList and m_HostServerNames with this key, so it has to be
    // made by the same function the server list uses.
    QString key(const QString &url) const { return CServerList::serverKeyFor(CTransferUrl2(url)); }
    // One statistic cycle, until the poller is idle again.
    bool runCycle(CTestPoller &poller, int requests);

    TestDatabase::ShortTempDir m_Home;
    QString m_DataBase;
    CHostStatServer m_Server;
    // Milliseconds, handed to each poller by address. Adding to it makes a server due at once,
    // without real waiting.
    qint64 m_Clock = 10000000;
    // The device's public key. Replies armoured with it can be read by the poller, which holds the
    // matching private key.
    QByteArray m_DeviceKey;
};

void tst_Statistics::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(m_Home.isValid());
    m_DataBase = QStringLiteral("qvt_stats_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(PollerTest::prepareProcess(m_Home.path(), m_DataBase, 1500));
    QVERIFY(m_Server.start());
    // The ID must be the one whose key is fetched below: requests name this device, and the
    // answers are encrypted for that key.
    QV2GlobalData()->setRegServerDeviceID(cStatsDevice);
    CRegistration registration;
    m_DeviceKey = registration.getMyPublicKey(int(cStatsDevice), true).toUtf8();
    QVERIFY(!m_DeviceKey.isEmpty());
}

void tst_Statistics::cleanupTestCase()
{
    PollerTest::dropDataBase(m_DataBase);
}

void tst_Statistics::init()
{
    m_Server.clear();
    // Requests for which a test pushes no answer get this reply, which parses but changes nothing.
    m_Server.setDefaultAnswer(statsReply(QByteArray(), QByteArray()));
    // hostNamesOfTwoServersKeptApart() gives the shared server another name, so it is put back for
    // each test.
    m_Server.setServerName(cStatsHostName);
    m_Server.setStallOn(QByteArray());
}

// Starts a cycle and runs the event loop until at least the given number of new requests has
// arrived, no poll is running and the URL queue is empty. It returns false after ten seconds. More
// requests than asked for also pass, so tests that need an exact number compare m_Server.count()
// themselves.
bool tst_Statistics::runCycle(CTestPoller &poller, int requests)
{
    const int before = m_Server.count();
    poller.onPollForStatistic();
    return QTest::qWaitFor(
        [&] {
            return m_Server.count() >= before + requests && !poller.m_StatisticPollRunning
                && poller.m_StatisticURLs.isEmpty();
        },
        10000);
}

void tst_Statistics::personalServerPlain()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    QSignalSpy status(&poller, &CLogPoller::doSpaceStatusChanged);
    QSignalSpy update(&poller, &CLogPoller::doUpdateServerData);
    // Two spaces on one server must share a single request that lists both IDs, 401 and 402.
    poller.addSpace(31, personalUrl(401));
    poller.addSpace(32, personalUrl(402));
    // Only space 401 gets a record, so the one signal of each kind below must be for local space
    // 31; space 32 stays silent.
    m_Server.pushAnswer(statsReply("<statisticfactor>3</statisticfactor><interval>600</interval>",
        statsRecord("401", "2", "9", "1000", "100", "5000", "500")));
    QVERIFY(runCycle(poller, 1));

    const QByteArray body = m_Server.bodies().value(0);
    QVERIFY(body.startsWith("<?xml version=1.0 encoding=UTF-8 ?><quorvex><version>1000</version>"
                            "<command>GetSpaceStatistik</command><requesttime>"));
    QVERIFY(body.contains("<list>401, 402</list>"));
    QVERIFY(!body.contains("publickey"));
    // The first 28 characters end with the question mark, so the query that follows is left out of
    // the comparison.
    QCOMPARE(m_Server.paths().value(0).left(28), QByteArray("/kvas/k1_as/k1a/service.htm?"));
    QCOMPARE(m_Server.count(), 1); // no host-name request

    const CLogServerEntry server = poller.m_ServerList.getServer(key(personalUrl(401)));
    // The server sends seconds and the entry keeps milliseconds: 600 becomes 600000.
    QCOMPARE(server.getPollIntervall(), quint64(600000));
    QCOMPARE(server.getStatisticIntervallFactor(), quint16(3));
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toUInt(), 31u);
    QCOMPARE(status.at(0).at(1).toUInt(), 2u);
    QCOMPARE(update.count(), 1);
    QCOMPARE(update.at(0).at(0).toUInt(), 31u);
    // Argument 4 carries the depot's used disc space, the last field of the record.
    QCOMPARE(update.at(0).at(4).toULongLong(), 500ull);
    // Each field of the record except its sid ends up as one stored row for local space 31.
    QCOMPARE(PollerTest::spaceMeta(m_DataBase, 31, QStringLiteral("QV2_INTERNAL_HOST")),
        (QStringList {QStringLiteral("DEPOT_DISC_LIMIT|5000"), QStringLiteral("DEPOT_DISC_USED|500"),
            QStringLiteral("DEPOT_ID|9"), QStringLiteral("DEPOT_TRAFFIC_LIMIT|1000"),
            QStringLiteral("DEPOT_TRAFFIC_USED|100"), QStringLiteral("SPACE_DISC|22"),
            QStringLiteral("SPACE_STATUS|2"), QStringLiteral("SPACE_TRAFFIC|11")}));

    // The same figures again change nothing; the server is not due before its interval.
    m_Clock += 600000 * 3;
    // The clock has just moved by interval times factor, 600000 * 3 = 1800000 ms, which makes the
    // server due again.
    m_Server.pushAnswer(statsReply(QByteArray(), statsRecord("401", "2", "9", "1000", "100", "5000", "500")));
    QVERIFY(runCycle(poller, 1));
    QCOMPARE(update.count(), 1);
    QCOMPARE(status.count(), 1);
    // The clock has not moved since the last cycle, so this call must send nothing and the count
    // stays at two.
    poller.onPollForStatistic();
    QCOMPARE(m_Server.count(), 2);
}

// Intervals are sent in seconds and expected in milliseconds, held between one minute and one day;
// the factor is held between 1 and 100. Values that are no numbers leave the starting 60000 and 5
// alone.
void tst_Statistics::serverValuesBounded_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<quint64>("interval");
    QTest::addColumn<int>("factor");

    QTest::newRow("in range") << QByteArray("<interval>120</interval><statisticfactor>7</statisticfactor>")
                              << quint64(120000) << 7;
    QTest::newRow("zero") << QByteArray("<interval>0</interval><statisticfactor>0</statisticfactor>")
                          << quint64(60000) << 1;
    // 65537 is 65536 + 1, so cutting it to 16 bits before the check would give 1. The expected 100
    // shows that the limit is applied to the full number.
    QTest::newRow("too large") << QByteArray(
        "<interval>99999999999</interval><statisticfactor>65537</statisticfactor>")
                               << quint64(24 * 3600 * 1000) << 100;
    // The factor shows the difference between a bad value and a small one: "ten" keeps the
    // starting 5, while 0 in the row above is raised to 1.
    QTest::newRow("no numbers") << QByteArray("<interval>-5</interval><statisticfactor>ten</statisticfactor>")
                                << quint64(60000) << 5;
    // This is ten times 2 to the power of 64, which would wrap to 0 in 64 bits. No factor is sent,
    // so that stays at 5.
    QTest::newRow("beyond 64 bits") << QByteArray("<interval>184467440737095516160</interval>")
                                    << quint64(60000) << 5;
}

void tst_Statistics::serverValuesBounded()
{
    QFETCH(QByteArray, host);
    QFETCH(quint64, interval);
    QFETCH(int, factor);
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.addSpace(41, personalUrl(501));
    m_Server.pushAnswer(statsReply(host, QByteArray()));
    QVERIFY(runCycle(poller, 1));
    const CLogServerEntry server = poller.m_ServerList.getServer(key(personalUrl(501)));
    QCOMPARE(server.getPollIntervall(), interval);
    QCOMPARE(int(server.getStatisticIntervallFactor()), factor);
}

// Each row gives the expected number of update and status signals for a poller that knows only
// server space 601. A record with one bad field is dropped whole, so its valid status 3 must not
// be signalled either.
void tst_Statistics::hostileRecords_data()
{
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<int>("updates");
    QTest::addColumn<int>("statusChanges");

    QTest::newRow("sid 0") << statsRecord("0", "3", "9", "1", "1", "1", "1") << 0 << 0;
    QTest::newRow("sid empty") << statsRecord("", "3", "9", "1", "1", "1", "1") << 0 << 0;
    QTest::newRow("sid negative") << statsRecord("-601", "3", "9", "1", "1", "1", "1") << 0 << 0;
    // 4294967897 - 4294967296 = 601, so an ID cut to 32 bits would hit the known space.
    QTest::newRow("sid beyond 32 bits") << statsRecord("4294967897", "3", "9", "1", "1", "1", "1") << 0 << 0;
    QTest::newRow("amount with a script")
        << statsRecord("601", "3", "9", "1'; DROP TABLE x", "1", "1", "1") << 0 << 0;
    QTest::newRow("amount in exponent form") << statsRecord("601", "3", "9", "1e9", "1", "1", "1") << 0 << 0;
    // Space 999 is not known here but names the same depot 9 as 601. Together the two records
    // still give one update, not two.
    QTest::newRow("unknown sid updates its depot's spaces")
        << (statsRecord("601", "3", "9", "1", "1", "1", "1")
               + statsRecord("999", "4", "9", "2", "1", "1", "1"))
        << 1 << 1;
    // The records differ in used disc space, 1 and then 2, yet the depot is signalled once for the
    // whole answer.
    QTest::newRow("two records of one depot") << (statsRecord("601", "3", "9", "1", "1", "1", "1")
        + statsRecord("601", "3", "9", "1", "1", "1", "2"))
                                              << 1 << 1;
    // The unreadable sid costs only its own record; the one after it is still taken.
    QTest::newRow("bad record among good ones")
        << (statsRecord("x", "3", "9", "1", "1", "1", "1") + statsRecord("601", "3", "9", "1", "1", "1", "1"))
        << 1 << 1;
}

void tst_Statistics::hostileRecords()
{
    QFETCH(QByteArray, records);
    QFETCH(int, updates);
    QFETCH(int, statusChanges);
    CTestPoller poller(m_DataBase, &m_Clock);
    QSignalSpy status(&poller, &CLogPoller::doSpaceStatusChanged);
    QSignalSpy update(&poller, &CLogPoller::doUpdateServerData);
    poller.addSpace(51, personalUrl(601));
    m_Server.pushAnswer(statsReply(QByteArray(), records));
    QVERIFY(runCycle(poller, 1));
    QCOMPARE(update.count(), updates);
    QCOMPARE(status.count(), statusChanges);
    // Even where a record names a foreign sid, the signal must carry the local ID 51.
    for (const QList<QVariant> &call : qAsConst(update))
        QCOMPARE(call.at(0).toUInt(), 51u);
}

// The warning needs use above 80 percent of the limit, in traffic or in disc: 81 of 100 warns, 80
// of 100 does not.
void tst_Statistics::firstServerStatusOnce_data()
{
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<bool>("warned");

    QTest::newRow("disc 81 percent") << statsRecord("701", "0", "3", "100", "10", "100", "81") << true;
    QTest::newRow("traffic 81 percent") << statsRecord("701", "0", "3", "100", "81", "100", "10") << true;
    QTest::newRow("80 percent") << statsRecord("701", "0", "3", "100", "80", "100", "80") << false;
    // A limit of 0 allows no percentage to be formed. Any use against it counts as exceeded, while
    // 0 of 0 in the next row does not.
    QTest::newRow("no limit but use") << statsRecord("701", "0", "3", "0", "5", "100", "1") << true;
    QTest::newRow("nothing of nothing") << statsRecord("701", "0", "3", "0", "0", "0", "0") << false;
    QTest::newRow("unknown space") << statsRecord("799", "0", "3", "100", "10", "100", "99") << false;
}

void tst_Statistics::firstServerStatusOnce()
{
    QFETCH(QByteArray, records);
    QFETCH(bool, warned);
    CTestPoller poller(m_DataBase, &m_Clock);
    QSignalSpy first(&poller, &CLogPoller::doGotFirstServerStatus);
    poller.addSpace(61, personalUrl(701));
    m_Server.pushAnswer(statsReply(QByteArray(), records));
    QVERIFY(runCycle(poller, 1));
    QCOMPARE(first.count(), warned ? 1 : 0);
    // A day later the server is due again and repeats the same figures. The count must not grow,
    // because the signal is given once for a server.
    m_Clock += 24 * 3600 * 1000;
    m_Server.pushAnswer(statsReply(QByteArray(), records));
    QVERIFY(runCycle(poller, 1));
    QCOMPARE(first.count(), warned ? 1 : 0);
}

void tst_Statistics::ownProtocolAsksHostNameFirst()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    const QString url = ownUrl(801, m_Server.port());
    poller.addSpace(71, url);
    QVERIFY(runCycle(poller, 1));
    QCOMPARE(m_Server.count(), 1);
    QVERIFY(m_Server.bodies().at(0).contains("<command>getServerName</command>"));
    // runCycle() can return as soon as the server has counted the request, before the poller has
    // read the answer, so the name is waited for separately.
    QTRY_VERIFY(poller.m_HostServerNames.contains(key(url)));
    QCOMPARE(poller.m_HostServerNames.value(key(url)), QString::fromLatin1(cStatsHostName));
    // Due again 240 seconds before a full statistic interval.
    const CLogServerEntry server = poller.m_ServerList.getServer(key(url));
    QCOMPARE(server.getStatisticIntervall(m_Clock), server.getEffectiveStatisticIntervall() - 240000);
}

void tst_Statistics::encryptedRequestNeedsArmouredAnswer_data()
{
    QTest::addColumn<bool>("armoured");
    QTest::newRow("armoured answer taken") << true;
    QTest::newRow("plain answer refused") << false;
}

// Name and key are put in place beforehand, so the first request is already the encrypted
// statistic one. Both rows send the same XML, and only the armour decides whether it is taken.
void tst_Statistics::encryptedRequestNeedsArmouredAnswer()
{
    QFETCH(bool, armoured);
    CTestKeyPair hostKey(QString::fromLatin1(cStatsHostName), 9100);
    QVERIFY(hostKey.isValid());
    {
        KVLM store;
        // Each row makes a new key pair under the same name. A key left by the row before would
        // make the poller encrypt for a pair this row cannot decrypt with.
        store.deleteKey(cStatsHostName);
        QVERIFY(store.importKey(hostKey.publicBlock().constData(), cStatsHostName));
    }
    CTestPoller poller(m_DataBase, &m_Clock);
    QSignalSpy update(&poller, &CLogPoller::doUpdateServerData);
    const QString url = ownUrl(901, m_Server.port());
    poller.addSpace(81, url);
    // Without a known name the poller would first send getServerName, and the body checked below
    // would be that request.
    poller.m_HostServerNames.insert(key(url), QString::fromLatin1(cStatsHostName));
    const QByteArray reply
        = statsReply("<interval>900</interval>", statsRecord("901", "1", "4", "9", "1", "9", "1"));
    m_Server.pushAnswer(armoured ? CTestKeyPair::encryptFor(m_DeviceKey, reply) : reply);
    QVERIFY(runCycle(poller, 1));

    const QByteArray body = m_Server.bodies().value(0);
    QVERIFY(body.startsWith("-----BEGIN KVLM MESSAGE-----"));
    const QByteArray request = hostKey.decrypt(body);
    QVERIFY(request.contains("<command>getSpaceStatistic</command>"));
    QVERIFY(request.contains("<deviceid>77</deviceid>"));
    QVERIFY(request.contains("<publickey>-----BEGIN"));
    QVERIFY(request.contains("<list>901</list>"));
    QCOMPARE(update.count(), armoured ? 1 : 0);
    // A refused answer must leave no trace: the interval stays at the starting 60000 instead of
    // the 900 * 1000 it offers.
    QCOMPARE(poller.m_ServerList.getServer(key(url)).getPollIntervall(),
        armoured ? quint64(900000) : quint64(60000));
}

void tst_Statistics::hostKeyNotFetchedOverPlainHttp()
{
    {
        KVLM store;
        store.deleteKey("otherhost.test");
    }
    CTestPoller poller(m_DataBase, &m_Clock);
    const QString url = ownUrl(902, m_Server.port());
    poller.addSpace(82, url);
    // The name is known but its key is not in the store, so no request can be encrypted. The cycle
    // must still come to an end without sending one.
    poller.m_HostServerNames.insert(key(url), QStringLiteral("otherhost.test"));
    poller.onPollForStatistic();
    QTRY_VERIFY(!poller.m_StatisticPollRunning && poller.m_StatisticURLs.isEmpty());
    // Neither a statistic request nor a key page was asked for.
    QCOMPARE(m_Server.count(), 0);
    KVLM store;
    QVERIFY(!store.keyExist("otherhost.test"));
}

void tst_Statistics::hostKeyFiledUnderTheServersName()
{
    CFakeRegServer host;
    host.setServerKeyName(QStringLiteral("keyhost.test"));
    QVERIFY(host.start());
    const QString service = QStringLiteral("http://%1/kvas/k1_as/k1a/").arg(host.host());
    {
        KVLM store;
        // The store may hold keys of an earlier run; both names are removed so that keyExist()
        // below tells only of this test.
        store.deleteKey("keyhost.test");
        store.deleteKey("otherkeyhost.test");
    }
    CTestPoller poller(m_DataBase, &m_Clock);
    // A block that carries another name is not filed under this one.
    QVERIFY(!poller.installHostServerKeyFrom(service, QStringLiteral("otherkeyhost.test")));
    // Same server and same key block as in the refused call; only the name asked for now matches
    // the one in the block.
    QVERIFY(poller.installHostServerKeyFrom(service, QStringLiteral("keyhost.test")));
    KVLM store;
    QVERIFY(store.keyExist("keyhost.test"));
    QVERIFY(!store.keyExist("otherkeyhost.test"));
}

void tst_Statistics::hostNamesOfTwoServersKeptApart()
{
    CHostStatServer second;
    QVERIFY(second.start());
    second.setServerName("second.test");
    m_Server.setServerName("first.test");
    CTestPoller poller(m_DataBase, &m_Clock);
    const QString first = ownUrl(1, m_Server.port());
    const QString other = ownUrl(2, second.port());
    poller.addSpace(91, first);
    poller.addSpace(92, other);
    // Both servers are due; only one name is asked at a time, and each answer
    // goes to the server it was asked of.
    poller.onPollForStatistic();
    QTRY_VERIFY(poller.m_HostServerNames.size() == 1);
    QCOMPARE(m_Server.count() + second.count(), 1);
    QCOMPARE(poller.m_HostServerNames.value(key(first)), QStringLiteral("first.test"));
    // Both servers are due again. The first name is already known, so this turn asks the second
    // server, and its answer must not replace the first entry.
    m_Clock += 24 * 3600 * 1000;
    poller.onPollForStatistic();
    QTRY_VERIFY(poller.m_HostServerNames.size() == 2);
    QCOMPARE(poller.m_HostServerNames.value(key(other)), QStringLiteral("second.test"));
    QCOMPARE(poller.m_HostServerNames.value(key(first)), QStringLiteral("first.test"));

    // A name that is no usable key name is refused.
    CTestPoller third(m_DataBase, &m_Clock);
    // Set by hand as if a name request to this server were under way; the answer is then passed
    // straight to the handler. A refused name must also clear this mark, or no further name could
    // be asked.
    third.m_HostNameServer = key(first);
    third.onHostnameSuccessful(
        "<?xml version=\"1.0\"?><quorvex><servername>../../etc x</servername></quorvex>");
    QVERIFY(third.m_HostServerNames.isEmpty());
    QVERIFY(third.m_HostNameServer.isEmpty());

    // A request that was never answered holds the next one back only for a while.
    third.m_HostNameServer = QStringLiteral("qv2://127.0.0.1:9");
    // Asked one second ago, the request to the other server still counts as open, so the call
    // below must leave it in place.
    third.m_HostNameAskedAt = m_Clock - 1000;
    const int asked = m_Server.count();
    third.getHostServerName(CTransferUrl2(first), key(first));
    QCOMPARE(third.m_HostNameServer, QStringLiteral("qv2://127.0.0.1:9"));
    // At 400 seconds the old request has expired and the new one takes its place.
    third.m_HostNameAskedAt = m_Clock - 400000;
    third.getHostServerName(poller.m_ServerList.getServer(key(first)).getStatisticURL(), key(first));
    QCOMPARE(third.m_HostNameServer, key(first));
    QTRY_COMPARE(third.m_HostServerNames.value(key(first)), QStringLiteral("first.test"));
    // Exactly one request arrived, which proves that the call held back above sent none.
    QCOMPARE(m_Server.count(), asked + 1);
}

void tst_Statistics::silentHostServerWarnedOfOnce()
{
    // Nothing listens there: every statistic turn asks the name again, one warning tells of it.
    CTestPoller poller(m_DataBase, &m_Clock);
    const QString url = ownUrl(811, 1);
    poller.addSpace(81, url);
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    // Counts all matching warnings captured so far, so a total of 1 after every turn means that
    // turns two and three added none.
    const auto warnings = [&log] {
        return log.lines(QtWarningMsg).filter(QStringLiteral("Could not get the name of host server")).size();
    };
    for (int turn = 0; turn < 3; ++turn) {
        m_Clock += 24 * 3600 * 1000;
        // Cleared by hand so that a turn still marked as running cannot keep the next one from
        // starting.
        poller.m_StatisticPollRunning = false;
        poller.onPollForStatistic();
        // The mark is cleared when the failed request has been handled; only then is the warning
        // count final for this turn.
        QTRY_VERIFY(poller.m_HostNameServer.isEmpty());
        QCOMPARE(warnings(), 1);
    }
    QVERIFY(!poller.m_HostServerNames.contains(key(url)));
    QVERIFY(log.lines(QtCriticalMsg).filter(QStringLiteral("host server")).isEmpty());
    // An answer ends the silence: a later failure is warned of again.
    poller.m_HostNameServer = key(url);
    poller.onHostnameSuccessful(
        "<?xml version=\"1.0\"?><quorvex><servername>back.test</servername></quorvex>");
    // The failure is forgotten as soon as an answer arrives, which is what lets a later one be
    // reported anew.
    QVERIFY(poller.m_HostNameFailed.isEmpty());
}

void tst_Statistics::refusedAnswersWarnedOfOnceASpell()
{
    // A server whose every answer is refused: one warning a spell, on the poller's clock, and the
    // next after it counts what was held back. No line says it is a fault of the program.
    CTestPoller poller(m_DataBase, &m_Clock);
    const QString url = personalUrl(821);
    poller.addSpace(83, url);
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    const auto refused
        = [&log] { return log.lines(QtWarningMsg).filter(QStringLiteral("Could not load xml: ")); };
    // Feeds the handler a broken answer without any network traffic. The URL queue is filled first
    // because the handler takes the server being answered from there.
    const auto answer = [&] {
        poller.m_StatisticURLs = {poller.m_ServerList.getServer(key(url)).getStatisticURL()};
        poller.onStatisticSuccessful("no xml <");
    };
    for (int turn = 0; turn < 3; ++turn) {
        answer();
        m_Clock += 1000;
    }
    QCOMPARE(refused().size(), 1);
    // The three refusals came at 0, 1 and 2 seconds, so the next one comes at 63 seconds, after
    // the spell of the first warning has ended.
    m_Clock += 60 * 1000;
    answer();
    QCOMPARE(refused().size(), 2);
    // Of the three earlier refusals one was logged and two were held back, hence the 2.
    QVERIFY2(refused().last().contains(QStringLiteral("(2 more since)")), qPrintable(refused().last()));
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

void tst_Statistics::invalidUrlDoesNotBlockTheCycle()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.addSpace(95, personalUrl(951));
    // The queue is filled by hand with an empty URL in front of a valid one. If the poller stopped
    // at the empty one, the queue would never drain and runCycle() would time out.
    poller.m_StatisticURLs
        = {CTransferUrl2(), poller.m_ServerList.getServer(key(personalUrl(951))).getStatisticURL()};
    QVERIFY(runCycle(poller, 1));
    QCOMPARE(m_Server.count(), 1);
}

void tst_Statistics::waitsForOtherWorkAndHandsOver()
{
    CTestPoller poller(m_DataBase, &m_Clock);
    poller.addSpace(96, personalUrl(961));
    // Stands for an invitation poll in progress. The statistic poll must then only note that it is
    // pending and start its timer, without sending anything.
    poller.m_InvitationPollRunning = true;
    poller.onPollForStatistic();
    QVERIFY(poller.m_StatisticPollPending);
    QVERIFY(poller.m_StatisticTimer != 0);
    QVERIFY(!poller.m_StatisticPollRunning);
    QCOMPARE(m_Server.count(), 0);

    // The end of the cycle hands over to the waiting log poll, before a waiting message poll.
    poller.m_InvitationPollRunning = false;
    poller.m_LogPollPending = true;
    poller.m_InvitationPollPending = true;
    // The end of one cycle starts one waiting poll only, so the log flag is cleared while the
    // invitation flag stays set.
    QVERIFY(runCycle(poller, 1));
    QVERIFY(!poller.m_LogPollPending);
    QVERIFY(poller.m_InvitationPollPending);
}

// Creates a QCoreApplication without any GUI, whose event loop the network requests and the
// waiting macros need.
QTEST_GUILESS_MAIN(tst_Statistics)
#include "tst_statistics.moc"
