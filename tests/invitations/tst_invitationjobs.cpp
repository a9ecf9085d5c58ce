// Every job of the invitation sender against the fake registration server with its
// scripted answers and faults, the invitees it records in the database, and its
// log, which never shows a secret.

#include "InvitationSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "RegServerCom/CInvitationSender.h"
#include "cryptography/keystore/KVLM.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBNotificationMessageEntry.h"
#include "dbapi/CSpaceEntry.h"

#include <QCoreApplication>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Name under which the test's own SQL runs, passed through admin() to the InvTest helpers. CDBAPI
// in m_Api is opened on the same database under another name, "invjobs".
const char cJobAdmin[] = "invjobs-admin";
// The SQL texts and the expected rows spell this ID out as a literal 3 (the INSERT into tbl_space,
// "3|anna|..."), so a new value here has to be carried over to them by hand.
const unsigned int cJobSpace = 3;

// One emission of doSendInvitationResult, unpacked for the checks. The signal's arguments 4 and 5
// are not kept.
struct SResult
{
    bool success;
    int type;
    QString user;
    QString email;
    QString server;
    quint32 localUser;
    QString text;
};

// Reads the spy by argument position, so a change in the signal's parameter list shows up here and
// not at compile time. A spy without emissions gives an empty list; the tests therefore check the
// size before they use at(0).
QList<SResult> resultsOf(const QSignalSpy &spy)
{
    QList<SResult> results;
    // The values fill SResult in the order of its fields: arguments 0, 1, 2, 3, 6, 7 and 8.
    // Reordering the struct without this line would mix up the strings silently, since four of the
    // fields are QString.
    for (const QList<QVariant> &args : spy)
        results.append({args.at(0).toBool(), args.at(1).value<EInvitationType>(), args.at(2).toString(),
            args.at(3).toString(), args.at(6).toString(), args.at(7).toUInt(), args.at(8).toString()});
    return results;
}

// A client whose notification answer is scripted as text.
class CNotificationAnswer : public CScriptedRegServerCom
{
public:
    // Set by the test before the client is handed to the sender, and returned unchanged, so it can
    // hold text that is not well-formed XML.
    QString answer;
    QString sendNotification(
        unsigned int, QString, QString, QString, QString, unsigned int, QString, QString, QString) override
    {
        calls << QStringLiteral("sendNotification");
        return answer;
    }
};

// A client whose search and notification answers are the same scripted text.
class CHostileAnswer : public CNotificationAnswer
{
public:
    // Recorded as "search", the same word the fake server uses for that command, so that expected
    // call lists read alike for both kinds of test double.
    QString searchByPhrase(unsigned int, QString, QString, QString, QString) override
    {
        calls << QStringLiteral("search");
        return answer;
    }
};

// An answer that would be taken (one account found, the mail sent) once read, wrapped in a
// form no answer of the server has.
QString hostileAnswer(const QString &form)
{
    // Holds what both readers look for: one hit with a user name for the search, status 0 and an
    // empty failure list for the notification. Only the form around it can then be the reason for
    // a refusal.
    const QString taken
        = QStringLiteral("<hitcount>1</hitcount><username>mallory</username><status>0</status>"
                         "<failurelist></failurelist>");
    // With the root element and 40 levels of a, the payload elements sit at depth 42. The elements
    // are closed in the right number, so the text stays well-formed and the depth alone is at
    // fault.
    if (form == QLatin1String("deep nesting"))
        return QStringLiteral("<quorvex>") + QStringLiteral("<a>").repeated(40) + taken
            + QStringLiteral("</a>").repeated(40) + QStringLiteral("</quorvex>");
    // The names run from a0 to a99 because XML forbids the same attribute twice in one element;
    // repeated names would have the answer rejected as malformed and not for the number of
    // attributes.
    if (form == QLatin1String("attribute flood")) {
        QString attributes;
        for (int i = 0; i < 100; ++i)
            attributes += QStringLiteral(" a%1=\"x\"").arg(i);
        return QStringLiteral("<quorvex%1>%2</quorvex>").arg(attributes, taken);
    }
    // 200001 empty elements of 4 characters each put 800004 characters before the payload, all at
    // the same shallow depth, so this form tests the number of elements apart from the nesting.
    if (form == QLatin1String("element flood"))
        return QStringLiteral("<quorvex>") + QStringLiteral("<e/>").repeated(200001) + taken
            + QStringLiteral("</quorvex>");
    // An internal subset: its entities would grow the answer after it was counted.
    return QStringLiteral("<!DOCTYPE quorvex [<!ENTITY x \"y\">]><quorvex>") + taken
        + QStringLiteral("</quorvex>");
}

} // namespace

// Qt Test runs the private slots in the order of their declaration: initTestCase() once, then
// init() before each test and again before each data row, and cleanupTestCase() at the end. The
// server, the database and the device keys live through the whole run; the sender, the table
// contents and the scripted answers start afresh in init().
class TstInvitationJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void sendInvitation_data();
    void sendInvitation();
    void noInviteesSendsNothing();
    void ownInvitationWithStoreForward();
    void localAccountAsksNothing_data();
    void localAccountAsksNothing();
    void kickAndRevoke_data();
    void kickAndRevoke();
    void kickNeedsExactlyOneMember();
    void localAccountKicksQuietly_data();
    void localAccountKicksQuietly();
    void localAccountSendsNothing_data();
    void localAccountSendsNothing();
    void depotNotice_data();
    void depotNotice();
    void spaceDeletedToEachMember();
    void refuseInvitation();
    void putOnHoldAndDelete();
    void emailChange_data();
    void emailChange();
    void notificationEMail_data();
    void notificationEMail();
    void notificationReplyNotXMLKeepsTheRow();
    void hostileAnswerRefused_data();
    void hostileAnswerRefused();
    void stoppingSenderSkipsLockingJobs();
    void noSecretInTheLog();

private:
    QStringList commands() const;
    void addDevice(const QString &user, int device);
    QString admin() const { return QString::fromLatin1(cJobAdmin); }
    // Each result row comes back as one string with the columns joined by a bar, for example
    // "3|anna|QuorvexMaster|5|2". An empty column leaves two bars side by side, as in
    // "3||QuorvexMaster|5|1".
    QStringList rows(const QString &statement) const { return InvTest::rows(admin(), statement); }
    unsigned int notificationRow(const QString &receivers);

    // Members are destroyed in reverse order, so the home directory and the server declared first
    // outlive the sender and the database access that work with them, even when cleanupTestCase()
    // has not reset those two.
    TestDatabase::ShortTempDir m_Home;
    CFakeRegServer m_Server;
    QString m_DataBaseName;
    // Replaced in init(), so that a sender one test has stopped or given another client does not
    // reach the next test.
    std::unique_ptr<CInvitationSender> m_Sender;
    std::unique_ptr<CDBAPI> m_Api;
    // Key pairs by device ID. The server only gets the public block; the pair stays here so that a
    // test can decrypt what was sent to a device.
    QMap<int, QSharedPointer<CTestKeyPair>> m_Keys;
};

// Builds what all tests share. A failed QVERIFY in here makes Qt Test skip the test functions, so
// none of them has to check for a missing account or database.
void TstInvitationJobs::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(InvTest::prepareAccount(m_Home, m_Server));
    // The process ID keeps two runs at the same time from sharing a database: process 4711 works
    // on qvt_invjobs_4711.
    m_DataBaseName = QStringLiteral("qvt_invjobs_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(InvTest::createDataBase(admin(), m_DataBaseName));
    m_Api.reset(new CDBAPI(QStringLiteral("invjobs"), m_DataBaseName));
    // Notification mails have a server setting of their own; it is pointed at the fake server so
    // that sendNotification requests arrive there as well.
    RegTest::setSetting(QStringLiteral("communication/notificationServer"), m_Server.host());
    // Only these three users exist at the server. The data rows for nobody, dora and zed depend on
    // their absence here: the first two get a scripted device answer, zed gets none and has to
    // fail in the general way.
    addDevice(QStringLiteral("anna"), 51);
    addDevice(QStringLiteral("carol"), 53);
    addDevice(QStringLiteral("bob"), 54);
}

void TstInvitationJobs::cleanupTestCase()
{
    // The sender and the database access were both built on this database, so they are released
    // before it is dropped.
    m_Sender.reset();
    m_Api.reset();
    InvTest::dropDataBase(admin(), m_DataBaseName);
}

// Makes a user with one device known at the fake server and keeps the matching key pair. Device 51
// gets a key named "51::QuorvexMaster".
void TstInvitationJobs::addDevice(const QString &user, int device)
{
    m_Server.addUser(user, {device});
    const QString name = QString::number(device) + QStringLiteral("::QuorvexMaster");
    // The key store may still hold a key of this name from an earlier run; it is removed first so
    // that the new pair does not meet an old one.
    KVLM().deleteKey(name.toUtf8().constData());
    m_Keys.insert(device, QSharedPointer<CTestKeyPair>::create(name, 700 + device));
    // The server hands this block out when the sender asks for the device's key. It has to come
    // from the pair in m_Keys, otherwise the decryption in sendInvitation() could not succeed.
    m_Server.setDeviceKey(device, m_Keys.value(device)->publicBlock());
}

// Resets everything a test or data row may have changed. If a QVERIFY fails here, Qt Test does not
// run the test function that follows.
void TstInvitationJobs::init()
{
    // Emptying the tables is enough to separate the tests, and it lets them select without a WHERE
    // clause: a row found in tbl_user was written by the running test.
    for (const char *table :
        {"tbl_space", "tbl_user", "tbl_usermeta", "tbl_invitation", "tbl_notificationmessage"})
        QVERIFY(InvTest::exec(admin(), QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(table))));
    // ID 3, the name and the global ID have to agree with cJobSpace and with what the space access
    // below reports for the same space.
    QVERIFY(InvTest::exec(admin(),
        QStringLiteral("INSERT INTO tbl_space (ID, SpaceName, GlobalID) VALUES (3, 'Fotos', 'GSID1')")));
    // Takes back the answers an earlier row has scripted, since the server object is shared. A
    // test that scripts a further command has to add it to this list, or its answer stays in force
    // for the tests after it.
    for (const char *command :
        {"search", "getdeviceid", "revoke", "changeEmail", "sendNotification", "sendsf"})
        m_Server.setCommandAnswer(QString::fromLatin1(command), QByteArray());
    // Comes after the set-up so that a requestCount() of 0 in a test really means that the job
    // sent nothing.
    m_Server.clearRequests();

    m_Sender.reset(new CInvitationSender(m_DataBaseName));
    CSpaceEntry space;
    space.setSpaceID(cJobSpace);
    space.setSpaceName(QStringLiteral("Fotos"));
    space.setDepotType(2);
    space.setURL(QStringLiteral("h.example/qv/p/s"));
    space.setGlobalSpaceID(QStringLiteral("GSID1"));
    space.setSpacekey(QByteArray("space-key-77"));
    CInvitationSender::SSpaceAccess access;
    // The space is captured by value because the local variable is gone when init() returns, while
    // the sender calls this later. The entry is filled for an unknown ID too; only the return
    // value tells the caller whether it counts, as with space 12 in depotNotice().
    access.entry = [space](unsigned int id, CSpaceEntry &entry) {
        entry = space;
        return id == space.getSpaceID();
    };
    access.isWebDAV = [](unsigned int) { return false; };
    // The same size and success for each space ID, so no job in these tests can fail over the page
    // size.
    access.logPageSize = [](unsigned int, unsigned long long &size) {
        size = 2000;
        return true;
    };
    // Like the entry function, it writes the names first and lets the return value decide: true
    // for space 3, false for other IDs.
    access.invitationData = [](unsigned int id, QString &name, QString &globalID) {
        name = QStringLiteral("Fotos");
        globalID = QStringLiteral("GSID1");
        return id == cJobSpace;
    };
    m_Sender->setSpaceAccess(access);
}

// Gives the commands in the order of their arrival since init(). Requests without a command are
// left out too: getdeviceid, getkey, send becomes getdeviceid, send. Positions in this list
// therefore need not match those in m_Server.requests().
QStringList TstInvitationJobs::commands() const
{
    // Key fetches are the client's business, not the job's.
    QStringList list;
    for (const CFakeRegServer::SRequest &request : m_Server.requests()) {
        if (!request.command.isEmpty() && request.command != QLatin1String("getkey"))
            list << request.command;
    }
    return list;
}

// An empty search or deviceAnswer means that nothing is scripted and the server answers by itself;
// a search of "-" stands for a fault in place of an answer. The sent column lists the commands in
// order, and members holds the rows expected in tbl_user afterwards.
void TstInvitationJobs::sendInvitation_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QByteArray>("search");
    QTest::addColumn<QByteArray>("deviceAnswer");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("members");

    // The expected row reads space 3, anna, her server, the rights value 5 set on the member as
    // UserType, and UserStatus 2. The same status is expected when an address leads to an account.
    QTest::newRow("registered user") << "anna"
                                     << "" << QByteArray() << QByteArray()
                                     << QStringList {"getdeviceid", "send", "sendEmail"} << true
                                     << "Invitation for: anna sent successfully."
                                     << QStringList {"3|anna|QuorvexMaster|5|2"};
    // A negative ID in the device answer selects the text: -2 gives "is unknown", -10 in the next
    // row gives "has no active devices". In both cases the job ends after getdeviceid and leaves
    // no row.
    QTest::newRow("unknown invitee") << "nobody"
                                     << "" << QByteArray() << QByteArray("<id>-2</id>")
                                     << QStringList {"getdeviceid"} << false
                                     << "Invitation for: nobody is unknown." << QStringList();
    QTest::newRow("no active device")
        << "dora"
        << "" << QByteArray() << QByteArray("<id>-10</id>") << QStringList {"getdeviceid"} << false
        << "Invitation for: dora has no active devices." << QStringList();
    QTest::newRow("other failure") << "zed"
                                   << "" << QByteArray() << QByteArray() << QStringList {"getdeviceid"}
                                   << false << "Invitation for: zed failed." << QStringList();
    // The search turns the address into the user name carol, and from there the job goes on as for
    // a name. The report and the row therefore name carol and not the address.
    QTest::newRow("address of one account")
        << ""
        << "carol@example.org" << QByteArray("<hitcount>1</hitcount><username>carol</username>")
        << QByteArray() << QStringList {"search", "getdeviceid", "send", "sendEmail"} << true
        << "Invitation for: carol sent successfully." << QStringList {"3|carol|QuorvexMaster|5|2"};
    // Without an account there is no device to encrypt for: sendsf takes the place of getdeviceid
    // and send. The row is stored with an empty user name and UserStatus 1 where a known user gets
    // 2.
    QTest::newRow("address without account")
        << ""
        << "new@example.org" << QByteArray("<hitcount>0</hitcount>") << QByteArray()
        << QStringList {"search", "sendsf", "sendEmail"} << true
        << "Invitation for: new@example.org sent successfully." << QStringList {"3||QuorvexMaster|5|1"};
    // Two hits leave open whose account is meant, so the job stops after the search: nothing is
    // sent, nothing is stored, and the report has its own text.
    QTest::newRow("address of two accounts")
        << ""
        << "two@example.org" << QByteArray("<hitcount>2</hitcount>") << QByteArray() << QStringList {"search"}
        << false << "Invitation for: two@example.org failed. More than one user registered with this eMail"
        << QStringList();
    // A hit count that cannot be read as a number is expected to go the way of 0 hits, which is
    // why this row matches "address without account" in all but the address.
    QTest::newRow("count that is no number")
        << ""
        << "odd@example.org" << QByteArray("<hitcount>x</hitcount>") << QByteArray()
        << QStringList {"search", "sendsf", "sendEmail"} << true
        << "Invitation for: odd@example.org sent successfully." << QStringList {"3||QuorvexMaster|5|1"};
    // A search that brings no answer is not the same as one with 0 hits: the invitation fails and
    // no sendsf follows.
    QTest::newRow("search without answer")
        << ""
        << "lost@example.org" << QByteArray("-") << QByteArray() << QStringList {"search"} << false
        << "Invitation for: lost@example.org failed." << QStringList();
}

void TstInvitationJobs::sendInvitation()
{
    QFETCH(QString, user);
    QFETCH(QString, email);
    QFETCH(QByteArray, search);
    QFETCH(QByteArray, deviceAnswer);
    QFETCH(QStringList, sent);
    QFETCH(bool, success);
    QFETCH(QString, text);
    QFETCH(QStringList, members);
    // The fault is tied to the index of the next request, which is the search because an
    // invitation by address starts with it. Another request between this line and the job would
    // take the fault instead.
    if (search == "-")
        m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::e503);
    else if (!search.isEmpty())
        m_Server.setCommandAnswer(QStringLiteral("search"), search);
    if (!deviceAnswer.isEmpty())
        m_Server.setCommandAnswer(QStringLiteral("getdeviceid"), deviceAnswer);

    CInvitationData data(INV_TYPE_INVITE);
    data.setLocalSpaceID(cJobSpace);
    data.setGlobalSpaceID(QStringLiteral("GSID1"));
    data.setSpaceName(QStringLiteral("Fotos"));
    CMemberInviteDataWrapper member;
    member.setUserName(user);
    member.setEMail(email);
    member.setRights(CRightMap::ERightFlags(5));
    data.addMember(member);
    // The spy has to exist before the job is started: the job emits while it runs, and the counts
    // are read right after it returns, without an event loop.
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
    TestSupport::LogCapture log;
    m_Sender->jobSendInvitation(data);

    QCOMPARE(commands(), sent);
    const QList<SResult> results = resultsOf(spy);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.at(0).success, success);
    QCOMPARE(results.at(0).text, text);
    QCOMPARE(results.at(0).type, int(INV_TYPE_INVITE));
    // The announcement built from the result names the invitee's registration server.
    if (success)
        QCOMPARE(results.at(0).server, QStringLiteral("QuorvexMaster"));
    QCOMPARE(
        rows(QStringLiteral("SELECT SpaceID, UserName, RegServerName, UserType, UserStatus FROM tbl_user")),
        members);
    // The result has to carry the ID of the row written just now. The table was emptied in init()
    // and one member was invited, so the first ID is the right one.
    if (!members.isEmpty()) {
        const QStringList ids = rows(QStringLiteral("SELECT ID FROM tbl_user"));
        QCOMPARE(results.at(0).localUser, ids.value(0).toUInt());
    }
    // Expected in the failing rows as well as in the successful ones, so the end of the wizard
    // must not depend on the outcome.
    QVERIFY(log.contains(QStringLiteral("CONTROLLER END_WIZARD")));
    if (sent.contains(QStringLiteral("send"))) {
        // The copy for the device is the document, under the hash of the qualified name.
        const CFakeRegServer::SRequest request = m_Server.requests().value(m_Server.requestCount() - 2);
        // In the row by address the user column is empty and the name came out of the search, so
        // carol is put in here: the hash is taken over "carol::QuorvexMaster".
        const QString qualified
            = (user.isEmpty() ? QStringLiteral("carol") : user) + QStringLiteral("::QuorvexMaster");
        QString hash;
        CInvitationSender::getSpaceHash(QStringLiteral("GSID1"), qualified, hash);
        QCOMPARE(request.value(QStringLiteral("spacehash")), hash);
        // The request names the device it is meant for, for example 51 for anna. Decrypting with
        // that device's own pair shows that the message was encrypted with the matching key and
        // that the plain text is the document itself.
        const int device = request.value(QStringLiteral("id")).toInt();
        const QByteArray plain
            = m_Keys.value(device)->decrypt(request.value(QStringLiteral("message")).toUtf8());
        QVERIFY(plain.startsWith("-----BEGIN INVITATION DOCUMENT-----"));
    }
}

// An invitation without members sends nothing and reports nothing, but the end of the wizard is
// still logged.
void TstInvitationJobs::noInviteesSendsNothing()
{
    CInvitationData data(INV_TYPE_INVITE);
    data.setLocalSpaceID(cJobSpace);
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
    TestSupport::LogCapture log;
    m_Sender->jobSendInvitation(data);
    QVERIFY(commands().isEmpty());
    QCOMPARE(spy.count(), 0);
    QVERIFY(log.contains(QStringLiteral("CONTROLLER END_WIZARD")));
}

// The member is the account's own user, so neither a report nor a row in tbl_user is expected. The
// store-and-forward flag accounts for the closing sendfd, after the ordinary send to the existing
// device.
void TstInvitationJobs::ownInvitationWithStoreForward()
{
    CInvitationData data(INV_TYPE_INVITE);
    data.setLocalSpaceID(cJobSpace);
    data.setGlobalSpaceID(QStringLiteral("GSID1"));
    data.setIsOwnInvitation(true);
    data.setIsInviteStoreForwardFutureDevices(true);
    CMemberInviteDataWrapper member;
    member.setUserName(QStringLiteral("bob"));
    data.addMember(member);
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
    m_Sender->jobSendInvitation(data);
    QCOMPARE(commands(), QStringList({"getdeviceid", "send", "sendfd"}));
    QCOMPARE(m_Server.lastRequest().value(QStringLiteral("userid")), QStringLiteral("815"));
    QCOMPARE(spy.count(), 0);
    QVERIFY(rows(QStringLiteral("SELECT ID FROM tbl_user")).isEmpty());
}

void TstInvitationJobs::localAccountAsksNothing_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("text");
    // A local account has no device at a registration server: its own devices are not invited (they
    // join from the access file), and an invitee is told why no invitation went.
    QTest::newRow("own devices") << true << "bob"
                                 << ""
                                 << "";
    QTest::newRow("member by name")
        << false << "anna"
        << ""
        << "Invitation for: anna failed: a local account has no registration server.";
    QTest::newRow("member by address") << false << ""
                                       << "x@example.org"
                                       << "Invitation for: x@example.org failed: a local account has no "
                                          "registration server.";
}

// Runs the job while the account counts as local, and expects one failed report for a member and
// none for the own devices.
void TstInvitationJobs::localAccountAsksNothing()
{
    QFETCH(bool, own);
    QFETCH(QString, user);
    QFETCH(QString, email);
    QFETCH(QString, text);
    CInvitationData data(INV_TYPE_INVITE);
    data.setLocalSpaceID(cJobSpace);
    data.setGlobalSpaceID(QStringLiteral("GSID1"));
    data.setSpaceName(QStringLiteral("Fotos"));
    data.setIsOwnInvitation(own);
    data.setIsInviteOwnDevices(own);
    CMemberInviteDataWrapper member;
    member.setUserName(user);
    member.setEMail(email);
    member.setRights(CRightMap::ERightFlags(5));
    data.addMember(member);
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
    // Device ID 0 makes the account a local one. The setting is global to the process, so it is
    // put back right after the job and ahead of the checks: a failing QCOMPARE leaves the function
    // at once and would hand the local account on to the tests that follow.
    QV2GlobalData()->setRegServerDeviceID(0);
    m_Sender->jobSendInvitation(data);
    QV2GlobalData()->setRegServerDeviceID(InvTest::cDevice);

    // Asks the server's own count and not commands(), which leaves out key fetches: here not even
    // one of those may go out.
    QCOMPARE(m_Server.requestCount(), 0);
    QVERIFY(rows(QStringLiteral("SELECT ID FROM tbl_user")).isEmpty());
    const QList<SResult> results = resultsOf(spy);
    QCOMPARE(results.size(), own ? 0 : 1);
    if (!own) {
        QCOMPARE(results.at(0).success, false);
        QCOMPARE(results.at(0).text, text);
    }
}

// The answer column is scripted for revoke or for getdeviceid, depending on the revoke column. The
// recipient and ownSpace columns are only compared for a revocation, so the kick rows leave them
// empty.
void TstInvitationJobs::kickAndRevoke_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("revoke");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("ownSpace");
    QTest::addColumn<int>("reports");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    QTest::newRow("kick accepted") << "carol" << false << QByteArray() << ""
                                   << "" << 1 << true << "Kicking User: carol succeeded.";
    QTest::newRow("kick refused") << "carol" << false << QByteArray("<id>-1</id>") << ""
                                  << "" << 1 << false << "Kicking User: carol failed.";
    QTest::newRow("revocation accepted")
        << "carol" << true << QByteArray("<intresult>1</intresult>") << "carol::QuorvexMaster"
        << "false" << 1 << true << "Revoke invitation for User: carol succeeded.";
    // For a revocation 1 means done and 0 means refused, the other way round from changeEmail,
    // where 0 is the success. An answer without the element, as in the next row, counts like 0.
    QTest::newRow("revocation answered 0")
        << "carol" << true << QByteArray("<intresult>0</intresult>") << "carol::QuorvexMaster"
        << "false" << 1 << false
        << "Revoke invitation for: carol failed. Invitation might be already downloaded. Please kick the "
           "user after he "
           "appears in the space!";
    QTest::newRow("revocation without result")
        << "carol" << true << QByteArray("<nothing/>") << "carol::QuorvexMaster"
        << "false" << 1 << false
        << "Revoke invitation for: carol failed. Invitation might be already "
           "downloaded. Please kick the user after he appears in the space!";
    // An address goes to the server as it is. The member has a registration server set here too,
    // but "::QuorvexMaster" is only appended to a user name.
    QTest::newRow("revocation of an address")
        << "x@example.org" << true << QByteArray("<intresult>1</intresult>") << "x@example.org"
        << "false" << 1 << true << "Revoke invitation for User: x@example.org succeeded.";
    // Revoking the own user sends ownspace "true" and stays silent: the answer 0 would be a
    // failure for another member, yet no report is expected.
    QTest::newRow("revocation for the own space")
        << "bob" << true << QByteArray("<intresult>0</intresult>") << "bob::QuorvexMaster"
        << "true" << 0 << false << "";
}

void TstInvitationJobs::kickAndRevoke()
{
    QFETCH(QString, name);
    QFETCH(bool, revoke);
    QFETCH(QByteArray, answer);
    QFETCH(QString, recipient);
    QFETCH(QString, ownSpace);
    QFETCH(int, reports);
    QFETCH(bool, success);
    QFETCH(QString, text);
    if (!answer.isEmpty())
        m_Server.setCommandAnswer(revoke ? QStringLiteral("revoke") : QStringLiteral("getdeviceid"), answer);
    // Revocations use the kick type as well; the second argument of the job tells the two apart,
    // and the report carries INV_TYPE_KICK in both cases.
    CInvitationData data(INV_TYPE_KICK);
    data.setLocalSpaceID(cJobSpace);
    data.setGlobalSpaceID(QStringLiteral("GSID1"));
    data.setSpaceName(QStringLiteral("Fotos"));
    CMemberInviteDataWrapper member;
    member.setUserName(name);
    member.setRegServerName(QStringLiteral("QuorvexMaster"));
    // No row of tbl_user has this ID. It is only passed through the job into the result, where it
    // is compared again below.
    member.setLocalUserID(17);
    data.addMember(member);
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
    m_Sender->jobSendUserKicked(data, revoke);

    if (revoke) {
        QCOMPARE(commands(), QStringList({"revoke"}));
        QCOMPARE(m_Server.lastRequest().value(QStringLiteral("emailoruser")), recipient);
        QCOMPARE(m_Server.lastRequest().value(QStringLiteral("ownspace")), ownSpace);
        // The hash has to be taken over the same recipient text that is sent, qualified for a user
        // name and bare for an address, so it is computed from the recipient column.
        QString hash;
        CInvitationSender::getSpaceHash(QStringLiteral("GSID1"), recipient, hash);
        QCOMPARE(m_Server.lastRequest().value(QStringLiteral("spacehash")), hash);
    }
    const QList<SResult> results = resultsOf(spy);
    QCOMPARE(results.size(), reports);
    if (reports) {
        QCOMPARE(results.at(0).success, success);
        QCOMPARE(results.at(0).type, int(INV_TYPE_KICK));
        QCOMPARE(results.at(0).text, text);
        QCOMPARE(results.at(0).user, name);
        QCOMPARE(results.at(0).localUser, 17u);
    }
}

// The job is tried with no member as a kick and with two members as a revocation. Both calls must
// end without a request and without a report, so a kick never picks one out of several members.
void TstInvitationJobs::kickNeedsExactlyOneMember()
{
    CInvitationData data(INV_TYPE_KICK);
    data.setLocalSpaceID(cJobSpace);
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
    m_Sender->jobSendUserKicked(data, false);
    CMemberInviteDataWrapper first, second;
    first.setUserName(QStringLiteral("anna"));
    second.setUserName(QStringLiteral("carol"));
    data.addMember(first);
    data.addMember(second);
    m_Sender->jobSendUserKicked(data, true);
    QVERIFY(commands().isEmpty());
    QCOMPARE(spy.count(), 0);
}

void TstInvitationJobs::localAccountKicksQuietly_data()
{
    // A local account removes a member with no registration server: no notice and no revocation
    // goes there, and the removal is reported so that the space's own log carries it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("revoke");
    QTest::addColumn<int>("reports");
    QTest::addColumn<QString>("text");
    QTest::newRow("kick") << "carol" << false << 1 << "Kicking User: carol succeeded.";
    QTest::newRow("revocation") << "carol" << true << 1 << "Revoke invitation for User: carol succeeded.";
    QTest::newRow("revocation of an address")
        << "x@example.org" << true << 1 << "Revoke invitation for User: x@example.org succeeded.";
    QTest::newRow("revocation for the own space") << "bob" << true << 0 << "";
}

// The counterpart of kickAndRevoke() for a local account: with no server to refuse, the removal of
// another member is always reported as a success, and only the own space stays silent.
void TstInvitationJobs::localAccountKicksQuietly()
{
    QFETCH(QString, name);
    QFETCH(bool, revoke);
    QFETCH(int, reports);
    QFETCH(QString, text);
    CInvitationData data(INV_TYPE_KICK);
    data.setLocalSpaceID(cJobSpace);
    data.setGlobalSpaceID(QStringLiteral("GSID1"));
    data.setSpaceName(QStringLiteral("Fotos"));
    CMemberInviteDataWrapper member;
    member.setUserName(name);
    member.setRegServerName(QStringLiteral("QuorvexMaster"));
    member.setLocalUserID(17);
    data.addMember(member);
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
    // Local only for the duration of the job and restored before the checks, because a failing
    // check returns early and the setting belongs to the whole process.
    QV2GlobalData()->setRegServerDeviceID(0);
    m_Sender->jobSendUserKicked(data, revoke);
    QV2GlobalData()->setRegServerDeviceID(InvTest::cDevice);

    QCOMPARE(m_Server.requestCount(), 0);
    const QList<SResult> results = resultsOf(spy);
    QCOMPARE(results.size(), reports);
    if (reports) {
        QCOMPARE(results.at(0).success, true);
        QCOMPARE(results.at(0).type, int(INV_TYPE_KICK));
        QCOMPARE(results.at(0).text, text);
        QCOMPARE(results.at(0).user, name);
        QCOMPARE(results.at(0).localUser, 17u);
    }
}

void TstInvitationJobs::localAccountSendsNothing_data()
{
    // Every notice and answer of a local account: none goes to a registration server (it has no
    // device there), and none is reported as a failed sending the person would be shown.
    QTest::addColumn<QString>("job");
    // The number of doEmailChangeResult emissions. Only the address change itself answers its
    // caller, with one result; announcing the change gives none.
    QTest::addColumn<int>("emailResults");
    QTest::newRow("depot data changed") << "depot" << 0;
    QTest::newRow("space deleted") << "space deleted" << 0;
    QTest::newRow("invitation refused") << "refusal" << 0;
    QTest::newRow("e-mail address changed") << "e-mail" << 1;
    QTest::newRow("e-mail change announced") << "e-mail notice" << 0;
    QTest::newRow("member removed") << "kick" << 0;
}

void TstInvitationJobs::localAccountSendsNothing()
{
    QFETCH(QString, job);
    QFETCH(int, emailResults);
    // The depot job looks member 7 up in this table. Without the row it would report a failure
    // because the member is not found, and the test would no longer be about the local account.
    QVERIFY(InvTest::exec(admin(),
        QStringLiteral("INSERT INTO tbl_user (ID, SpaceID, UserName, RegServerName, UserType, "
                       "UserStatus) VALUES (7, 3, 'carol', 'QuorvexMaster', 7, 4)")));
    QSignalSpy results(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
    QSignalSpy emailChanges(m_Sender.get(), &CInvitationSender::doEmailChangeResult);
    QV2GlobalData()->setRegServerDeviceID(0);
    QVERIFY(QV2GlobalData()->isLocalAccount());
    auto *info = new InvitationInfo;
    // Adds one hold for the job, next to the one the test keeps, so the count is 2 at this point.
    // Only jobRefuseInvitation() gives its hold back; the other jobs never see this record.
    info->onEmitting(1);
    info->globalSpaceID = QStringLiteral("GSID1");
    info->inviterName = QStringLiteral("anna");
    info->inviterRegServer = QStringLiteral("QuorvexMaster");
    CInvitationData kick(INV_TYPE_KICK);
    kick.setLocalSpaceID(cJobSpace);
    kick.setGlobalSpaceID(QStringLiteral("GSID1"));
    CMemberInviteDataWrapper member;
    member.setUserName(QStringLiteral("carol"));
    member.setRegServerName(QStringLiteral("QuorvexMaster"));
    member.setLocalUserID(7);
    kick.addMember(member);
    // The data rows name the job to run; the last branch takes the remaining name, "kick".
    if (job == QLatin1String("depot"))
        m_Sender->jobSendDepotDataChanged(7, cJobSpace, 4, QStringLiteral("dav.example/s"),
            QStringLiteral("du"), QStringLiteral("depot-pw-9"), CNetworkSettings::TAuthentication(1), 500);
    else if (job == QLatin1String("space deleted"))
        m_Sender->jobSendSpaceDeleted(QStringLiteral("carol::QuorvexMaster"), cJobSpace,
            QStringLiteral("Fotos"), QStringLiteral("GSID1"));
    else if (job == QLatin1String("refusal"))
        m_Sender->jobRefuseInvitation(info);
    else if (job == QLatin1String("e-mail"))
        m_Sender->jobNewEmailInThread(QStringLiteral("new@example.org"));
    else if (job == QLatin1String("e-mail notice"))
        m_Sender->notifyEMailChange(QStringLiteral("new@example.org"));
    else
        m_Sender->jobSendUserKicked(kick, false);
    // Restored before the first check below, so that a failure here does not leave the following
    // tests with a local account.
    QV2GlobalData()->setRegServerDeviceID(InvTest::cDevice);

    QCOMPARE(m_Server.requestCount(), 0);
    // A job may stay silent or report a success; what must not come is a failed result. The loop
    // accepts an empty list for that reason.
    for (const SResult &result : resultsOf(results))
        QVERIFY2(result.success, qPrintable(result.text));
    QCOMPARE(emailChanges.count(), emailResults);
    // The address was not changed, and the caller learns it through -1, the same value as for a
    // server answer without a result.
    if (emailResults)
        QCOMPARE(emailChanges.first().at(0).toInt(), -1);
    // The refused invitation's record is let go all the same (the test holds it once more).
    QCOMPARE(info->getConnectionCount(), job == QLatin1String("refusal") ? 1 : 2);
    // Where no refusal ran, the hold added for the job is still open and is given back here. The
    // last call then gives up the test's own hold.
    if (job != QLatin1String("refusal"))
        IGuardedEmit::deleteEvent(info);
    IGuardedEmit::deleteEvent(info);
}

// The numbers are written as 3u and 7u because the type streamed into a row has to match the
// column's type exactly, here unsigned int.
void TstInvitationJobs::depotNotice_data()
{
    QTest::addColumn<unsigned int>("space");
    QTest::addColumn<unsigned int>("member");
    QTest::addColumn<QByteArray>("deviceAnswer");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    QTest::newRow("accepted") << 3u << 7u << QByteArray() << QStringList {"getdeviceid", "send"} << true
                              << "Sending Depot Data to User: carol succeeded.";
    QTest::newRow("refused") << 3u << 7u << QByteArray("<id>-1</id>") << QStringList {"getdeviceid"} << false
                             << "Sending Depot Data to User: carol failed.";
    // Nobody was told: never reported as done.
    QTest::newRow("member not found")
        << 3u << 99u << QByteArray() << QStringList() << false << "Sending Depot Data to User:  failed.";
    // The sender's space access returns false for 12, so the job ends before it asks for a device.
    // The two spaces in the text come from the empty user name, as in the row above.
    QTest::newRow("space unknown") << 12u << 7u << QByteArray() << QStringList() << false
                                   << "Sending Depot Data to User:  failed.";
}

void TstInvitationJobs::depotNotice()
{
    QFETCH(unsigned int, space);
    QFETCH(unsigned int, member);
    QFETCH(QByteArray, deviceAnswer);
    QFETCH(QStringList, sent);
    QFETCH(bool, success);
    QFETCH(QString, text);
    QVERIFY(InvTest::exec(admin(),
        QStringLiteral("INSERT INTO tbl_user (ID, SpaceID, UserName, RegServerName, UserType, "
                       "UserStatus) VALUES (7, 3, 'carol', 'QuorvexMaster', 7, 4)")));
    if (!deviceAnswer.isEmpty())
        m_Server.setCommandAnswer(QStringLiteral("getdeviceid"), deviceAnswer);
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
    m_Sender->jobSendDepotDataChanged(member, space, 4, QStringLiteral("dav.example/s"), QStringLiteral("du"),
        QStringLiteral("depot-pw-9"), CNetworkSettings::TAuthentication(1), 500);
    QCOMPARE(commands(), sent);
    const QList<SResult> results = resultsOf(spy);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.at(0).success, success);
    QCOMPARE(results.at(0).type, int(INV_TYPE_DEPOT_CHANGED));
    QCOMPARE(results.at(0).text, text);
    // The member ID is reported back as it was asked for, even when no such member exists: the row
    // with 99 expects 99.
    QCOMPARE(results.at(0).localUser, member);
    if (sent.contains(QStringLiteral("send"))) {
        QString hash;
        // The bare user name goes into this hash.
        CInvitationSender::getSpaceHash(QStringLiteral("GSID1"), QStringLiteral("carol"), hash);
        QCOMPARE(m_Server.lastRequest().value(QStringLiteral("spacehash")), hash);
        QCOMPARE(results.at(0).server, QStringLiteral("QuorvexMaster"));
    }
}

// The job runs once per member, and each copy goes under a hash of its own because the member's
// qualified name is part of it.
void TstInvitationJobs::spaceDeletedToEachMember()
{
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
    for (const char *member : {"anna::QuorvexMaster", "carol::QuorvexMaster", "bob::QuorvexMaster"})
        m_Sender->jobSendSpaceDeleted(
            QString::fromLatin1(member), cJobSpace, QStringLiteral("Fotos"), QStringLiteral("GSID1"));
    QStringList hashes;
    for (const CFakeRegServer::SRequest &request : m_Server.requests()) {
        if (request.command == QLatin1String("send"))
            hashes << request.value(QStringLiteral("spacehash"));
    }
    QCOMPARE(hashes.size(), 3);
    // The set drops duplicates, so three entries prove three different hashes. With a hash over
    // the space alone, the size would be 1.
    QCOMPARE(QSet<QString>(hashes.begin(), hashes.end()).size(), 3);
    QCOMPARE(spy.count(), 0);
}

// The refusal goes back to the inviter: the device asked for and the name in the hash are those of
// anna, not of the account that refuses.
void TstInvitationJobs::refuseInvitation()
{
    auto *info = new InvitationInfo;
    // The record is counted. This adds the hold the job gives back, so 1 is left after the job,
    // the test's own, which deleteEvent() then releases.
    info->onEmitting(1);
    info->spaceName = QStringLiteral("Fotos");
    info->globalSpaceID = QStringLiteral("GSID1");
    info->inviterName = QStringLiteral("anna");
    info->inviterRegServer = QStringLiteral("QuorvexMaster");
    m_Sender->jobRefuseInvitation(info);
    QCOMPARE(commands(), QStringList({"getdeviceid", "send"}));
    QString hash;
    CInvitationSender::getSpaceHash(QStringLiteral("GSID1"), QStringLiteral("anna::QuorvexMaster"), hash);
    QCOMPARE(m_Server.lastRequest().value(QStringLiteral("spacehash")), hash);
    QCOMPARE(info->getConnectionCount(), 1);
    IGuardedEmit::deleteEvent(info);
}

void TstInvitationJobs::putOnHoldAndDelete()
{
    unsigned int id = 0;
    // The row starts with a fixed time long past. The job writes a time the test cannot know in
    // advance, so the check further down only asks that the old value is gone.
    QVERIFY(m_Api->insertInvitation(5, QStringLiteral("QuorvexMaster"), QStringLiteral("<x/>"), 1,
        QStringLiteral("Fotos"), QStringLiteral("anna"), QStringLiteral("GSID1"),
        QDateTime(QDate(2011, 3, 4), QTime(10, 0), Qt::UTC), id));

    auto *info = new InvitationInfo;
    info->onEmitting(1);
    info->invitationID = id;
    m_Sender->jobPutOnHoldInvitation(info);
    QCOMPARE(info->getConnectionCount(), 1);
    QVERIFY(rows(QStringLiteral("SELECT PutOnHold FROM tbl_invitation")).value(0)
        != QStringLiteral("2011-03-04T10:00:00.000"));

    // A row that is not there: logged, and the record is still let go.
    TestSupport::LogCapture log;
    // The first call has used up its hold, so the second one needs a new one; otherwise the job
    // would give back the test's own hold and the record could not be read afterwards.
    info->onEmitting(1);
    // The table holds a single row, so an ID 100 higher matches none and the update has to fail.
    info->invitationID = id + 100;
    m_Sender->jobPutOnHoldInvitation(info);
    QCOMPARE(info->getConnectionCount(), 1);
    QVERIFY(log.contains(QStringLiteral("updateInvitationSetPutOnHold failed.")));
    IGuardedEmit::deleteEvent(info);

    m_Sender->jobDeleteInvitation(id);
    QVERIFY(rows(QStringLiteral("SELECT ID FROM tbl_invitation")).isEmpty());
    // Cleared so that the message looked for below can only come from the second deletion, which
    // no longer finds the row.
    log.clear();
    m_Sender->jobDeleteInvitation(id);
    QVERIFY(log.contains(QStringLiteral("deleteInvitation failed.")));
}

// Of the three answers only 0 counts as changed, and only then does the sender go on to announce
// the new address with getdeviceid and notify. Another number is passed on as it is, and a missing
// one becomes -1.
void TstInvitationJobs::emailChange_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("changed") << QByteArray("<intresult>0</intresult>") << 0
                             << QStringList {"changeEmail", "getdeviceid", "notify"};
    QTest::newRow("refused") << QByteArray("<intresult>3</intresult>") << 3 << QStringList {"changeEmail"};
    QTest::newRow("no result") << QByteArray("<none/>") << -1 << QStringList {"changeEmail"};
}

void TstInvitationJobs::emailChange()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(QStringList, sent);
    m_Server.setCommandAnswer(QStringLiteral("changeEmail"), answer);
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doEmailChangeResult);
    m_Sender->jobNewEmailInThread(QStringLiteral("new@example.org"));
    QCOMPARE(commands(), sent);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), result);
    if (result == 0) {
        // The announcement ends with notify, so the index picks the request just before the last
        // one. It must name the account's own user, bob.
        const CFakeRegServer::SRequest request = m_Server.requests().value(m_Server.requestCount() - 2);
        QCOMPARE(request.value(QStringLiteral("username")), QStringLiteral("bob"));
    }
}

// Stores a waiting mail and returns its row ID, or 0 if the insert sets none. Receivers are
// separated by semicolons, either as user::server or as a mail address.
unsigned int TstInvitationJobs::notificationRow(const QString &receivers)
{
    CDBNotificationMessageEntry entry;
    entry.setSpaceID(cJobSpace);
    entry.setFileID(0);
    entry.setVersionID(0);
    // Type 1 and status 0 are the state a row keeps while the mail is unsent; the tests with
    // refused answers expect exactly "1|0" afterwards.
    entry.setType(1);
    entry.setStatus(0);
    entry.setCreated(QDateTime::currentDateTimeUtc());
    entry.setSubject(QStringLiteral("Neu"));
    entry.setMessageText(QStringLiteral("Hallo"));
    entry.setReceivers(receivers);
    unsigned int id = 0;
    m_Api->insertNotificationMessageEntry(entry, id);
    return id;
}

// The row is deleted once the server has given a readable answer, even one that reports a failure.
// It stays when no answer came or when the wrong row was asked for, so that a new attempt is
// possible.
void TstInvitationJobs::notificationEMail_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("fault");
    QTest::addColumn<bool>("knownRow");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rowsLeft");
    QTest::newRow("row missing")
        << QByteArray() << false << false << -1
        << "Zugriff auf Versand-Datensatz nicht moeglich! Bitte versuchen Sie es erneut!" << 1;
    QTest::newRow("no answer")
        << QByteArray() << true << true << -1
        << "Beim Versand der Benachrichtigung trat ein Fehler auf! Bitte versuchen Sie es erneut!" << 1;
    QTest::newRow("sent") << QByteArray("<intresult>0</intresult><failurelist></failurelist>") << false
                          << true << 0
                          << "Benachrichtigung an anna,x@y.org,eve::Other erfolgreich verschickt!" << 0;
    // The text names only the receivers from the failure list, and the row is deleted although one
    // of them was not reached.
    QTest::newRow("some not reached")
        << QByteArray("<intresult>-2</intresult><failurelist>x@y.org</failurelist>") << false << true << -2
        << "Benachrichtigung konnte an x@y.org nicht verschickt werden!" << 0;
    QTest::newRow("quota") << QByteArray("<intresult>-8</intresult>") << false << true << -8
                           << "Ihr taegliches Mail-Kontingent ist ueberschritten!" << 0;
    // A status without a text of its own is passed on with an empty text, and the row is deleted
    // all the same.
    QTest::newRow("other status") << QByteArray("<intresult>5</intresult>") << false << true << 5 << "" << 0;
}

void TstInvitationJobs::notificationEMail()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, fault);
    QFETCH(bool, knownRow);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, rowsLeft);
    const unsigned int id = notificationRow(QStringLiteral("anna::QuorvexMaster;x@y.org;eve::Other"));
    if (!answer.isEmpty())
        m_Server.setCommandAnswer(QStringLiteral("sendNotification"), answer);
    // Hits the next request, which is the sendNotification itself because the job sends nothing
    // before it.
    if (fault)
        m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::eEmpty);
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendNotificationResult);
    // In the "row missing" case the job gets an ID 50 higher than the only row. That is why one
    // row is left at the end and no command is sent.
    m_Sender->jobSendNotificationEMail(cJobSpace, knownRow ? id : id + 50);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), code);
    QCOMPARE(spy.at(0).at(1).toString(), text);
    QCOMPARE(commands(), knownRow ? QStringList {"sendNotification"} : QStringList());
    QCOMPARE(rows(QStringLiteral("SELECT ID FROM tbl_notificationmessage")).size(), rowsLeft);
    // The server gets the list as it was stored, with server names and semicolons; the shortened
    // form is only for the text shown to the user.
    if (knownRow)
        QCOMPARE(m_Server.lastRequest().value(QStringLiteral("recievers")),
            QStringLiteral("anna::QuorvexMaster;x@y.org;eve::Other"));
}

void TstInvitationJobs::notificationReplyNotXMLKeepsTheRow()
{
    CNotificationAnswer client;
    // The bare ampersand makes this malformed XML, although a plain text search would find status
    // 0 in it. It must not be taken as a mail sent.
    client.answer = QStringLiteral("<quorvex><status>0</status><failurelist>a&b</failurelist></quorvex>");
    m_Sender->setRegServerCom(&client);
    const unsigned int id = notificationRow(QStringLiteral("x@y.org"));
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendNotificationResult);
    m_Sender->jobSendNotificationEMail(cJobSpace, id);
    QCOMPARE(spy.count(), 1);
    // Code 1 with an empty text is neither the success 0 nor one of the negative codes that come
    // with a message.
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), QString());
    // The mail is not lost: the row waits for the collector (type 1, status 0 as stored).
    QCOMPARE(rows(QStringLiteral("SELECT Type, Status FROM tbl_notificationmessage")), QStringList({"1|0"}));
    // The client lives on this function's stack while the sender stays until the next init(), so
    // the sender must let go of the pointer here.
    m_Sender->setRegServerCom(nullptr);
}

void TstInvitationJobs::hostileAnswerRefused_data()
{
    // A server's answer out of the XML bounds is refused (logged) before it is read: the search
    // finds no account, and the notification mail counts as not sent.
    QTest::addColumn<bool>("search");
    QTest::addColumn<QString>("form");
    // Each form is tried on both readers, the search and the notification, which makes eight rows.
    for (const char *form : {"deep nesting", "attribute flood", "element flood", "internal subset"}) {
        QTest::newRow(qPrintable(QStringLiteral("search, %1").arg(QLatin1String(form))))
            << true << QString::fromLatin1(form);
        QTest::newRow(qPrintable(QStringLiteral("notification, %1").arg(QLatin1String(form))))
            << false << QString::fromLatin1(form);
    }
}

// Each answer holds everything needed for a success, so a reader that skipped the check of the
// form would store mallory as a member or delete the mail. The test looks at those effects and
// then for the refusal in the log.
void TstInvitationJobs::hostileAnswerRefused()
{
    QFETCH(bool, search);
    QFETCH(QString, form);
    CHostileAnswer client;
    client.answer = hostileAnswer(form);
    m_Sender->setRegServerCom(&client);
    TestSupport::LogCapture log;
    if (search) {
        CInvitationData data(INV_TYPE_INVITE);
        data.setLocalSpaceID(cJobSpace);
        data.setGlobalSpaceID(QStringLiteral("GSID1"));
        data.setSpaceName(QStringLiteral("Fotos"));
        CMemberInviteDataWrapper member;
        member.setEMail(QStringLiteral("x@example.org"));
        member.setRights(CRightMap::ERightFlags(5));
        data.addMember(member);
        QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
        m_Sender->jobSendInvitation(data);
        // Done before the checks, because a failing one returns at once and destroys the client
        // while the sender still exists.
        m_Sender->setRegServerCom(nullptr);
        // The search is the only call: the job neither asks for devices of the name in the answer
        // nor sends an invitation to the address.
        QCOMPARE(client.calls, QStringList({"search"}));
        const QList<SResult> results = resultsOf(spy);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).success, false);
        // The same text as for a search without an answer, so a refused answer is not mistaken for
        // 0 hits, which would lead to an invitation by mail.
        QCOMPARE(results.at(0).text, QStringLiteral("Invitation for: x@example.org failed."));
        QVERIFY(rows(QStringLiteral("SELECT ID FROM tbl_user")).isEmpty());
    } else {
        const unsigned int id = notificationRow(QStringLiteral("x@y.org"));
        QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendNotificationResult);
        m_Sender->jobSendNotificationEMail(cJobSpace, id);
        m_Sender->setRegServerCom(nullptr);
        QCOMPARE(spy.count(), 1);
        // The same outcome as for a reply that is not XML: code 1, and the row below keeps its
        // type and status.
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        QCOMPARE(
            rows(QStringLiteral("SELECT Type, Status FROM tbl_notificationmessage")), QStringList({"1|0"}));
    }
    QVERIFY2(log.contains(QStringLiteral("answer refused")), qPrintable(log.text()));
}

void TstInvitationJobs::stoppingSenderSkipsLockingJobs()
{
    // After this the three jobs below must return without a request and without a report. The
    // member list holds exactly one entry, so the kick cannot end early over the number of
    // members. The next init() builds a new sender.
    m_Sender->onTermination();
    QSignalSpy spy(m_Sender.get(), &CInvitationSender::doSendInvitationResult);
    CInvitationData data(INV_TYPE_KICK);
    CMemberInviteDataWrapper member;
    member.setUserName(QStringLiteral("carol"));
    data.addMember(member);
    m_Sender->jobSendUserKicked(data, false);
    m_Sender->jobSendSpaceDeleted(
        QStringLiteral("anna::QuorvexMaster"), cJobSpace, QStringLiteral("F"), QStringLiteral("G"));
    m_Sender->jobSendInvitation(data);
    QVERIFY(commands().isEmpty());
    QCOMPARE(spy.count(), 0);
}

// Runs three jobs that handle secrets while the log is captured: an encrypted invitation with a
// password, a depot change with the depot password, and an address change.
void TstInvitationJobs::noSecretInTheLog()
{
    TestSupport::LogCapture log;
    CInvitationData data(INV_TYPE_INVITE_ENCRYPTED);
    data.setLocalSpaceID(cJobSpace);
    data.setGlobalSpaceID(QStringLiteral("GSID1"));
    data.setPassword(QStringLiteral("invitation-pw-5"));
    CMemberInviteDataWrapper member;
    member.setUserName(QStringLiteral("anna"));
    data.addMember(member);
    m_Sender->jobSendInvitation(data);
    QVERIFY(InvTest::exec(admin(),
        QStringLiteral("INSERT INTO tbl_user (ID, SpaceID, UserName, RegServerName, UserType, "
                       "UserStatus) VALUES (7, 3, 'carol', 'QuorvexMaster', 7, 4)")));
    m_Sender->jobSendDepotDataChanged(7, cJobSpace, 4, QStringLiteral("dav.example/s"), QStringLiteral("du"),
        QStringLiteral("depot-pw-9"), CNetworkSettings::TAuthentication(1), 500);
    m_Sender->jobNewEmailInThread(QStringLiteral("new@example.org"));
    // Makes sure the jobs really got as far as sending and that the log has lines in it; in an
    // empty log the search for secrets would succeed without proving a thing.
    QVERIFY(commands().contains(QStringLiteral("send")));
    QVERIFY(!log.lines().isEmpty());
    // Besides the two passwords from above, the list holds the space key set in init(), the
    // account's password hashes and the opening words of the document, which would show that its
    // plain text was logged.
    for (const QString &secret : {QStringLiteral("invitation-pw-5"), QStringLiteral("depot-pw-9"),
             QStringLiteral("space-key-77"), QString::fromLatin1(InvTest::cPasswordMD5),
             QString::fromLatin1(InvTest::cPasswordSHA256), QStringLiteral("BEGIN INVITATION DOCUMENT")})
        QVERIFY2(!log.contains(secret), qPrintable(secret));
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TstInvitationJobs)
#include "tst_invitationjobs.moc"
