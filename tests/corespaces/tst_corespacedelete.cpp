// Ending a space on this device with real space deleters: the local copy goes (the whole folder
// or only the hidden folder, as the user chose), the archive folder with it, the row and the
// model record; a leave only marks the space and queues the leave event; a deleter whose last
// step failed is reported; the last space gone resets the GUI.
#include "CoreSpacesSupport.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "FsTreeSnapshot.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "archiveManager/CArchiveManager.h"
#include "core/CCore.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Drives the core's slots by name through Qt's meta-object system and checks the outcome in the
// signals it emits, the database, the space controller and the files on disk. One fixture is built
// in initTestCase() and shared by the tests, which run in declaration order, so spaces left by one
// test are still there for the next. A lambda connected to the core answers the delete question
// from m_Confirm and m_DeleteFolder, which init() restores before each test and data row. The
// space "keeper" stays until lastSpaceResetsTheGui(), which must therefore remain the last slot.
class TstCoreSpaceDelete : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void deleteLocally_data();
    void deleteLocally();
    void cancelledDeleteChangesNothing();
    void leaveMarksAndQueuesTheLeave();
    void leaveRequestAsksTheSettings_data();
    void leaveRequestAsksTheSettings();
    void serversReachByTheAccount_data();
    void serversReachByTheAccount();
    void failedDeletionIsReported();
    void lastSpaceResetsTheGui();

private:
    unsigned int makeSpace(const QString &name);
    QString rootOf(const QString &name) const { return m_F->rootOf(name); }
    // The process ID keeps the archive folders of separate runs apart in the shared user folder:
    // in process 4711 the space "whole" gets "GDEL-whole-4711". cleanupTestCase() rebuilds the
    // same string, so both uses must happen in the same process.
    QString globalIdOf(const QString &name) const
    {
        return QStringLiteral("GDEL-%1-%2").arg(name).arg(QCoreApplication::applicationPid());
    }

    std::unique_ptr<CoreSpacesTest::CSpacesFixture> m_F;
    bool m_Confirm = true;
    bool m_DeleteFolder = true;
    // Counts how often the core asked, so a test can tell a refused question from one that was
    // never put.
    int m_Questions = 0;
};

void TstCoreSpaceDelete::initTestCase()
{
    m_F = std::make_unique<CoreSpacesTest::CSpacesFixture>("corespacedelete");
    QVERIFY(m_F->isValid());
    QV2GlobalData()->setGlobalDeviceID(QStringLiteral("DEVICE-DELETE-1"));
    // Stands in for the main controller's question.
    connect(
        m_F->core(), &CCore::doGetDeleteLocallySettings, this,
        [this](quint32, QString, bool &delInFS) {
            ++m_Questions;
            delInFS = m_DeleteFolder;
            return m_Confirm;
        },
        Qt::DirectConnection);
    // A space that stays, so that only the last test empties the model.
    QVERIFY(makeSpace(QStringLiteral("keeper")));
}

// The folders lie outside the fixture's own tree, so they are removed by name; a name whose folder
// has already gone does no harm.
void TstCoreSpaceDelete::cleanupTestCase()
{
    // The archive folders this run made in the shared user folder.
    for (const char *name : {"keeper", "whole", "partly", "kept", "left", "askedon", "askedoff", "failing"})
        QDir(CArchiveManager::getLocalArchiveFolder(true, false) + globalIdOf(QLatin1String(name)))
            .removeRecursively();
    m_F.reset();
}

void TstCoreSpaceDelete::init()
{
    m_Confirm = true;
    m_DeleteFolder = true;
    m_Questions = 0;
}

// Returns the new space's ID, or 0 if it could not be added, which callers check with QVERIFY. The
// model is reloaded only on success, so that the core knows the space before a slot is called for
// it.
unsigned int TstCoreSpaceDelete::makeSpace(const QString &name)
{
    const unsigned int id = m_F->addSpaceWithFiles(name, globalIdOf(name).toLatin1());
    if (id)
        m_F->reloadModel();
    return id;
}

void TstCoreSpaceDelete::deleteLocally_data()
{
    QTest::addColumn<bool>("deleteFolder");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("whole folder") << true << QStringList();
    // Only the hidden folder goes; the user's files stay.
    QTest::newRow("hidden folder only") << false << QStringList {"sub", "sub/a.txt"};
}

// Each row uses its own space name, so the second row never meets remains of the first. The spies
// are set up before the slot is called, because signals may already be emitted during that call.
void TstCoreSpaceDelete::deleteLocally()
{
    QFETCH(bool, deleteFolder);
    QFETCH(QStringList, left);
    const QString name = deleteFolder ? QStringLiteral("whole") : QStringLiteral("partly");
    const unsigned int id = makeSpace(name);
    QVERIFY(id);
    m_DeleteFolder = deleteFolder;
    QSignalSpy done(m_F->core(), SIGNAL(spaceDeletedForUsers()));
    QSignalSpy deleted(m_F->core(), SIGNAL(doSpaceDeleted(quint32)));
    QSignalSpy reset(m_F->core(), SIGNAL(doGUISpaceReset()));
    QSignalSpy noPolling(m_F->core(), SIGNAL(doRemoveSpaceForPolling(quint32)));

    QVERIFY(QMetaObject::invokeMethod(
        m_F->core(), "onDeleteSpaceLocaly", Qt::DirectConnection, Q_ARG(quint32, id), Q_ARG(QString, name)));
    QCOMPARE(m_Questions, 1);
    // wait() succeeds only on a signal that arrives while it runs, so the end of the deletion has
    // to come through the event loop, after the slot has returned. The checks below rely on this
    // being the final signal.
    QVERIFY(done.wait(30000));

    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).toUInt(), id);
    // "keeper" is still in the model, so this was not the last space and no GUI reset may come.
    QCOMPARE(reset.count(), 0);
    QVERIFY(noPolling.count() >= 1);
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(id)), 0);
    QString path;
    QVERIFY(!CExternalSpaceController::instance()->getSpacePathForSpace(id, path));
    QVERIFY(!QFileInfo::exists(CArchiveManager::getLocalArchiveFolder(true, false) + globalIdOf(name)));
    if (left.isEmpty()) {
        QVERIFY(!QFileInfo::exists(rootOf(name)));
    } else {
        // The lists are compared in order, so the expected paths in the data row must follow the
        // order of keys().
        QCOMPARE(TestSupport::snapshotTree(rootOf(name)).keys(), left);
    }
    // The other space is untouched.
    QVERIFY(QFileInfo(rootOf(QStringLiteral("keeper")) + QStringLiteral("sub/a.txt")).isFile());
}

// A refusal must stop the core before its first step: polling goes on, and the row and the files
// stay.
void TstCoreSpaceDelete::cancelledDeleteChangesNothing()
{
    const unsigned int id = makeSpace(QStringLiteral("kept"));
    QVERIFY(id);
    m_Confirm = false;
    QSignalSpy noPolling(m_F->core(), SIGNAL(doRemoveSpaceForPolling(quint32)));
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onDeleteSpaceLocaly", Qt::DirectConnection,
        Q_ARG(quint32, id), Q_ARG(QString, QStringLiteral("kept"))));
    QCOMPARE(m_Questions, 1);
    QCOMPARE(noPolling.count(), 0);
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(id)), 1);
    QVERIFY(QFileInfo(rootOf(QStringLiteral("kept")) + QStringLiteral("sub/a.txt")).isFile());
}

// No event loop is run here, so the mark, the database row and the signal must all be in place
// when the slot returns.
void TstCoreSpaceDelete::leaveMarksAndQueuesTheLeave()
{
    const unsigned int id = makeSpace(QStringLiteral("left"));
    QVERIFY(id);
    QSignalSpy transfers(m_F->core(), SIGNAL(doRemoveTransfersForSpace(quint32)));
    QSignalSpy leaveEvents(m_F->core(), SIGNAL(doJoinMessage(AEvent *)));
    QSignalSpy deleted(m_F->core(), SIGNAL(doSpaceDeleted(quint32)));
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSpaceDeleteLeave", Qt::DirectConnection,
        Q_ARG(quint32, id), Q_ARG(bool, true), Q_ARG(bool, true), Q_ARG(bool, true)));

    QCOMPARE(transfers.count(), 1);
    QCOMPARE(m_F->column(id, QStringLiteral("Deleted")), QStringLiteral("5"));
    QCOMPARE(
        m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(id)), 1);
    QCOMPARE(leaveEvents.count(), 1);
    AEvent *event = leaveEvents.at(0).at(0).value<AEvent *>();
    QCOMPARE(int(event->getClassTypeID()), 15);
    QCOMPARE(event->getSpaceID(), id);
    QVERIFY(event->getEventID() != 0);
    // The spy holds just the pointer and the test stands in for the receiver, so it disposes of
    // the event itself, after the last read from it.
    IGuardedEmit::deleteEvent(event);
    // Nothing local goes before the server has confirmed the leave.
    QCOMPARE(deleted.count(), 0);
    QVERIFY(QFileInfo(rootOf(QStringLiteral("left")) + QStringLiteral("sub/a.txt")).isFile());
}

void TstCoreSpaceDelete::leaveRequestAsksTheSettings_data()
{
    QTest::addColumn<bool>("online");
    QTest::newRow("online") << true;
    // The question to go online is not answered with Yes: nothing is asked.
    QTest::newRow("offline") << false;
}

void TstCoreSpaceDelete::leaveRequestAsksTheSettings()
{
    QFETCH(bool, online);
    const QString name = online ? QStringLiteral("askedon") : QStringLiteral("askedoff");
    const unsigned int id = makeSpace(name);
    QVERIFY(id);
    CIniFileSettings::instance()->setOnlineState(online);
    QSignalSpy asked(m_F->core(), SIGNAL(doGetLeaveSettings(quint32, QString, bool)));
    QVERIFY(QMetaObject::invokeMethod(
        m_F->core(), "onSpaceToLeave", Qt::DirectConnection, Q_ARG(quint32, id), Q_ARG(QString, name)));
    // Restored before the first comparison, because a failed QCOMPARE returns at once and would
    // leave later tests offline.
    CIniFileSettings::instance()->setOnlineState(true);
    QCOMPARE(asked.count(), online ? 1 : 0);
    if (online) {
        QCOMPARE(asked.at(0).at(0).toUInt(), id);
        QCOMPARE(asked.at(0).at(1).toString(), name);
        // The servers count as reachable only while synchronising and the connection is there.
        CNetworkState *state = CNetworkState::instance();
        QCOMPARE(asked.at(0).at(2).toBool(),
            state->getSyncState() == CNetworkState::eOnline
                && !state->isConnectionLost(QV2GlobalData()->hasRegistrationServer()));
    }
    // A request alone changes nothing.
    QCOMPARE(m_F->column(id, QStringLiteral("Deleted")), QStringLiteral("0"));
}

// The third row pairs a lost server with a local account and still expects true: without a
// registration server its state must not count. The fourth differs from it only in the silent
// depot, so that alone turns the result to false.
void TstCoreSpaceDelete::serversReachByTheAccount_data()
{
    QTest::addColumn<bool>("withServer");
    QTest::addColumn<bool>("serverReachable");
    QTest::addColumn<bool>("depotSilent");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("registered, server answers") << true << true << false << true;
    QTest::newRow("registered, server lost") << true << false << false << false;
    QTest::newRow("local account, no server") << false << false << false << true;
    QTest::newRow("local account, depot silent") << false << false << true << false;
}

void TstCoreSpaceDelete::serversReachByTheAccount()
{
    QFETCH(bool, withServer);
    QFETCH(bool, serverReachable);
    QFETCH(bool, depotSilent);
    QFETCH(bool, reachable);
    const QString name
        = QStringLiteral("reach%1%2%3").arg(int(withServer)).arg(int(serverReachable)).arg(int(depotSilent));
    const unsigned int id = makeSpace(name);
    QVERIFY(id);
    CIniFileSettings::instance()->setOnlineState(true);
    CNetworkState *state = CNetworkState::instance();
    // One time stamp serves all the calls below, so no time passes between the reset and the new
    // server state.
    const qint64 now = CNetworkState::monotonicNowMs();
    state->resetDampingAt(now);
    state->setRegserverStateAt(
        serverReachable ? CNetworkState::eReachable : CNetworkState::eNotReachable, now);
    // Without the online sync state the reported flag would be false whatever the server or depot
    // says.
    state->setSyncState(CNetworkState::eOnline);
    state->setDepotReachable(id, !depotSilent);
    const unsigned int device = QV2GlobalData()->getRegServerDeviceID();
    // Any non-zero device ID stands for a registered account here, 0 for a local one. The old
    // value is kept above because the setting is global.
    QV2GlobalData()->setRegServerDeviceID(withServer ? 23 : 0);
    QSignalSpy asked(m_F->core(), SIGNAL(doGetLeaveSettings(quint32, QString, bool)));
    QVERIFY(QMetaObject::invokeMethod(
        m_F->core(), "onSpaceToLeave", Qt::DirectConnection, Q_ARG(quint32, id), Q_ARG(QString, name)));
    // Global state is put back before the comparisons, which leave the function on failure.
    QV2GlobalData()->setRegServerDeviceID(device);
    state->forgetDepot(id);
    state->resetDampingAt(now);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(2).toBool(), reachable);
}

// Calls the slot that ends a deletion directly, without running a deleter. The 0 as second
// argument reports failure, where lastSpaceResetsTheGui() passes 1. The user gets one notice
// naming the space, yet the row is removed all the same.
void TstCoreSpaceDelete::failedDeletionIsReported()
{
    const unsigned int id = makeSpace(QStringLiteral("failing"));
    QVERIFY(id);
    QSignalSpy notices(m_F->core(), SIGNAL(doShowMessage(quint32, QString, quint32, quint32)));
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSpaceDeleteFinished", Qt::DirectConnection,
        Q_ARG(quint32, id), Q_ARG(quint32, 0u), Q_ARG(QString, QStringLiteral("failing")),
        Q_ARG(QString, QString())));
    QCOMPARE(notices.count(), 1);
    QVERIFY(notices.at(0).at(1).toString().contains(QLatin1String("failing")));
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_space WHERE ID = %1").arg(id)), 0);
}

void TstCoreSpaceDelete::lastSpaceResetsTheGui()
{
    // Everything left goes; the last removal resets the GUI before the members' view is told.
    QStringList order;
    // Both lambdas append to one list, since two separate spies would give counts but not the
    // order between the signals.
    connect(m_F->core(), &CCore::doGUISpaceReset, this, [&order] { order << QStringLiteral("reset"); });
    connect(m_F->core(), &CCore::spaceDeletedForUsers, this, [&order] { order << QStringLiteral("users"); });
    const QList<QStringList> rows = {m_F->db().rows(QStringLiteral("SELECT ID FROM tbl_space ORDER BY ID"))};
    const QStringList ids = rows.first();
    QVERIFY(!ids.isEmpty());
    // Finishes the remaining spaces in ID order, with the ID also serving as the name. Which
    // spaces are left depends on the tests that ran before, so the expectation is built from the
    // list.
    for (const QString &id : ids)
        QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSpaceDeleteFinished", Qt::DirectConnection,
            Q_ARG(quint32, id.toUInt()), Q_ARG(quint32, 1u), Q_ARG(QString, id), Q_ARG(QString, QString())));
    QStringList expected;
    // Each space but the last adds just "users". Three spaces give users, users, reset, users;
    // with "keeper" alone the loop adds nothing and reset, users remains.
    for (int i = 0; i + 1 < ids.size(); ++i)
        expected << QStringLiteral("users");
    expected << QStringLiteral("reset") << QStringLiteral("users");
    QCOMPARE(order, expected);
    QCOMPARE(CExternalSpaceController::instance()->getSpaceCount(), 0);
}

QTEST_MAIN(TstCoreSpaceDelete)
#include "tst_corespacedelete.moc"
