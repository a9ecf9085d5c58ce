// Two saves of one file in two packages, the receiver getting the second before the first: every
// device ends with the latest, once. The first package is lost on the depot while the receiver is
// stopped (its log slot cut to its first 8 bytes): the writer sends it again behind the second, so
// the receiver reads the second save first; its version waits for the first and goes on top of it
// once the resend comes. And the first save's event is put back on the receiver by a lock the
// database could not get (a test connection holds the row of the version it stands on, past the
// server's lock wait): it is tried again in place, and the second save, right behind it, waits
// instead of being refused. The package that makes two levels of folders is lost the same way and
// sent again behind the packages of their files: each file waits for its folder and comes once the
// folders do, every file on the receiver, once. And a later save that the receiver took as a leaf
// of its own, its wait for the lost one run out: its file time an hour behind the first's (the
// writer's clock behind), it lost the conflict rule to the first version there, which stayed in
// the folder; the lost save comes after all, the leaf stands on it, and the receiver shows the
// latest, unflagged, in its folder as the writer does. No Critical line anywhere.
// Through mod_dav behind the tests' proxy, and through the own protocol (QV_E2E_DEPOT=dav or own
// runs one of them; both when unset).

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "LogSlotSupport.h"
#include "TestSupport.h"
#include "misc/CLedgerSchedule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
// Longer than the database server's wait for a row lock (50 s): the receiver's first try of the
// first save meets the lock wait time-out.
const int cLockHeldMs = 60000;

QByteArray save(const QString &what, int round)
{
    return QStringLiteral("%1 of round %2\n").arg(what).arg(round).toUtf8();
}

} // namespace

class TstE2EWaitPrevious : public QObject
{
    Q_OBJECT

public:
    explicit TstE2EWaitPrevious(E2E::ADepot &depot)
        : m_Depot(depot)
        , m_Dav(dynamic_cast<E2E::CDavDepot *>(&depot))
        , m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void laterSaveWaitsForTheEarlier_data();
    void laterSaveWaitsForTheEarlier();
    void filesWaitForTheirLateFolders();
    void lateSaveUnderALosingLeafMakesItCurrent();

private:
    bool sent(const QString &what, const QMap<QString, QByteArray> &before);
    // The versions B holds of the file, by global id (each once).
    qlonglong versionsOnB(const QString &name);
    // "<global id of the current version>|<conflicted bit>" of the file on the device.
    QString fileState(CDevice &device, quint32 spaceID, const QString &name);
    // A's first look at its own log entries (ms) from its next start on.
    bool restartAWithOwnFirstLook(int firstLookMs, QString &error);

    E2E::ADepot &m_Depot;
    E2E::CDavDepot *m_Dav;
    E2E::STwoDeviceSpace m_Two;
    int m_Round = 0;
};

void TstE2EWaitPrevious::initTestCase()
{
    QString why;
    QVERIFY2(m_Two.startSharing(QStringLiteral("annapc"), QStringLiteral("annabook"), cSyncBoundMs, why),
        qPrintable(why));
}

void TstE2EWaitPrevious::cleanupTestCase()
{
    QString why;
    QVERIFY2(m_Two.stopWithoutFaults(why), qPrintable(why));
}

bool TstE2EWaitPrevious::sent(const QString &what, const QMap<QString, QByteArray> &before)
{
    return E2E::waitForSentToLog(
        m_Two, m_Depot.objectsFolder(), m_Dav != nullptr, what, before, cSyncBoundMs);
}

qlonglong TstE2EWaitPrevious::versionsOnB(const QString &name)
{
    return m_Two.b->count(QStringLiteral(
        "SELECT COUNT(DISTINCT v.GlobalID) FROM tbl_version v JOIN tbl_file f ON f.ID = v.FileID "
        "WHERE f.SpaceID = %1 AND f.Name = '%2'")
                              .arg(m_Two.spaceB)
                              .arg(name));
}

QString TstE2EWaitPrevious::fileState(CDevice &device, quint32 spaceID, const QString &name)
{
    return device
        .rows(QStringLiteral("SELECT v.GlobalID, f.Flags & 4 FROM tbl_file f JOIN tbl_version v ON v.ID = "
                             "f.CurrentVersionID WHERE f.SpaceID = %1 AND f.Path = '/' AND f.Name = '%2'")
                  .arg(spaceID)
                  .arg(name))
        .value(0);
}

bool TstE2EWaitPrevious::restartAWithOwnFirstLook(int firstLookMs, QString &error)
{
    CDevice &a = *m_Two.a;
    if (!a.stop()) {
        error = a.diagnostics();
        return false;
    }
    if (!E2E::appendDeviceSettings(a, {{QStringLiteral("ledger/ownLogEntryFirstLookMs"), firstLookMs}})) {
        error = QStringLiteral("A's settings could not be written");
        return false;
    }
    return a.start(error);
}

void TstE2EWaitPrevious::laterSaveWaitsForTheEarlier_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("the first save's package lost on the depot") << "lost";
    QTest::newRow("the first save's event put back by a lock") << "lock";
}

void TstE2EWaitPrevious::laterSaveWaitsForTheEarlier()
{
    QFETCH(QString, road);
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const int round = ++m_Round;
    const QString name = QStringLiteral("report-%1.txt").arg(round);
    const QString onA = m_Two.rootA + QLatin1Char('/') + name;
    const QString onB = m_Two.rootB + QLatin1Char('/') + name;
    const QString folder = m_Depot.objectsFolder();
    QString error;
    QString why;
    if (!b.isRunning())
        QVERIFY2(b.start(error), qPrintable(error));

    // The file both devices hold.
    QVERIFY(TestSupport::writeFile(onA, save(QStringLiteral("the first version"), round)));
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(TestSupport::readFile(onB), save(QStringLiteral("the first version"), round));

    const QByteArray second = save(QStringLiteral("the second save"), round);
    const QByteArray third = save(QStringLiteral("the third save, the latest"), round);
    if (road == QLatin1String("lost")) {
        QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
        const QMap<QString, QByteArray> slotsBefore = E2E::logSlots(folder);
        QVERIFY(TestSupport::writeFile(onA, second));
        QVERIFY(sent(QStringLiteral("the second save"), slotsBefore));
        QStringList hit;
        QVERIFY(E2E::damageNewSlots(
            QStringLiteral("cut8"), m_Dav != nullptr, slotsBefore, E2E::logSlots(folder), hit));
        const QMap<QString, QByteArray> slotsBeforeThird = E2E::logSlots(folder);
        // A second later: another whole second of the file's time.
        QThread::msleep(1100);
        QVERIFY(TestSupport::writeFile(onA, third));
        QVERIFY(sent(QStringLiteral("the third save"), slotsBeforeThird));
        QVERIFY2(b.start(error), qPrintable(error));
        QVERIFY(b.syncNow());
    } else {
        // B's database: the row of the version both saves stand on is held, so the first save's
        // record waits for it past the server's lock wait.
        const QString current
            = b.rows(QStringLiteral("SELECT v.GlobalID FROM tbl_file f JOIN tbl_version v ON v.ID = "
                                    "f.CurrentVersionID WHERE f.SpaceID = %1 AND f.Name = '%2'")
                         .arg(m_Two.spaceB)
                         .arg(name))
                  .value(0);
        QVERIFY(!current.isEmpty());
        const qlonglong rowsBefore = b.count(
            QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(m_Two.spaceB));
        b.rows(QStringLiteral("START TRANSACTION"));
        QCOMPARE(
            b.rows(QStringLiteral("SELECT GlobalID FROM tbl_version WHERE SpaceID = %1 AND GlobalID = '%2' "
                                  "FOR UPDATE")
                       .arg(m_Two.spaceB)
                       .arg(current)),
            QStringList {current});
        QVERIFY(TestSupport::writeFile(onA, second));
        QVERIFY(sent(QStringLiteral("the second save"), E2E::logSlots(folder)));
        QThread::msleep(1100);
        QVERIFY(TestSupport::writeFile(onA, third));
        QVERIFY(sent(QStringLiteral("the third save"), E2E::logSlots(folder)));
        QVERIFY(b.syncNow());
        // Both saves are B's incoming events before the lock goes.
        const bool received = E2E::waitUntil(
            [&]() {
                return b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1")
                                   .arg(m_Two.spaceB))
                    >= rowsBefore + 2;
            },
            cSyncBoundMs, {&a, &b});
        QElapsedTimer held;
        held.start();
        while (received && held.elapsed() < cLockHeldMs)
            QTest::qWait(500);
        b.rows(QStringLiteral("COMMIT"));
        QVERIFY2(received, qPrintable(m_Two.failureText(QStringLiteral("B did not receive both saves"))));
    }

    // Every device ends with the latest, once.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return TestSupport::readFile(onB) == third && b.queuesEmpty(m_Two.spaceB)
                         && a.queuesEmpty(m_Two.spaceA);
                 },
                 cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(
            QStringLiteral("B holds \"%1\"").arg(QString::fromUtf8(TestSupport::readFile(onB)).trimmed()))));
    QCOMPARE(TestSupport::readFile(onA), third);
    QCOMPARE(versionsOnB(name), 3LL);
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(TestSupport::readFile(onB), third);
    QCOMPARE(versionsOnB(name), 3LL);
}

void TstE2EWaitPrevious::filesWaitForTheirLateFolders()
{
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const QString top = QStringLiteral("many-%1").arg(++m_Round);
    const QStringList inner {QStringLiteral("d00"), QStringLiteral("d01")};
    const QString folder = m_Depot.objectsFolder();
    QString error;
    QString why;
    if (!b.isRunning())
        QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY2(b.stop(), qPrintable(b.diagnostics()));

    // The folders, two levels, in a package of their own that the depot loses.
    const QMap<QString, QByteArray> slotsBefore = E2E::logSlots(folder);
    for (const QString &name : inner)
        QVERIFY(QDir().mkpath(m_Two.rootA + QLatin1Char('/') + top + QLatin1Char('/') + name));
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return a.count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND "
                                                   "(Name = '%2' OR Path LIKE '/%2/%')")
                                        .arg(m_Two.spaceA)
                                        .arg(top))
                         == 1 + inner.size()
                         && a.queuesEmpty(m_Two.spaceA);
                 },
                 cSyncBoundMs, {&a}),
        qPrintable(m_Two.failureText(QStringLiteral("A did not record the folders"))));
    QVERIFY(sent(QStringLiteral("the folders"), slotsBefore));
    QStringList hit;
    QVERIFY(E2E::damageNewSlots(
        QStringLiteral("cut8"), m_Dav != nullptr, slotsBefore, E2E::logSlots(folder), hit));

    // Their files, in the packages behind it.
    QMap<QString, QByteArray> files;
    for (const QString &name : inner) {
        for (int i = 0; i < 3; ++i) {
            const QString path = top + QLatin1Char('/') + name + QStringLiteral("/f%1.txt").arg(i);
            files.insert(path, save(path, m_Round));
        }
    }
    const QMap<QString, QByteArray> slotsBeforeFiles = E2E::logSlots(folder);
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + it.key(), it.value()));
    QVERIFY(sent(QStringLiteral("the files"), slotsBeforeFiles));

    // B reads the files first; the folders' package comes again behind them.
    QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY(b.syncNow());
    const auto allOnB = [&]() {
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            if (TestSupport::readFile(m_Two.rootB + QLatin1Char('/') + it.key()) != it.value())
                return false;
        }
        return b.queuesEmpty(m_Two.spaceB) && a.queuesEmpty(m_Two.spaceA);
    };
    QVERIFY2(E2E::waitUntil(allOnB, cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("B does not hold every file under %1").arg(top))));
    // Each folder and each file once; nothing given up.
    QCOMPARE(b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1 AND (Name = '%2' OR "
                                    "Path LIKE '/%2/%')")
                         .arg(m_Two.spaceB)
                         .arg(top)),
        qlonglong(1 + inner.size() + files.size()));
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
}

void TstE2EWaitPrevious::lateSaveUnderALosingLeafMakesItCurrent()
{
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const int round = ++m_Round;
    const QString name = QStringLiteral("notes-%1.txt").arg(round);
    const QString onA = m_Two.rootA + QLatin1Char('/') + name;
    const QString onB = m_Two.rootB + QLatin1Char('/') + name;
    const QString folder = m_Depot.objectsFolder();
    QString error;
    QString why;
    if (!b.isRunning())
        QVERIFY2(b.start(error), qPrintable(error));
    // A sends its lost package again only when the test lets it: its own first look an hour off.
    QVERIFY2(restartAWithOwnFirstLook(3600000, error), qPrintable(error));

    // The first version an edit of the file as it was made: it stands on a parent, a line the
    // leaf can lose to (the version a file is made with stands on none).
    const QByteArray first = save(QStringLiteral("the first version"), round);
    const QDateTime firstTime = QDateTime::currentDateTimeUtc().addSecs(-60);
    QVERIFY(
        E2E::saveWithTime(a, onA, save(QStringLiteral("the file as made"), round), firstTime.addSecs(-60)));
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QVERIFY(E2E::saveWithTime(a, onA, first, firstTime));
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(TestSupport::readFile(onB), first);
    const QString oldID = fileState(a, m_Two.spaceA, name).section(QLatin1Char('|'), 0, 0);
    QVERIFY(!oldID.isEmpty());

    // The second save's package lost on the depot while B is stopped; the third, an hour older by
    // its file time than the first, goes out behind it.
    QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
    const QMap<QString, QByteArray> slotsBefore = E2E::logSlots(folder);
    QVERIFY(E2E::saveWithTime(a, onA, save(QStringLiteral("the second save"), round), firstTime.addSecs(30)));
    QVERIFY(sent(QStringLiteral("the second save"), slotsBefore));
    if (!m_Dav) {
        // On the own protocol A finds its entries by reading them back: one it never read would
        // be searched for, found missing and sent again at once, before B took the leaf.
        QVERIFY2(E2E::waitUntil(
                     [&]() {
                         return a.count(QStringLiteral(
                                    "SELECT COUNT(*) FROM tbl_ledger l LEFT JOIN tbl_logposition p ON "
                                    "p.SpaceID = l.SpaceID AND p.GlobalID = LEFT(CONCAT(l.ItemKey, 'M'), 32) "
                                    "WHERE l.SpaceID = %1 AND l.Kind = %2 AND p.GlobalID IS NULL AND "
                                    "COALESCE(l.Detail, '') = ''")
                                            .arg(m_Two.spaceA)
                                            .arg(static_cast<unsigned int>(ELedgerKind::eOwnLogEntry)))
                             == 0;
                     },
                     cSyncBoundMs, {&a}),
            qPrintable(m_Two.failureText(QStringLiteral("A did not read its second save back"))));
    }
    QStringList hit;
    QVERIFY(E2E::damageNewSlots(
        QStringLiteral("cut8"), m_Dav != nullptr, slotsBefore, E2E::logSlots(folder), hit));
    const QMap<QString, QByteArray> slotsBeforeThird = E2E::logSlots(folder);
    const QByteArray third = save(QStringLiteral("the third save, the latest"), round);
    QVERIFY(E2E::saveWithTime(a, onA, third, firstTime.addSecs(-3600)));
    QVERIFY(sent(QStringLiteral("the third save"), slotsBeforeThird));
    const QString thirdID = fileState(a, m_Two.spaceA, name);
    QCOMPARE(thirdID.section(QLatin1Char('|'), 1), QStringLiteral("0"));
    QVERIFY(thirdID.section(QLatin1Char('|'), 0, 0) != oldID);

    // B reads the third first; it waits for the second. Its wait is set to the bound it may run
    // (on every look until one reads it: a look writes the time it counted): the next look takes
    // it as a leaf of its own, and the rule keeps the first current beside it.
    QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY(b.syncNow());
    const qint64 bound = CLedgerSchedule::kindOf(ELedgerKind::eWaitingEvent).endAfterRunMs;
    const QString leaves
        = QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE SpaceID = %1 AND Kind = %2 AND "
                         "ItemKey = '%3'")
              .arg(m_Two.spaceB)
              .arg(static_cast<unsigned int>(ELedgerKind::eLeafAwaitingPrevious))
              .arg(thirdID.section(QLatin1Char('|'), 0, 0));
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     b.rows(QStringLiteral("UPDATE tbl_ledger SET Size = %1 WHERE SpaceID = %2 AND Kind = %3")
                                .arg(bound)
                                .arg(m_Two.spaceB)
                                .arg(static_cast<unsigned int>(ELedgerKind::eWaitingEvent)));
                     return b.count(leaves) == 1 && b.queuesEmpty(m_Two.spaceB);
                 },
                 cSyncBoundMs, {&b}),
        qPrintable(m_Two.failureText(QStringLiteral("B did not take the third save as a leaf"))));
    QCOMPARE(fileState(b, m_Two.spaceB, name), oldID + QStringLiteral("|4"));
    QCOMPARE(TestSupport::readFile(onB), first);
    QCOMPARE(versionsOnB(name), 3LL);

    // A looks at its lost package now and sends it again; B puts the leaf on it. A running
    // program keeps the looks it loaded: they are due in its ledger before it starts again.
    a.rows(QStringLiteral("UPDATE tbl_ledger SET NextLook = 0 WHERE SpaceID = %1 AND Kind = %2")
               .arg(m_Two.spaceA)
               .arg(static_cast<unsigned int>(ELedgerKind::eOwnLogEntry)));
    QVERIFY2(restartAWithOwnFirstLook(5000, error), qPrintable(error));
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return versionsOnB(name) == 4 && b.count(leaves) == 0 && b.queuesEmpty(m_Two.spaceB)
                         && a.queuesEmpty(m_Two.spaceA);
                 },
                 cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(QStringLiteral("B did not receive the second save again"))));
    // The latest current, unflagged and in the folder, as on A.
    QVERIFY2(E2E::waitUntil([&]() { return TestSupport::readFile(onB) == third; }, cSyncBoundMs, {&a, &b}),
        qPrintable(m_Two.failureText(
            QStringLiteral("B holds \"%1\"").arg(QString::fromUtf8(TestSupport::readFile(onB)).trimmed()))));
    QCOMPARE(fileState(b, m_Two.spaceB, name), thirdID);
    QCOMPARE(fileState(a, m_Two.spaceA, name), thirdID);
    QCOMPARE(TestSupport::readFile(onA), third);
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(TestSupport::readFile(onB), third);
    QCOMPARE(versionsOnB(name), 4LL);
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return E2E::runOnEachDepot<TstE2EWaitPrevious, E2E::CShortOwnCheckDepot<E2E::CDavDepot>,
        E2E::CShortOwnCheckDepot<E2E::COwnProtocolDepot>>(argc, argv);
}

#include "tst_e2ewaitprevious.moc"
