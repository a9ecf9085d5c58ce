// The log poller on a WebDAV depot (Apache mod_dav): one message file per log
// slot, pages of a few slots, a message left twice by a retried append, and
// a log that grows later. Every message is recorded once and the stored
// position ends behind the last slot. At the end of a long page a poll asks for
// the next slots by name; the page is listed only at the first sight of an end
// (a run of lost slots looks the same by name) and once an empty slot stays empty
// for the readers' bound. A statistic or message turn that waited for a cycle's start
// and ends at once leaves the cycle to read. A slot the depot answers as missing is passed at once
// (a run of them in the read that meets it) and told only if nobody mends it; own entries lost
// together are looked at together. A read that reaches the log's end counts for the space's events
// waiting for an earlier one; one that fails on the way does not.
#include "DBAPITestSupport.h"
#include "IniFile/CGlobalData.h"
#include "LogPollerSupport.h"
#include "ReaderWriter/HostServerCom/CDAV.h"
#include "ReaderWriter/HostServerCom/CDAV2.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/HostServerCom/CWebDAV2.h"
#include "ReaderWriter/HostServerCom/CWebDAVLayout.h"
#include "TestSupport.h"
#include "WebDavSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

const quint64 cDavPageSize = 3;

// A package id of the form the program makes.
QByteArray packageId(int n)
{
    return QStringLiteral("PKG%1").arg(n, 28, 10, QLatin1Char('0')).toLatin1();
}

// The check of the slots' packages: "DAMAGED" is refused, "package 1" holds "/one.txt".
int checkOnePackage(quint32, const QString &path, CDamagedLogEntry &what)
{
    const QByteArray content = TestSupport::readFile(path);
    if (content.contains("package 1"))
        what.files = QStringList {QStringLiteral("/one.txt")};
    return int(content == "DAMAGED" ? CLogPoller::ePackageDamaged : CLogPoller::ePackageSound);
}

} // namespace

class TstLogPollerDav : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyMessageOnceAcrossPages();
    void aLongPageIsNotListed_data();
    void aLongPageIsNotListed();
    void ownMessageIsNotReadAgain_data();
    void ownMessageIsNotReadAgain();
    void damagedSlotIsPassed_data();
    void damagedSlotIsPassed();
    void passedSlotIsTakenOnceItReadsSound_data();
    void passedSlotIsTakenOnceItReadsSound();
    void lostOwnSlotIsSentAgain_data();
    void lostOwnSlotIsSentAgain();
    void passedSlotIsToldWhenItsPackageComesAgain_data();
    void passedSlotIsToldWhenItsPackageComesAgain();
    void aTurnThatEndsAtOnceLetsTheCycleRead_data();
    void aTurnThatEndsAtOnceLetsTheCycleRead();
    void ownLossesAreLookedAtTogether_data();
    void ownLossesAreLookedAtTogether();
    void missingSlotIsPassedInOneRead_data();
    void missingSlotIsPassedInOneRead();
    void mendedLossIsNotToldByTheReader_data();
    void mendedLossIsNotToldByTheReader();
    void readsToTheEndCountForWaits_data();
    void readsToTheEndCountForWaits();

private:
    QString spaceFolder() const
    {
        return m_Apache->folder(QStringLiteral("open")) + QStringLiteral("/davspace");
    }
    void seedMessage(
        quint64 position, const QByteArray &id, const QByteArray &package, quint64 pageSize = cDavPageSize);
    QStringList transferInFiles() const;
    QString storedPosition() const;
    // The page listings (PROPFIND of depth 1 of a page folder below "log/") the proxy passed on.
    int pageListings() const;
    // The path of the slot below the space, as the proxy sees it.
    static QString slotPath(quint64 position, quint64 pageSize = cDavPageSize)
    {
        return QStringLiteral("/") + CWebDAVLayout::logMessagePath(position, quint32(pageSize)).toString();
    }
    // The rows of passed slots the ledger keeps ("position|cause").
    QStringList passedRows() const;

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<DBAPITest::CFixture> m_Db;
    CLogPollerDriver m_Driver;
    quint32 m_Space = 0;
};

void TstLogPollerDav::initTestCase()
{
    QString error;
    QVERIFY2(WebDavTest::startBed(m_Dir, m_Apache, m_Proxy, error), qPrintable(error));
    m_Db = std::make_unique<DBAPITest::CFixture>("logpollerdav");
    QVERIFY(m_Db->isValid());
    m_Driver.m_LogPageSize = cDavPageSize;
    // The compatibility test that runs before polling waits for a transfer slot.
    CSlotManager::instance()->setSlotCount(3);
}

void TstLogPollerDav::init()
{
    CWebDAV2::resetSlotBudgets();
    m_Proxy->clearRequests();
    CSlotManager::instance()->clear();
    m_Apache->clean();
    QVERIFY(QDir().mkpath(spaceFolder()));
    QVERIFY(m_Apache->handOver(spaceFolder()));
    QVERIFY(m_Db->clear());
    m_Space = m_Db->addSpace(QStringLiteral("Dav"), "SPACE-DAV");
    QVERIFY(m_Space != 0);
    QUrl url = m_Proxy->url(QStringLiteral("open"));
    url.setScheme(QStringLiteral("dav"));
    url.setPath(url.path() + QStringLiteral("davspace/"));
    m_Driver.m_Urls = {{m_Space, url.toString()}};
    m_Driver.m_Announced.clear();
    m_Driver.m_Damaged.clear();
    m_Driver.m_Arrived.clear();
    m_Driver.m_Resent.clear();
    m_Driver.m_ResendQueued.clear();
    m_Driver.m_PackageCheck = nullptr;
    m_Driver.m_PassedLookFirstMs = 0;
    m_Driver.m_PassedLooksStill = false;
    m_Driver.m_CycleStepMs = 2LL * 24 * 3600 * 1000;
}

void TstLogPollerDav::cleanup()
{
    QDir(QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn/%1").arg(m_Space))
        .removeRecursively();
}

void TstLogPollerDav::seedMessage(
    quint64 position, const QByteArray &id, const QByteArray &package, quint64 pageSize)
{
    const QString path = spaceFolder() + QLatin1Char('/')
        + CWebDAVLayout::logMessagePath(position, quint32(pageSize)).toString();
    QVERIFY(TestSupport::writeFile(path, "1.0,XX," + id + ';' + package));
    QVERIFY(m_Apache->handOver(spaceFolder()));
}

QStringList TstLogPollerDav::transferInFiles() const
{
    return m_Db->rows(
        QStringLiteral("SELECT File FROM tbl_transferin WHERE SpaceID = %1 ORDER BY ID").arg(m_Space));
}

QString TstLogPollerDav::storedPosition() const
{
    return m_Db->rows(QStringLiteral("SELECT LogPosition FROM tbl_space WHERE ID = %1").arg(m_Space))
        .value(0);
}

QStringList TstLogPollerDav::passedRows() const
{
    return m_Db->rows(QStringLiteral("SELECT CONCAT(ItemKey, '|', Cause) FROM tbl_ledger WHERE Kind = 2 AND "
                                     "SpaceID = %1 ORDER BY ItemKey")
                          .arg(m_Space));
}

int TstLogPollerDav::pageListings() const
{
    static const QRegularExpression page(QStringLiteral("/log/\\d+L/$"));
    int n = 0;
    for (const CRecordedRequest &r : m_Proxy->requests())
        if (r.method == "PROPFIND" && r.header("Depth") == "1"
            && page.match(QString::fromUtf8(r.path)).hasMatch())
            ++n;
    return n;
}

void TstLogPollerDav::everyMessageOnceAcrossPages()
{
    // Slots 0 to 6 over three pages; slot 4 holds the message of slot 3 again.
    const QList<QByteArray> ids {
        packageId(1), packageId(2), packageId(3), packageId(4), packageId(4), packageId(5), packageId(6)};
    for (int i = 0; i < ids.size(); ++i)
        seedMessage(quint64(i), ids[i], "package " + QByteArray::number(i));

    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    const auto state = [this]() { return QStringList {storedPosition()}; };
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    QCOMPARE(storedPosition(), QStringLiteral("7"));
    // Files are named by their slot; the repeated message is not recorded again.
    QCOMPARE(transferInFiles(), (QStringList {"0M", "1M", "2M", "3M", "5M", "6M"}));
    QCOMPARE(m_Driver.m_Announced.size(), 6);
    QCOMPARE(
        m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_logposition WHERE SpaceID = %1").arg(m_Space)),
        6);

    // The log grows later: only the new slots are read.
    seedMessage(7, packageId(7), "package 7");
    seedMessage(8, packageId(8), "package 8");
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    QCOMPARE(storedPosition(), QStringLiteral("9"));
    QCOMPARE(transferInFiles().mid(6), (QStringList {"7M", "8M"}));
    QCOMPARE(m_Driver.m_Announced.size(), 8);
}

void TstLogPollerDav::aLongPageIsNotListed_data()
{
    // A page of 50 slots whose slots before `from` were read before (the stored position),
    // then what lies from there on ("M": a message, "-": nothing, "0": an empty resource, the
    // one a writer's lock leaves; every message written an hour ago), the position the polls
    // end at, and the page's listings the first sights cost: two missing slots in a row, the
    // next one by name not telling, are listed once when first seen so (the log's end, or a run
    // of lost slots); later only once the empty slot stayed empty for the readers' bound.
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("listings");
    QTest::newRow("end of the log") << 40 << ""
                                    << "40" << 1;
    QTest::newRow("new messages") << 40 << "MMM"
                                  << "43" << 1;
    QTest::newRow("a dead writer's gap") << 40 << "-M"
                                         << "42" << 1;
    QTest::newRow("a dead writer's empty slot") << 40 << "0M"
                                                << "42" << 1;
    QTest::newRow("two gaps in a row") << 40 << "--M"
                                       << "43" << 2;
    QTest::newRow("the page's last slot, a gap") << 49 << "-M"
                                                 << "51" << 1;
}

void TstLogPollerDav::aLongPageIsNotListed()
{
    QFETCH(int, from);
    QFETCH(QString, layout);
    QFETCH(QString, position);
    QFETCH(int, listings);
    const quint64 pageSize = 50;
    m_Driver.m_LogPageSize = pageSize;
    const auto restore = qScopeGuard([this] { m_Driver.m_LogPageSize = cDavPageSize; });
    for (int i = 0; i < from; ++i)
        seedMessage(quint64(i), packageId(i), "read before", pageSize);
    for (int i = 0; i < layout.size(); ++i) {
        const QString path = spaceFolder() + QLatin1Char('/')
            + CWebDAVLayout::logMessagePath(quint64(from + i), quint32(pageSize)).toString();
        if (layout.at(i) == QLatin1Char('M'))
            QVERIFY(TestSupport::writeFile(
                path, "1.0,XX," + packageId(100 + i) + ";new " + QByteArray::number(i)));
        else if (layout.at(i) == QLatin1Char('0'))
            QVERIFY(TestSupport::writeFile(path, QByteArray()));
        else
            continue;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(
            QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    QVERIFY(m_Apache->handOver(spaceFolder()));
    QVERIFY(m_Db->exec(
        QStringLiteral("UPDATE tbl_space SET LogPosition = '%1' WHERE ID = %2").arg(from).arg(m_Space)));
    m_Proxy->clearRequests();

    QElapsedTimer clock;
    clock.start();
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    QVERIFY(m_Driver.startAndWait(*poller));
    // An empty resource is given up only after the readers' bound (real time): cycles until the
    // position is reached, then a few more that must change nothing.
    while (storedPosition() != position && clock.elapsed() < 600000)
        QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(storedPosition(), position);
    // Each empty resource given up is told once; a missing slot is passed untold, kept to be
    // looked at again.
    QCOMPARE(m_Driver.m_Damaged.size(), int(layout.count(QLatin1Char('0'))));
    QCOMPARE(m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 2 AND Cause = 1")),
        qlonglong(layout.count(QLatin1Char('-'))));
    for (int i = 0; i < 4; ++i)
        QVERIFY(m_Driver.nextCycle(*poller));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(storedPosition(), position);
    const int messages = int(layout.count(QLatin1Char('M')));
    QCOMPARE(m_Driver.m_Announced.size(), messages);
    QCOMPARE(transferInFiles().size(), messages);
    // A missing slot nobody wrote again is told once, after the looks of eight days found it
    // still missing.
    QCOMPARE(m_Driver.m_Damaged.size(), int(layout.size()) - messages);
    // Besides the first sights no listing before a slot stayed empty for the bound; after that at
    // most one per bound, each wait twice the one before.
    int allowed = listings;
    for (qint64 due = CWebDAV2::cStaleSlotLockMs, wait = due; due <= elapsed; wait *= 2, due += wait)
        ++allowed;
    QVERIFY(pageListings() >= listings);
    QVERIFY2(pageListings() <= allowed,
        qPrintable(QStringLiteral("%1 listings in %2 ms").arg(pageListings()).arg(elapsed)));
    // Nothing before the stored position is asked for again.
    const QRegularExpression slot(QStringLiteral("/log/(\\d+)L/(\\d+)M$"));
    for (const CRecordedRequest &r : m_Proxy->requests()) {
        const QRegularExpressionMatch m = slot.match(QString::fromUtf8(r.path));
        if (m.hasMatch())
            QVERIFY2(
                m.captured(1).toInt() * int(pageSize) + m.captured(2).toInt() >= from, r.path.constData());
    }
}

void TstLogPollerDav::ownMessageIsNotReadAgain_data()
{
    // A package this program wrote into the log (its check read saw it stored), read back by
    // the poller of the same run, or after a restart (nothing of the write remembered): the
    // GETs of its slot that costs. Either way it is announced and recorded once.
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<int>("gets");
    QTest::newRow("in the same run") << false << 0;
    QTest::newRow("after a restart") << true << 1;
}

void TstLogPollerDav::ownMessageIsNotReadAgain()
{
    QFETCH(bool, restarted);
    QFETCH(int, gets);
    seedMessage(0, packageId(1), "read before");
    QVERIFY(m_Db->exec(QStringLiteral("UPDATE tbl_space SET LogPosition = '1' WHERE ID = %1").arg(m_Space)));
    const QByteArray package = "own package " + QByteArray(3000, 'p');
    const QString local = m_Dir->filePath(QStringLiteral("outgoing.pkg"));
    QVERIFY(TestSupport::writeFile(local, package));
    {
        CDAV2 writer;
        QSignalSpy done(&writer, &CDAV2::doRequestFinished);
        const CTransferUrl2 temp = CDAV::tempUrl(CTransferUrl2(m_Driver.m_Urls.value(m_Space)), 1,
            cDavPageSize, QString::fromLatin1(packageId(2)));
        QVERIFY(!temp.isEmpty());
        writer.putLog(CPath(local), temp, 1, cDavPageSize);
        QVERIFY(done.wait(TestSupport::cLoadedMachineMs));
        QCOMPARE(done.first().at(0).value<CDAV2::CStatus>().first, CDAV2::eNoLogicalError);
    }
    const QString slot
        = spaceFolder() + QLatin1Char('/') + CWebDAVLayout::logMessagePath(1, cDavPageSize).toString();
    QCOMPARE(TestSupport::readFile(slot), "1.0,XX," + packageId(2) + "M;" + package);
    if (restarted)
        CWebDAV2::forgetLandedSlots();
    m_Proxy->clearRequests();

    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    const auto state = [this]() { return QStringList {storedPosition()}; };
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    QCOMPARE(storedPosition(), QStringLiteral("2"));
    QCOMPARE(m_Driver.m_Announced.size(), 1);
    QCOMPARE(transferInFiles(), QStringList {QStringLiteral("1M")});
    QCOMPARE(
        m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_logposition WHERE SpaceID = %1").arg(m_Space)),
        1);
    const QString in = QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn/%1/1M").arg(m_Space);
    QCOMPARE(TestSupport::readFile(in), package);
    QCOMPARE(m_Proxy->count("GET", "/log/0L/1M"), gets);
}

namespace {

// What slot 1 holds that no reader can take: bytes that are no message file, or a message whose
// package the check refuses as damaged.
void damagedSlotRows()
{
    QTest::addColumn<QByteArray>("body");
    const QByteArray whole = "1.0,XX," + packageId(2) + ";package 1";
    QTest::newRow("cut to its first 8 bytes") << whole.left(8);
    QTest::newRow("cut before its package") << whole.left(whole.indexOf(';') + 1);
    QTest::newRow("no header") << QByteArray("a slot that holds no message file");
    QTest::newRow("an id that is no depot name") << QByteArray("1.0,XX,../../x;package");
    QTest::newRow("a package refused as damaged") << QByteArray("1.0,XX," + packageId(2) + ";DAMAGED");
}

} // namespace

void TstLogPollerDav::damagedSlotIsPassed_data()
{
    // Slot 1 of four holds what no reader can take. It is read a bounded number of times (three),
    // then passed and told once; the slots before and after it, and one written later, arrive.
    damagedSlotRows();
}

void TstLogPollerDav::damagedSlotIsPassed()
{
    QFETCH(QByteArray, body);
    // The slow looks at the passed slot are out of the way here: the cycles of this test move the
    // clock by days (passedSlotIsTakenOnceItReadsSound looks at them).
    m_Driver.m_PassedLooksStill = true;
    m_Driver.m_PackageCheck = [](quint32, const QString &path, CDamagedLogEntry &what) {
        if (TestSupport::readFile(path) != "DAMAGED")
            return int(CLogPoller::ePackageSound);
        what.creatorDeviceID = QStringLiteral("DEVICE-OF-A");
        return int(CLogPoller::ePackageDamaged);
    };
    seedMessage(0, packageId(1), "package 0");
    const QString slot
        = spaceFolder() + QLatin1Char('/') + CWebDAVLayout::logMessagePath(1, cDavPageSize).toString();
    QVERIFY(TestSupport::writeFile(slot, body));
    QVERIFY(m_Apache->handOver(spaceFolder()));
    seedMessage(2, packageId(3), "package 2");
    seedMessage(3, packageId(4), "package 3");

    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    // Each read of the damaged slot changes what a cycle did.
    const auto state = [this]() {
        return QStringList {storedPosition(), QString::number(m_Proxy->count("GET", "/log/0L/1M"))}
        << m_Driver.m_Damaged;
    };
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    QCOMPARE(storedPosition(), QStringLiteral("4"));
    QCOMPARE(transferInFiles(), (QStringList {"0M", "2M", "3M"}));
    QCOMPARE(m_Driver.m_Announced.size(), 3);
    const bool package = body.endsWith("DAMAGED");
    QCOMPARE(m_Driver.m_Damaged,
        QStringList {QStringLiteral("%1//%2/").arg(m_Space).arg(package ? "DEVICE-OF-A" : "")});
    QCOMPARE(m_Proxy->count("GET", "/log/0L/1M"), CDamagedObjectTries::cDefaultFetches);
    QVERIFY(!QFileInfo::exists(
        QV2GlobalData()->getUserAppPath() + QStringLiteral("transferIn/%1/1M").arg(m_Space)));

    // A message written later arrives, and the damaged slot is not read again before its slow look.
    seedMessage(4, packageId(5), "package 4");
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    QCOMPARE(storedPosition(), QStringLiteral("5"));
    QCOMPARE(transferInFiles(), (QStringList {"0M", "2M", "3M", "4M"}));
    QCOMPARE(m_Driver.m_Damaged.size(), 1);
    QCOMPARE(m_Proxy->count("GET", "/log/0L/1M"), CDamagedObjectTries::cDefaultFetches);
}

void TstLogPollerDav::passedSlotIsTakenOnceItReadsSound_data()
{
    // The depot held slot 1 damaged for a while: passed after its bounded reads and told. Once it
    // reads sound, a later look (at most one a cycle, on the slow back-off) takes it in by its id,
    // once, and tells it; the stored position stays behind the last slot.
    damagedSlotRows();
}

void TstLogPollerDav::passedSlotIsTakenOnceItReadsSound()
{
    QFETCH(QByteArray, body);
    const qint64 firstLook = 4 * 3600LL * 1000;
    m_Driver.m_PassedLookFirstMs = firstLook;
    m_Driver.m_PackageCheck = checkOnePackage;
    seedMessage(0, packageId(1), "package 0");
    const QString slot
        = spaceFolder() + QLatin1Char('/') + CWebDAVLayout::logMessagePath(1, cDavPageSize).toString();
    QVERIFY(TestSupport::writeFile(slot, body));
    QVERIFY(m_Apache->handOver(spaceFolder()));
    seedMessage(2, packageId(3), "package 2");

    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    // Minutes apart: past the pauses of the fast reads and the poll interval, short of the slow
    // look's pause.
    m_Driver.m_CycleStepMs = 10 * 60 * 1000;
    QVERIFY(m_Driver.startAndWait(*poller));
    for (int i = 0; i < 6 && m_Driver.m_Damaged.isEmpty(); ++i)
        QVERIFY(m_Driver.nextCycle(*poller));
    QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(m_Driver.m_Damaged.size(), 1);
    QCOMPARE(transferInFiles(), (QStringList {"0M", "2M"}));
    QCOMPARE(storedPosition(), QStringLiteral("3"));
    const int fastReads = m_Proxy->count("GET", "/log/0L/1M");
    QCOMPARE(fastReads, CDamagedObjectTries::cDefaultFetches);

    // The depot holds the slot sound again; not looked at before the slow pause is over.
    seedMessage(1, packageId(2), "package 1");
    QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(m_Proxy->count("GET", "/log/0L/1M"), fastReads);
    QCOMPARE(transferInFiles(), (QStringList {"0M", "2M"}));
    m_Driver.m_CycleStepMs = firstLook;
    QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(m_Proxy->count("GET", "/log/0L/1M"), fastReads + 1);
    QCOMPARE(transferInFiles(), (QStringList {"0M", "2M", "1M"}));
    QCOMPARE(m_Driver.m_Announced.size(), 3);
    QCOMPARE(m_Driver.m_Arrived, QStringList {QStringLiteral("%1/1//one.txt").arg(m_Space)});
    QCOMPARE(storedPosition(), QStringLiteral("3"));

    // Taken once: later cycles and a later start read it no more and add nothing.
    QVERIFY(m_Driver.nextCycle(*poller));
    poller.reset();
    poller = m_Driver.makePoller(m_Db->dataBaseName());
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(m_Proxy->count("GET", "/log/0L/1M"), fastReads + 1);
    QCOMPARE(transferInFiles(), (QStringList {"0M", "2M", "1M"}));
    QCOMPARE(m_Driver.m_Announced.size(), 3);
    QCOMPARE(m_Driver.m_Arrived.size(), 1);
    QCOMPARE(m_Driver.m_Damaged.size(), 1);
}

void TstLogPollerDav::lostOwnSlotIsSentAgain_data()
{
    // This device wrote its package into slot 1 (its copy and its row, with the slot, as the
    // upload leaves them); a package of another device lies in slot 0 and, where `behind`, in
    // slot 2. What the depot holds in slot 1: its package (kept: looked at from the depot until
    // the looks' end, then forgotten with its copy), another device's package, a damaged one, the
    // empty resource a writer that died leaves, or nothing at all (a 404, the depot answering)
    // from the start (the writer was stopped before it read it back) or after the reader read it
    // (at once, or after the looks of old had ended). A lost package is written again once,
    // whether or not anything stands behind it.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("behind");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<bool>("resent");
    const QByteArray own = "1.0,XX," + packageId(2) + ";package 1";
    QTest::newRow("kept") << own << true << "" << false;
    QTest::newRow("kept, the last slot") << own << false << "" << false;
    QTest::newRow("another package in its slot")
        << QByteArray("1.0,XX," + packageId(9) + ";package 9") << true << "" << true;
    QTest::newRow("its package damaged")
        << QByteArray("1.0,XX," + packageId(2) + ";DAMAGED") << true << "" << true;
    QTest::newRow("an empty slot given up") << QByteArray("") << true << "" << true;
    QTest::newRow("missing before it was read back, nothing behind it")
        << QByteArray() << false << "" << true;
    QTest::newRow("removed after it was read back, nothing behind it") << own << false << "removed" << true;
    QTest::newRow("removed after it was read back") << own << true << "removed" << true;
    QTest::newRow("removed after the looks of old ended, nothing behind it")
        << own << false << "removedLate" << true;
}

void TstLogPollerDav::lostOwnSlotIsSentAgain()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, behind);
    QFETCH(QString, loss);
    QFETCH(bool, resent);
    // The looks at the passed slots take turns with those at the own entry: a cycle moves the clock
    // two days, the own entry's looks end after 28.
    const int cyclesToEnd = 2 * (28 / 2) + 4;
    m_Driver.m_PackageCheck = checkOnePackage;
    const QByteArray own = packageId(2);
    const QString kept = QV2GlobalData()->getLocalTransferInFolder(m_Space, true) + QString::fromLatin1(own)
        + QStringLiteral("M_sent");
    const QString queued
        = QV2GlobalData()->getLocalTransferOutFolder(m_Space, true) + QString::fromLatin1(own);
    QFile::remove(queued);
    QVERIFY(QDir().mkpath(QFileInfo(kept).absolutePath()));
    QVERIFY(TestSupport::writeFile(kept, "package 1"));
    // As the upload leaves it: a row of the ledger's with its slot, its first look a minute later.
    QVERIFY(
        m_Db->exec(QStringLiteral("INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey, NextLook, Since, Size, "
                                  "Place) VALUES (%1, 3, '%2', %3, %4, 9, '1')")
                       .arg(m_Space)
                       .arg(QString::fromLatin1(own))
                       .arg(m_Driver.ledgerNow() + 60000)
                       .arg(m_Driver.ledgerNow())));
    seedMessage(0, packageId(1), "package 0");
    const QString slot
        = spaceFolder() + QLatin1Char('/') + CWebDAVLayout::logMessagePath(1, cDavPageSize).toString();
    if (!body.isNull())
        QVERIFY(TestSupport::writeFile(slot, body));
    if (body.isEmpty() && !body.isNull()) {
        // Its writer's lock an hour old: nobody writes it any more.
        QFile file(slot);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(
            QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    QVERIFY(m_Apache->handOver(spaceFolder()));
    if (behind)
        seedMessage(2, packageId(3), "package 2");
    const QString end = behind ? QStringLiteral("3") : QStringLiteral("2");

    QElapsedTimer clock;
    clock.start();
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    const auto state = [this]() { return QStringList {storedPosition()} << m_Driver.m_Resent; };
    QVERIFY(m_Driver.startAndWait(*poller));
    // An empty slot is given up only after the readers' bound (real time).
    while (!body.isNull() && storedPosition() != end && clock.elapsed() < 600000)
        QVERIFY(m_Driver.nextCycle(*poller));
    if (!loss.isEmpty()) {
        // Read, and (after the looks that used to be the last ones) removed from the depot.
        QCOMPARE(storedPosition(), end);
        for (int i = 0; loss == QLatin1String("removedLate") && i < 3; ++i)
            QVERIFY(m_Driver.nextCycle(*poller));
        QVERIFY(poller->looksAtOwn(m_Space, own));
        QVERIFY(m_Driver.m_Resent.isEmpty());
        QVERIFY(QFile::remove(slot));
    }
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    for (int i = 0; i < 12 && resent && m_Driver.m_Resent.isEmpty(); ++i)
        QVERIFY(m_Driver.nextCycle(*poller));
    QVERIFY(m_Driver.nextCycle(*poller));
    QVERIFY(m_Driver.nextCycle(*poller));

    const QString uploads = QStringLiteral("SELECT File, Status FROM tbl_transferout");
    const QString rows = QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 3");
    if (!resent) {
        QVERIFY2(m_Driver.m_Resent.isEmpty(), qPrintable(m_Driver.m_Resent.join(QLatin1Char(' '))));
        QCOMPARE(storedPosition(), end);
        // Looked at from the depot at every due look, until the looks' end; then forgotten.
        const int before = m_Proxy->count("GET", "/log/0L/1M");
        int cycles = 0;
        for (; cycles < cyclesToEnd && m_Db->count(rows) > 0; ++cycles)
            QVERIFY(m_Driver.nextCycle(*poller));
        QCOMPARE(m_Db->count(rows), qlonglong(0));
        QVERIFY(!QFileInfo::exists(kept));
        QVERIFY(m_Db->rows(uploads).isEmpty());
        QVERIFY(m_Driver.m_Resent.isEmpty());
        // Each look a GET of the slot, one a cycle (each cycle is due one).
        QCOMPARE(m_Proxy->count("GET", "/log/0L/1M") - before, cycles);
        return;
    }
    QCOMPARE(m_Driver.m_Resent.size(), 1);
    QVERIFY2(
        m_Driver.m_Resent.first().endsWith(QLatin1String("/one.txt")), qPrintable(m_Driver.m_Resent.first()));
    QCOMPARE(m_Driver.m_ResendQueued.size(), 1);
    QCOMPARE(m_Db->rows(uploads), QStringList {QString::fromLatin1(own) + QStringLiteral("|42")});
    QCOMPARE(TestSupport::readFile(queued), QByteArray("package 1"));
    QVERIFY(QFileInfo::exists(kept));
    QFile::remove(queued);
}

void TstLogPollerDav::passedSlotIsToldWhenItsPackageComesAgain_data()
{
    // Slot 1 held what no reader could take (damaged, or the empty slot a writer that died
    // leaves): the reader passed it and told it. Its writer then writes the package again at the
    // log's end, naming slot 1 in the message's head: the reader tells once that the entry it gave
    // up arrived after all, with its files, and looks at slot 1 no more. A reader that had read a
    // package in slot 1 (the one written again, or another one) tells nothing.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("told");
    const QByteArray whole = "1.0,XX," + packageId(2) + ";package 1";
    QTest::newRow("cut to its first 8 bytes") << whole.left(8) << true;
    QTest::newRow("a package refused as damaged")
        << QByteArray("1.0,XX," + packageId(2) + ";DAMAGED") << true;
    QTest::newRow("an empty slot given up") << QByteArray("") << true;
    QTest::newRow("read before it was lost") << whole << false;
    QTest::newRow("another package read there")
        << QByteArray("1.0,XX," + packageId(9) + ";package 9") << false;
}

void TstLogPollerDav::passedSlotIsToldWhenItsPackageComesAgain()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, told);
    // The slow looks at the passed slot are out of the way: only a start and the package written
    // again read it.
    m_Driver.m_PassedLooksStill = true;
    m_Driver.m_PackageCheck = checkOnePackage;
    seedMessage(0, packageId(1), "package 0");
    const QString slot
        = spaceFolder() + QLatin1Char('/') + CWebDAVLayout::logMessagePath(1, cDavPageSize).toString();
    QVERIFY(TestSupport::writeFile(slot, body));
    if (body.isEmpty()) {
        // Its writer's lock an hour old: nobody writes it any more.
        QFile file(slot);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(
            QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    QVERIFY(m_Apache->handOver(spaceFolder()));
    seedMessage(2, packageId(3), "package 2");

    QElapsedTimer clock;
    clock.start();
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    const auto state
        = [this]() { return QStringList {storedPosition()} << m_Driver.m_Damaged << m_Driver.m_Arrived; };
    QVERIFY(m_Driver.startAndWait(*poller));
    // An empty slot is given up only after the readers' bound (real time).
    while (storedPosition() != QStringLiteral("3") && clock.elapsed() < 600000)
        QVERIFY(m_Driver.nextCycle(*poller));
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    QCOMPARE(m_Driver.m_Damaged.size(), told ? 1 : 0);

    // The package written again, at the log's end, its head naming slot 1.
    const QString again
        = spaceFolder() + QLatin1Char('/') + CWebDAVLayout::logMessagePath(3, cDavPageSize).toString();
    QVERIFY(TestSupport::writeFile(again, "1.0,R1," + packageId(2) + ";package 1"));
    QVERIFY(m_Apache->handOver(spaceFolder()));
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(storedPosition(), QStringLiteral("4"));
    if (!told) {
        QVERIFY2(m_Driver.m_Arrived.isEmpty(), qPrintable(m_Driver.m_Arrived.join(QLatin1Char(' '))));
        return;
    }
    QCOMPARE(m_Driver.m_Arrived, QStringList {QStringLiteral("%1/1//one.txt").arg(m_Space)});
    QCOMPARE(m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 2")), qlonglong(0));
    // Once: a later start and its reads tell nothing more.
    poller.reset();
    poller = m_Driver.makePoller(m_Db->dataBaseName());
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(m_Driver.m_Arrived.size(), 1);
}

void TstLogPollerDav::aTurnThatEndsAtOnceLetsTheCycleRead_data()
{
    // The turn that waits for the cycle's start (the statistics, or the message poll) has nothing
    // to ask here and ends at once. The log poll was marked to wait behind it before its interval
    // ran out, or while the cycle's start waited.
    QTest::addColumn<bool>("statistic");
    QTest::addColumn<bool>("markedWhileStartWaits");
    QTest::newRow("statistics, marked before the interval ran out") << true << false;
    QTest::newRow("statistics, marked while the start waits") << true << true;
    QTest::newRow("message poll, marked before the interval ran out") << false << false;
    QTest::newRow("message poll, marked while the start waits") << false << true;
}

void TstLogPollerDav::aTurnThatEndsAtOnceLetsTheCycleRead()
{
    QFETCH(bool, statistic);
    QFETCH(bool, markedWhileStartWaits);
    // No registration server: the message poll, like the statistics of a WebDAV depot, asks nothing.
    QVERIFY(!QV2GlobalData()->hasRegistrationServer());
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    QVERIFY(m_Driver.startAndWait(*poller));
    seedMessage(0, packageId(1), "package 1");

    m_Driver.m_Now += m_Driver.m_CycleStepMs;
    poller->fireReachableReset();
    const int before = m_Driver.m_CycleEnds;
    if (!markedWhileStartWaits)
        poller->markTurnWaiting(statistic);
    poller->fireLogTimer();
    if (markedWhileStartWaits)
        poller->markTurnWaiting(statistic);
    QVERIFY(m_Driver.waitCycleEnd(*poller, before));
    // The cycle read the space, ended once, and left the next poll its timer.
    QCOMPARE(m_Driver.m_Announced.size(), 1);
    QCOMPARE(storedPosition(), QStringLiteral("1"));
    QCOMPARE(m_Driver.m_CycleEnds, before + 1);
    QVERIFY(poller->logTimerRunning());
}

void TstLogPollerDav::ownLossesAreLookedAtTogether_data()
{
    // This device wrote 40 packages into slots 1 to 40, read them back, and the depot lost them
    // all at once (restored from an older copy). Their looks fall due together: the reads of the
    // space bring them, or (the idle poll is minutes apart) the looks' own timer. Either way every
    // one is looked at, found gone, confirmed and written again within two passes of the ledger's
    // budget, not one a read.
    QTest::addColumn<bool>("byTimer");
    QTest::newRow("at the reads of the space") << false;
    QTest::newRow("on the looks' own timer") << true;
}

void TstLogPollerDav::ownLossesAreLookedAtTogether()
{
    QFETCH(bool, byTimer);
    const int lost = 40;
    QVERIFY(lost <= CLedgerSchedule::kindOf(ELedgerKind::eOwnLogEntry).looksPerPass);
    m_Driver.m_PackageCheck = checkOnePackage;
    seedMessage(0, packageId(1), "package 0");
    const QString outgoing = QV2GlobalData()->getLocalTransferOutFolder(m_Space, true);
    const auto clean = qScopeGuard([&] { QDir(outgoing).removeRecursively(); });
    QVERIFY(QDir().mkpath(QV2GlobalData()->getLocalTransferInFolder(m_Space, true)));
    for (int i = 1; i <= lost; ++i) {
        const QByteArray own = packageId(100 + i);
        QVERIFY(TestSupport::writeFile(QV2GlobalData()->getLocalTransferInFolder(m_Space, true)
                + QString::fromLatin1(own) + QStringLiteral("M_sent"),
            "package " + QByteArray::number(i)));
        // As the upload leaves it: its slot, its first look a minute later.
        QVERIFY(m_Db->exec(
            QStringLiteral("INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey, NextLook, Since, Size, Place) "
                           "VALUES (%1, 3, '%2', %3, %4, 9, '%5')")
                .arg(m_Space)
                .arg(QString::fromLatin1(own))
                .arg(m_Driver.ledgerNow() + 60000)
                .arg(m_Driver.ledgerNow())
                .arg(i)));
    }
    // Read before the loss: the reader stands behind them.
    QVERIFY(m_Db->exec(
        QStringLiteral("UPDATE tbl_space SET LogPosition = '%1' WHERE ID = %2").arg(lost + 1).arg(m_Space)));
    m_Proxy->clearRequests();

    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Driver.m_Resent.isEmpty());
    // Two passes: the first finds each gone, the second (a few seconds on) confirms it. The reads
    // come at the idle poll (five minutes apart), the timer's passes when the looks fall due.
    for (const qint64 step : {qint64(61000), qint64(11000)}) {
        if (!byTimer) {
            m_Driver.m_CycleStepMs = 301000;
            QVERIFY(m_Driver.nextCycle(*poller));
            continue;
        }
        // Armed for the looks that fall due (at most the first pause of the looks).
        const qint64 wait = poller->lookTimerWaitMs();
        QVERIFY2(wait > 0 && wait <= step, qPrintable(QString::number(wait)));
        m_Driver.m_Now += step;
        const int before = m_Driver.m_CycleEnds;
        poller->fireLookTimer();
        QVERIFY(m_Driver.waitCycleEnd(*poller, before));
    }
    QCOMPARE(m_Driver.m_Resent.size(), lost);
    QCOMPARE(m_Driver.m_ResendQueued.size(), lost);
    QCOMPARE(m_Db->count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")), qlonglong(lost));
    // Each entry looked at twice (one GET of its slot a look), the space read once a pass.
    int looks = 0;
    for (int i = 1; i <= lost; ++i)
        looks += m_Proxy->count("GET", slotPath(quint64(i)).toUtf8());
    QCOMPARE(looks, 2 * lost);
    QCOMPARE(m_Proxy->count("GET", slotPath(quint64(lost + 1)).toUtf8()), 3);
}

void TstLogPollerDav::missingSlotIsPassedInOneRead_data()
{
    // Slot 0 holds a message; then `missing` slots the depot answers as missing (a 404, no lock),
    // then a message. The read that finds a message behind the first passes every one of them at
    // once, without waiting for a writer and without a listing each, takes the message behind
    // them in the same read, tells nothing, and keeps each to be looked at again (a writer that
    // was only late). Two missing slots in a row, the log's end by name, are told from a run by
    // the page's listing at their first sight (and, where nothing stands behind in the page, the
    // first later page the log folder names): a run is passed in the read that meets it. The page
    // size, and the pages listed for the run and at the log's end behind it.
    QTest::addColumn<int>("missing");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("listings");
    QTest::newRow("one missing slot") << 1 << 50 << 1;
    QTest::newRow("a run of three") << 3 << 50 << 2;
    QTest::newRow("a run of forty, a depot restored from an older copy") << 40 << 50 << 2;
    QTest::newRow("a run into the next page") << 60 << 50 << 3;
    QTest::newRow("a run over a whole page") << 25 << 10 << 3;
}

void TstLogPollerDav::missingSlotIsPassedInOneRead()
{
    QFETCH(int, missing);
    QFETCH(int, pageSize);
    QFETCH(int, listings);
    m_Driver.m_LogPageSize = quint64(pageSize);
    const auto restore = qScopeGuard([this] { m_Driver.m_LogPageSize = cDavPageSize; });
    seedMessage(0, packageId(1), "package 0", quint64(pageSize));
    seedMessage(quint64(missing + 1), packageId(2), "package behind", quint64(pageSize));
    m_Proxy->clearRequests();

    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    // The start's cycle reads one message; the next cycle reads on, past the run.
    QVERIFY(m_Driver.startAndWait(*poller));
    QCOMPARE(storedPosition(), QStringLiteral("1"));
    QVERIFY(m_Driver.nextCycle(*poller));
    const QString end = QString::number(missing + 2);
    QCOMPARE(storedPosition(), end);
    QCOMPARE(transferInFiles(), (QStringList {"0M", QStringLiteral("%1M").arg(missing + 1)}));
    QVERIFY2(m_Driver.m_Damaged.isEmpty(), qPrintable(m_Driver.m_Damaged.join(QLatin1Char(' '))));
    QStringList rows;
    for (int i = 1; i <= missing; ++i)
        rows << QStringLiteral("%1|1").arg(i);
    rows.sort();
    QStringList passed = passedRows();
    passed.sort();
    QCOMPARE(passed, rows);
    // Their state asked once, never waited on (the slot behind the first one is also asked by
    // name), the pages listed once for the run and once at the log's end behind it.
    QCOMPARE(m_Proxy->count("PROPFIND", slotPath(1, quint64(pageSize)).toUtf8()), 1);
    QCOMPARE(m_Proxy->count("PROPFIND", slotPath(quint64(missing), quint64(pageSize)).toUtf8()), 1);
    QCOMPARE(pageListings(), listings);
}

void TstLogPollerDav::mendedLossIsNotToldByTheReader_data()
{
    // Slot 1 is missing on the depot, slot 2 holds a message. Its writer mends the loss (writes the
    // package again at the log's end, naming slot 1, before this device joins, or after it read
    // past the slot), or was only late (fills slot 1 itself later): the reader tells nothing, not
    // as damaged and not as arrived after all, and keeps nothing. Nobody mends it: told once as
    // lost, after the looks of over an hour that find it still missing.
    QTest::addColumn<QString>("mend");
    QTest::newRow("written again before the reader joins") << "before";
    QTest::newRow("written again after the reader passed it") << "after";
    QTest::newRow("filled late by its writer") << "late";
    QTest::newRow("never mended") << "";
}

void TstLogPollerDav::mendedLossIsNotToldByTheReader()
{
    QFETCH(QString, mend);
    seedMessage(0, packageId(1), "package 0");
    seedMessage(2, packageId(3), "package 2");
    const QString again
        = spaceFolder() + QLatin1Char('/') + CWebDAVLayout::logMessagePath(3, cDavPageSize).toString();
    const QByteArray resent = "1.0,R1," + packageId(2) + ";package 1";
    if (mend == QLatin1String("before")) {
        QVERIFY(TestSupport::writeFile(again, resent));
        QVERIFY(m_Apache->handOver(spaceFolder()));
    }
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    const auto state
        = [this]() { return QStringList {storedPosition()} << m_Driver.m_Damaged << m_Driver.m_Arrived; };
    // At the idle poll: minutes, within the writer's own looks.
    m_Driver.m_CycleStepMs = 301000;
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Driver.m_Damaged.isEmpty());
    QVERIFY(m_Driver.cyclesUntilQuiet(*poller, state));
    QVERIFY(m_Driver.m_Damaged.isEmpty());
    m_Driver.m_CycleStepMs = 2LL * 24 * 3600 * 1000;
    if (mend == QLatin1String("after")) {
        QVERIFY(TestSupport::writeFile(again, resent));
        QVERIFY(m_Apache->handOver(spaceFolder()));
    } else if (mend == QLatin1String("late")) {
        seedMessage(1, packageId(2), "package 1");
    }
    // Cycles two days apart: each looks at a passed slot that is due.
    for (int i = 0; i < 4; ++i)
        QVERIFY(m_Driver.nextCycle(*poller));
    if (mend.isEmpty()) {
        QCOMPARE(m_Driver.m_Damaged, QStringList {QStringLiteral("%1///").arg(m_Space)});
        QVERIFY(m_Driver.m_Arrived.isEmpty());
        // Once: later looks and a later start tell nothing more.
        QVERIFY(m_Driver.nextCycle(*poller));
        poller.reset();
        poller = m_Driver.makePoller(m_Db->dataBaseName());
        QVERIFY(m_Driver.startAndWait(*poller));
        QVERIFY(m_Driver.nextCycle(*poller));
        QCOMPARE(m_Driver.m_Damaged.size(), 1);
        QCOMPARE(passedRows(), QStringList {QStringLiteral("1|0")});
        return;
    }
    QVERIFY2(m_Driver.m_Damaged.isEmpty(), qPrintable(m_Driver.m_Damaged.join(QLatin1Char(' '))));
    QVERIFY2(m_Driver.m_Arrived.isEmpty(), qPrintable(m_Driver.m_Arrived.join(QLatin1Char(' '))));
    QVERIFY(passedRows().isEmpty());
    QStringList files {"0M", "2M"};
    files << (mend == QLatin1String("late") ? QStringLiteral("1M") : QStringLiteral("3M"));
    QCOMPARE(transferInFiles(), files);
}

void TstLogPollerDav::readsToTheEndCountForWaits_data()
{
    // The answer of the depot to every read of the log's slots (0: the depot's own); the reads to
    // the end counted after each of three cycles.
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<qlonglong>>("counted");
    QTest::newRow("read to the end each cycle") << 0 << QList<qlonglong> {1, 2, 3};
    QTest::newRow("the depot away") << 503 << QList<qlonglong> {0, 0, 0};
    QTest::newRow("refused") << 403 << QList<qlonglong> {0, 0, 0};
    QTest::newRow("failing") << 500 << QList<qlonglong> {0, 0, 0};
}

void TstLogPollerDav::readsToTheEndCountForWaits()
{
    QFETCH(int, status);
    QFETCH(QList<qlonglong>, counted);
    seedMessage(0, packageId(1), "package 0");
    seedMessage(1, packageId(2), "package 1");
    // An event of this space and one of another wait for an earlier one.
    const unsigned int other = m_Db->addSpace(QStringLiteral("Other"), "SPACE-OTHER");
    QVERIFY(other != 0);
    for (const unsigned int space : {m_Space, other})
        QVERIFY(m_Db->exec(QStringLiteral("INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey, Detail) VALUES "
                                          "(%1, 4, '17', 'GV-EARLIER')")
                               .arg(space)));
    const auto guard = qScopeGuard([this] { m_Proxy->clearRules(); });
    if (status != 0) {
        CFaultRule rule;
        rule.action = CFaultRule::eStatus;
        rule.status = status;
        rule.pathPart = "/log/";
        m_Proxy->addRule(rule);
    }
    const auto counter = [this](unsigned int space) {
        return m_Db->count(
            QStringLiteral("SELECT Counter FROM tbl_ledger WHERE SpaceID = %1 AND Kind = 4").arg(space));
    };
    auto poller = m_Driver.makePoller(m_Db->dataBaseName());
    QVERIFY(m_Driver.startAndWait(*poller));
    // Each cycle after the start's reads up to the log's end (or fails on the way).
    QList<qlonglong> counts;
    for (int cycle = 0; cycle < 3; ++cycle) {
        QVERIFY(m_Driver.nextCycle(*poller));
        counts << counter(m_Space);
    }
    QCOMPARE(counts, counted);
    QVERIFY(m_Proxy->count("GET") >= 3);
    QCOMPARE(counter(other), qlonglong(0));
    QCOMPARE(transferInFiles().size(), status == 0 ? 2 : 0);
}

QTEST_GUILESS_MAIN(TstLogPollerDav)
#include "tst_logpollerdav.moc"
