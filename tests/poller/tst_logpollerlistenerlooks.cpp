// A package the download listener refuses as damaged after its log entry was recorded (the poller
// could not read it then: the space's key had not come yet) is not given up for good: its entry
// becomes a passed one, its record goes, and the poller looks at it again on its slow back-off
// (the fake clock moves the time on); once the depot's entry reads sound it is taken in once by its
// id and told as arrived after all, with no second "damaged" notice from the poller. Through the
// own protocol's current log and through a WebDAV depot (Apache mod_dav); then once more after a
// restart of the poller. And a passed entry another connection adds is looked at in this run, while
// the one its bound dropped is not.
#include "ListenerPollerSupport.h"
#include "OwnServerLogSupport.h"

#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QtTest>

#include <memory>

using namespace ListenerTest;

class TstLogPollerListenerLooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusedPackageIsLookedAtAgain_data();
    void refusedPackageIsLookedAtAgain();
    void rowsDroppedElsewhereAreNoLongerLookedAt();

private:
    // Writes the depot's log: one entry per package, in order.
    bool writeLog(const QString &depot, const QList<QByteArray> &packages);
    bool setSpaceKey(const QByteArray &key);
    int rows(const QString &table) const
    {
        return int(m_F->db().count(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SpaceID = %2").arg(table).arg(m_Space)));
    }

    CListenerPollerBed m_Bed {QStringLiteral("davlooks")};
    std::unique_ptr<CListenerFixture> &m_F = m_Bed.m_F;
    std::unique_ptr<CDownLoadMessageListener> &m_Listener = m_Bed.m_Listener;
    CLogPollerDriver &m_Driver = m_Bed.m_Driver;
    unsigned int &m_Space = m_Bed.m_Space;
};

void TstLogPollerListenerLooks::initTestCase()
{
    QString error;
    QVERIFY2(m_Bed.start("logpollerlistenerlooks", error), qPrintable(error));
    // The poller reads each package as the program's does before it records it.
    m_Driver.m_PackageCheck = &CLogPoller::readPackage;
}

void TstLogPollerListenerLooks::init()
{
    QVERIFY(m_Bed.newSpace(QStringLiteral("looks")));
}

void TstLogPollerListenerLooks::cleanup()
{
    m_Bed.cleanup();
}

bool TstLogPollerListenerLooks::writeLog(const QString &depot, const QList<QByteArray> &packages)
{
    if (depot == QLatin1String("own")) {
        COwnServerLog log(*m_Bed.m_Server, CListenerPollerBed::cServerSpace);
        QByteArray page;
        for (int n = 1; n <= packages.size(); ++n)
            page += OwnServerLog::entry(OwnServerLog::entryId(OwnServerLog::globalId(n)), packages.at(n - 1));
        return log.setPage(QStringLiteral("last"), page);
    }
    for (int n = 1; n <= packages.size(); ++n) {
        if (!m_Bed.writeDavSlot(n, packages.at(n - 1)))
            return false;
    }
    return true;
}

bool TstLogPollerListenerLooks::setSpaceKey(const QByteArray &key)
{
    const bool set = DBAPITest::execBound(m_F->db().admin(),
        QStringLiteral("UPDATE tbl_space SET SpaceKey = :k WHERE ID = :id"),
        {{QStringLiteral(":k"), key.isEmpty() ? QVariant(QVariant::ByteArray) : QVariant(key)},
            {QStringLiteral(":id"), m_Space}});
    m_F->loadSpaces();
    return set;
}

void TstLogPollerListenerLooks::refusedPackageIsLookedAtAgain_data()
{
    QTest::addColumn<QString>("depot");
    QTest::newRow("own protocol") << "own";
    QTest::newRow("webdav") << "dav";
}

void TstLogPollerListenerLooks::refusedPackageIsLookedAtAgain()
{
    QFETCH(QString, depot);
    const QByteArray sound = m_Bed.packageBytes(
        CListenerFixture::uniqueID(QStringLiteral("PKGLOOK")), QStringLiteral("G1"), QStringLiteral("G2"));
    const QByteArray next = m_Bed.packageBytes(
        CListenerFixture::uniqueID(QStringLiteral("PKGNEXT")), QStringLiteral("G3"), QStringLiteral("G4"));
    QVERIFY(!sound.isEmpty() && !next.isEmpty());
    // A byte of its encrypted content hit on the depot: the entry's framing holds.
    QByteArray damaged = sound;
    damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x5A);
    QVERIFY(m_Bed.freshDepot(depot));
    QVERIFY(writeLog(depot, {damaged, next}));

    // The space's key has not come yet: the poller cannot read the packages and records them, and
    // the listener keeps them until the key is there.
    const QByteArray key = m_F->spaceKey(m_Space);
    QVERIFY(!key.isEmpty());
    QVERIFY(setSpaceKey(QByteArray()));
    auto poller = m_Bed.makePoller(depot);
    QVERIFY(poller);
    m_Listener = m_F->newListener();
    CSignalLog told(m_Listener.get());
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Bed.pollUntilQuiet(*poller));
    QCOMPARE(m_Driver.m_Announced.size(), 2);
    QCOMPARE(rows(QStringLiteral("tbl_logposition")), 2);
    QCOMPARE(rows(QStringLiteral("tbl_transferin")), 2);
    QCOMPARE(m_Listener->keptPackageCount(), 2);
    const QString position
        = m_F->db()
              .rows(QStringLiteral("SELECT LogPosition FROM tbl_logposition WHERE SpaceID = %1 ORDER BY ID")
                        .arg(m_Space))
              .value(0);

    // The key comes: the listener takes the sound package and refuses the damaged one. Its entry
    // is passed at its position, its record and its row gone, and it is told once.
    QVERIFY(setSpaceKey(key));
    m_Listener->onDataBaseAnswering();
    QCOMPARE(m_F->eventsIn(m_Space).size(), 2);
    QCOMPARE(told.count(QStringLiteral("history")), 1);
    QCOMPARE(rows(QStringLiteral("tbl_transferin")), 0);
    QCOMPARE(rows(QStringLiteral("tbl_logposition")), 1);
    // Kept as the log writes its position (the record keeps "_" for ":").
    const QString passed
        = QStringLiteral("SELECT ItemKey, Looks FROM tbl_ledger WHERE Kind = 2 AND SpaceID = %1")
              .arg(m_Space);
    QCOMPARE(
        m_F->db().rows(passed), QStringList {QString(position).replace('_', ':') + QStringLiteral("|0")});

    // Looked at after its pause, in this run, while the depot still serves the damage: nothing is
    // taken in, the look counted.
    QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(m_Driver.m_Announced.size(), 2);
    QVERIFY(m_Driver.m_Arrived.isEmpty());
    QCOMPARE(
        m_F->db().rows(passed), QStringList {QString(position).replace('_', ':') + QStringLiteral("|1")});

    // The depot's entry reads sound: taken in at the next look, once, by its id, and told as
    // arrived after all; the poller tells no damage of its own.
    QVERIFY(writeLog(depot, {sound, next}));
    QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(m_Driver.m_Announced.size(), 3);
    QCOMPARE(m_Driver.m_Arrived.size(), 1);
    QCOMPARE(m_F->eventsIn(m_Space).size(), 4);
    QCOMPARE(rows(QStringLiteral("tbl_ledger")), 0);
    QCOMPARE(rows(QStringLiteral("tbl_logposition")), 2);
    QCOMPARE(rows(QStringLiteral("tbl_transferin")), 0);
    QVERIFY(m_Driver.m_Damaged.isEmpty());
    QCOMPARE(told.count(QStringLiteral("history")), 1);

    // Taken once: later cycles and a start of the poller add nothing.
    QVERIFY(m_Bed.pollUntilQuiet(*poller));
    poller.reset();
    poller = m_Bed.makePoller(depot);
    QVERIFY(m_Driver.startAndWait(*poller));
    QVERIFY(m_Bed.pollUntilQuiet(*poller));
    QCOMPARE(m_Driver.m_Announced.size(), 3);
    QCOMPARE(m_Driver.m_Arrived.size(), 1);
    QCOMPARE(m_F->eventsIn(m_Space).size(), 4);
    QVERIFY(m_Driver.m_Damaged.isEmpty());
}

void TstLogPollerListenerLooks::rowsDroppedElsewhereAreNoLongerLookedAt()
{
    // The space's passed entries are at their bound (none due in this test's time) when another
    // connection passes one more: the bound drops the oldest row, and the poller looks at the new
    // one in this run and never at the one dropped.
    QVERIFY(m_Bed.freshDepot(QStringLiteral("own")));
    auto poller = m_Bed.makePoller(QStringLiteral("own"));
    QVERIFY(poller);
    // Minutes apart: short of any slow pause.
    m_Driver.m_CycleStepMs = 60 * 1000;
    QVERIFY(m_Driver.startAndWait(*poller));
    const int bound = CLedgerSchedule::kindOf(ELedgerKind::ePassedLogEntry).maxRowsPerSpace;
    const qint64 later = m_Driver.ledgerNow() + 4 * 3600LL * 1000;
    QVERIFY(m_F->db().exec(
        QStringLiteral("INSERT INTO tbl_ledger (SpaceID, Kind, ItemKey, NextLook) SELECT %1, 2, "
                       "CONCAT('9:', seq), %2 FROM seq_0_to_%3")
            .arg(m_Space)
            .arg(later)
            .arg(bound - 1)));

    CDBSpaceModelAPI other(QStringLiteral("ListenerLooks"), m_F->db().dataBaseName());
    other.initialize();
    CDBAPI::SLedgerRow row;
    row.spaceID = m_Space;
    row.kind = ELedgerKind::ePassedLogEntry;
    row.key = "9:" + QByteArray::number(bound);
    row.size = 1;
    row.nextLookMs = m_Driver.ledgerNow();
    QVERIFY(other.ledgerAdd(row, row.nextLookMs));
    QCOMPARE(rows(QStringLiteral("tbl_ledger")), bound);
    const QString looks
        = QStringLiteral("SELECT ItemKey, Looks FROM tbl_ledger WHERE Kind = 2 AND SpaceID = %1 "
                         "AND Looks > 0")
              .arg(m_Space);
    for (int i = 0; i < 5 && m_F->db().rows(looks).isEmpty(); ++i)
        QVERIFY(m_Driver.nextCycle(*poller));
    QCOMPARE(m_F->db().rows(looks), QStringList {QStringLiteral("9:%1|1").arg(bound)});
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE ItemKey = '9:0'")),
        qlonglong(0));
}

QTEST_MAIN(TstLogPollerListenerLooks)
#include "tst_logpollerlistenerlooks.moc"
