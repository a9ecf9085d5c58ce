// A message the depot loses is written again by its writer, whatever stands behind it in the log,
// and nothing that was not lost is written again. Device A writes a file whose log entry is the
// last of the log; the depot then loses that entry (its slot removed on mod_dav; on the own
// protocol the page cut back to before it, its message file gone too on the first generation):
// before B read it (B stopped), after B read it, while A itself is stopped, and later than A's
// looks of old used to end, with a third device that joins the space afterwards. Each time A
// writes the package again once (one line of its history naming the file) and every device ends
// with the file; a reader that passed the lost slot tells nothing of it (its writer told the loss it
// mended), nor does the device that joins later. A
// normal run, on every depot kind and log generation, writes no line of a loss and sends nothing
// again. Through mod_dav behind the tests' proxy, the own protocol and its first generation
// ("http://" space addresses); QV_E2E_DEPOT=dav, own or own1 runs one of them.

#include "DepotSupport.h"
#include "DeviceSupport.h"
#include "LogSlotSupport.h"
#include "TestSupport.h"

#include <QtTest>

using E2E::CDevice;

namespace {

const int cSyncBoundMs = 600000;
// The writer's first look at an entry it wrote (the program's own is a minute): 5 s, doubling.
const int cFirstLookMs = 5000;
// Where the looks of old ended: two sound looks, the second fifteen first pauses after the first.
const int cOldLooksEndMs = 16 * cFirstLookMs;

// Every device looks at its own entries sooner, and polls at the shortest interval.
template <class TDepot> class CShortLookDepot : public TDepot
{
public:
    bool afterPrepare(CDevice &device) override
    {
        return TDepot::afterPrepare(device)
            && E2E::appendDeviceSettings(device,
                {{QStringLiteral("ledger/ownLogEntryFirstLookMs"), cFirstLookMs},
                    {QStringLiteral("communication/pollIntervall"), 60}});
    }
};

// The own protocol's first generation: the same test server, reached at an "http://" space address.
class COwnFirstGenerationDepot : public CShortLookDepot<E2E::COwnProtocolDepot>
{
public:
    QString name() const override { return QStringLiteral("own protocol, first generation"); }
    QJsonObject createSpace(const QString &name) override
    {
        QJsonObject space = CShortLookDepot<E2E::COwnProtocolDepot>::createSpace(name);
        QString url = space.value(QStringLiteral("url")).toString();
        url.replace(QRegularExpression(QStringLiteral("^qv2://")), QStringLiteral("http://"));
        space.insert(QStringLiteral("url"), url);
        return space;
    }
};

} // namespace

class TstE2ELostEntry : public QObject
{
    Q_OBJECT

public:
    TstE2ELostEntry(E2E::ADepot &depot, bool firstGeneration)
        : m_Depot(depot)
        , m_Dav(dynamic_cast<E2E::CDavDepot *>(&depot))
        , m_FirstGeneration(firstGeneration)
        , m_Two(depot)
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void normalRunSendsNothingAgain();
    void lastEntryLost_data();
    void lastEntryLost();
    void lostAfterTheOldLooksEndedAndADeviceJoins();

private:
    // A writes `name` and its entry reaches the log, the last of it; what the log held before.
    bool write(const QString &name, QMap<QString, QByteArray> &before);
    // The entry A wrote last (the log held `before` without it) is lost on the depot.
    bool lose(const QMap<QString, QByteArray> &before);
    // A's history lines of a package of its own sent again that name `name`.
    qlonglong resentLines(const QString &name);
    QString failureText(const QString &why) const;

    E2E::ADepot &m_Depot;
    E2E::CDavDepot *m_Dav;
    const bool m_FirstGeneration;
    E2E::STwoDeviceSpace m_Two;
    QJsonObject m_Space;
    std::unique_ptr<CDevice> m_Third;
    int m_Round = 0;
};

void TstE2ELostEntry::initTestCase()
{
    QString error;
    QVERIFY2(m_Two.start(QStringLiteral("annapc"), QStringLiteral("annabook"), error), qPrintable(error));
    // The space's description is kept for the device that joins later.
    m_Space = m_Depot.createSpace(QStringLiteral("Shared"));
    QString why;
    m_Two.spaceA = m_Two.a->addSpace(true, m_Space, why);
    QVERIFY2(m_Two.spaceA != 0, qPrintable(m_Two.failureText(why)));
    QVERIFY2(
        E2E::waitUntil([&]() { return m_Two.a->queuesEmpty(m_Two.spaceA); }, cSyncBoundMs, {m_Two.a.get()}),
        qPrintable(m_Two.failureText(QStringLiteral("the new space's events did not reach the depot"))));
    m_Two.spaceB = m_Two.b->addSpace(false, m_Space, why);
    QVERIFY2(m_Two.spaceB != 0, qPrintable(m_Two.failureText(why)));
    m_Two.rootA = m_Two.a->spaceRoot(m_Two.spaceA);
    m_Two.rootB = m_Two.b->spaceRoot(m_Two.spaceB);
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(m_Two.failureText(why)));
}

void TstE2ELostEntry::cleanupTestCase()
{
    QString why;
    if (m_Third && m_Third->isRunning())
        QVERIFY2(m_Third->stop(), qPrintable(m_Third->diagnostics()));
    m_Third.reset();
    QVERIFY2(m_Two.stop(why), qPrintable(why));
    const QStringList critical = E2E::unexpectedCriticalLines();
    QVERIFY2(critical.isEmpty(), qPrintable(critical.join(QLatin1Char('\n'))));
}

QString TstE2ELostEntry::failureText(const QString &why) const
{
    return m_Two.failureText(why) + (m_Third ? m_Third->diagnostics() : QString());
}

bool TstE2ELostEntry::write(const QString &name, QMap<QString, QByteArray> &before)
{
    before = E2E::logSlots(m_Depot.objectsFolder());
    return E2E::writeUserFile(m_Two.rootA + QLatin1Char('/') + name, name.toUtf8() + " was lost once\n")
        && E2E::waitForSentToLog(
            m_Two, m_Depot.objectsFolder(), m_Dav != nullptr, name, before, cSyncBoundMs);
}

bool TstE2ELostEntry::lose(const QMap<QString, QByteArray> &before)
{
    const QMap<QString, QByteArray> after = E2E::logSlots(m_Depot.objectsFolder());
    int lost = 0;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (m_Dav) {
            // The slot A wrote is gone: a 404 while the depot answers.
            if (!before.contains(it.key()))
                lost += QFile::remove(it.key()) ? 1 : 0;
            continue;
        }
        // The page that grew is cut back to what it held before.
        if (it.value() == before.value(it.key()) || !it.value().startsWith(before.value(it.key())))
            continue;
        const QByteArray gone = it.value().mid(before.value(it.key()).size());
        if (!TestSupport::writeFile(it.key(), before.value(it.key())))
            return false;
        ++lost;
        // The first generation's line names a message file of its own: gone as well.
        if (m_FirstGeneration) {
            const QString messages = QFileInfo(it.key()).absolutePath() + QStringLiteral("/../messages/");
            for (const QByteArray &line : gone.split('\n')) {
                if (!line.trimmed().isEmpty())
                    QFile::remove(messages + QString::fromLatin1(line.trimmed()));
            }
        }
    }
    return lost == 1;
}

qlonglong TstE2ELostEntry::resentLines(const QString &name)
{
    return m_Two.a->count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value "
                       "LIKE '%A message this device sent to space%was lost on the depot%%1%'")
            .arg(name));
}

void TstE2ELostEntry::normalRunSendsNothingAgain()
{
    // Files one after the other, and a burst: read back and looked at several times, none lost.
    CDevice &a = *m_Two.a;
    for (int i = 0; i < 3; ++i)
        QVERIFY(E2E::writeUserFile(m_Two.rootA + QStringLiteral("/normal-%1.txt").arg(i), "a normal file\n"));
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(failureText(why)));
    for (int i = 0; i < 40; ++i)
        QVERIFY(E2E::writeUserFile(m_Two.rootA + QStringLiteral("/burst/%1.txt").arg(i), "one of a burst\n"));
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(failureText(why)));
    // The first looks and the ones after them (5 s, 10 s, 20 s, 40 s after each read back).
    QTest::qWait(4 * 20 * 1000);
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(failureText(why)));
    QCOMPARE(
        a.count(QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value LIKE "
                               "'%was lost on the depot%'")),
        qlonglong(0));
    for (const char *line :
        {"it is sent again", "is not in the log", "holds no message", "holds another package"})
        QVERIFY2(!a.logText().contains(QLatin1String(line)), line);
}

void TstE2ELostEntry::lastEntryLost_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("before the reader read it") << "beforeRead";
    QTest::newRow("after the reader read it") << "afterRead";
    QTest::newRow("while the writer is stopped") << "writerStopped";
}

void TstE2ELostEntry::lastEntryLost()
{
    QFETCH(QString, when);
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const QString name = QStringLiteral("last-%1.txt").arg(++m_Round);
    const QString onB = m_Two.rootB + QLatin1Char('/') + name;
    QString error;
    QString why;
    if (when == QLatin1String("beforeRead"))
        QVERIFY2(b.stop(), qPrintable(b.diagnostics()));
    QMap<QString, QByteArray> before;
    QVERIFY2(write(name, before), qPrintable(failureText(QStringLiteral("A did not write ") + name)));
    if (when == QLatin1String("afterRead"))
        QVERIFY2(E2E::waitUntil([&]() { return QFileInfo::exists(onB) && b.queuesEmpty(m_Two.spaceB); },
                     cSyncBoundMs, {&a, &b}),
            qPrintable(failureText(QStringLiteral("B did not read it"))));
    if (when == QLatin1String("writerStopped"))
        QVERIFY2(a.stop(), qPrintable(a.diagnostics()));
    // Nothing is written behind it.
    QVERIFY2(lose(before), qPrintable(failureText(QStringLiteral("no entry of ") + name + " to lose")));
    if (when == QLatin1String("writerStopped"))
        QVERIFY2(a.start(error), qPrintable(error));
    if (!b.isRunning())
        QVERIFY2(b.start(error), qPrintable(error));
    // A writes it again once, and B holds it.
    QVERIFY2(E2E::waitUntil([&]() { return resentLines(name) >= 1; }, cSyncBoundMs, {&a, &b}),
        qPrintable(failureText(QStringLiteral("the lost package was not sent again: ") + name)));
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(failureText(why)));
    QCOMPARE(TestSupport::readFile(onB), name.toUtf8() + " was lost once\n");
    // Once: the entry written again is read back and kept.
    QTest::qWait(3 * cFirstLookMs);
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(failureText(why)));
    QCOMPARE(resentLines(name), qlonglong(1));
}

void TstE2ELostEntry::lostAfterTheOldLooksEndedAndADeviceJoins()
{
    CDevice &a = *m_Two.a;
    CDevice &b = *m_Two.b;
    const QString name = QStringLiteral("late-%1.txt").arg(++m_Round);
    QMap<QString, QByteArray> before;
    QVERIFY2(write(name, before), qPrintable(failureText(QStringLiteral("A did not write ") + name)));
    const QString onB = m_Two.rootB + QLatin1Char('/') + name;
    QVERIFY2(E2E::waitUntil([&]() { return QFileInfo::exists(onB) && b.queuesEmpty(m_Two.spaceB); },
                 cSyncBoundMs, {&a, &b}),
        qPrintable(failureText(QStringLiteral("B did not read it"))));
    // Later than the looks of old ended (they found it sound twice, and forgot it).
    QTest::qWait(cOldLooksEndMs + 2 * cFirstLookMs);
    QCOMPARE(resentLines(name), qlonglong(0));
    QVERIFY2(lose(before), qPrintable(failureText(QStringLiteral("no entry of ") + name + " to lose")));
    // A's looks thin out but go on: it finds the loss and writes the package again.
    QVERIFY2(E2E::waitUntil([&]() { return resentLines(name) >= 1; }, cSyncBoundMs, {&a, &b}),
        qPrintable(failureText(QStringLiteral("the lost package was not sent again: ") + name)));
    QString why;
    QVERIFY2(m_Two.waitForBoth(cSyncBoundMs, why), qPrintable(failureText(why)));

    // A third device joins: it gets every file, this one too.
    m_Third = std::make_unique<CDevice>(QStringLiteral("anna"), QStringLiteral("annatab"));
    QString error;
    QVERIFY2(E2E::startDeviceOn(m_Depot, *m_Third, error), qPrintable(error));
    const quint32 spaceC = m_Third->addSpace(false, m_Space, error);
    QVERIFY2(spaceC != 0, qPrintable(failureText(error)));
    QVERIFY2(E2E::waitForSameTrees(a, m_Two.spaceA, *m_Third, spaceC, cSyncBoundMs, why),
        qPrintable(failureText(why)));
    QCOMPARE(TestSupport::readFile(m_Third->spaceRoot(spaceC) + QLatin1Char('/') + name),
        name.toUtf8() + " was lost once\n");
    // A device that joins later tells none of the log's past losses: the slots it found missing
    // were mended by their writer, which alone told them; no damaged message, no arrival.
    const QString givenUp = QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND "
                                           "Value LIKE '%A damaged message of space%'");
    const QString arrived
        = QStringLiteral("SELECT COUNT(*) FROM tbl_historymeta WHERE Name = 'MsgTxt' AND Value "
                         "LIKE '%that was given up as damaged arrived after all%%1%'");
    QCOMPARE(m_Third->count(givenUp), qlonglong(0));
    QCOMPARE(m_Third->count(arrived.arg(QString())), qlonglong(0));
    // The writer gave nothing up: it tells no arrival of its own packages.
    QCOMPARE(a.count(arrived.arg(QString())), qlonglong(0));
    QCOMPARE(resentLines(name), qlonglong(1));
    QVERIFY2(m_Third->stop(), qPrintable(m_Third->diagnostics()));
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QByteArray only = qgetenv("QV_E2E_DEPOT");
    int failed = 0;
    if (only.isEmpty() || only == "dav") {
        CShortLookDepot<E2E::CDavDepot> dav;
        TstE2ELostEntry test(dav, false);
        failed += E2E::runTwoDeviceTest(test, argc, argv);
    }
    if (only.isEmpty() || only == "own") {
        CShortLookDepot<E2E::COwnProtocolDepot> own;
        TstE2ELostEntry test(own, false);
        failed += E2E::runTwoDeviceTest(test, argc, argv);
    }
    if (only.isEmpty() || only == "own1") {
        COwnFirstGenerationDepot own1;
        TstE2ELostEntry test(own1, true);
        failed += E2E::runTwoDeviceTest(test, argc, argv);
    }
    return failed;
}

#include "tst_e2elostentry.moc"
