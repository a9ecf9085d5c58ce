// The message poll against the fake registration server and a database of the
// program's schema on the shared private server: delivered messages become rows
// of "tbl_invitation" and signals, notices for this account are applied, and the
// last message id only passes messages that were stored or dropped for good.

#include "RegServerSupport.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CServerAccessKeyFile.h"
#include "RegServerCom/CGetInvitations.h"
#include "RegServerCom/CInvitationDocument.h"
#include "RegServerCom/CRegistration.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Set as the account's password digest in initTestCase(). The first test searches the raw body of
// each request for this text, so it has to be a string that could not turn up there by other
// means.
const QString cInvHash = QStringLiteral("0123456789abcdef0123456789abcdef");
// The client's own device id, the fake server's key table and the message queue all have to use
// this one number. The server encrypts a waiting message for the key stored under the id, so with
// two different ids the client could not read its messages.
const unsigned int cInvDevice = 41;
const char cInvAdmin[] = "getinvitations-admin";

// Builds a message as another member would send it: root element around the given elements, then
// the armour. The elements go in unescaped and unchecked, which lets storedRows_data() pass an
// unclosed "<open>" to get a document that unpacks but does not parse.
QByteArray document(const QByteArray &elements)
{
    return CInvitationDocument::armour("<?xml version=\"1.0\"?><invitation>" + elements + "</invitation>")
        .toLatin1();
}

// A complete document for any command number. The default sender "alice::QuorvexMaster" is stored
// in two columns, "alice" as Inviter and "QuorvexMaster" as RegServerName. The date of 2011
// matters to onlyTheNewestInvitationIsSignalled(), which sets a later one against it.
QByteArray invitation(int command, const QByteArray &space, const QByteArray &user = "alice::QuorvexMaster")
{
    return document("<Command>" + QByteArray::number(command) + "</Command><UserName>" + user
        + "</UserName><SpaceTitle>Photos</SpaceTitle><GlobalSpaceID>" + space
        + "</GlobalSpaceID><INVITATIONDATE>2011-03-04T17:05:09</INVITATIONDATE>"
          "<SpaceKey>6b6579</SpaceKey>");
}

// A poll whose registration address is made as for a request, without posting one.
class CTimeOutProbe : public CGetInvitations
{
public:
    using CGetInvitations::CGetInvitations;
    // Gives the poll an address with no request under way, so that a test can call onTimeOut() by
    // hand and see how that address is judged, without waiting for a real time-out.
    bool prepareAddress() { return getRegServerURL(); }
};

} // namespace

// All tests share one fake server, one database and the process-wide global data. init() empties
// the table, the queue and the request records, but not faults, scripted answers, message steering
// or settings; a test that changes those has to put them back. Each test makes its own
// CGetInvitations, so the last message id and the memory of past trouble start afresh.
class TstGetInvitations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    // Has to stay the first test that queues a message. Qt Test runs the slots in the order of
    // declaration, and this one expects message id 1, while clearMessages() empties the queue
    // without setting the id counter back.
    void invitationStoredAndSignalled();
    void storedRows_data();
    void storedRows();
    void onlyTheNewestInvitationIsSignalled();
    void emailChange_data();
    void emailChange();
    void depotKeyAdded();
    void depotKeyRemovedMovesTheFileAside();
    void messageIdOnlyPassesStoredMessages();
    void malformedMessageDropped();
    void storeForward_data();
    void storeForward();
    void timeOutTellsTheDefaultServerApart_data();
    void timeOutTellsTheDefaultServerApart();
    void repeatedTroubleIsToldOnceASpell_data();
    void repeatedTroubleIsToldOnceASpell();

private:
    // What the server does wrong at every poll of a spell.
    enum ETrouble
    {
        eNoAnswer,
        eRefusal,
        eAccountNotActive,
        eSteeredAway
    };

    // Polls once; true when the poll ended with doInvitationPollFinished.
    bool pollOnce(CGetInvitations &poll, bool *gotMessage = nullptr);
    // Polls once; true when the poll ended, whichever way.
    bool pollEnds(CGetInvitations &poll);
    // The next poll meets the trouble.
    void arrange(ETrouble trouble);
    QStringList rows(const QString &statement) const { return TestDatabase::rows(admin(), statement); }
    // The second argument keeps Qt from opening the connection on lookup, so a connection that is
    // closed shows up as a failing statement. The handle is fetched anew at each use and none is
    // kept, because a kept one would still refer to the connection when closeConnection() removes
    // it.
    QSqlDatabase admin() const { return QSqlDatabase::database(QString::fromLatin1(cInvAdmin), false); }
    int queue(const QByteArray &plain) { return m_Server.queueMessage(int(cInvDevice), plain); }

    // Declared first and therefore destroyed last: the folder that holds the settings and the
    // database socket link outlives the server and the database object.
    TestDatabase::ShortTempDir m_Home;
    CFakeRegServer m_Server;
    QString m_DataBaseName;
    // Made only once the schema exists, and released in cleanupTestCase() before the schema is
    // dropped.
    std::unique_ptr<CDBAPI> m_Api;
};

// The order of the steps matters. The home folder and settings are moved before anything reads
// them, the schema exists before CDBAPI opens it, and the server listens before clients are
// pointed at it, since its port is not known earlier. The device key comes last because it is made
// for the identity set just above it.
void TstGetInvitations::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(m_Home.isValid());
    // The time-out of 1500 ms has to stay well below the 10000 ms that pollOnce() and pollEnds()
    // wait, or a stalled request would look like a poll that never ends. This call also has to
    // precede QV2GlobalData() and the server's start(), which both need the settings.
    QVERIFY(RegTest::prepareProcess(m_Home.path(), 1500));
    const TestDatabase::FixtureServer server = TestDatabase::fixtureServer();
    QVERIFY2(server.isValid(), "the database fixture is not running");

    // The program's connection finds the shared server through its socket in the user folder.
    QVERIFY(TestDatabase::linkFixtureSocket(server, QDir::homePath()));
    CGlobalData *data = QV2GlobalData();

    // The process id keeps test runs apart that use the shared database server at the same time;
    // process 4711 works in "qvt_getinv_4711". Ids come round again, so a database left behind
    // under the same name is dropped first.
    m_DataBaseName = QStringLiteral("qvt_getinv_%1").arg(QCoreApplication::applicationPid());
    // The test's own database does not exist yet, so the first connection goes to the "mysql"
    // schema, which a server has from the start.
    QVERIFY(TestDatabase::openFixtureConnection(QString::fromLatin1(cInvAdmin), QStringLiteral("mysql"))
                .isOpen());
    QVERIFY(TestDatabase::exec(admin(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_DataBaseName)));
    for (const QString &statement : CDBSchema::createStatements(m_DataBaseName))
        QVERIFY(TestDatabase::exec(admin(), statement));
    // Reopened under the same name with the new database as its default, so that later statements
    // can name "tbl_invitation" without a prefix.
    TestDatabase::closeConnection(QString::fromLatin1(cInvAdmin));
    QVERIFY(TestDatabase::openFixtureConnection(QString::fromLatin1(cInvAdmin), m_DataBaseName).isOpen());
    m_Api.reset(new CDBAPI(QStringLiteral("getinvitations"), m_DataBaseName));
    m_Api->initialize();

    QVERIFY(m_Server.start());
    // Makes the fake server's public key the one the client encrypts its requests for. With
    // another key the server could not decrypt them or see their commands.
    RegTest::setSetting(QStringLiteral("security/regServerMasterKey"), m_Server.serverKey().publicBlock());
    RegTest::pointClientsAt(m_Server);
    data->setRegServerDeviceID(cInvDevice);
    data->setLocalUserPasswordMD5(cInvHash);
    // Notices count as meant for this account when they name "bob" at "QuorvexMaster"; the e-mail
    // and depot tests rely on this pair. The global device id below has to equal ownDevice in
    // storedRows_data(), which tells this device's own deletions from those of others.
    data->setLocalUserName(QStringLiteral("bob"));
    data->setRegServerName(QStringLiteral("QuorvexMaster"));
    data->setGlobalDeviceID(QStringLiteral("DEVICE0000000000000000000000001"));
    CRegistration registration;
    // Hands the server the public half of the device's key. Waiting messages and armoured errors
    // are encrypted for it, so it has to be known before the first poll.
    m_Server.setDeviceKey(int(cInvDevice), registration.getMyPublicKey(int(cInvDevice), true).toUtf8());
}

// Also runs when initTestCase() failed part of the way, hence the check that the admin connection
// was ever made. The program's own connection goes first, so it is not left open on a dropped
// database.
void TstGetInvitations::cleanupTestCase()
{
    m_Api.reset();
    if (QSqlDatabase::contains(QString::fromLatin1(cInvAdmin))) {
        TestDatabase::exec(admin(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_DataBaseName));
        TestDatabase::closeConnection(QString::fromLatin1(cInvAdmin));
    }
}

// Runs before each data row as well as before each plain test. A message left in the queue by a
// failed row would otherwise be delivered to the next one, ahead of its own.
void TstGetInvitations::init()
{
    m_Server.clearRequests();
    m_Server.clearMessages(int(cInvDevice));
    QVERIFY(TestDatabase::exec(admin(), QStringLiteral("DELETE FROM tbl_invitation")));
}

// Stricter than pollEnds(): exactly one finished signal and neither a time-out nor an internal
// error. The spies are connected before the poll starts, so a signal sent during getInvitations()
// is counted too. gotMessage is written only on success; on false it keeps the caller's value.
bool TstGetInvitations::pollOnce(CGetInvitations &poll, bool *gotMessage)
{
    QSignalSpy finished(&poll, &CGetInvitations::doInvitationPollFinished);
    QSignalSpy timeOut(&poll, &CGetInvitations::doTimeOut);
    QSignalSpy error(&poll, &CGetInvitations::doInternalError);
    if (!poll.getInvitations(false))
        return false;
    // Waiting this way keeps the event loop running, which the poll and the fake server both need
    // to exchange request and answer. It returns at the first of the three signals.
    if (!QTest::qWaitFor([&] { return finished.count() + timeOut.count() + error.count() > 0; }, 10000))
        return false;
    if (finished.count() != 1 || timeOut.count() + error.count() != 0)
        return false;
    if (gotMessage)
        *gotMessage = finished.at(0).at(0).toBool();
    return true;
}

// For trouble in which the poll may end with a time-out or an error. False means only that no poll
// was started or that none of the three signals came within 10 seconds.
bool TstGetInvitations::pollEnds(CGetInvitations &poll)
{
    QSignalSpy finished(&poll, &CGetInvitations::doInvitationPollFinished);
    QSignalSpy timeOut(&poll, &CGetInvitations::doTimeOut);
    QSignalSpy error(&poll, &CGetInvitations::doInternalError);
    return poll.getInvitations(false)
        && QTest::qWaitFor([&] { return finished.count() + timeOut.count() + error.count() > 0; }, 10000);
}

// Call it directly before the poll it is meant for. The fault is tied to the index of the next
// request and the scripted answer to the next service request, so any request in between would use
// them up. Steering is different: it stays in every message answer until it is reset.
void TstGetInvitations::arrange(ETrouble trouble)
{
    switch (trouble) {
    case eNoAnswer:
        m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::eStall);
        break;
    case eRefusal:
        m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::e503);
        break;
    case eAccountNotActive:
        m_Server.pushAnswer(CFakeRegServer::armouredError(QStringLiteral("-24901")));
        break;
    case eSteeredAway:
        // Nothing listens there: the host cannot answer the challenge.
        m_Server.setMessageSteering(
            QByteArray("<regserver>") + TestSupport::cClosedLocalPort + "</regserver>");
        break;
    }
}

void TstGetInvitations::invitationStoredAndSignalled()
{
    queue(invitation(1, "SPACE01"));
    CGetInvitations poll(m_Api.get());
    QSignalSpy invited(&poll, &CGetInvitations::doGotInvitation);
    bool got = false;
    QVERIFY(pollOnce(poll, &got));
    QVERIFY(got);
    const QStringList stored = rows(QStringLiteral(
        "SELECT ID, ServerMessageID, Type, SpaceName, Inviter, RegServerName, GlobalID FROM tbl_invitation"));
    QCOMPARE(stored.size(), 1);
    // The row ID is given by the database and cannot be foretold, so it is left out here and
    // compared with the signal's first argument below.
    const QStringList fields = stored.first().split(QLatin1Char('|'));
    QCOMPARE(fields.mid(1),
        (QStringList {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Photos"),
            QStringLiteral("alice"), QStringLiteral("QuorvexMaster"), QStringLiteral("SPACE01")}));
    QCOMPARE(invited.count(), 1);
    // The signal carries the row's ID, the server's message id and the stored text, in that order.
    QCOMPARE(invited.at(0).at(0).toUInt(), fields.first().toUInt());
    QCOMPARE(invited.at(0).at(1).toUInt(), 1u);
    const QString text = invited.at(0).at(2).toString();
    QVERIFY(text.startsWith(
        QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?><document distributor=\"Zek\"")));
    QVERIFY(text.contains(QLatin1String("<GlobalSpaceID>SPACE01</GlobalSpaceID>")));
    QCOMPARE(poll.lastMessageID(), 1);
    // The message is removed on the server, encrypted like every request that carries the digest.
    QTRY_COMPARE_WITH_TIMEOUT(m_Server.queuedMessages(int(cInvDevice)), 0, 10000);
    for (const CFakeRegServer::SRequest &request : m_Server.requests()) {
        QVERIFY(request.encrypted);
        QVERIFY(!request.raw.contains(cInvHash.toLatin1()));
    }
    QCOMPARE(m_Server.lastRequest().command, QStringLiteral("deleteMessage"));
    QCOMPARE(m_Server.lastRequest().value(QStringLiteral("messageid")), QStringLiteral("1"));
}

// "signal" is a signature without the code that SIGNAL() puts in front; an empty one means that no
// particular signal is looked for. "rowKept" tells whether the message leaves a row behind.
// Keeping a row and sending a signal are separate matters: command 4 is stored silently, command
// 99 is not stored at all.
void TstGetInvitations::storedRows_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("spaceKnown");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<bool>("rowKept");
    const QByteArray ownDevice = "<GlobalDeviceID>DEVICE0000000000000000000000001</GlobalDeviceID>";
    const QByteArray otherDevice = "<GlobalDeviceID>DEVICE9</GlobalDeviceID>";
    QTest::newRow("declination") << invitation(2, "SPACE02") << true
                                 << "doGotDeclination(quint32,quint32,QString)" << true;
    QTest::newRow("declination of an unknown space") << invitation(2, "SPACE02") << false << "" << false;
    QTest::newRow("kicked") << invitation(3, "SPACE03") << true << "doGotUserKicked(quint32,quint32,QString)"
                            << true;
    QTest::newRow("space deleted by another device")
        << document("<Command>7</Command><GlobalSpaceID>SPACE07</GlobalSpaceID>" + otherDevice) << true
        << "doGotSpaceOnServerDeleted(quint32,quint32,QString)" << true;
    // The device that deleted the space needs no notice of it. The document differs from the row
    // above only in the device id, and that alone decides between a stored notice and a dropped
    // one.
    QTest::newRow("space deleted by this device")
        << document("<Command>7</Command><GlobalSpaceID>SPACE07</GlobalSpaceID>" + ownDevice) << true << ""
        << false;
    QTest::newRow("deleted space unknown")
        << document("<Command>7</Command><GlobalSpaceID>SPACE07</GlobalSpaceID>" + otherDevice) << false << ""
        << false;
    QTest::newRow("depot data changed")
        << invitation(11, "SPACE11") << true << "doGotDepotDataChanged(quint32,quint32,QString)" << true;
    QTest::newRow("kind without handling") << invitation(4, "SPACE04") << true << "" << true;
    QTest::newRow("unknown kind") << invitation(99, "SPACE99") << true << "" << false;
    QTest::newRow("document that does not parse")
        << document("<Command>1</Command><open>") << true << "" << false;
}

void TstGetInvitations::storedRows()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, spaceKnown);
    QFETCH(QString, signal);
    QFETCH(bool, rowKept);
    queue(message);
    CGetInvitations poll(m_Api.get());
    // Stands in for the program's list of spaces, so that the same message can be tried with its
    // space known (id 5) and unknown (id 0).
    poll.setSpaceLookup([spaceKnown](const QString &, unsigned int &id) {
        id = spaceKnown ? 5 : 0;
        return spaceKnown;
    });
    QSignalSpy invited(&poll, &CGetInvitations::doGotInvitation);
    std::unique_ptr<QSignalSpy> expected;
    if (!signal.isEmpty()) {
        // QSignalSpy wants the text that SIGNAL() would produce, the code digit followed by the
        // signature, as in "2doGotDeclination(quint32,quint32,QString)".
        const QByteArray signature = QByteArray::number(QSIGNAL_CODE) + signal.toLatin1();
        expected.reset(new QSignalSpy(&poll, signature.constData()));
    }
    QVERIFY(pollOnce(poll));
    QCOMPARE(invited.count(), 0);
    if (expected) {
        QCOMPARE(expected->count(), 1);
        QCOMPARE(expected->at(0).at(1).toUInt(), unsigned(poll.lastMessageID()));
    }
    QCOMPARE(
        TestDatabase::count(admin(), QStringLiteral("SELECT COUNT(*) FROM tbl_invitation")), rowKept ? 1 : 0);
    // Holds for every data row: a message that was dropped is deleted on the server just like a
    // stored one, or it would wait there for good. The deletion is a request of its own and may
    // arrive after the poll has finished, hence the waiting comparison.
    QTRY_COMPARE_WITH_TIMEOUT(m_Server.queuedMessages(int(cInvDevice)), 0, 10000);
}

void TstGetInvitations::onlyTheNewestInvitationIsSignalled()
{
    CGetInvitations poll(m_Api.get());
    QSignalSpy invited(&poll, &CGetInvitations::doGotInvitation);
    queue(invitation(1, "SPACEA"));
    QVERIFY(pollOnce(poll));
    // Command 15 is signalled as an invitation too. After this poll two rows wait, dated 2011 and
    // 2031, yet the signal count only goes from 1 to 2, and the new signal is about SPACEB.
    queue(document("<Command>15</Command><UserName>carol</UserName><GlobalSpaceID>SPACEB</GlobalSpaceID>"
                   "<INVITATIONDATE>2031-01-01T00:00:00</INVITATIONDATE>"));
    QVERIFY(pollOnce(poll));
    QCOMPARE(invited.count(), 2);
    QVERIFY(invited.at(1).at(2).toString().contains(QLatin1String("SPACEB")));
    // A notice delivers no invitation signal, though invitation rows wait.
    queue(document(
        "<Command>9</Command><UserName>someone::QuorvexMaster</UserName><NewEmail>x@y.z</NewEmail>"));
    QVERIFY(pollOnce(poll));
    QCOMPARE(invited.count(), 2);
    QCOMPARE(TestDatabase::count(admin(), QStringLiteral("SELECT COUNT(*) FROM tbl_invitation")), 2);
}

void TstGetInvitations::emailChange_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<bool>("applied");
    // The local user is "bob", so this row also shows that the case of the name does not matter.
    QTest::newRow("this account") << QByteArray("BOB::QuorvexMaster") << true;
    QTest::newRow("another account") << QByteArray("mallory::QuorvexMaster") << false;
}

void TstGetInvitations::emailChange()
{
    QFETCH(QByteArray, user);
    QFETCH(bool, applied);
    // Set for each row, because the first one changes the address and the second has to start from
    // the old one.
    QV2GlobalData()->setLocalUserEmail(QStringLiteral("old@example.org"));
    queue(document("<Command>9</Command><UserName>" + user
        + "</UserName><OldEmail>old@example.org</OldEmail>"
          "<NewEmail>new@example.org</NewEmail>"));
    CGetInvitations poll(m_Api.get());
    QSignalSpy changed(&poll, &CGetInvitations::doEmailChangeSuccess);
    QVERIFY(pollOnce(poll));
    QCOMPARE(changed.count(), applied ? 1 : 0);
    QCOMPARE(QV2GlobalData()->getLocalUserEmail(),
        applied ? QStringLiteral("new@example.org") : QStringLiteral("old@example.org"));
    // Done with either way: the row goes, and the server is told the notice arrived.
    QCOMPARE(TestDatabase::count(admin(), QStringLiteral("SELECT COUNT(*) FROM tbl_invitation")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_Server.queuedMessages(int(cInvDevice)), 0, 10000);
}

// Sends a depot key as base64 of the key file. The folder has to be empty at the start, since its
// whole listing is compared with the one expected file.
void TstGetInvitations::depotKeyAdded()
{
    TestSupport::TempDir scratch;
    CServerAccessKeyFile key;
    key.setType(CServerAccessKeyFile::eHttp);
    key.setHostUrl(QStringLiteral("http://depot.example.org"));
    key.setRepositoryID(77);
    QVERIFY(key.saveUnencrypted(scratch.path() + QStringLiteral("/key.xml"), true));
    const QByteArray file = TestSupport::readFile(scratch.path() + QStringLiteral("/key.xml")).toBase64();
    const QString folder = QV2GlobalData()->getLocalSAKFileFolder(true);
    QDir().mkpath(folder);

    CGetInvitations poll(m_Api.get());
    QSignalSpy changed(&poll, &CGetInvitations::doAutomaticDepotFileChanged);
    // From another account, or with a name that is a path: nothing written.
    queue(document("<Command>13</Command><UserName>mallory::QuorvexMaster</UserName><File>" + file
        + "</File><DepotFileName>depot</DepotFileName>"));
    queue(document("<Command>13</Command><UserName>bob::QuorvexMaster</UserName><File>" + file
        + "</File><DepotFileName>../../evil</DepotFileName>"));
    queue(document("<Command>13</Command><UserName>bob::QuorvexMaster</UserName><File>" + file
        + "</File><DepotFileName>depot</DepotFileName>"));
    // A poll takes one message, so three polls are needed to get past the two refused ones to the
    // valid one.
    for (int i = 0; i < 3; ++i)
        QVERIFY(pollOnce(poll));
    QCOMPARE(changed.count(), 1);
    // The file name is put together from the user, the name in the message and the extension for
    // HTTP keys: "bob", "_" and "depot".
    const QString name = QStringLiteral("bob_depot") + QV2GlobalData()->getHttpSAKFileExtension();
    QCOMPARE(changed.at(0).at(2).toString(), name);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {name});
    QVERIFY(!QFileInfo::exists(QDir(m_Home.path()).absoluteFilePath(QStringLiteral("evil.sakh"))));

    // The same depot again saves nothing.
    queue(document("<Command>13</Command><UserName>bob::QuorvexMaster</UserName><File>" + file
        + "</File><DepotFileName>again</DepotFileName>"));
    QVERIFY(pollOnce(poll));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(TestDatabase::count(admin(), QStringLiteral("SELECT COUNT(*) FROM tbl_invitation")), 0);
    // Removed because depotKeyRemovedMovesTheFileAside() uses the same folder and expects exactly
    // one file in it.
    QVERIFY(QFile::remove(folder + name));
}

void TstGetInvitations::depotKeyRemovedMovesTheFileAside()
{
    const QString folder = QV2GlobalData()->getLocalSAKFileFolder(true);
    QDir().mkpath(folder);
    const QString name = QStringLiteral("bob_old") + QV2GlobalData()->getHttpSAKFileExtension();
    CServerAccessKeyFile key;
    key.setType(CServerAccessKeyFile::eHttp);
    key.setHostUrl(QStringLiteral("http://depot.example.org"));
    key.setRepositoryID(78);
    // Unlike the file in depotKeyAdded(), this one is saved with the account's name and pass
    // phrase, as a key in the user's own folder.
    key.setCryptUserName(QV2GlobalData()->getLocalUserName());
    key.setCryptPassPhrase(QV2GlobalData()->getQuorvexMasterPassPhrase());
    QVERIFY(key.save(folder + name, true, false));

    CGetInvitations poll(m_Api.get());
    QSignalSpy changed(&poll, &CGetInvitations::doAutomaticDepotFileChanged);
    // Depot 78 does exist here, so only the foreign sender keeps the file in place. The host in
    // capitals shows, in the second message, that host names are matched without regard to case.
    queue(document("<Command>14</Command><UserName>mallory::QuorvexMaster</UserName>"
                   "<HostUrl>http://DEPOT.example.org</HostUrl><DepotID>78</DepotID>"));
    QVERIFY(pollOnce(poll));
    QVERIFY(QFileInfo::exists(folder + name));
    queue(document("<Command>14</Command><UserName>bob::QuorvexMaster</UserName>"
                   "<HostUrl>http://DEPOT.example.org</HostUrl><DepotID>78</DepotID>"));
    QVERIFY(pollOnce(poll));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QVERIFY(!QFileInfo::exists(folder + name));
    // The key is renamed, not deleted: what is left is the old name with ".removed-" and a further
    // ending, which the test does not fix.
    const QStringList left = QDir(folder).entryList(QDir::Files);
    QCOMPARE(left.size(), 1);
    QVERIFY(left.first().startsWith(name + QStringLiteral(".removed-")));
    QCOMPARE(TestDatabase::count(admin(), QStringLiteral("SELECT COUNT(*) FROM tbl_invitation")), 0);
    QVERIFY(QFile::remove(folder + left.first()));
}

// Three messages, one per poll. The id may move on only when a message is stored, since the server
// sends only messages with a higher id; moving on too early would lose the message.
void TstGetInvitations::messageIdOnlyPassesStoredMessages()
{
    const int first = queue(invitation(1, "SPACEX"));
    const int second = queue(invitation(3, "SPACEY"));
    const int third = queue(invitation(11, "SPACEZ"));
    CGetInvitations poll(m_Api.get());
    bool got = false;
    QVERIFY(pollOnce(poll, &got));
    QVERIFY(got);
    QCOMPARE(poll.lastMessageID(), first);

    // The table cannot be written: the second message is not taken and comes again.
    QVERIFY(
        TestDatabase::exec(admin(), QStringLiteral("RENAME TABLE tbl_invitation TO tbl_invitation_away")));
    // A failed write does not make the poll itself fail: it still ends with the finished signal,
    // but reports that no message was taken.
    QVERIFY(pollOnce(poll, &got));
    QVERIFY(
        TestDatabase::exec(admin(), QStringLiteral("RENAME TABLE tbl_invitation_away TO tbl_invitation")));
    QVERIFY(!got);
    QCOMPARE(poll.lastMessageID(), first);

    // Cleared so that the first recorded request is the one of the next poll, whose
    // "lastmessageid" is checked below.
    m_Server.clearRequests();
    QVERIFY(pollOnce(poll, &got));
    QVERIFY(got);
    QCOMPARE(m_Server.requests().first().value(QStringLiteral("lastmessageid")), QString::number(first));
    QCOMPARE(poll.lastMessageID(), second);
    QVERIFY(pollOnce(poll, &got));
    QCOMPARE(poll.lastMessageID(), third);
    QCOMPARE(rows(QStringLiteral("SELECT ServerMessageID FROM tbl_invitation ORDER BY ServerMessageID")),
        (QStringList {QString::number(first), QString::number(second), QString::number(third)}));
    QTRY_COMPARE_WITH_TIMEOUT(m_Server.queuedMessages(int(cInvDevice)), 0, 10000);
}

// The counterpart of messageIdOnlyPassesStoredMessages(): a message that can never be stored must
// not come again, or it would block all later ones. The three fail at different points: text that
// is not hex, a user name with two separators, and a space id that is a path.
void TstGetInvitations::malformedMessageDropped()
{
    queue("-----BEGIN INVITATION DOCUMENT-----\\r\\nnot hex\\r\\n");
    queue(document("<Command>1</Command><UserName>a::b::c</UserName><GlobalSpaceID>SPACE</GlobalSpaceID>"));
    const int last = queue(
        document("<Command>1</Command><UserName>alice</UserName><GlobalSpaceID>../x</GlobalSpaceID>"));
    CGetInvitations poll(m_Api.get());
    QSignalSpy invited(&poll, &CGetInvitations::doGotInvitation);
    for (int i = 0; i < 3; ++i) {
        // Starts as true, so the check passes only if the poll really reported false.
        bool got = true;
        QVERIFY(pollOnce(poll, &got));
        QVERIFY(!got);
    }
    QCOMPARE(poll.lastMessageID(), last);
    QCOMPARE(invited.count(), 0);
    QCOMPARE(TestDatabase::count(admin(), QStringLiteral("SELECT COUNT(*) FROM tbl_invitation")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_Server.queuedMessages(int(cInvDevice)), 0, 10000);
}

void TstGetInvitations::storeForward_data()
{
    QTest::addColumn<QString>("passwordHash");
    QTest::addColumn<QString>("keyHash");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QByteArray>("key");
    const QString hash = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    const QByteArray key = "K5PACEKEY0123456789ABCDEF0123456";
    QTest::newRow("key opens with the password") << hash << hash << true << key;
    // Same length, other content: the leading "9f" becomes "00", so the key is encrypted under a
    // hash the client does not have.
    QTest::newRow("another password") << hash << QStringLiteral("00") + hash.mid(2) << false << key;
    QTest::newRow("no password hash") << QString() << hash << false << key;
    // What a wrong password opens when the padding passes by chance: no key.
    QTest::newRow("opens to no key") << hash << hash << false << QByteArray("\x93\x01garbage");
}

// keyHash is what the sender encrypted the space key with, passwordHash what the client holds. The
// key can be opened only when both are equal, and it is accepted only when the result looks like a
// key, as the last data row shows.
void TstGetInvitations::storeForward()
{
    QFETCH(QString, passwordHash);
    QFETCH(QString, keyHash);
    QFETCH(bool, stored);
    QFETCH(QByteArray, key);
    CStaticDataCrypter crypter(keyHash,
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray encrypted;
    QVERIFY(crypter.encrypt(key, encrypted));
    QV2GlobalData()->setLocalUserPasswordSHA256(passwordHash);
    queue(document("<Command>10</Command><UserName>alice</UserName><GlobalSpaceID>SPACESF</GlobalSpaceID>"
                   "<SpaceKey>"
        + encrypted.toHex() + "</SpaceKey>"));
    CGetInvitations poll(m_Api.get());
    QSignalSpy invited(&poll, &CGetInvitations::doGotInvitation);
    bool got = false;
    QVERIFY(pollOnce(poll, &got));
    QCOMPARE(got, stored);
    QCOMPARE(invited.count(), stored ? 1 : 0);
    // The message came with command 10 but is stored and signalled as command 1, with the opened
    // key in place of the encrypted one. From there on it is an ordinary invitation.
    QCOMPARE(rows(QStringLiteral("SELECT Type FROM tbl_invitation")),
        stored ? QStringList {QStringLiteral("1")} : QStringList());
    if (stored) {
        const QString text = invited.at(0).at(2).toString();
        QVERIFY(text.contains(QLatin1String("<SpaceKey>K5PACEKEY0123456789ABCDEF0123456</SpaceKey>")));
        QVERIFY(text.contains(QLatin1String("<Command>1</Command>")));
    }
    // Taken or given up, it leaves the server.
    QTRY_COMPARE_WITH_TIMEOUT(m_Server.queuedMessages(int(cInvDevice)), 0, 10000);
    // The hash lives in the global data, which the following tests share.
    QV2GlobalData()->setLocalUserPasswordSHA256(QString());
}

void TstGetInvitations::timeOutTellsTheDefaultServerApart_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("defaultServer");
    QTest::addColumn<QString>("savedHost");
    QTest::addColumn<bool>("isDefault");
    const auto row = [](const char *name, const char *scheme, const char *defaultServer, const char *saved,
                         bool isDefault) {
        QTest::newRow(name) << QString::fromLatin1(scheme) << QString::fromLatin1(defaultServer)
                            << QString::fromLatin1(saved) << isDefault;
    };
    row("the default server", "https", "https://reg.example.test", "reg.example.test", true);
    row("default named without scheme", "https", "reg.example.test", "reg.example.test", true);
    row("the scheme's port spelt out", "https", "https://reg.example.test", "reg.example.test:443", true);
    row("host in capitals", "https", "https://reg.example.test", "REG.Example.test", true);
    row("both on the same other port", "https", "https://reg.example.test:8443", "reg.example.test:8443",
        true);
    row("same host, another port", "https", "https://reg.example.test", "reg.example.test:8443", false);
    row("default on another port", "https", "https://reg.example.test:8443", "reg.example.test", false);
    row("same host, another scheme", "http", "https://reg.example.test", "reg.example.test", false);
    row("another host", "https", "https://reg.example.test", "other.example.test", false);
}

void TstGetInvitations::timeOutTellsTheDefaultServerApart()
{
    QFETCH(QString, scheme);
    QFETCH(QString, defaultServer);
    QFETCH(QString, savedHost);
    QFETCH(bool, isDefault);
    // A failed check returns from the function at once; the guard puts the shared settings and the
    // server address back in that case too.
    const auto restore = qScopeGuard([this] {
        RegTest::setSetting(QStringLiteral("communication/regServerScheme"), QStringLiteral("http"));
        RegTest::setSetting(QStringLiteral("communication/defaultRegServerUrl"),
            QString::fromLatin1(TestSupport::cClosedLocalPort));
        RegTest::pointClientsAt(m_Server);
    });
    RegTest::setSetting(QStringLiteral("communication/regServerScheme"), scheme);
    RegTest::setSetting(QStringLiteral("communication/defaultRegServerUrl"), defaultServer);
    QV2GlobalData()->setRegServerUrl(savedHost);
    CTimeOutProbe poll(m_Api.get());
    QVERIFY(poll.prepareAddress());
    QSignalSpy timeOut(&poll, &CGetInvitations::doTimeOut);
    QSignalSpy error(&poll, &CGetInvitations::doInternalError);
    poll.onTimeOut();
    // The default server not answering is an outage; another server not answering makes the
    // poller look for a balanced one.
    QCOMPARE(timeOut.count(), isDefault ? 1 : 0);
    QCOMPARE(error.count(), isDefault ? 0 : 1);
    if (isDefault)
        QCOMPARE(timeOut.at(0).at(0).toBool(), false);
    else
        QCOMPARE(error.at(0).at(0).value<AProtocol::TInternalErrorType>(), AProtocol::eServiceUnavailable);
}

// "lines" are pieces of log lines, each looked for on its own. "answered" tells whether the poll
// still ends normally: an error document or a bad address inside an answer is an answer, a stalled
// or refused request is not. The trouble travels as an int, which needs no metatype registration.
void TstGetInvitations::repeatedTroubleIsToldOnceASpell_data()
{
    QTest::addColumn<int>("trouble");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("answered");
    QTest::newRow("no answer") << int(eNoAnswer) << QStringList {"Error while getting Invitation..."}
                               << false;
    QTest::newRow("refused") << int(eRefusal) << QStringList {"Error while getting Invitation..."} << false;
    QTest::newRow("account not active")
        << int(eAccountNotActive)
        << QStringList {"Account ist nicht aktiv.", "Primary Error Code: ", "REG SERVER EXCEPTION \"-24901\""}
        << true;
    QTest::newRow("steered to a host that cannot answer")
        << int(eSteeredAway)
        << QStringList {"registration server address of the answer not taken",
               "registration server address kept: the new host did not read the challenge"}
        << true;
}

void TstGetInvitations::repeatedTroubleIsToldOnceASpell()
{
    QFETCH(int, trouble);
    QFETCH(QStringList, lines);
    QFETCH(bool, answered);
    const QString host = QV2GlobalData()->getRegServerUrl();
    const auto restore = qScopeGuard([this] { m_Server.setMessageSteering(QByteArray()); });
    // One object for all four polls, because it has to remember whether the trouble was already
    // reported.
    CGetInvitations poll(m_Api.get());
    TestSupport::LogCapture log;
    const auto told
        = [&log](const QString &line, QtMsgType type) { return log.lines(type).filter(line).size(); };
    // Two polls in trouble, one that goes well, and one in trouble again: a new spell.
    for (int round = 0; round < 2; ++round) {
        arrange(ETrouble(trouble));
        QVERIFY(answered ? pollOnce(poll) : pollEnds(poll));
    }
    // Steering would otherwise go on into the poll that is meant to go well, and the spell would
    // not end.
    m_Server.setMessageSteering(QByteArray());
    QVERIFY(pollOnce(poll));
    arrange(ETrouble(trouble));
    QVERIFY(answered ? pollOnce(poll) : pollEnds(poll));
    for (const QString &line : lines) {
        // A server in trouble is no fault of the program: a warning when a spell begins.
        QCOMPARE(told(line, QtCriticalMsg), 0);
        // Traced over the four polls: the first warns, the second repeats the line as debug
        // output, the third goes well and ends the spell, the fourth warns again. That makes two
        // warnings and one debug line.
        QVERIFY2(told(line, QtWarningMsg) == 2, qPrintable(log.text()));
        QCOMPARE(told(line, QtDebugMsg), 1);
    }
    // None of the troubles may change the registration address, including the answer that names
    // another host.
    QCOMPARE(QV2GlobalData()->getRegServerUrl(), host);
}

QTEST_MAIN(TstGetInvitations)
#include "tst_getinvitations.moc"
