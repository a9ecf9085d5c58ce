// The log poller against the own-protocol test server and the shared private
// database: every message of a space's log is recorded exactly once and the
// stored position ends at the end of the log, across page changes, repeated
// entries, a log that grows later, a stalled request and a fault at any
// database statement or any request. Time is a fake clock; the poller's own
// timers are fired by the test.
#include "DBAPITestSupport.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "LogPollerSupport.h"
#include "OwnServerLogSupport.h"
#include "OwnServerSupport.h"
#include "OwnServerTextLogSupport.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CLogPoller.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "TestSupport.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QByteArray cSpacePassword = "00112233445566778899aabbccddeeff";
// The current own protocol asks for a restore id on every request.
const qint64 cRestoreID = 7;

QByteArray messageBytes(int n)
{
    QByteArray bytes;
    while (bytes.size() < 1500)
        bytes += QByteArray::number(n) + '.';
    return bytes.left(1500);
}

} // namespace

class TstLogPoller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void positionArithmetic_data();
    void positionArithmetic();
    void receivedMessageIsRecorded_data();
    void receivedMessageIsRecorded();
    void duplicateMessageFileRemoved_data();
    void duplicateMessageFileRemoved();
    void logFailureStatusIsClearedByData();
    void everyMessageOnce_data();
    void everyMessageOnce();
    void gapFillsLater();
    void stalledRequestIsAbortedAndOthersPolled();
    void appendWithLostReplyIsRecordedOnce();
    void databaseFaultSweep_data();
    void databaseFaultSweep();
    void requestFaultSweep_data();
    void requestFaultSweep();
    void refusedGlobalIDStopsTheRequest();
    void awayDepotKeepsTheRhythm();
    void awayDepotIsProbedOnItsOwnBackOff_data();
    void awayDepotIsProbedOnItsOwnBackOff();
    void answerElsewhereReadsTheAwaySpaceAtOnce();
    void serverPanicIsRetriedOnATimer();
    void emptySlotWaitsThenSkips();
    void damagedEntryIsReadAgainThenPassed_data();
    void damagedEntryIsReadAgainThenPassed();
    void passedEntryIsTakenOnceItReadsSound_data();
    void passedEntryIsTakenOnceItReadsSound();
    void passedEntryIsLookedAtOnASlowBackOff();
    void lostOwnEntryIsSentAgain_data();
    void lostOwnEntryIsSentAgain();
    void ownEntriesAreBounded_data();
    void ownEntriesAreBounded();
    void depotAnswersReachTheNetworkState_data();
    void depotAnswersReachTheNetworkState();
    void silentDepotAndItsReturn();

private:
    // A fresh database state and server log; the space ids, `count` spaces.
    QList<quint32> makeSpaces(int count);
    std::unique_ptr<CTestLogPoller> makePoller(qint64 watchdogMs = 5 * 60 * 1000)
    {
        return m_Driver.makePoller(m_Db->dataBaseName(), watchdogMs);
    }
    bool startAndWait(CTestLogPoller &poller) { return m_Driver.startAndWait(poller); }
    bool nextCycle(CTestLogPoller &poller) { return m_Driver.nextCycle(poller); }
    bool waitCycleEnd(CTestLogPoller &poller, int cyclesBefore)
    {
        return m_Driver.waitCycleEnd(poller, cyclesBefore);
    }
    // Cycles until nothing changes any more.
    void cyclesUntilQuiet(CTestLogPoller &poller)
    {
        QVERIFY(m_Driver.cyclesUntilQuiet(poller, [this]() {
            QStringList positions;
            for (quint32 id : qAsConst(m_Spaces))
                positions << storedPosition(id);
            return positions;
        }));
    }

    // Writes `count` entries (and the repeats again after theirs) to the log of "sp0", on pages of
    // `pageLimit` bytes (1: all on the open page); the entries in log order, none on failure.
    QList<COwnServerLog::SEntry> seedLog(int count, qint64 pageLimit, const QList<int> &repeats = {});
    QStringList transferInFiles(quint32 spaceID) const;
    // Every message of the entries recorded and announced once, the position at the end of the log.
    void checkRecordedOnce(quint32 spaceID, const QList<COwnServerLog::SEntry> &entries, int failing);
    QString storedPosition(quint32 spaceID) const;
    // The position at the end of the server's log of `space`.
    QString endOfLog(const QString &space) const;
    QStringList expectedFiles(const QList<COwnServerLog::SEntry> &entries) const;

    std::unique_ptr<DBAPITest::CFixture> m_Db;
    std::unique_ptr<COwnServer> m_Server;
    CLogPollerDriver m_Driver;
    qint64 &m_Now = m_Driver.m_Now;
    QStringList &m_Announced = m_Driver.m_Announced;
    int &m_CycleEnds = m_Driver.m_CycleEnds;
    QList<quint32> m_Spaces;
};

namespace {

// The poller's probes of away depots on the program's own steps for one test.
struct SProgramProbeSteps
{
    explicit SProgramProbeSteps(CLogPollerDriver &driver)
        : m_Driver(driver)
        , m_First(driver.m_ProbeFirstMs)
        , m_Max(driver.m_ProbeMaxMs)
    {
        driver.m_ProbeFirstMs = CDepotProbePolicy::cFirstProbeMs;
        driver.m_ProbeMaxMs = CDepotProbePolicy::cMaxProbeMs;
    }
    ~SProgramProbeSteps()
    {
        m_Driver.m_ProbeFirstMs = m_First;
        m_Driver.m_ProbeMaxMs = m_Max;
    }
    CLogPollerDriver &m_Driver;
    const qint64 m_First;
    const qint64 m_Max;
};

double pollFactor(CTestLogPoller &poller)
{
    return poller.serverList().getServers().value(0).getPollIntervallFactor();
}

// The wait before the next regular read of the (one) server at `now`.
qint64 regularWait(CTestLogPoller &poller, qint64 now)
{
    return poller.serverList().getMinimumPollInterval(now);
}

} // namespace

void TstLogPoller::initTestCase()
{
    m_Db = std::make_unique<DBAPITest::CFixture>("logpoller");
    QVERIFY(m_Db->isValid());
    // The poller also polls the registration server: a closed port here, never the default host outside.
    QV2GlobalData()->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
    m_Driver.m_RestoreID = cRestoreID;
}

void TstLogPoller::init()
{
    CSlotManager::instance()->clear();
    m_Announced.clear();
    m_CycleEnds = 0;
    m_Driver.m_Damaged.clear();
    m_Driver.m_Arrived.clear();
    m_Driver.m_Resent.clear();
    m_Driver.m_ResendQueued.clear();
    m_Driver.m_PackageCheck = nullptr;
    m_Driver.m_PassedLookFirstMs = 0;
    m_Driver.m_PassedLooksStill = false;
    m_Driver.m_CycleStepMs = 2LL * 24 * 3600 * 1000;
    m_Driver.m_OwnLookFirstMs = 0;
}

void TstLogPoller::cleanup()
{
    for (quint32 id : qAsConst(m_Spaces))
        QDir(QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn/%1").arg(id)).removeRecursively();
    m_Spaces.clear();
    m_Server.reset();
}

void TstLogPoller::cleanupTestCase()
{
    m_Db.reset();
}

QList<quint32> TstLogPoller::makeSpaces(int count)
{
    m_Db->clear();
    m_Server = std::make_unique<COwnServer>();
    if (!m_Server->start())
        return {};
    m_Driver.m_Urls.clear();
    m_Spaces.clear();
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("sp%1").arg(i);
        m_Server->addSpace(name, cSpacePassword, cRestoreID);
        const quint32 id = m_Db->addSpace(name, "G" + name.toLatin1());
        m_Driver.m_Urls.insert(id, m_Server->url(QStringLiteral("qv2"), name));
        m_Spaces.append(id);
    }
    return m_Spaces;
}

QList<COwnServerLog::SEntry> TstLogPoller::seedLog(int count, qint64 pageLimit, const QList<int> &repeats)
{
    QList<COwnServerLog::SEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.append({OwnServerLog::entryId(OwnServerLog::globalId(i + 1)), messageBytes(i)});
        if (repeats.contains(i))
            entries.append(entries.last());
    }
    COwnServerLog log(*m_Server, QStringLiteral("sp0"));
    if (pageLimit > 1) {
        log.writePages(entries, pageLimit);
    } else {
        for (const auto &entry : entries) {
            if (!log.append(entry.id, entry.message))
                return {};
        }
    }
    return entries;
}

void TstLogPoller::checkRecordedOnce(
    quint32 spaceID, const QList<COwnServerLog::SEntry> &entries, int failing)
{
    const QByteArray fault = QStringLiteral("fault %1").arg(failing).toLatin1();
    QVERIFY2(transferInFiles(spaceID) == expectedFiles(entries), fault.constData());
    QVERIFY2(storedPosition(spaceID) == endOfLog(QStringLiteral("sp0")), fault.constData());
    QVERIFY2(m_Announced.size() == expectedFiles(entries).size(), fault.constData());
}

QStringList TstLogPoller::transferInFiles(quint32 spaceID) const
{
    return m_Db->rows(
        QStringLiteral("SELECT File FROM tbl_transferin WHERE SpaceID = %1 AND Status = 42 ORDER BY ID")
            .arg(spaceID));
}

QString TstLogPoller::storedPosition(quint32 spaceID) const
{
    return m_Db->rows(QStringLiteral("SELECT LogPosition FROM tbl_space WHERE ID = %1").arg(spaceID))
        .value(0);
}

QString TstLogPoller::endOfLog(const QString &space) const
{
    COwnServerLog log(*m_Server, space);
    const QStringList pages = log.pages();
    const int closed = pages.size() - (pages.contains(QStringLiteral("last")) ? 1 : 0);
    return QStringLiteral("%1:%2").arg(closed).arg(log.page(QStringLiteral("last")).size());
}

QStringList TstLogPoller::expectedFiles(const QList<COwnServerLog::SEntry> &entries) const
{
    QStringList files;
    for (const COwnServerLog::SEntry &entry : entries) {
        const QString name = QString::fromLatin1(entry.id);
        if (!files.contains(name))
            files << name;
    }
    return files;
}

void TstLogPoller::positionArithmetic_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("afterMessage");
    QTest::addColumn<quint64>("storedSize");
    QTest::addColumn<QString>("afterPage");
    QTest::newRow("own protocol") << "0:0" << quint64(1500) << "0:1500" << quint64(1500) << "1:0";
    QTest::newRow("later page") << "3:8812" << quint64(46) << "3:8858" << quint64(46) << "4:0";
    QTest::newRow("last page") << "last:500" << quint64(33) << "last:533" << quint64(33) << "1:0";
    QTest::newRow("webdav") << "41" << quint64(999) << "42" << quint64(0) << "";
    QTest::newRow("three parts") << "3::4" << quint64(10) << "" << quint64(0) << "";
    QTest::newRow("no size") << "0:10" << quint64(0) << "" << quint64(0) << "1:0";
    QTest::newRow("runs over") << "0:18446744073709551600" << quint64(100) << "" << quint64(0) << "1:0";
    QTest::newRow("no number") << "x" << quint64(1) << "" << quint64(0) << "";
    QTest::newRow("page no number") << "p:1" << quint64(1) << "p:2" << quint64(1) << "";
}

void TstLogPoller::positionArithmetic()
{
    QFETCH(QString, position);
    QFETCH(quint64, size);
    QFETCH(QString, afterMessage);
    QFETCH(quint64, storedSize);
    QFETCH(QString, afterPage);
    QString next;
    quint64 stored = 99;
    QCOMPARE(CLogPoller::positionAfterMessage(position, size, next, stored), !afterMessage.isEmpty());
    if (!afterMessage.isEmpty()) {
        QCOMPARE(next, afterMessage);
        QCOMPARE(stored, storedSize);
    }
    next.clear();
    QCOMPARE(CLogPoller::positionAfterPage(position, next), !afterPage.isEmpty());
    QCOMPARE(next, afterPage);
}

void TstLogPoller::receivedMessageIsRecorded_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("file");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QByteArray>("globalID");
    QTest::addColumn<QString>("expected");
    // The log-position row as "position|global id|size", "" for none.
    QTest::addColumn<QString>("logRow");
    const QByteArray id32 = OwnServerLog::entryId(OwnServerLog::globalId(3));
    QTest::newRow("own protocol") << "0:0"
                                  << "F1" << quint64(1500) << id32 << "0:1500"
                                  << "0_0|" + QString::fromLatin1(id32) + "|1500";
    QTest::newRow("webdav") << "41"
                            << "41M" << quint64(999) << id32 << "42"
                            << "41|" + QString::fromLatin1(id32) + "|0";
    QTest::newRow("skipped slot, webdav") << "41"
                                          << "" << quint64(33) << QByteArray() << "42"
                                          << "";
    QTest::newRow("skipped slot, own protocol") << "last:500"
                                                << "" << quint64(33) << QByteArray() << "last:533"
                                                << "";
    QTest::newRow("33-byte id") << "2:10"
                                << "F2" << quint64(5) << QByteArray(id32 + 'X') << "2:15"
                                << "2_10|" + QString::fromLatin1(id32) + "|5";
    QTest::newRow("three parts") << "3::4"
                                 << "F3" << quint64(5) << id32 << ""
                                 << "";
}

void TstLogPoller::receivedMessageIsRecorded()
{
    QFETCH(QString, position);
    QFETCH(QString, file);
    QFETCH(quint64, size);
    QFETCH(QByteArray, globalID);
    QFETCH(QString, expected);
    QFETCH(QString, logRow);
    const QList<quint32> ids = makeSpaces(1);
    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    poller->setPosition(ids[0], position);
    poller->newMessage(ids[0], file, size, globalID);
    if (expected.isEmpty()) {
        // A position of no known form: nothing recorded, and nothing more of the request.
        QVERIFY(poller->requestFailed());
        QCOMPARE(transferInFiles(ids[0]), QStringList());
        QCOMPARE(poller->serverList().getEntryForSpaceID(ids[0]).getLogPosition(), position);
        return;
    }
    QCOMPARE(storedPosition(ids[0]), expected);
    QCOMPARE(poller->serverList().getEntryForSpaceID(ids[0]).getLogPosition(), expected);
    QCOMPARE(transferInFiles(ids[0]), file.isEmpty() ? QStringList() : QStringList {file});
    QCOMPARE(m_Announced,
        file.isEmpty() ? QStringList() : QStringList {QStringLiteral("%1/%2").arg(ids[0]).arg(file)});
    QCOMPARE(m_Db->rows(QStringLiteral(
                 "SELECT LogPosition, GlobalID, MsgSize FROM tbl_logposition WHERE SpaceID = %1")
                            .arg(ids[0])),
        logRow.isEmpty() ? QStringList() : QStringList {logRow});
}

void TstLogPoller::duplicateMessageFileRemoved_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("firstQueued");
    QTest::newRow("own protocol, first row done") << "0:0"
                                                  << "F1" << false;
    QTest::newRow("own protocol, first row queued") << "0:0"
                                                    << "F1" << true;
    QTest::newRow("webdav, another slot, first row done") << "41"
                                                          << "42M" << false;
    QTest::newRow("webdav, another slot, first row queued") << "41"
                                                            << "42M" << true;
}

// A message recorded before that comes again (the sender uploaded its package twice after a kill)
// adds no row, and its file leaves the transfer-in folder, unless the first delivery's queued row
// still reads that file.
void TstLogPoller::duplicateMessageFileRemoved()
{
    QFETCH(QString, position);
    QFETCH(QString, again);
    QFETCH(bool, firstQueued);
    const QList<quint32> ids = makeSpaces(1);
    const QByteArray id32 = OwnServerLog::entryId(OwnServerLog::globalId(7));
    const QString first = position.contains(QLatin1Char(':')) ? QStringLiteral("F1") : QStringLiteral("41M");
    const QString folder
        = QStringLiteral("%1%2/").arg(QV2GlobalData()->localTransferInFolder(true)).arg(ids[0]);
    QVERIFY(QDir().mkpath(folder));
    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    poller->setPosition(ids[0], position);

    const auto write = [&folder](const QString &name) {
        QFile file(folder + name);
        return file.open(QIODevice::WriteOnly) && file.write("package") == 7;
    };
    QVERIFY(write(first));
    poller->newMessage(ids[0], first, 100, id32);
    QCOMPARE(transferInFiles(ids[0]), QStringList {first});
    if (!firstQueued)
        QVERIFY(m_Db->exec(QStringLiteral("DELETE FROM tbl_transferin WHERE SpaceID = %1").arg(ids[0])));
    if (!firstQueued && again != first)
        QVERIFY(QFile::remove(folder + first));

    QVERIFY(write(again));
    // A file of the folder that no message names stays.
    QVERIFY(write(QStringLiteral("OTHER")));
    poller->newMessage(ids[0], again, 100, id32);

    QCOMPARE(transferInFiles(ids[0]), firstQueued ? QStringList {first} : QStringList());
    QCOMPARE(m_Announced, QStringList {QStringLiteral("%1/%2").arg(ids[0]).arg(first)});
    // The queued row's file stays whatever name came again; a file no row reads goes.
    if (firstQueued)
        QVERIFY(QFileInfo::exists(folder + first));
    QCOMPARE(QFileInfo::exists(folder + again), firstQueued && again == first);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("OTHER")));
}

void TstLogPoller::logFailureStatusIsClearedByData()
{
    const QList<quint32> ids = makeSpaces(1);
    COwnServerLog log(*m_Server, QStringLiteral("sp0"));
    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    QSignalSpy failures(poller.get(), &CLogPoller::doLogFailedInternal);
    QSignalSpy statuses(poller.get(), &CLogPoller::doSpaceStatusChanged);
    poller->failInternal(ids[0], AProtocol::eSpaceReadOnly);
    QCOMPARE(poller->serverList().getEntryForSpaceID(ids[0]).getSpaceStatus(), 128u);
    // A second error keeps the first status but is passed on.
    poller->failInternal(ids[0], AProtocol::eDisabledByOwner);
    QCOMPARE(poller->serverList().getEntryForSpaceID(ids[0]).getSpaceStatus(), 128u);
    QCOMPARE(failures.size(), 2);
    QCOMPARE(statuses.size(), 0);
    // A message shows the space works again.
    QVERIFY(log.append(OwnServerLog::entryId(OwnServerLog::globalId(1)), messageBytes(1)));
    cyclesUntilQuiet(*poller);
    QCOMPARE(poller->serverList().getEntryForSpaceID(ids[0]).getSpaceStatus(), 0u);
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.at(0).at(0).toUInt(), ids[0]);
    QCOMPARE(statuses.at(0).at(1).toUInt(), 0u);
}

void TstLogPoller::everyMessageOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("pageLimit");
    // Entries written again, by their index: what a retried append leaves.
    QTest::addColumn<QList<int>>("repeats");
    QTest::newRow("one open page") << 4 << qint64(1) << QList<int>();
    QTest::newRow("page changes") << 9 << qint64(4000) << QList<int>();
    QTest::newRow("repeat on the same page") << 4 << qint64(1) << QList<int> {1};
    QTest::newRow("repeat across a page change") << 8 << qint64(4000) << QList<int> {2, 5};
}

void TstLogPoller::everyMessageOnce()
{
    QFETCH(int, count);
    QFETCH(qint64, pageLimit);
    QFETCH(QList<int>, repeats);
    const QList<quint32> ids = makeSpaces(1);
    QCOMPARE(ids.size(), 1);
    const QList<COwnServerLog::SEntry> entries = seedLog(count, pageLimit, repeats);
    QVERIFY(!entries.isEmpty());

    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    cyclesUntilQuiet(*poller);

    QCOMPARE(transferInFiles(ids[0]), expectedFiles(entries));
    QCOMPARE(storedPosition(ids[0]), endOfLog(QStringLiteral("sp0")));
    QStringList announced;
    for (const QString &file : expectedFiles(entries))
        announced << QStringLiteral("%1/%2").arg(ids[0]).arg(file);
    QCOMPARE(m_Announced, announced);
    // Where each message lies is kept once per message.
    QCOMPARE(
        m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_logposition WHERE SpaceID = %1").arg(ids[0])),
        qlonglong(expectedFiles(entries).size()));
    QCOMPARE(
        poller->serverList().getEntryForSpaceID(ids[0]).getLogPosition(), endOfLog(QStringLiteral("sp0")));
}

void TstLogPoller::damagedEntryIsReadAgainThenPassed_data()
{
    // The second of three entries is damaged in its content (its framing holds): read again twice
    // with a pause, then passed by its bytes and told once; the entries around it arrive.
    // With `resent`, its writer sent the package again behind the third entry, before the first
    // read: the copy arrives too (read in one go with the damaged one, it must not pass as a
    // repeat of it), and the damage is still told once.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("resent");
    QTest::newRow("a wrong checksum") << "checksum" << false;
    QTest::newRow("an id that is no global id") << "id" << false;
    QTest::newRow("a package refused as damaged") << "package" << false;
    QTest::newRow("a wrong checksum, sent again behind") << "checksum" << true;
    QTest::newRow("a package refused as damaged, sent again behind") << "package" << true;
}

void TstLogPoller::damagedEntryIsReadAgainThenPassed()
{
    QFETCH(QString, damage);
    QFETCH(bool, resent);
    const QList<quint32> ids = makeSpaces(1);
    m_Driver.m_PackageCheck = [](quint32, const QString &path, CDamagedLogEntry &) {
        return TestSupport::readFile(path) == "DAMAGED" ? int(CLogPoller::ePackageDamaged)
                                                        : int(CLogPoller::ePackageSound);
    };
    COwnServerLog log(*m_Server, QStringLiteral("sp0"));
    const QList<COwnServerLog::SEntry> sound {
        {OwnServerLog::entryId(OwnServerLog::globalId(1)), messageBytes(1)},
        {OwnServerLog::entryId(OwnServerLog::globalId(3)), messageBytes(3)}};
    const QByteArray id2 = OwnServerLog::entryId(OwnServerLog::globalId(2));
    QByteArray damaged
        = OwnServerLog::entry(id2, damage == QLatin1String("package") ? "DAMAGED" : messageBytes(2));
    if (damage == QLatin1String("checksum"))
        damaged[60] = char(damaged.at(60) ^ 0x01);
    else if (damage == QLatin1String("id"))
        damaged = OwnServerLog::entry(QByteArray(id2).toLower(), messageBytes(2));
    QVERIFY(log.append(sound[0].id, sound[0].message));
    QVERIFY(log.appendRaw(damaged));
    QVERIFY(log.append(sound[1].id, sound[1].message));
    QList<COwnServerLog::SEntry> arriving = sound;
    if (resent) {
        arriving.append({id2, messageBytes(2)});
        QVERIFY(log.append(id2, messageBytes(2)));
    }

    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    QCOMPARE(transferInFiles(ids[0]), expectedFiles(sound.mid(0, 1)));
    // Read again after its pause, at the next cycles: the second read leaves it where it is.
    QVERIFY(nextCycle(*poller));
    QCOMPARE(transferInFiles(ids[0]), expectedFiles(sound.mid(0, 1)));
    QVERIFY(m_Driver.m_Damaged.isEmpty());
    QVERIFY(nextCycle(*poller));
    cyclesUntilQuiet(*poller);
    QCOMPARE(transferInFiles(ids[0]), expectedFiles(arriving));
    QCOMPARE(storedPosition(ids[0]), endOfLog(QStringLiteral("sp0")));
    QCOMPARE(m_Driver.m_Damaged.size(), 1);
    QCOMPARE(m_Announced.size(), arriving.size());
}

void TstLogPoller::passedEntryIsTakenOnceItReadsSound_data()
{
    // The depot answered wrongly for a while: the second of three packages was refused as damaged
    // in all its bounded reads and passed. It reads sound afterwards, and is taken in at a later
    // look (on the slow back-off, or at the next start), by its id once and told once; the stored
    // position never moves back.
    QTest::addColumn<bool>("restart");
    QTest::newRow("on the slow back-off") << false;
    QTest::newRow("at the next start") << true;
}

void TstLogPoller::passedEntryIsTakenOnceItReadsSound()
{
    QFETCH(bool, restart);
    const QList<quint32> ids = makeSpaces(1);
    bool healed = false;
    m_Driver.m_PackageCheck = [&healed](quint32, const QString &path, CDamagedLogEntry &what) {
        if (TestSupport::readFile(path) != messageBytes(2))
            return int(CLogPoller::ePackageSound);
        what.files = QStringList {QStringLiteral("/docs/two.txt")};
        return healed ? int(CLogPoller::ePackageSound) : int(CLogPoller::ePackageDamaged);
    };
    COwnServerLog log(*m_Server, QStringLiteral("sp0"));
    QList<COwnServerLog::SEntry> entries;
    for (int i = 1; i <= 3; ++i)
        entries.append({OwnServerLog::entryId(OwnServerLog::globalId(i)), messageBytes(i)});
    for (const COwnServerLog::SEntry &entry : qAsConst(entries))
        QVERIFY(log.append(entry.id, entry.message));

    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    QVERIFY(nextCycle(*poller));
    QVERIFY(nextCycle(*poller));
    cyclesUntilQuiet(*poller);
    const QList<COwnServerLog::SEntry> around {entries[0], entries[2]};
    QCOMPARE(transferInFiles(ids[0]), expectedFiles(around));
    QCOMPARE(m_Driver.m_Damaged.size(), 1);
    QVERIFY(m_Driver.m_Arrived.isEmpty());
    const QString end = endOfLog(QStringLiteral("sp0"));
    QCOMPARE(storedPosition(ids[0]), end);
    QCOMPARE(m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 2")), qlonglong(1));

    healed = true;
    if (restart) {
        poller.reset();
        poller = makePoller();
        QVERIFY(startAndWait(*poller));
    } else {
        QVERIFY(nextCycle(*poller));
    }
    // The entry taken later is recorded after those around it.
    QCOMPARE(transferInFiles(ids[0]), expectedFiles({entries[0], entries[2], entries[1]}));
    QCOMPARE(m_Announced.size(), 3);
    QCOMPARE(m_Driver.m_Arrived.size(), 1);
    QVERIFY2(m_Driver.m_Arrived.first().endsWith(QLatin1String("/docs/two.txt")),
        qPrintable(m_Driver.m_Arrived.first()));
    QCOMPARE(storedPosition(ids[0]), end);
    QCOMPARE(m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 2")), qlonglong(0));
    QCOMPARE(
        m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_logposition WHERE SpaceID = %1").arg(ids[0])),
        qlonglong(3));

    // Taken once: later cycles and a later start add nothing.
    cyclesUntilQuiet(*poller);
    poller.reset();
    poller = makePoller();
    QVERIFY(startAndWait(*poller));
    cyclesUntilQuiet(*poller);
    QCOMPARE(m_Announced.size(), 3);
    QCOMPARE(m_Driver.m_Arrived.size(), 1);
    QCOMPARE(m_Driver.m_Damaged.size(), 1);
    QCOMPARE(storedPosition(ids[0]), end);
}

void TstLogPoller::passedEntryIsLookedAtOnASlowBackOff()
{
    // The looks at a passed entry wait a pause that doubles from the first up to the cap; one that
    // is not due yet reads nothing of it, whatever cycles run meanwhile.
    const qint64 hour = 3600LL * 1000;
    m_Driver.m_PassedLookFirstMs = hour;
    const QList<quint32> ids = makeSpaces(1);
    bool healed = false;
    m_Driver.m_PackageCheck = [&healed](quint32, const QString &path, CDamagedLogEntry &) {
        return TestSupport::readFile(path) == messageBytes(2) && !healed ? int(CLogPoller::ePackageDamaged)
                                                                         : int(CLogPoller::ePackageSound);
    };
    COwnServerLog log(*m_Server, QStringLiteral("sp0"));
    QList<COwnServerLog::SEntry> entries;
    for (int i = 1; i <= 3; ++i)
        entries.append({OwnServerLog::entryId(OwnServerLog::globalId(i)), messageBytes(i)});
    for (const COwnServerLog::SEntry &entry : qAsConst(entries))
        QVERIFY(log.append(entry.id, entry.message));

    // The bounded fast reads: a minute apart is past their pauses.
    m_Driver.m_CycleStepMs = 60 * 1000;
    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    for (int i = 0; i < 4 && m_Driver.m_Damaged.isEmpty(); ++i)
        QVERIFY(nextCycle(*poller));
    QCOMPARE(m_Driver.m_Damaged.size(), 1);
    QCOMPARE(m_Announced.size(), 2);

    // Looked at first an hour after the pass: still refused, so the next look waits two hours.
    m_Driver.m_CycleStepMs = hour + 60 * 1000;
    QVERIFY(nextCycle(*poller));
    QCOMPARE(m_Announced.size(), 2);
    healed = true;
    m_Driver.m_CycleStepMs = hour;
    QVERIFY(nextCycle(*poller));
    QCOMPARE(m_Announced.size(), 2);
    QVERIFY(m_Driver.m_Arrived.isEmpty());
    m_Driver.m_CycleStepMs = hour + 60 * 1000;
    QVERIFY(nextCycle(*poller));
    QCOMPARE(m_Announced.size(), 3);
    QCOMPARE(m_Driver.m_Arrived.size(), 1);
    QCOMPARE(transferInFiles(ids[0]), expectedFiles({entries[0], entries[2], entries[1]}));
}

void TstLogPoller::gapFillsLater()
{
    const QList<quint32> ids = makeSpaces(1);
    COwnServerLog log(*m_Server, QStringLiteral("sp0"));
    QList<COwnServerLog::SEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.append({OwnServerLog::entryId(OwnServerLog::globalId(i + 1)), messageBytes(i)});
    for (int i = 0; i < 3; ++i)
        QVERIFY(log.append(entries[i].id, entries[i].message));

    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    cyclesUntilQuiet(*poller);
    QCOMPARE(transferInFiles(ids[0]), expectedFiles(entries.mid(0, 3)));
    QCOMPARE(storedPosition(ids[0]), endOfLog(QStringLiteral("sp0")));

    // The log grows, and its open page is closed on the way.
    QVERIFY(log.append(entries[3].id, entries[3].message));
    QVERIFY(log.closePage(0));
    for (int i = 4; i < 6; ++i)
        QVERIFY(log.append(entries[i].id, entries[i].message));
    cyclesUntilQuiet(*poller);
    QCOMPARE(transferInFiles(ids[0]), expectedFiles(entries));
    QCOMPARE(storedPosition(ids[0]), endOfLog(QStringLiteral("sp0")));
    QCOMPARE(m_Announced.size(), 6);
}

void TstLogPoller::stalledRequestIsAbortedAndOthersPolled()
{
    const QList<quint32> ids = makeSpaces(2);
    for (int s = 0; s < 2; ++s) {
        COwnServerLog log(*m_Server, QStringLiteral("sp%1").arg(s));
        QVERIFY(log.append(OwnServerLog::entryId(OwnServerLog::globalId(10 + s)), messageBytes(s)));
    }
    // The first request of all (the highest space id goes first) is never answered.
    m_Server->addFault(0, COwnServer::eStall);
    auto poller = makePoller(1500);
    QSignalSpy timeOuts(poller.get(), &CLogPoller::doLogTimeOut);
    QVERIFY(startAndWait(*poller));
    QCOMPARE(timeOuts.size(), 1);
    QCOMPARE(timeOuts.at(0).at(0).toULongLong(), quint64(ids[1]));
    // The other space was polled in the same cycle. It lies on the same depot: its answer is the
    // depot's, so the stalled space is read again at once, right after it.
    QCOMPARE(transferInFiles(ids[0]).size(), 1);
    QCOMPARE(transferInFiles(ids[1]).size(), 1);

    cyclesUntilQuiet(*poller);
    QCOMPARE(transferInFiles(ids[1]).size(), 1);
    QCOMPARE(transferInFiles(ids[0]).size(), 1);
    QCOMPARE(m_Announced.size(), 2);
}

void TstLogPoller::appendWithLostReplyIsRecordedOnce()
{
    // Each request of another member's append in turn is carried out but its reply is lost; the
    // member appends again, as its uploads do. The message is recorded once whatever the log holds.
    bool completed = false;
    for (int failing = 0; failing < 20 && !completed; ++failing) {
        m_Announced.clear();
        const QList<quint32> ids = makeSpaces(1);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray gid = OwnServerLog::globalId(40);
        QFile file(dir.filePath(QString::fromLatin1(gid)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(messageBytes(40)) == 1500);
        file.close();
        CQv2AppendDriver appender(m_Server->url(QStringLiteral("qv2"), QStringLiteral("sp0")));
        m_Server->addFault(failing, COwnServer::eDropAfterWrite);
        const CQv2AppendDriver::SAppend first = appender.append(file.fileName(), QString::fromLatin1(gid));
        completed = m_Server->requestCount() <= failing;
        if (first.outcomes != QStringList {QStringLiteral("finished")}) {
            const CQv2AppendDriver::SAppend again
                = appender.append(file.fileName(), QString::fromLatin1(gid));
            QCOMPARE(again.outcomes, QStringList {QStringLiteral("finished")});
        }
        auto poller = makePoller();
        QVERIFY(startAndWait(*poller));
        cyclesUntilQuiet(*poller);
        QVERIFY2(transferInFiles(ids[0]) == QStringList {QString::fromLatin1(OwnServerLog::entryId(gid))},
            qPrintable(QStringLiteral("fault %1").arg(failing)));
        QCOMPARE(m_Announced.size(), 1);
        QCOMPARE(storedPosition(ids[0]), endOfLog(QStringLiteral("sp0")));
        poller.reset();
        cleanup();
    }
    QVERIFY(completed);
}

void TstLogPoller::databaseFaultSweep_data()
{
    QTest::addColumn<qint64>("pageLimit");
    QTest::newRow("open page") << qint64(1);
    QTest::newRow("across a page change") << qint64(3500);
}

void TstLogPoller::databaseFaultSweep()
{
    QFETCH(qint64, pageLimit);
    bool completed = false;
    for (int failing = 0; failing < 60 && !completed; ++failing) {
        m_Announced.clear();
        const QList<quint32> ids = makeSpaces(1);
        const QList<COwnServerLog::SEntry> entries = seedLog(5, pageLimit);
        QVERIFY(!entries.isEmpty());

        auto poller = makePoller();
        // The statements of the start-up pass; the sweep covers the recording.
        int calls = 0;
        bool fired = false;
        bool armed = false;
        poller->dataBase()->dbConnection().setFaultHook([&](const QString &, int) {
            if (!armed || calls++ != failing)
                return QSqlError();
            fired = true;
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                QSqlError::StatementError, QStringLiteral("1213"));
        });
        const int before = m_CycleEnds;
        poller->onStartUp();
        armed = true;
        QVERIFY(waitCycleEnd(*poller, before));
        cyclesUntilQuiet(*poller);
        poller->dataBase()->dbConnection().setFaultHook(CDBConnection::FaultHook());
        completed = !fired;
        checkRecordedOnce(ids[0], entries, failing);
        if (QTest::currentTestFailed())
            return;
        poller.reset();
        cleanup();
    }
    QVERIFY(completed);
}

void TstLogPoller::requestFaultSweep_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("503") << int(COwnServer::e503);
    QTest::newRow("connection closed mid-body") << int(COwnServer::eCloseMidBody);
    QTest::newRow("short body") << int(COwnServer::eShortBody);
}

void TstLogPoller::requestFaultSweep()
{
    QFETCH(int, fault);
    bool completed = false;
    for (int failing = 0; failing < 40 && !completed; ++failing) {
        m_Announced.clear();
        const QList<quint32> ids = makeSpaces(1);
        const QList<COwnServerLog::SEntry> entries = seedLog(5, 3500);
        m_Server->addFault(failing, COwnServer::EFault(fault));

        auto poller = makePoller(3000);
        QVERIFY(startAndWait(*poller));
        cyclesUntilQuiet(*poller);
        completed = m_Server->requestCount() <= failing;
        checkRecordedOnce(ids[0], entries, failing);
        if (QTest::currentTestFailed())
            return;
        poller.reset();
        cleanup();
    }
    QVERIFY(completed);
}

void TstLogPoller::refusedGlobalIDStopsTheRequest()
{
    const QList<quint32> ids = makeSpaces(1);
    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    const QString before = poller->serverList().getEntryForSpaceID(ids[0]).getLogPosition();
    poller->newMessage(ids[0], QStringLiteral("../../evil"), 100, "ABC");
    QVERIFY(poller->requestFailed());
    QCOMPARE(transferInFiles(ids[0]), QStringList());
    QCOMPARE(poller->serverList().getEntryForSpaceID(ids[0]).getLogPosition(), before);
    // Later reports of the same request are not taken either.
    poller->newMessage(ids[0], QStringLiteral("GOOD"), 100, "GOOD");
    QCOMPARE(transferInFiles(ids[0]), QStringList());
}

void TstLogPoller::awayDepotKeepsTheRhythm()
{
    const QList<quint32> ids = makeSpaces(1);
    // Nothing listens at the space's address any more.
    m_Server.reset();
    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    QList<double> factors;
    for (int i = 0; i < 4; ++i) {
        QVERIFY(nextCycle(*poller));
        factors << pollFactor(*poller);
    }
    // The interval neither grows nor shrinks with the cycles that find the depot away: the space is
    // read on its probes meanwhile.
    QCOMPARE(factors, (QList<double> {1.0, 1.0, 1.0, 1.0}));
    QVERIFY(poller->nextProbeAt(ids[0]) >= 0);
    QVERIFY(poller->depotProbeTimerRunning());
}

void TstLogPoller::awayDepotIsProbedOnItsOwnBackOff_data()
{
    QTest::addColumn<int>("spaces");
    QTest::newRow("one space") << 1;
    QTest::newRow("three spaces on one depot") << 3;
}

// The depot's service answers 503: the space is read again 2 s after the failed read, then twice
// as long each time up to 50 s. Once a probe finds it back the probes end, and the next regular
// read is a whole interval after that read. Behind one depot the device asks once a step however
// many of its spaces are read: a probe reads one of them, and its answer reads every one at once.
void TstLogPoller::awayDepotIsProbedOnItsOwnBackOff()
{
    QFETCH(int, spaces);
    const SProgramProbeSteps steps(m_Driver);
    CNetworkState::instance()->resetDampingAt(CNetworkState::monotonicNowMs());
    const QList<quint32> ids = makeSpaces(spaces);
    m_Server->beginOutage(COwnServer::e503);
    auto poller = makePoller();
    const qint64 failedAt = m_Now;
    QVERIFY(startAndWait(*poller));
    QCOMPARE(pollFactor(*poller), 1.0);
    for (const quint32 id : ids)
        QCOMPARE(poller->nextProbeAt(id), failedAt + CDepotProbePolicy::cFirstProbeMs);
    QVERIFY(poller->depotProbeTimerRunning());

    const qint64 expected[] = {4000, 8000, 16000, 32000, 50000, 50000};
    for (const qint64 wait : expected) {
        m_Now = poller->nextProbeAt(ids[0]);
        const int requests = m_Server->requestCount();
        const int cycles = m_CycleEnds;
        poller->fireDepotProbe();
        QVERIFY(waitCycleEnd(*poller, cycles));
        QCOMPARE(m_Server->requestCount() - requests, 1);
        for (const quint32 id : ids)
            QCOMPARE(poller->nextProbeAt(id) - m_Now, wait);
        QCOMPARE(pollFactor(*poller), 1.0);
    }

    m_Server->endOutage();
    m_Now = poller->nextProbeAt(ids[0]);
    const int cycles = m_CycleEnds;
    const int requests = m_Server->requestCount();
    poller->fireDepotProbe();
    QVERIFY(waitCycleEnd(*poller, cycles));
    QTRY_VERIFY_WITH_TIMEOUT(m_Server->requestCount() - requests >= spaces, 20000);
    for (const quint32 id : ids) {
        QCOMPARE(poller->nextProbeAt(id), qint64(-1));
        QTRY_VERIFY_WITH_TIMEOUT(!CNetworkState::instance()->getUnreachableDepots().contains(id), 20000);
    }
    QVERIFY(!poller->depotProbeTimerRunning());
    QCOMPARE(regularWait(*poller, m_Now),
        qint64(CServerList::pollIntervallFromSeconds(CIniFileSettings::instance()->getPollIntervall())));
}

// The transfer queue finds the depot back before the poller's next probe: what waited is read at
// once, without a timer fired or the clock moved, and the interval keeps its rhythm.
void TstLogPoller::answerElsewhereReadsTheAwaySpaceAtOnce()
{
    const SProgramProbeSteps steps(m_Driver);
    CNetworkState *state = CNetworkState::instance();
    state->resetDampingAt(CNetworkState::monotonicNowMs());
    const QList<quint32> ids = makeSpaces(1);
    QCOMPARE(seedLog(1, 1).size(), 1);
    m_Server->beginOutage(COwnServer::e503);
    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    QVERIFY(state->getUnreachableDepots().contains(ids[0]));
    QCOMPARE(transferInFiles(ids[0]).size(), 0);

    m_Server->endOutage();
    m_Now += 1000;
    const int requests = m_Server->requestCount();
    state->setDepotReachable(ids[0], true);
    QTRY_COMPARE_WITH_TIMEOUT(transferInFiles(ids[0]).size(), 1, 20000);
    QVERIFY(m_Server->requestCount() > requests);
    QCOMPARE(poller->nextProbeAt(ids[0]), qint64(-1));
    QTRY_VERIFY_WITH_TIMEOUT(!poller->isLogPollRunning(), 20000);
    QVERIFY(!poller->depotProbeTimerRunning());
    QCOMPARE(pollFactor(*poller), 1.0);
}

void TstLogPoller::serverPanicIsRetriedOnATimer()
{
    const QList<quint32> ids = makeSpaces(1);
    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    poller->failInternal(ids[0], AProtocol::eServerPanic);
    QVERIFY(poller->heldBack(ids[0]));
    QVERIFY(poller->serverList().getEntryForSpaceID(ids[0]).isError());
    m_Now += 59 * 1000;
    QVERIFY(poller->heldBack(ids[0]));
    m_Now += 2 * 1000;
    QVERIFY(!poller->heldBack(ids[0]));
    poller->fireSpaceErrorRetry();
    // Due again without a sync now: active and first in the next cycle.
    QVERIFY(poller->serverList().getEntryForSpaceID(ids[0]).isActive());
    QCOMPARE(poller->serverList().getPriorityQueue(), QList<quint32> {ids[0]});
    // A second panic waits twice as long.
    poller->failInternal(ids[0], AProtocol::eServerPanic);
    m_Now += 61 * 1000;
    QVERIFY(poller->heldBack(ids[0]));
    m_Now += 60 * 1000;
    QVERIFY(!poller->heldBack(ids[0]));
}

void TstLogPoller::emptySlotWaitsThenSkips()
{
    const QList<quint32> ids = makeSpaces(1);
    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    QCOMPARE(storedPosition(ids[0]), QString());
    QSignalSpy shown(poller.get(), &CLogPoller::doLogFailedInternal);
    // Waited for again and again while the slot is young: the position stays.
    for (int i = 0; i < 5; ++i) {
        poller->failInternal(ids[0], AProtocol::eMessageWaitForSlot);
        m_Now += 3600 * 1000;
    }
    QCOMPARE(shown.size(), 0);
    QCOMPARE(poller->serverList().getEntryForSpaceID(ids[0]).getLogPosition(), QStringLiteral("0:0"));
    // Given up after a day: the position moves past it, and the user is told.
    m_Now += 20LL * 3600 * 1000;
    poller->failInternal(ids[0], AProtocol::eMessageWaitForSlot);
    QCOMPARE(storedPosition(ids[0]), QStringLiteral("0:33"));
    QCOMPARE(transferInFiles(ids[0]), QStringList());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(
        shown.at(0).at(1).value<AProtocol::TInternalErrorType>(), AProtocol::eCriticalLogErrorFileNotFound);
}

QTEST_GUILESS_MAIN(TstLogPoller)
#include "tst_logpoller.moc"

// What a failed poll says about the connection to the depot: no answer (-1), an answer (1), a
// refused login (2: an answer, marked as such), or nothing when the failure was this device's
// own (0).
void TstLogPoller::lostOwnEntryIsSentAgain_data()
{
    // A package this device wrote lies in the log after another device's entry (and, where
    // `behind`, before one more), its copy and its row as the upload leaves them. The depot keeps
    // it, or loses it: never stored, damaged before it was read back, or after it was read back
    // (at once, or later than the looks of old ended) damaged, overwritten by another package,
    // zeroed, or removed. Or a page cut below the writer's own read position leaves the entry it
    // writes then where that reader never reads: nothing is lost. A lost one is written again once
    // (its copy queued as a new upload, told once with its files, whatever the later reads find),
    // with or without an entry behind it; a kept one is looked at until the looks' end, then
    // forgotten with its copy. On both log generations ("http": the first one, whose lines name
    // message files of their own).
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<bool>("behind");
    for (const char *scheme : {"qv2", "http"}) {
        const auto row = [scheme](const char *name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(scheme), name)));
        };
        *row("kept") << scheme << "" << true;
        *row("kept, the last entry") << scheme << "" << false;
        *row("never stored") << scheme << "missing" << true;
        *row("never stored, nothing behind it") << scheme << "missing" << false;
        *row("damaged before it was read back") << scheme << "damagedBefore" << true;
        *row("damaged after it was read back") << scheme << "damagedAfter" << true;
        *row("removed after it was read back, nothing behind it") << scheme << "removedAfter" << false;
        *row("removed after the looks of old ended, nothing behind it") << scheme << "removedLate" << false;
        *row("damaged after the looks of old ended") << scheme << "damagedLate" << true;
    }
    QTest::newRow("qv2, another package in its place after it was read back") << "qv2"
                                                                              << "otherAfter" << true;
    QTest::newRow("qv2, zeroed after it was read back") << "qv2"
                                                        << "zeroedAfter" << true;
    QTest::newRow("qv2, a page cut below the writer's read position") << "qv2"
                                                                      << "pageCutBelow" << false;
}

void TstLogPoller::lostOwnEntryIsSentAgain()
{
    QFETCH(QString, scheme);
    QFETCH(QString, loss);
    QFETCH(bool, behind);
    const bool text = scheme == QLatin1String("http");
    const quint32 space = makeSpaces(1).value(0);
    QVERIFY(space != 0);
    m_Driver.m_Urls.insert(space, m_Server->url(scheme, QStringLiteral("sp0")));
    // The program's own looks: a cycle moves the clock two days, the looks end after 28.
    const int cyclesToEnd = 2 * 28 / 2 + 4;
    m_Driver.m_PackageCheck = [](quint32, const QString &path, CDamagedLogEntry &what) {
        const QByteArray content = TestSupport::readFile(path);
        if (content == messageBytes(2))
            what.files = QStringList {QStringLiteral("/docs/two.txt")};
        return int(content == "DAMAGED" ? CLogPoller::ePackageDamaged : CLogPoller::ePackageSound);
    };
    const QByteArray own = OwnServerLog::globalId(2);
    const QByteArray ownEntry = OwnServerLog::entryId(own);
    const QString kept = QV2GlobalData()->getLocalTransferInFolder(space, true) + QString::fromLatin1(own)
        + QStringLiteral("M_sent");
    const QString queued = QV2GlobalData()->getLocalTransferOutFolder(space, true) + QString::fromLatin1(own);
    QFile::remove(queued);
    QVERIFY(QDir().mkpath(QFileInfo(kept).absolutePath()));
    COwnServerLog log(*m_Server, QStringLiteral("sp0"));
    COwnTextLog lines(*m_Server, QStringLiteral("sp0"));
    const QString messageFile
        = m_Server->rootPath() + QStringLiteral("/spaces/sp0/") + COwnTextLog::messagePath(ownEntry);
    const auto append = [&](int n, const QByteArray &message) {
        return text ? lines.publish(n, message)
                    : log.append(OwnServerLog::entryId(OwnServerLog::globalId(n)), message);
    };
    const auto keep = [&]() {
        // As the upload leaves it: a row of the ledger's, its first look a minute after the write.
        return TestSupport::writeFile(kept, messageBytes(2))
            && m_Db->exec(
                QStringLiteral("INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey, NextLook, Since, Size) "
                               "VALUES (%1, 3, '%2', %3, %4, 1500)")
                    .arg(space)
                    .arg(QString::fromLatin1(own))
                    .arg(m_Driver.ledgerNow() + 60000)
                    .arg(m_Driver.ledgerNow()));
    };
    const QString readBack
        = QStringLiteral("SELECT COUNT(*) FROM tbl_logposition WHERE SpaceID = %1 AND GlobalID = '%2'")
              .arg(space)
              .arg(QString::fromLatin1(ownEntry));

    QVERIFY(append(1, messageBytes(1)));
    const int start
        = text ? lines.page(QStringLiteral("last")).size() : log.page(QStringLiteral("last")).size();
    std::unique_ptr<CTestLogPoller> poller;
    if (loss == QLatin1String("pageCutBelow")) {
        // The reader reads another device's entry; the page is then cut inside it, and this device
        // writes its package right behind the cut.
        QVERIFY(log.append(OwnServerLog::entryId(OwnServerLog::globalId(5)), messageBytes(5)));
        poller = makePoller();
        QVERIFY(startAndWait(*poller));
        QCOMPARE(storedPosition(space), endOfLog(QStringLiteral("sp0")));
        QVERIFY(log.setPage(QStringLiteral("last"), log.page(QStringLiteral("last")).left(start + 8)));
        QVERIFY(log.append(ownEntry, messageBytes(2)));
        QVERIFY(keep());
    } else {
        QVERIFY(keep());
        if (loss == QLatin1String("damagedBefore"))
            QVERIFY(text ? lines.publish(2, "DAMAGED") : log.append(ownEntry, "DAMAGED"));
        else if (loss != QLatin1String("missing"))
            QVERIFY(append(2, messageBytes(2)));
    }
    const int ownSize = text ? 33 : int(OwnServerLog::entry(ownEntry, messageBytes(2)).size());
    if (behind)
        QVERIFY(append(3, messageBytes(3)));

    if (!poller) {
        poller = makePoller();
        QVERIFY(startAndWait(*poller));
    }
    if (loss.endsWith(QLatin1String("After")) || loss.endsWith(QLatin1String("Late"))) {
        // Read back first; then (after the looks that used to be the last ones) the depot loses it.
        for (int i = 0; i < 3 && m_Db->count(readBack) == 0; ++i)
            QVERIFY(nextCycle(*poller));
        QCOMPARE(m_Db->count(readBack), qlonglong(1));
        for (int i = 0; loss.endsWith(QLatin1String("Late")) && i < 3; ++i)
            QVERIFY(nextCycle(*poller));
        QVERIFY(poller->looksAtOwn(space, own));
        QVERIFY(m_Driver.m_Resent.isEmpty());
        if (text) {
            if (loss.startsWith(QLatin1String("removed")))
                QVERIFY(QFile::remove(messageFile));
            else
                QVERIFY(lines.putMessage(ownEntry, "DAMAGED"));
        } else {
            QByteArray page = log.page(QStringLiteral("last"));
            QByteArray there = OwnServerLog::entry(ownEntry, "DAMAGED");
            if (loss == QLatin1String("otherAfter"))
                there
                    = OwnServerLog::entry(OwnServerLog::entryId(OwnServerLog::globalId(4)), messageBytes(2));
            else if (loss == QLatin1String("zeroedAfter"))
                there = QByteArray(ownSize, '\0');
            // The same size, so that what stands behind it stays where it was.
            if (there.size() != ownSize)
                there = there.leftJustified(ownSize, '\0', true);
            if (loss.startsWith(QLatin1String("removed")))
                page.truncate(start);
            else
                page.replace(start, ownSize, there);
            QVERIFY(log.setPage(QStringLiteral("last"), page));
        }
    }
    const auto state = [this, space]() {
        return QStringList {storedPosition(space)} << m_Driver.m_Resent << m_Driver.m_ResendQueued;
    };
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    // The looks take turns with those at the passed entries: a few cycles more.
    const bool lost = !loss.isEmpty() && loss != QLatin1String("pageCutBelow");
    for (int i = 0; i < 12 && lost && m_Driver.m_Resent.isEmpty(); ++i)
        QVERIFY(nextCycle(*poller));
    QVERIFY(nextCycle(*poller));
    QVERIFY(nextCycle(*poller));

    const QString rowOf
        = QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 3 AND SpaceID = %1").arg(space);
    const QString uploads = QStringLiteral("SELECT CONCAT(File, '|', Status) FROM tbl_transferout");
    if (loss.isEmpty() || loss == QLatin1String("pageCutBelow")) {
        QVERIFY2(m_Driver.m_Resent.isEmpty(), qPrintable(m_Driver.m_Resent.join(QLatin1Char(' '))));
        QVERIFY(m_Db->rows(uploads).isEmpty());
        // Looked at until the looks' end (taking turns with the passed entries), then forgotten with its
        // copy.
        for (int i = 0; i < cyclesToEnd && m_Db->count(rowOf) > 0; ++i)
            QVERIFY(nextCycle(*poller));
        QCOMPARE(m_Db->count(rowOf), qlonglong(0));
        QVERIFY(!QFileInfo::exists(kept));
        QVERIFY(!poller->looksAtOwn(space, own));
        QVERIFY(m_Driver.m_Resent.isEmpty());
        return;
    }
    QCOMPARE(m_Driver.m_Resent.size(), 1);
    QVERIFY2(m_Driver.m_Resent.first().endsWith(QLatin1String("/docs/two.txt")),
        qPrintable(m_Driver.m_Resent.first()));
    QCOMPARE(m_Driver.m_ResendQueued.size(), 1);
    QVERIFY(m_Driver.m_ResendQueued.first().startsWith(
        QStringLiteral("%1/%2/").arg(space).arg(QString::fromLatin1(own))));
    QCOMPARE(m_Db->rows(uploads), QStringList {QString::fromLatin1(own) + QStringLiteral("|42")});
    QCOMPARE(TestSupport::readFile(queued), messageBytes(2));
    QVERIFY(QFileInfo::exists(kept));
    QCOMPARE(m_Db->rows(
                 QStringLiteral("SELECT Counter FROM tbl_ledger WHERE Kind = 3 AND SpaceID = %1").arg(space)),
        QStringList {QStringLiteral("1")});

    // The upload writes it again at the log's end, as the upload leaves a package written again:
    // read back there and kept, it is not written a third time, and its copy goes at the looks' end.
    QFile::remove(queued);
    QVERIFY(text ? lines.publish(2, messageBytes(2)) : log.append(ownEntry, messageBytes(2)));
    QVERIFY(m_Db->exec(QStringLiteral("DELETE FROM tbl_transferout")));
    QVERIFY(
        m_Db->exec(QStringLiteral("UPDATE tbl_ledger SET Place = '', Looks = 0, Since = %1, NextLook = %2")
                       .arg(m_Driver.ledgerNow())
                       .arg(m_Driver.ledgerNow() + 60000)));
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    for (int i = 0; i < cyclesToEnd && m_Db->count(rowOf) > 0; ++i)
        QVERIFY(nextCycle(*poller));
    QCOMPARE(m_Driver.m_Resent.size(), 1);
    QCOMPARE(m_Db->count(rowOf), qlonglong(0));
    QVERIFY(!QFileInfo::exists(kept));
    QVERIFY(m_Db->rows(uploads).isEmpty());
}

void TstLogPoller::ownEntriesAreBounded_data()
{
    // A space busy enough that every read finds messages of another device keeps what it wrote
    // itself (rows and copies as the upload leaves them) within its bounds: the newest are kept,
    // past 1,000 packages or 64 MiB of copies the oldest go with their copies. (The packages are
    // not in the log: those kept are looked for, and sent again, as they should be.)
    QTest::addColumn<int>("packages");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("kept");
    QTest::newRow("more packages than the bound") << 1100 << 64 << 1000;
    QTest::newRow("more bytes than the bound") << 700 << 128 * 1024 << 512;
    QTest::newRow("within both") << 50 << 1024 << 50;
}

void TstLogPoller::ownEntriesAreBounded()
{
    QFETCH(int, packages);
    QFETCH(int, bytes);
    QFETCH(int, kept);
    const quint32 space = makeSpaces(1).value(0);
    QVERIFY(space != 0);
    const QString folder = QV2GlobalData()->getLocalTransferInFolder(space, true);
    QVERIFY(QDir().mkpath(folder));
    QStringList values;
    for (int i = 0; i < packages; ++i) {
        const QByteArray own = OwnServerLog::globalId(1000 + i);
        QVERIFY(TestSupport::writeFile(folder + QString::fromLatin1(own) + QStringLiteral("M_sent"),
            QByteArray(bytes, char('a' + i % 26))));
        values << QStringLiteral("(%1, 3, '%2', %3, %4, %5)")
                      .arg(space)
                      .arg(QString::fromLatin1(own))
                      .arg(m_Driver.ledgerNow() + 60000)
                      .arg(m_Driver.ledgerNow())
                      .arg(bytes);
    }
    for (int i = 0; i < values.size(); i += 200)
        QVERIFY(m_Db->exec(
            QStringLiteral("INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey, NextLook, Since, Size) "
                           "VALUES %1")
                .arg(values.mid(i, 200).join(QLatin1Char(',')))));
    COwnServerLog log(*m_Server, QStringLiteral("sp0"));
    int next = 1;
    QVERIFY(log.append(OwnServerLog::entryId(OwnServerLog::globalId(next)), messageBytes(next)));
    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    // Busy: every cycle reads another device's new message.
    for (int i = 0; i < 3; ++i) {
        ++next;
        QVERIFY(log.append(OwnServerLog::entryId(OwnServerLog::globalId(next)), messageBytes(next)));
        m_Driver.m_CycleStepMs = 60 * 1000;
        QVERIFY(nextCycle(*poller));
    }
    const QStringList rows = m_Db->rows(
        QStringLiteral("SELECT ItemKey FROM tbl_ledger WHERE Kind = 3 AND SpaceID = %1 ORDER BY ID")
            .arg(space));
    QCOMPARE(rows.size(), kept);
    // The newest are the ones kept, each with its copy; the older ones' copies went with them.
    QCOMPARE(rows.value(0), QString::fromLatin1(OwnServerLog::globalId(1000 + packages - kept)));
    const QStringList copies = QDir(folder).entryList({QStringLiteral("*M_sent")}, QDir::Files);
    QCOMPARE(copies.size(), kept);
    for (const QString &row : rows)
        QVERIFY2(copies.contains(row + QStringLiteral("M_sent")), qPrintable(row));
}

void TstLogPoller::depotAnswersReachTheNetworkState_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("answer");
    QTest::newRow("host not reachable") << int(AProtocol::eHostNotReachable) << -1;
    QTest::newRow("proxy not reachable") << int(AProtocol::eProxyNotReachable) << -1;
    QTest::newRow("gateway without depot") << int(AProtocol::eBadGateway) << -1;
    QTest::newRow("service unavailable") << int(AProtocol::eServiceUnavailable) << -1;
    QTest::newRow("no usable answer") << int(AProtocol::eUnknownError) << -1;
    QTest::newRow("forbidden") << int(AProtocol::eForbidden) << 1;
    QTest::newRow("authentication failed") << int(AProtocol::eAuthenticationFailed) << 2;
    QTest::newRow("space disabled") << int(AProtocol::eDisabledForMaintenance) << 1;
    QTest::newRow("server panic") << int(AProtocol::eServerPanic) << 1;
    QTest::newRow("local write failed") << int(AProtocol::eWritingDestination) << 0;
    QTest::newRow("no page size known") << int(AProtocol::eDepotNotFound) << 0;
}

void TstLogPoller::depotAnswersReachTheNetworkState()
{
    QFETCH(int, error);
    QFETCH(int, answer);
    CNetworkState *state = CNetworkState::instance();
    const QList<quint32> ids = makeSpaces(1);
    auto poller = makePoller();
    QVERIFY(startAndWait(*poller));
    // The depot answered the first poll.
    QVERIFY(!state->getUnreachableDepots().contains(ids[0]));
    for (const bool silentBefore : {false, true}) {
        state->setDepotReachable(ids[0], !silentBefore);
        QSignalSpy changed(state, &CNetworkState::doDepotStateChanged);
        poller->failInternal(ids[0], AProtocol::TInternalErrorType(error));
        const bool silent = answer < 0 || (answer == 0 && silentBefore);
        const bool refused = answer == 2;
        QCOMPARE(state->getUnreachableDepots().contains(ids[0]), silent);
        QCOMPARE(state->getLoginRefusedDepots().contains(ids[0]), refused);
        QCOMPARE(changed.size(), silent == silentBefore && !refused ? 0 : 1);
        state->setDepotReachable(ids[0], true);
    }
    // A space no longer polled says nothing about the connection.
    state->setDepotReachable(ids[0], false);
    poller->onRemoveSpaceForPolling(ids[0]);
    QVERIFY(state->getUnreachableDepots().isEmpty());
}

void TstLogPoller::silentDepotAndItsReturn()
{
    CNetworkState *state = CNetworkState::instance();
    state->resetDampingAt(CNetworkState::monotonicNowMs());
    const QList<quint32> ids = makeSpaces(1);
    QVERIFY(seedLog(1, 1).size() == 1);
    // The first poll is never answered: the depot counts as silent once it is given up.
    m_Server->addFault(0, COwnServer::eStall);
    auto poller = makePoller(1500);
    QVERIFY(startAndWait(*poller));
    QCOMPARE(state->getUnreachableDepots(), QSet<quint32> {ids[0]});
    // The next polls are answered: the depot is back.
    cyclesUntilQuiet(*poller);
    QCOMPARE(transferInFiles(ids[0]).size(), 1);
    QVERIFY(state->getUnreachableDepots().isEmpty());
}
