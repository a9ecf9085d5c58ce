// Creating a space on a hosting service of the own protocol: the "newspace" request through the
// receiver thread against the fake hosting service, its scripted answers, a core that refuses the
// space, a second request while one runs, and a cancel that waits for the worker. The creator's
// side alone, with a fake of the hosting request it is handed: what it asks and what it makes of
// each answer.
#include "InvitationSupport.h"
#include "RegServerSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "RegServerCom/CHosting.h"
#include "SettingsServices.h"
#include "app/CHostingSpaceRequest.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceWizard/CSpaceCreator.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Records the request; the test answers through `answered`.
class CFakeHosting : public IHostingSpaceRequest
{
public:
    // The request is stored before the result goes back, so even with `starts` false a test can
    // check what was asked. Nothing is answered from here: the test emits `answered` itself, after
    // the call has returned.
    bool start(const SRequest &request) override
    {
        requests << request;
        return starts;
    }
    QList<SRequest> requests;
    bool starts = true;
};

} // namespace

// Both fake servers and the home folder are set up once and shared by all test functions, while
// every test function builds its own creator. init() therefore has to take back what the run
// before left on the hosting server.
class TstSpaceCreationOwn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void answers_data();
    void answers();
    void coreRefusalIsAFailure();
    void cancelWaitsForTheWorker();
    void serviceAnswers_data();
    void serviceAnswers();

private:
    // Makes a new key file on the heap for each call. The tests pass it straight to setData() and
    // keep no pointer to it.
    CServerAccessKeyFile *key() const;

    // Declared first and so destroyed last: the home folder outlives both fake servers.
    TestDatabase::ShortTempDir m_Home;
    CFakeRegServer m_Server;
    CFakeRegServer m_Hosting;
};

void TstSpaceCreationOwn::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    // The name has to agree with the host name that key() puts into the access key, "hostA".
    m_Hosting.setServerKeyName(QStringLiteral("hostA"));
    QVERIFY(InvTest::prepareAccount(m_Home, m_Server, false));
    // key() builds its address from m_Hosting.host(), so the server is started here, before the
    // first test function asks for a key.
    QVERIFY(m_Hosting.start());
    m_Hosting.setHostingServerName("hostA");
    // A failure in initTestCase() makes QtTest skip all the test functions, so the path of the
    // version file is printed with it.
    QVERIFY2(
        QFileInfo::exists(QV2GlobalData()->getVersionFile()), qPrintable(QV2GlobalData()->getVersionFile()));
}

void TstSpaceCreationOwn::init()
{
    // QtTest runs init() before every test function and every data row. Without the clearing,
    // lastRequest() could show a "newspace" from the row before, and without the next line an
    // earlier row's scripted answer would stay in place.
    m_Hosting.clearRequests();
    m_Hosting.setCommandAnswer(QStringLiteral("newspace"), QByteArray());
}

CServerAccessKeyFile *TstSpaceCreationOwn::key() const
{
    auto *made = new CServerAccessKeyFile;
    made->setType(CServerAccessKeyFile::eHttp);
    made->setHostUrl(
        QStringLiteral("http://") + m_Hosting.host() + QString::fromLatin1(CHosting::cHostingServicePath));
    made->setHostName(QStringLiteral("hostA"));
    // The number 3 and the password below come back in serviceAnswers(), which compares them with
    // the request the creator makes. Change them in both places.
    made->setRepositoryID(3);
    made->setRepositoryName(QStringLiteral("repo"));
    made->setContractNumber(QStringLiteral("C1"));
    made->setPassword(QStringLiteral("repo-pw"));
    made->setGlobalDepotID("DEPOT-OWN-1");
    return made;
}

// A row fills either `answer` or `errorCode`. `url` is the address expected in the file handed to
// the core, and it is empty for the rows that fail.
void TstSpaceCreationOwn::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    QTest::newRow("created") << QByteArray(
        "<intresult>0</intresult><spaceurl>qv2://127.0.0.1:9/sp/1</spaceurl>")
                             << "" << true << ""
                             << "qv2://127.0.0.1:9/sp/1";
    // The service reports result 0 but gives no address. That counts as a failure with the general
    // text, not as a space that was made.
    QTest::newRow("created without address") << QByteArray("<intresult>0</intresult><spaceurl></spaceurl>")
                                             << "" << false << "Failed to create space."
                                             << "";
    QTest::newRow("contract") << QByteArray() << "-24951" << false << "Contract number incorrect."
                              << "";
    QTest::newRow("not allowed")
        << QByteArray() << "-24957" << false
        << "You are not allowed to create a space in this account. Please contact the owner."
        << "";
}

void TstSpaceCreationOwn::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, errorCode);
    QFETCH(bool, success);
    QFETCH(QString, text);
    QFETCH(QString, url);
    // A row with an answer scripts it for the command; a row without one queues an error built
    // from its code. The row "contract" has an empty answer, so the service replies with the error
    // -24951 and the creator has to turn it into "Contract number incorrect."
    if (!answer.isEmpty())
        m_Hosting.setCommandAnswer(QStringLiteral("newspace"), answer);
    else
        m_Hosting.pushAnswer(CFakeRegServer::error(errorCode));
    CSpaceCreator creator(std::make_unique<CHostingSpaceRequest>(), TestSupport::networkAccess());
    QSignalSpy result(&creator, &CSpaceCreator::onCreatedSpace);
    QString stored;
    QString localPath;
    // The slot gives its result through the reference `id`, which works because signal and slot
    // run in the same thread and the call is direct. A value other than 0 means that the core took
    // the space; coreRefusalIsAFailure() covers 0.
    connect(&creator, &CSpaceCreator::doCreateNewSpace, this,
        [&](QString file, bool isNew, QString path, bool existing, quint32 &id, bool all, bool future) {
            // The file is read inside the slot, while the creator is still waiting for the id. An
            // unreadable file leaves `stored` empty, and the comparison with the row's address
            // then fails.
            std::unique_ptr<CPSSFile> pss(CPSSFile::readFromFile(file));
            stored = pss ? pss->m_SpaceURL : QString();
            localPath = path;
            // QVERIFY leaves just this lambda when it fails: the id stays unset and the test is
            // marked as failed. `all` and `future` are the true and false given to setData()
            // below; `existing` comes from starting with onCreateNewSpaceExisting().
            QVERIFY(isNew && existing && all && !future);
            id = 12;
        });
    creator.setData(QStringLiteral("Neu"), m_Home.path(), key(), true, 10, false);
    creator.onCreateNewSpaceExisting();
    // The call returns while the request is still running. The result arrives through the event
    // loop that wait() runs next.
    QVERIFY(creator.isBusy());
    QVERIFY(result.wait(30000));
    QCOMPARE(result.at(0).at(0).toBool(), success);
    QCOMPARE(result.at(0).at(1).toString(), text);
    QCOMPARE(stored, url);
    if (success)
        QCOMPARE(localPath, m_Home.path());
    const CFakeRegServer::SRequest request = m_Hosting.lastRequest();
    QCOMPARE(request.command, QStringLiteral("newspace"));
    QVERIFY(!creator.isBusy());
}

void TstSpaceCreationOwn::coreRefusalIsAFailure()
{
    // The service makes the space here, so the failure can come only from the slot below, which
    // sets the id to 0.
    m_Hosting.setCommandAnswer(
        QStringLiteral("newspace"), "<intresult>0</intresult><spaceurl>qv2://h/sp/2</spaceurl>");
    CSpaceCreator creator(std::make_unique<CHostingSpaceRequest>(), TestSupport::networkAccess());
    QSignalSpy result(&creator, &CSpaceCreator::onCreatedSpace);
    connect(&creator, &CSpaceCreator::doCreateNewSpace, this,
        [](QString, bool, QString, bool, quint32 &id, bool, bool) { id = 0; });
    creator.setData(QStringLiteral("Refused"), m_Home.path(), key(), false, 0, false);
    // Has to be announced before the call that logs it. QtTest also fails the test if the warning
    // does not come, so this checks the warning as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("core did not take")));
    creator.onCreateNewSpace();
    QVERIFY(result.wait(30000));
    QCOMPARE(result.at(0).at(0).toBool(), false);
    QCOMPARE(result.at(0).at(1).toString(), QStringLiteral("Failed to create space."));
}

void TstSpaceCreationOwn::cancelWaitsForTheWorker()
{
    // The service answers only after the cancel (it never answers the first request; the client
    // gives up after its time limit). The cancel is reported at once, the first request's outcome
    // is never handed on, and a creation asked for meanwhile starts once the worker has ended.
    m_Hosting.setCommandAnswer(
        QStringLiteral("newspace"), "<intresult>0</intresult><spaceurl>qv2://h/sp/3</spaceurl>");
    // The fault is tied to the index of the next request alone. The later request gets the
    // scripted answer set above.
    m_Hosting.addFault(m_Hosting.nextRequestIndex(), CFakeRegServer::eStall);
    CSpaceCreator creator(std::make_unique<CHostingSpaceRequest>(), TestSupport::networkAccess());
    QSignalSpy result(&creator, &CSpaceCreator::onCreatedSpace);
    int handOvers = 0;
    // The counter doubles as the id: the first hand-over gives 1, which is not 0 and so counts as
    // accepted. A final count of 1 shows that the cancelled request did not reach the core.
    connect(&creator, &CSpaceCreator::doCreateNewSpace, this,
        [&handOvers](QString, bool, QString, bool, quint32 &id, bool, bool) { id = quint32(++handOvers); });
    creator.setData(QStringLiteral("Gone"), m_Home.path(), key(), false, 0, false);
    creator.onCreateNewSpace();
    QVERIFY(creator.isBusy());
    // The second call is turned away with a warning and gives no result of its own, which is why
    // the spy holds one entry after the cancel.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("running already")));
    creator.onCreateNewSpace();
    creator.onCancelCreateSpace();
    QVERIFY(!creator.isBusy());
    // The creator is free at once, but the signal comes later: wait() returns true only for a
    // signal that arrives while it waits.
    QVERIFY(result.wait(5000));
    QCOMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(1).toString(), QStringLiteral("Spacecreation Canceled"));
    // Asked for while the first request still runs.
    creator.onCreateNewSpace();
    // Busy again although the first worker has not ended. The data from setData() is used a second
    // time.
    QVERIFY(creator.isBusy());
    // The limit has to cover the rest of the stalled request's time as well as the whole second
    // request.
    QVERIFY(result.wait(30000));
    QCOMPARE(result.count(), 2);
    QCOMPARE(result.at(1).at(0).toBool(), true);
    QCOMPARE(handOvers, 1);
}

void TstSpaceCreationOwn::serviceAnswers_data()
{
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("success"); // the request's answer
    QTest::addColumn<QString>("spaceUrl");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("created"); // what the creator reports
    QTest::addColumn<QString>("text");
    QTest::newRow("made") << true << true << "qv2://h/sp/5"
                          << "" << true << "";
    QTest::newRow("refused with a reason")
        << true << false << ""
        << "Contract number incorrect." << false << "Contract number incorrect.";
    QTest::newRow("refused without one") << true << false << ""
                                         << "" << false << "Failed to create space.";
    QTest::newRow("made without an address") << true << true << ""
                                             << "" << false << "Failed to create space.";
    // Nothing is emitted for this row, so its `success` value plays no part; the failure has to
    // come from start() returning false.
    QTest::newRow("did not start") << false << false << ""
                                   << "" << false << "Failed to create space.";
}

// The hosting road asks the request it was handed for the key's depot, hands the space it made to
// the core and reports the request's answer.
void TstSpaceCreationOwn::serviceAnswers()
{
    QFETCH(bool, starts);
    QFETCH(bool, success);
    QFETCH(QString, spaceUrl);
    QFETCH(QString, reason);
    QFETCH(bool, created);
    QFETCH(QString, text);
    auto owned = std::make_unique<CFakeHosting>();
    // The reference is taken before the ownership moves to the creator. The test still needs the
    // fake afterwards, to read its requests and to emit its answer.
    CFakeHosting &hosting = *owned;
    hosting.starts = starts;
    CSpaceCreator creator(std::move(owned), TestSupport::networkAccess());
    QSignalSpy result(&creator, &CSpaceCreator::onCreatedSpace);
    QString stored;
    connect(&creator, &CSpaceCreator::doCreateNewSpace, this,
        [&](QString file, bool, QString, bool existing, quint32 &id, bool, bool) {
            std::unique_ptr<CPSSFile> pss(CPSSFile::readFromFile(file));
            stored = pss ? pss->m_SpaceURL : QString();
            QVERIFY(existing);
            id = 21;
        });
    creator.setData(QStringLiteral("Fake"), m_Home.path(), key(), false, 0, false);
    if (!starts)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("did not start")));
    creator.onCreateNewSpaceExisting();
    // Checked with no event loop in between: the request is asked for within the call itself.
    QCOMPARE(hosting.requests.size(), 1);
    const IHostingSpaceRequest::SRequest &asked = hosting.requests.first();
    QCOMPARE(asked.spaceTitle, QStringLiteral("Fake"));
    QCOMPARE(asked.hostName, QStringLiteral("hostA"));
    QCOMPARE(asked.repositoryID, 3u);
    QCOMPARE(asked.repositoryPassword, QStringLiteral("repo-pw"));
    QVERIFY(asked.existing);
    QVERIFY(!asked.clientVersion.isEmpty());
    if (starts) {
        QVERIFY(creator.isBusy());
        emit hosting.answered(success, spaceUrl, reason);
    }
    // The answer was emitted in a direct call just above, yet the report must arrive during this
    // wait. A creator that reported from inside the emit would make wait() run into its limit. The
    // same holds for a request that did not start.
    QVERIFY(result.wait(10000));
    QCOMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(0).toBool(), created);
    QCOMPARE(result.at(0).at(1).toString(), text);
    // With a reason, without one or without an address, a failed row must leave `stored` empty: no
    // file with an address went to the core.
    QCOMPARE(stored, created ? spaceUrl : QString());
    QVERIFY(!creator.isBusy());
}

// The class is defined in this source file, so the generated moc code has to be included below it.
QTEST_MAIN(TstSpaceCreationOwn)
#include "tst_spacecreationown.moc"
