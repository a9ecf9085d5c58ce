// The member look-up facade read from worker threads while the member controller changes the
// model in the GUI thread: every read sees the model before or after a change, never between.
#include "MembersSupport.h"
#include "QV2DataModules/CUserModelController.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

class TstMemberFacadeThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readersDuringChanges();
    void writerReadsUnderItsOwnLock();

private:
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CUserModelController> m_Controller;
    unsigned int m_Space = 0;
    unsigned int m_Anna = 0;
    unsigned int m_Guest = 0;
};

void TstMemberFacadeThreads::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("memberfacadethreads");
    QVERIFY(m_Fixture->isValid());
    m_Space = MembersTest::addSpace(*m_Fixture, QStringLiteral("shared"), 2047);
    m_Anna = MembersTest::addMember(
        *m_Fixture, m_Space, {QStringLiteral("anna"), 0, 1, {QStringLiteral("pc")}, {}, QString()});
    QVERIFY(MembersTest::addMember(*m_Fixture, m_Space, {QStringLiteral("bert"), 0, 1, {}, {}, QString()}));
    CExternalUserModelController::s_UserModel.setDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CUserModelController>();
    m_Controller->onInitModel();
    // The guest's row exists in the database; the controller adds and removes it in the tree.
    m_Guest = MembersTest::addMember(
        *m_Fixture, m_Space, {QStringLiteral("guest"), 0, 1, {QStringLiteral("ph")}, {}, QString()});
    QVERIFY(m_Anna && m_Guest);
    // The shared facade is made in the GUI thread, before the readers start.
    QVERIFY(CExternalUserModelController::instance());
}

void TstMemberFacadeThreads::cleanupTestCase()
{
    m_Controller->finalize();
    m_Controller.reset();
    m_Fixture.reset();
}

void TstMemberFacadeThreads::readersDuringChanges()
{
    const QStringList without {"me", "anna", "bert"};
    QStringList with = without;
    with << QStringLiteral("guest");
    std::atomic<bool> stop {false};
    std::atomic<int> bad {0};
    std::atomic<long long> reads {0};
    QList<QThread *> readers;
    for (int r = 0; r < 4; ++r) {
        readers << QThread::create([&] {
            CExternalUserModelController *f = CExternalUserModelController::instance();
            while (!stop.load()) {
                QStringList names;
                f->getAllUserNamesBySpaceID(m_Space, names, false);
                names.sort();
                QStringList a = without, b = with;
                a.sort();
                b.sort();
                if (names != a && names != b)
                    bad.fetch_add(1);
                QString name;
                if (!f->getUserNameByID(m_Anna, name) || name != QLatin1String("anna"))
                    bad.fetch_add(1);
                QList<CDeviceEntry> devices;
                if (!f->getDevicesByUserName(m_Space, QStringLiteral("anna"), devices) || devices.size() != 1)
                    bad.fetch_add(1);
                reads.fetch_add(1);
            }
        });
        readers.last()->start();
    }
    // The writer: the GUI thread, as in the program.
    for (int i = 0; i < 200; ++i) {
        m_Controller->addUserByLocalID(m_Space, m_Guest);
        m_Controller->setUserStatusByID(m_Guest, i % 3 == 0 ? 2 : 0);
        m_Controller->removeUserByLocID(m_Guest);
    }
    // Each reader has read at least once before it is stopped.
    QTRY_VERIFY_WITH_TIMEOUT(reads.load() >= 4, 60000);
    stop.store(true);
    for (QThread *t : readers) {
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(bad.load(), 0);
    QString name;
    QVERIFY(!CExternalUserModelController::instance()->getUserNameByID(m_Guest, name));
}

void TstMemberFacadeThreads::writerReadsUnderItsOwnLock()
{
    // A slot of the controller's change signal reads through the shared facade while the
    // controller still holds the lock for writing.
    QStringList seen;
    const auto connection = connect(m_Controller.get(), &CUserModelController::dataChanged, this, [&] {
        QStringList names;
        CExternalUserModelController::instance()->getAllUserNamesBySpaceID(m_Space, names, false);
        seen = names;
    });
    m_Controller->addUserByLocalID(m_Space, m_Guest);
    disconnect(connection);
    QVERIFY(seen.contains(QStringLiteral("guest")));
    m_Controller->removeUserByLocID(m_Guest);
}

QTEST_MAIN(TstMemberFacadeThreads)
#include "tst_memberfacadethreads.moc"
