// What the depot holds damaged in the log never stalls the receiver: the receiver is stopped while
// the other device sends three files one after the other, and the log slot that carries the
// middle one is damaged on the depot (cut to its first 8 bytes, emptied of its package, a byte of
// its package flipped). Started again and asked once to sync, the receiver reads that slot a few
// times, passes it and tells it once (one history entry); the files before and after it arrive,
// nothing of it stays queued, no Critical line, and a new version of the damaged file arrives.
// Through mod_dav behind the tests' proxy.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;

// The log slots of the depot's spaces that hold something: path -> content.
QMap<QString, QByteArray> logSlots(const QString &folder)
{
    static const QRegularExpression slot(QStringLiteral("/log/[0-9]+L/[0-9]+M$"));
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (slot.match(path).hasMatch() && QFileInfo(path).size() > 0)
            found.insert(path, TestSupport::readFile(path));
    }
    return found;
}

} // namespace

class TstE2EDamagedLog : public QObject
{
    Q_OBJECT

public:
    explicit TstE2EDamagedLog(E2E::CDavDepot &depot)
        : m_Depot(depot)
        , m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void damagedSlotIsPassedAndTold_data();
    void damagedSlotIsPassedAndTold();

private:
    // A wrote a log slot more than `slotsBefore` and its queues are empty.
    bool sent(const QString &what, int slotsBefore);

    E2E::CDavDepot &m_Depot;
    E2E::STwoDeviceSpace m_Two;
    int m_Round = 0;
};

void TstE2EDamagedLog::initTestCase()
{
    QString error;
    QVERIFY2(m_Two.start(QStringLiteral("annapc"), QStringLiteral("annabook"), error), qPrintable(error));
    QString why;
    QVERIFY2(
        m_Two.createAndJoin(QStringLiteral("Shared"), cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
}

void TstE2EDamagedLog::cleanupTestCase()
{
    QString why;
    QVERIFY2(m_Two.stop(why), qPrintable(why));
    const QStringList critical = E2E::unexpectedCriticalLines();
    QVERIFY2(critical.isEmpty(), qPrintable(critical.join(QLatin1Char('\n'))));
}

bool TstE2EDamagedLog::sent(const QString &what, int slotsBefore)
{
    const bool done = E2E::waitUntil(
        [&]() {
            return logSlots(m_Depot.folder()).size() > slotsBefore && m_Two.a->queuesEmpty(m_Two.spaceA);
        },
        cSyncBoundMs, {m_Two.a.get()});
    if (!done)
        qWarning("%s",
            qPrintable(m_Two.failureText(QStringLiteral("A did not send %1: %2 log slots in %3")
                                             .arg(what)
                                             .arg(logSlots(m_Depot.folder()).size())
                                             .arg(m_Depot.folder()))));
    return done;
}

void TstE2EDamagedLog::damagedSlotIsPassedAndTold_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut to its first 8 bytes") << "cut8";
    QTest::newRow("its package cut away") << "nopackage";
    QTest::newRow("a byte of its package flipped") << "flip";
}

void TstE2EDamagedLog::damagedSlotIsPassedAndTold()
{
    QFETCH(QString, damage);
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const QString round = QString::number(++m_Round);
    const QString before = QStringLiteral("before-%1.txt").arg(round);
    const QString damaged = QStringLiteral("damaged-%1.txt").arg(round);
    const QString after = QStringLiteral("after-%1.txt").arg(round);
    const QString told
        = QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value "
                         "LIKE '%A damaged message of space%'");
    const qlonglong toldBefore = b.count(told);

    // A row before that failed may have left it stopped.
    QVERIFY2(!b.isRunning() || b.stop(), qPrintable(b.diagnostics()));
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + before, "sent before the damaged one\n"));
    QVERIFY(sent(before, logSlots(m_Depot.folder()).size()));
    const QMap<QString, QByteArray> slotsBefore = logSlots(m_Depot.folder());
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + damaged, "its package is damaged\n"));
    QVERIFY(sent(damaged, slotsBefore.size()));
    QStringList hit;
    const QMap<QString, QByteArray> slotsAfter = logSlots(m_Depot.folder());
    for (auto it = slotsAfter.constBegin(); it != slotsAfter.constEnd(); ++it) {
        if (slotsBefore.contains(it.key()))
            continue;
        QByteArray bytes = it.value();
        const int semicolon = bytes.indexOf(';');
        QVERIFY(semicolon > 0);
        if (damage == QLatin1String("cut8"))
            bytes.truncate(8);
        else if (damage == QLatin1String("nopackage"))
            bytes.truncate(semicolon + 1);
        else {
            const int middle = semicolon + 1 + (bytes.size() - semicolon - 1) / 2;
            bytes[middle] = char(bytes.at(middle) ^ 0x5A);
        }
        QVERIFY(TestSupport::writeFile(it.key(), bytes));
        hit << it.key();
    }
    QVERIFY2(!hit.isEmpty(), "no log slot was written for the damaged file");
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + after, "sent after the damaged one\n"));
    QVERIFY(sent(after, slotsAfter.size()));

    // B comes back, is asked once, and is then left alone.
    m_Depot.proxy().clearRequests();
    QString error;
    QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY(b.syncNow());
    const QString afterOnB = m_Two.rootB + QLatin1Char('/') + after;
    QVERIFY2(E2E::waitUntil([&]() { return QFileInfo::exists(afterOnB) && b.queuesEmpty(m_Two.spaceB); },
                 cSyncBoundMs, {&b}),
        qPrintable(m_Two.failureText(QStringLiteral("the file after the damaged one did not arrive"))));
    QVERIFY(QFileInfo::exists(m_Two.rootB + QLatin1Char('/') + before));
    QVERIFY(!QFileInfo::exists(m_Two.rootB + QLatin1Char('/') + damaged));
    // Told once, nothing of it held.
    QVERIFY2(
        E2E::waitUntil([&]() { return b.count(told) == toldBefore + int(hit.size()); }, cSyncBoundMs, {&b}),
        qPrintable(m_Two.failureText(QStringLiteral("the damaged message was not told once"))));
    QCOMPARE(
        b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferin WHERE SpaceID = %1").arg(m_Two.spaceB)),
        0);
    // A bounded number of reads of each damaged slot.
    for (const QString &path : qAsConst(hit)) {
        const QByteArray tail = path.mid(path.indexOf(QStringLiteral("/log/"))).toUtf8();
        int gets = 0;
        for (const auto &request : m_Depot.proxy().requests())
            gets += request.method == "GET" && request.path.endsWith(tail) ? 1 : 0;
        QVERIFY2(gets <= 2 * 3, qPrintable(QStringLiteral("%1 GETs of %2").arg(gets).arg(path)));
    }

    // A new version of the damaged file arrives.
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + damaged, "its new version\n"));
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(b.count(told), toldBefore + int(hit.size()));
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    E2E::CDavDepot depot;
    TstE2EDamagedLog test(depot);
    return E2E::runTwoDeviceTest(test, argc, argv);
}

#include "tst_e2edamagedlog.moc"
