// The database server goes while the listener takes a package: the server ends the listener's
// connection in the middle of the package's transaction (after its first message, or after its
// last one before the commit) and answers nothing for a while. Nothing of the package stands or
// is announced, the package is kept (also when offered again while no server answers), and once
// the server answers again the listener takes it again by itself, whole and once: every event,
// every message id recorded once, the file and the row gone; a replay adds nothing. What such an
// outage leaves on the way is taken up too when the server answers again: a row recorded whose
// offer never came, and the row of a package taken that the server could not remove.
#include "ListenerSupport.h"
#include "ServerOutage.h"
#include "TestSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "dbapi/CDBServerState.h"

#include <QFile>
#include <QtTest>

#include <memory>

using namespace ListenerTest;

class TstListenerDBLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void packageTakenWholeOnceWhenTheServerAnswers_data();
    void packageTakenWholeOnceWhenTheServerAnswers();
    void rowsLeftOnTheWayTakenUpWhenTheServerAnswers_data();
    void rowsLeftOnTheWayTakenUpWhenTheServerAnswers();

private:
    std::unique_ptr<CListenerFixture> m_F;
    unsigned int m_A = 0;
};

void TstListenerDBLoss::initTestCase()
{
    m_F = std::make_unique<CListenerFixture>("listenerdbloss");
    QVERIFY(m_F->isValid());
}

void TstListenerDBLoss::init()
{
    CDBServerState::instance()->resetForTests();
    QVERIFY(m_F->clear());
    m_A = m_F->addSpace(QStringLiteral("a"));
    QVERIFY(m_A);
    QVERIFY(m_F->addMember(m_A, QStringLiteral("bob"), "GUBOB", CRightMap::eSeeMembers, 0, otherDevice()));
}

void TstListenerDBLoss::cleanup()
{
    CDownLoadMessageListener::setPackageStepHook({});
    CDBServerState::instance()->resetForTests();
}

void TstListenerDBLoss::packageTakenWholeOnceWhenTheServerAnswers_data()
{
    QTest::addColumn<int>("cutAfter");
    QTest::newRow("after its first message") << 1;
    QTest::newRow("after its last message, before the commit") << 3;
}

void TstListenerDBLoss::packageTakenWholeOnceWhenTheServerAnswers()
{
    QFETCH(int, cutAfter);
    static int round = 0;
    const QString package = CListenerFixture::uniqueID(QStringLiteral("PKGLOSS%1R").arg(++round));
    QList<AClientMessage *> messages;
    for (int i = 1; i <= 3; ++i)
        messages << messageOf(folderCreated(m_A, package + QStringLiteral("_%1").arg(i)), package, i);
    QVERIFY(m_F->writePackage(m_A, package, messages));
    releaseMessages(messages);
    const unsigned int row = m_F->addTransferIn(m_A, package);
    const QString file = CListenerFixture::transferInPath(m_A, package);

    auto listener = m_F->newListener();
    CSignalLog seen(listener.get());
    TestDatabase::ServerOutage outage({m_F->db().dataBaseName()}, {m_F->db().admin()});
    bool cut = false;
    CDownLoadMessageListener::setPackageStepHook(
        [&](quint32 spaceID, const QString &fileName, int taken, int) {
            if (spaceID == m_A && fileName == package && taken == cutAfter && !cut)
                cut = outage.cut();
        });
    TestSupport::LogCapture log;
    {
        listener->onNewMessageFile(row, m_A, package, false);
        QVERIFY(cut);
        QVERIFY(outage.endedConnections() >= 1);
        // Nothing of it stands, nothing was announced; the package stays for another try.
        QCOMPARE(m_F->eventsIn(m_A), QStringList());
        QCOMPARE(seen.count(QStringLiteral("event")), 0);
        QVERIFY(QFile::exists(file));
        QCOMPARE(listener->keptPackageCount(), 1);
        QVERIFY(CDBServerState::instance()->isUnreachable());

        // Offered again while no server answers: kept again, quietly.
        listener->onNewMessageFile(row, m_A, package, false);
        QCOMPARE(m_F->eventsIn(m_A), QStringList());
        QCOMPARE(listener->keptPackageCount(), 1);
        QVERIFY(QFile::exists(file));
    }

    // The server answers again (the server watch's look says so): the listener takes the package
    // by itself, whole and once.
    QVERIFY(outage.restore());
    CDBServerState::instance()->noteAnswering();
    QTRY_COMPARE_WITH_TIMEOUT(m_F->eventsIn(m_A).size(), 3, 60000);
    QCOMPARE(seen.count(QStringLiteral("event")), 3);
    QCOMPARE(m_F->transferInStatus(row), -1);
    QVERIFY(!QFile::exists(file));
    QCOMPARE(listener->keptPackageCount(), 0);
    QCOMPARE(m_F->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_processedmessage WHERE SpaceID = %1").arg(m_A)),
        3);
    QCOMPARE(m_F->db().count(QStringLiteral(
                 "SELECT COUNT(DISTINCT MessageID) FROM tbl_processedmessage WHERE SpaceID = %1")
                                 .arg(m_A)),
        3);

    // The same package delivered again adds nothing.
    messages.clear();
    for (int i = 1; i <= 3; ++i)
        messages << messageOf(folderCreated(m_A, package + QStringLiteral("_%1").arg(i)), package, i);
    QVERIFY(m_F->writePackage(m_A, package + QStringLiteral("B"), messages));
    releaseMessages(messages);
    const unsigned int again = m_F->addTransferIn(m_A, package + QStringLiteral("B"));
    listener->onNewMessageFile(again, m_A, package + QStringLiteral("B"), false);
    QCOMPARE(m_F->eventsIn(m_A).size(), 3);
    QCOMPARE(seen.count(QStringLiteral("event")), 3);
    QCOMPARE(m_F->transferInStatus(again), -1);
    // Nothing on the way was taken for a broken program.
    QVERIFY2(!log.contains(QStringLiteral("ASSERT")), qPrintable(log.text()));
}

void TstListenerDBLoss::rowsLeftOnTheWayTakenUpWhenTheServerAnswers_data()
{
    QTest::addColumn<bool>("takenBefore");
    QTest::newRow("recorded, never offered") << false;
    QTest::newRow("taken, its row left") << true;
}

void TstListenerDBLoss::rowsLeftOnTheWayTakenUpWhenTheServerAnswers()
{
    QFETCH(bool, takenBefore);
    static int round = 0;
    const QString package = CListenerFixture::uniqueID(QStringLiteral("PKGLEFT%1R").arg(++round));
    QList<AClientMessage *> messages;
    for (int i = 1; i <= 3; ++i)
        messages << messageOf(folderCreated(m_A, package + QStringLiteral("_%1").arg(i)), package, i);
    QVERIFY(m_F->writePackage(m_A, package, messages));
    releaseMessages(messages);
    const QString file = CListenerFixture::transferInPath(m_A, package);

    auto listener = m_F->newListener();
    CSignalLog seen(listener.get());
    unsigned int row = 0;
    if (takenBefore) {
        const unsigned int taken = m_F->addTransferIn(m_A, package);
        listener->onNewMessageFile(taken, m_A, package, false);
        QCOMPARE(m_F->eventsIn(m_A).size(), 3);
        QCOMPARE(m_F->transferInStatus(taken), -1);
        // The row stands as the gone server left it: being read.
        row = m_F->addTransferIn(m_A, package, CDownLoadMessageListener::cTransferInReading);
    } else {
        row = m_F->addTransferIn(m_A, package);
    }
    QVERIFY(row);

    CDBServerState::instance()->noteUnreachable(QStringLiteral("test"), QStringLiteral("gone"));
    CDBServerState::instance()->noteAnswering();
    QTRY_COMPARE_WITH_TIMEOUT(m_F->transferInStatus(row), -1, 60000);
    // Every event once, and the package's file gone.
    QCOMPARE(m_F->eventsIn(m_A).size(), 3);
    QCOMPARE(seen.count(QStringLiteral("event")), 3);
    QVERIFY(!QFile::exists(file));
    QCOMPARE(m_F->db().count(QStringLiteral(
                 "SELECT COUNT(DISTINCT MessageID) FROM tbl_processedmessage WHERE SpaceID = %1")
                                 .arg(m_A)),
        3);
}

QTEST_GUILESS_MAIN(TstListenerDBLoss)
#include "tst_listenerdbloss.moc"
