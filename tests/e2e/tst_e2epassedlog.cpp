// A log slot the depot answered wrongly for a while is not lost for good: the receiver is stopped
// while the other device sends three files one after the other, and the log slot that carries the
// middle one holds garbage on the depot (cut to its first 8 bytes, emptied of its package, a byte
// of its package flipped). Started again, the receiver reads it its bounded number of times,
// passes it and tells it once, and the files around it arrive. Then the depot holds the slot sound
// again: the receiver looks at it again on its slow back-off (shortened here by a setting) and the
// middle file arrives in the same run, without a new version from its writer, told once as come
// after all. Through mod_dav behind the tests' proxy, and through the own protocol (there a byte
// of the package is flipped, its checksum made to match, which keeps the page's layout; the
// entry's bytes put back are the ones it had). QV_E2E_DEPOT=dav or own runs one of them.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "LogSlotSupport.h"
#include "TestSupport.h"

#include <QtTest>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
// The receiver's first slow look at a passed slot, and its poll interval (the look comes with a
// read of the log).
const int cFirstLookMs = 5000;
const int cPollSeconds = 60;

// Both devices with the short first look and the shortest poll interval. The writer does not
// write its lost package again here: what is shown is the reader's own later look.
template <class TDepot> class CShortLookDepot : public TDepot
{
public:
    bool afterPrepare(CDevice &device) override
    {
        return TDepot::afterPrepare(device)
            && E2E::appendDeviceSettings(device,
                {{QStringLiteral("ledger/passedLogEntryFirstLookMs"), cFirstLookMs},
                    {QStringLiteral("communication/pollIntervall"), cPollSeconds},
                    {QStringLiteral("sync/resendLostMessages"), false}});
    }
};

} // namespace

class TstE2EPassedLog : public QObject
{
    Q_OBJECT

public:
    explicit TstE2EPassedLog(E2E::ADepot &depot)
        : m_Depot(depot)
        , m_Dav(dynamic_cast<E2E::CDavDepot *>(&depot))
        , m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void passedSlotArrivesOnceSound_data();
    void passedSlotArrivesOnceSound();

private:
    bool sent(const QString &what, const QMap<QString, QByteArray> &before);
    // The entry A wrote last on the own protocol's page `page` (`before`: the page before A wrote
    // it) with a byte of its package flipped and its checksum made to match.
    static bool flipOwnEntry(const QString &page, const QByteArray &before);

    E2E::ADepot &m_Depot;
    E2E::CDavDepot *m_Dav;
    E2E::STwoDeviceSpace m_Two;
    int m_Round = 0;
};

void TstE2EPassedLog::initTestCase()
{
    QString error;
    QVERIFY2(m_Two.start(QStringLiteral("annapc"), QStringLiteral("annabook"), error), qPrintable(error));
    QString why;
    QVERIFY2(
        m_Two.createAndJoin(QStringLiteral("Shared"), cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
}

void TstE2EPassedLog::cleanupTestCase()
{
    QString why;
    QVERIFY2(m_Two.stop(why), qPrintable(why));
    const QStringList critical = E2E::unexpectedCriticalLines();
    QVERIFY2(critical.isEmpty(), qPrintable(critical.join(QLatin1Char('\n'))));
}

bool TstE2EPassedLog::sent(const QString &what, const QMap<QString, QByteArray> &before)
{
    return E2E::waitForSentToLog(
        m_Two, m_Depot.objectsFolder(), m_Dav != nullptr, what, before, cSyncBoundMs);
}

bool TstE2EPassedLog::flipOwnEntry(const QString &page, const QByteArray &before)
{
    QByteArray bytes = TestSupport::readFile(page);
    return bytes.startsWith(before) && E2E::flipOwnEntryPackage(bytes, before.size())
        && TestSupport::writeFile(page, bytes);
}

void TstE2EPassedLog::passedSlotArrivesOnceSound_data()
{
    QTest::addColumn<QString>("damage");
    if (m_Dav) {
        QTest::newRow("cut to its first 8 bytes") << "cut8";
        QTest::newRow("its package cut away") << "nopackage";
    }
    QTest::newRow("a byte of its package flipped") << "flip";
}

void TstE2EPassedLog::passedSlotArrivesOnceSound()
{
    QFETCH(QString, damage);
    CDevice &b = *m_Two.b;
    const QString round = QString::number(++m_Round);
    const QString before = QStringLiteral("before-%1.txt").arg(round);
    const QString held = QStringLiteral("held-%1.txt").arg(round);
    const QString after = QStringLiteral("after-%1.txt").arg(round);
    const QByteArray heldText = "the depot held its slot damaged for a while\n";
    const QString told
        = QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value "
                         "LIKE '%A damaged message of space%'");
    const QString arrived = QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND "
                                           "Value LIKE '%that was given up as damaged arrived after all%'");
    const qlonglong toldBefore = b.count(told);
    const qlonglong arrivedBefore = b.count(arrived);

    QVERIFY2(!b.isRunning() || b.stop(), qPrintable(b.diagnostics()));
    const QString folder = m_Depot.objectsFolder();
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + before, "sent before\n"));
    QVERIFY(sent(before, E2E::logSlots(folder)));
    const QMap<QString, QByteArray> slotsBefore = E2E::logSlots(folder);
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + held, heldText));
    QVERIFY(sent(held, slotsBefore));
    // The slot (or page) A wrote, and what it holds sound.
    QString hit;
    QByteArray sound;
    const QMap<QString, QByteArray> slotsAfter = E2E::logSlots(folder);
    for (auto it = slotsAfter.constBegin(); it != slotsAfter.constEnd(); ++it) {
        if (m_Dav ? slotsBefore.contains(it.key()) : it.value() == slotsBefore.value(it.key()))
            continue;
        QVERIFY2(hit.isEmpty(), qPrintable(QStringLiteral("more than one slot changed: %1").arg(it.key())));
        hit = it.key();
        sound = it.value();
    }
    QVERIFY2(!hit.isEmpty(), "no log slot was written for the file");
    if (m_Dav) {
        QByteArray bytes = sound;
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
        QVERIFY(TestSupport::writeFile(hit, bytes));
    } else {
        QVERIFY2(hit.endsWith(QLatin1String("/last.log")), qPrintable(hit));
        QVERIFY(flipOwnEntry(hit, slotsBefore.value(hit)));
    }
    const QByteArray damagedPage = TestSupport::readFile(hit);
    QVERIFY(TestSupport::writeFile(m_Two.rootA + QLatin1Char('/') + after, "sent after\n"));
    QVERIFY(sent(after, E2E::logSlots(folder)));

    // B comes back, reads the slot its few times, passes it and tells it once.
    QString error;
    QVERIFY2(b.start(error), qPrintable(error));
    QVERIFY(b.syncNow());
    const QString afterOnB = m_Two.rootB + QLatin1Char('/') + after;
    QVERIFY2(E2E::waitUntil([&]() { return QFileInfo::exists(afterOnB) && b.count(told) > toldBefore; },
                 cSyncBoundMs, {&b}),
        qPrintable(m_Two.failureText(QStringLiteral("the slot was not passed and told"))));
    const QString heldOnB = m_Two.rootB + QLatin1Char('/') + held;
    QVERIFY(!QFileInfo::exists(heldOnB));

    // The depot holds the slot sound again (the own protocol's page keeps what came after it).
    QByteArray restored = sound;
    if (!m_Dav) {
        const QByteArray now = TestSupport::readFile(hit);
        QVERIFY(now.startsWith(damagedPage));
        restored = sound + now.mid(damagedPage.size());
    }
    QVERIFY(TestSupport::writeFile(hit, restored));

    // Left alone, B takes it in: A writes nothing more.
    QVERIFY2(E2E::waitUntil(
                 [&]() {
                     return QFileInfo::exists(heldOnB) && TestSupport::readFile(heldOnB) == heldText
                         && b.queuesEmpty(m_Two.spaceB);
                 },
                 cSyncBoundMs, {&b}),
        qPrintable(m_Two.failureText(QStringLiteral("the file of the slot held damaged did not arrive"))));
    QVERIFY2(E2E::waitUntil([&]() { return b.count(arrived) == arrivedBefore + 1; }, cSyncBoundMs, {&b}),
        qPrintable(m_Two.failureText(QStringLiteral("its arrival was not told once"))));
    QCOMPARE(b.count(told), toldBefore + 1);
    QCOMPARE(
        b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferin WHERE SpaceID = %1").arg(m_Two.spaceB)),
        0);
    QCOMPARE(b.count(QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE Kind = 2")), 0);
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
    QCOMPARE(b.count(arrived), arrivedBefore + 1);
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return E2E::runOnEachDepot<TstE2EPassedLog, CShortLookDepot<E2E::CDavDepot>,
        CShortLookDepot<E2E::COwnProtocolDepot>>(argc, argv);
}

#include "tst_e2epassedlog.moc"
