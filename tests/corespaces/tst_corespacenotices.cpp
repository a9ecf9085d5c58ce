// Single reports about a space: its folder at a new place is stored and relayed; a locked file is
// archived at once as a new file or a new version, forced; a received or revoked server access
// key is told to the user.
#include "CoreSpacesSupport.h"
#include "archiver/CGenerateArchiveJob.h"
#include "core/CCore.h"
#include "jobs/CArchiveJob.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Every test invokes a slot of the core by name over a direct connection, so the slot has finished
// and its signals are recorded when invokeMethod returns. The QVERIFY around invokeMethod proves
// just that a slot with these argument types was found; what the slot did is checked after it.
class TstCoreSpaceNotices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void rootPathChanged();
    void forceArchiveJob_data();
    void forceArchiveJob();
    void automaticDepotFile_data();
    void automaticDepotFile();

private:
    // Shared by the whole run. Qt Test runs the slots in the order they are declared, so
    // rootPathChanged leaves the space at its new root for the tests after it.
    std::unique_ptr<CoreSpacesTest::CSpacesFixture> m_F;
    unsigned int m_Space = 0;
};

void TstCoreSpaceNotices::initTestCase()
{
    m_F = std::make_unique<CoreSpacesTest::CSpacesFixture>("corespacenotices");
    QVERIFY(m_F->isValid());
    m_Space = m_F->addSpace(QStringLiteral("notices"), "GSPACE-NOTICES");
    QVERIFY(m_Space);
    m_F->reloadModel();
    // The job generator is a singleton with a database name of its own. Without this line it would
    // not be working on the fixture's database, where the space was just added.
    CGenerateArchiveJob::instance()->setDataBaseName(m_F->db().dataBaseName());
}

void TstCoreSpaceNotices::cleanupTestCase()
{
    m_F.reset();
}

void TstCoreSpaceNotices::rootPathChanged()
{
    const QString moved = m_F->dir().filePath(QStringLiteral("moved/notices/"));
    // The spy has to exist before the call, since the signal goes out during it.
    QSignalSpy relayed(m_F->core(), SIGNAL(doSpaceRootPathChanged(quint32, QString, QString)));
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSpaceRootPathChanged", Qt::DirectConnection,
        Q_ARG(quint32, m_Space), Q_ARG(QString, moved), Q_ARG(QString, QStringLiteral("/old/notices/"))));
    // The space observer has stored the new root in the database; the model follows here.
    QString path;
    QVERIFY(CExternalSpaceController::instance()->getSpacePathForSpace(m_Space, path));
    QCOMPARE(path, moved);
    QCOMPARE(relayed.count(), 1);
    QCOMPARE(relayed.at(0), (QList<QVariant> {m_Space, moved, QStringLiteral("/old/notices/")}));
}

void TstCoreSpaceNotices::forceArchiveJob_data()
{
    QTest::addColumn<uint>("fileID");
    QTest::addColumn<int>("jobType");

    QTest::newRow("not archived yet: a new file") << 0u << int(CFSJobTypes::eCreateFile);
    QTest::newRow("archived before: a new version") << 7u << int(CFSJobTypes::eModifyFile);
}

void TstCoreSpaceNotices::forceArchiveJob()
{
    QFETCH(uint, fileID);
    QFETCH(int, jobType);
    QString root;
    // The root is asked for, not assumed, because it depends on whether rootPathChanged ran
    // before. It ends in "/", so "docs" can be appended as it is.
    QVERIFY(CExternalSpaceController::instance()->getSpacePathForSpace(m_Space, root));
    QVERIFY(QDir().mkpath(root + QStringLiteral("docs")));
    QVERIFY(TestSupport::writeFile(root + QStringLiteral("docs/locked.txt"), "content"));

    QList<CArchiveJob *> jobs;
    // The direct connection fills the list before invokeMethod returns. The lambda refers to a
    // local list, so the connection is cut before the checks on the jobs, which may leave the
    // function early.
    const QMetaObject::Connection connection = connect(
        CGenerateArchiveJob::instance(), &CGenerateArchiveJob::newArchiveJob, this,
        [&jobs](CArchiveJob *job) { jobs << job; }, Qt::DirectConnection);
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onForceArchiveJob", Qt::DirectConnection,
        Q_ARG(quint32, m_Space), Q_ARG(QString, QStringLiteral("/docs/")),
        Q_ARG(QString, QStringLiteral("locked.txt")), Q_ARG(quint32, fileID)));
    disconnect(connection);
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(int(jobs.first()->m_JobType), jobType);
    QVERIFY(jobs.first()->m_Force);
    QCOMPARE(jobs.first()->getTargetName(), QStringLiteral("locked.txt"));
    for (CArchiveJob *job : jobs)
        IGuardedEmit::deleteEvent(job);
}

void TstCoreSpaceNotices::automaticDepotFile_data()
{
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("text");

    QTest::newRow("received")
        << true
        << "You recieved a new Server Access Key from bob%2. The file was saved under the name "
           "depot.sakw on your system and could now be used to create new spaces!";
    QTest::newRow("revoked")
        << false
        << "The user bob%2 revoked the usage of the Server Access Key depot.sakw! It's not longer "
           "possible for you to create new spaces on this server!";
}

void TstCoreSpaceNotices::automaticDepotFile()
{
    QFETCH(bool, created);
    QFETCH(QString, text);
    // QString::arg fills the lowest numbered marker, so chained calls would put the file name into
    // the sender's "%2" and print "bobdepot.sakw". The expected texts keep "bob%2" as it was
    // passed.
    QSignalSpy notices(m_F->core(), SIGNAL(doShowMessage(quint32, QString, quint32, quint32)));
    // A sender's name cannot take the place of the file name.
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onAutomaticDepotFileChanged", Qt::DirectConnection,
        Q_ARG(bool, created), Q_ARG(QString, QStringLiteral("bob%2")),
        Q_ARG(QString, QStringLiteral("depot.sakw"))));
    QCOMPARE(notices.count(), 1);
    // The whole argument list is compared, so a change to one of the numbers beside the text fails
    // as well.
    QCOMPARE(notices.at(0), (QList<QVariant> {1u, text, 0u, 10000u}));
}

QTEST_MAIN(TstCoreSpaceNotices)
#include "tst_corespacenotices.moc"
