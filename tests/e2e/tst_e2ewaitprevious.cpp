// Two saves of one file in two packages, the receiver getting the second before the first: every
// device ends with the latest, once. The first package is lost on the depot while the receiver is
// stopped (its log slot cut to its first 8 bytes): the writer sends it again behind the second, so
// the receiver reads the second save first; its version waits for the first and goes on top of it
// once the resend comes. And the first save's event is put back on the receiver by a lock the
// database could not get (a test connection holds the row of the version it stands on, past the
// server's lock wait): it is tried again in place, and the second save, right behind it, waits
// instead of being refused. The package that makes two levels of folders is lost the same way and
// sent again behind the packages of their files: each file waits for its folder and comes once the
// folders do, every file on the receiver, once. No Critical line anywhere.
// Through mod_dav behind the tests' proxy, and through the own protocol (QV_E2E_DEPOT=dav or own
// runs one of them; both when unset).

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "LogSlotSupport.h"
#include "TestSupport.h"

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

private:
    bool sent(const QString &what, const QMap<QString, QByteArray> &before);
    // The versions B holds of the file, by global id (each once).
    qlonglong versionsOnB(const QString &name);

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

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return E2E::runOnEachDepot<TstE2EWaitPrevious, E2E::CShortOwnCheckDepot<E2E::CDavDepot>,
        E2E::CShortOwnCheckDepot<E2E::COwnProtocolDepot>>(argc, argv);
}

#include "tst_e2ewaitprevious.moc"
