// The receiver: a space created on a hosting service from a worker thread (its
// result table), and the synchronous message poll that stores a received
// invitation and deletes it on the server.

#include "InvitationSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "RegServerCom/CHosting.h"
#include "RegServerCom/CInvitationSender.h"
#include "RegServerCom/CReciever.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CStaticDataCrypter.h"
#include "cryptography/keystore/KVLM.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CInvitationEntry.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Passed to the InvTest helpers, through admin(), for all direct SQL here: emptying the invitation
// table, reading rows back, and creating and dropping the database.
const char cRecAdmin[] = "invrec-admin";
// The time every receiver from receiver() believes it is. A document without INVITATIONDATE is
// stored with it, so poll_data() can expect 2012-06-01T08:00:00 exactly.
const QDateTime cRecClock(QDate(2012, 6, 1), QTime(8, 0), Qt::UTC);

// Wraps the elements with the sender's own document builder, so the receiver is fed the form the
// sender produces. The result is Latin-1: a character outside that set would be lost in
// toLatin1().
QByteArray recDocument(const QString &elements)
{
    return CInvitationSender::invitationDocument(QStringLiteral("<?xml version=\"1.0\"?>") + elements)
        .toLatin1();
}

// Builds an invitation with its key data nested in Keydata. recInvitation(10, "00ff"), for
// example, gives Command 10 and SpaceKey 00ff from anna::OtherReg for GSID5. The poll splits that
// user at "::" into the inviter anna and the registration server OtherReg.
QByteArray recInvitation(int command, const QString &key, const QString &globalID = QStringLiteral("GSID5"),
    const QString &user = QStringLiteral("anna::OtherReg"))
{
    // The user and the command are filled in one after the other, the global id and the key
    // together in the last arg(). A percent sign in the global id is therefore not taken for a
    // placeholder of the key.
    return recDocument(
        QStringLiteral("<UserName>%1</UserName><SpaceTitle>Fotos</SpaceTitle><Command>%2</Command>"
                       "<INVITATIONDATE>2011-03-04T17:05:09Z</INVITATIONDATE><Keydata><GlobalSpaceID>%3"
                       "</GlobalSpaceID><SpaceKey>%4</SpaceKey><SpaceVersion>1000</SpaceVersion></Keydata>")
            .arg(user)
            .arg(command)
            .arg(globalID, key));
}

} // namespace

// Two fake servers play the two remote sides: m_Server answers the message poll and the media
// request, m_Hosting answers space creation and statistics. Both live for the whole run, as does
// the database, so what one test leaves in them reaches the next unless init() clears it.
class TstReceiver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void spaceCreation_data();
    void spaceCreation();
    void resetClearsTheOutcome();
    void poll_data();
    void poll();
    void pollWithoutMessage();
    void pollAnswerNotXMLDeletesNothing();
    void pollInterval_data();
    void pollInterval();
    void statistics();
    void mediaUpdate();

private:
    QString admin() const { return QString::fromLatin1(cRecAdmin); }
    QStringList rows(const QString &statement) const { return InvTest::rows(admin(), statement); }
    std::unique_ptr<CReciever> receiver();

    TestDatabase::ShortTempDir m_Home;
    CFakeRegServer m_Server;
    CFakeRegServer m_Hosting;
    QString m_DataBaseName;
};

// A QVERIFY that fails here ends the function, and Qt Test then runs none of the tests. The
// database name carries the process id, so that runs side by side on one server don't share
// tables.
void TstReceiver::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    m_Hosting.setServerKeyName(QStringLiteral("hostA"));
    QVERIFY(InvTest::prepareAccount(m_Home, m_Server));
    QVERIFY(m_Hosting.start());
    m_Hosting.setHostingServerName("hostA");
    m_DataBaseName = QStringLiteral("qvt_invrec_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(InvTest::createDataBase(admin(), m_DataBaseName));
}

void TstReceiver::cleanupTestCase()
{
    InvTest::dropDataBase(admin(), m_DataBaseName);
}

// Qt Test calls this before each data row, not just before each test function, so the rows of
// poll() also start with an empty table and an empty message queue.
void TstReceiver::init()
{
    QVERIFY(InvTest::exec(admin(), QStringLiteral("DELETE FROM tbl_invitation")));
    m_Server.clearMessages(int(InvTest::cDevice));
    m_Server.setMessageSteering(QByteArray());
    m_Server.clearRequests();
    m_Hosting.clearRequests();
    // spaceCreation() sets this answer just for rows that carry one; without the reset, an earlier
    // row's answer would still be set for them.
    m_Hosting.setCommandAnswer(QStringLiteral("newspace"), QByteArray());
}

// A new receiver for each test, on the test database and with the fixed clock. A test that needs a
// scripted client builds its own CReciever instead, as pollAnswerNotXMLDeletesNothing() does.
std::unique_ptr<CReciever> TstReceiver::receiver()
{
    std::unique_ptr<CReciever> made(new CReciever(nullptr, QString()));
    made->setDataBaseName(m_DataBaseName);
    made->setClock([] { return cRecClock; });
    return made;
}

// errorCode selects how the hosting server behaves: empty uses the row's answer, "stall" makes the
// request hang, and other values are sent as an error with that code. The remaining columns are
// the fields expected in CThreadedReceiver after the thread has ended.
void TstReceiver::spaceCreation_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("errorText");
    QTest::newRow("created, first url taken")
        << QByteArray("<intresult>0</intresult><spaceurl>h.example/p/s1</spaceurl><spaceurl>other</spaceurl>")
        << "" << true << "h.example/p/s1"
        << "";
    // A result of 0 is not enough for success: without a usable URL m_Success stays false. The
    // error text stays empty too, so a caller can't rely on the text alone to notice the failure.
    QTest::newRow("empty url") << QByteArray("<intresult>0</intresult><spaceurl></spaceurl>") << "" << false
                               << ""
                               << "";
    QTest::newRow("no url") << QByteArray("<intresult>0</intresult>") << "" << false << ""
                            << "";
    // The texts are compared word for word, so a change of wording in the program has to be
    // repeated here. -24956 yields the same text as a server that doesn't answer at all.
    const QList<QPair<QString, QString>> codes {{"-24950", "Repository not found."},
        {"-24951", "Contract number incorrect."}, {"-24952", "Password incorrect."},
        {"-24953", "No active Host-Server found. Please contact the provider."},
        {"-24954", "Device not found."}, {"-24955", "Please update your Quorvex Client version."},
        {"-24957", "You are not allowed to create a space in this account. Please contact the owner."},
        {"-22000", "Service not currently not available."},
        {"-24956", "Failed to create a Space due to an unexpected error."}};
    for (const auto &code : codes)
        QTest::newRow(qPrintable(code.first)) << QByteArray() << code.first << false << "" << code.second;
    QTest::newRow("no answer") << QByteArray() << "stall" << false << ""
                               << "Failed to create a Space due to an unexpected error.";
}

// Runs one creation on a real worker thread and reads the outcome from the CThreadedReceiver it
// was given. That object is declared before the thread and so outlives it.
void TstReceiver::spaceCreation()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, errorCode);
    QFETCH(bool, success);
    QFETCH(QString, url);
    QFETCH(QString, errorText);
    if (!answer.isEmpty())
        m_Hosting.setCommandAnswer(QStringLiteral("newspace"), answer);
    // Faults are bound to a request number, so this one has to be placed before the thread starts
    // and sends its request.
    if (errorCode == QLatin1String("stall"))
        m_Hosting.addFault(m_Hosting.nextRequestIndex(), CFakeRegServer::eStall);
    else if (!errorCode.isEmpty()) {
        m_Hosting.pushAnswer(CFakeRegServer::error(errorCode));
    }

    CThreadedReceiver threaded;
    // reset() comes before the inputs are filled in, because it also clears inputs such as
    // m_RepositoryID; called later, it would turn the 3 below back into 0.
    threaded.reset();
    threaded.m_SpaceTitle = QStringLiteral("Neu");
    threaded.m_HostUrl
        = QStringLiteral("http://") + m_Hosting.host() + QString::fromLatin1(CHosting::cHostingServicePath);
    threaded.m_HostName = QStringLiteral("hostA");
    threaded.m_RepositoryID = 3;
    threaded.m_ContractNumber = QStringLiteral("C1");
    threaded.m_RepositoryPassword = QStringLiteral("repo-pw");
    threaded.m_ClientVersion = QStringLiteral("2.1");
    threaded.m_Existing = true;
    CThreadedReceiverThread thread;
    // The spy has to exist before the thread starts. A quick run could otherwise emit
    // threadFinished unobserved, and the wait below would run into its 20 s limit.
    QSignalSpy finished(&thread, &CBasicThread::threadFinished);
    QVERIFY(thread.startThread(&threaded, QThread::InheritPriority));
    QVERIFY(finished.wait(20000));
    // The signal can arrive while the thread is still on its way out. Joining it first makes the
    // fields below safe to read from this thread and lets the thread object be destroyed at the
    // end of the test.
    QVERIFY(thread.wait(5000));
    QCOMPARE(threaded.m_Success, success);
    QCOMPARE(threaded.m_SpaceUrl, url);
    QCOMPARE(threaded.m_ErrorText, errorText);
    // Set to true before the start and expected unchanged: neither success nor failure of the
    // creation touches it.
    QVERIFY(threaded.m_Existing);
    if (errorCode != QLatin1String("stall"))
        QCOMPARE(m_Hosting.lastRequest().command, QStringLiteral("newspace"));
}

// Fills outcome and input fields, then checks which of them reset() clears. m_RepositoryID goes
// from 4 to 0, while m_Existing keeps its value, so a caller that reuses the object has to set
// that flag itself.
void TstReceiver::resetClearsTheOutcome()
{
    CThreadedReceiver threaded;
    threaded.m_SpaceUrl = QStringLiteral("u");
    threaded.m_ErrorText = QStringLiteral("e");
    threaded.m_Success = true;
    threaded.m_RepositoryID = 4;
    threaded.m_Existing = true;
    threaded.reset();
    QVERIFY(threaded.m_SpaceUrl.isEmpty() && threaded.m_ErrorText.isEmpty() && !threaded.m_Success);
    QCOMPARE(threaded.m_RepositoryID, 0u);
    QVERIFY(threaded.m_Existing);
}

// "stored" is the expected table row, its columns joined by "|" in the order of the SELECT in
// poll(); empty means no row. A result of 0 covers both a stored document of type 0 and a refused
// message, and lastIsMessage tells them apart: the message's id for the first, 0 for the second.
void TstReceiver::poll_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("lastIsMessage");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("keyInText");

    QTest::newRow("invitation") << recInvitation(1, QStringLiteral("plain-key")) << 1 << true
                                << "1|anna|OtherReg|Fotos|GSID5|2011-03-04T17:05:09.000Z"
                                << "plain-key";
    // The user name has no "::" part, so the default registration server name is stored. There is
    // no INVITATIONDATE either, so the row gets the time of cRecClock.
    QTest::newRow("answer of this registration server")
        << recDocument(
               QStringLiteral("<UserName>carol</UserName><SpaceTitle>Fotos</SpaceTitle><Command>2</Command>"
                              "<GlobalSpaceID>GSID6</GlobalSpaceID><SpaceVersion>1000</SpaceVersion>"))
        << 2 << true << "2|carol|QuorvexMaster|Fotos|GSID6|2012-06-01T08:00:00.000Z"
        << "";
    // Text that is no invitation is still kept, as type 0 with empty fields, and its id is
    // reported like that of a proper message.
    QTest::newRow("not an invitation document")
        << QByteArray("garbage") << 0 << true << "0|||||2012-06-01T08:00:00.000Z"
        << "";
    // "SF" is a mark that poll() replaces with a command 10 invitation whose key is encrypted.
    // Once the key is decrypted, the invitation is stored as an ordinary one of type 1.
    QTest::newRow("store-forward it can decrypt")
        << QByteArray("SF") << 1 << true << "1|anna|OtherReg|Fotos|GSID5|2011-03-04T17:05:09.000Z"
        << "K0WNKEY0123456789ABCDEF012345678";
    // What a wrong password opens when the padding passes by chance: no key, not stored.
    QTest::newRow("store-forward that opens to no key") << QByteArray("SF garbage") << 0 << false << ""
                                                        << "";
    // 00ff is two bytes, less than one AES block of 16, so decryption in CBC mode has to fail.
    QTest::newRow("store-forward it cannot decrypt")
        << recInvitation(10, QStringLiteral("00ff")) << 0 << false << ""
        << "";
    QTest::newRow("global id that could leave a folder")
        << recInvitation(1, QStringLiteral("k"), QStringLiteral("../x")) << 0 << false << ""
        << "";
}

// Follows one message from the server's queue into the table and checks the return value, the
// reported id, the server's queue, the stored row and, where a key is expected, the text read back
// through CDBAPI.
void TstReceiver::poll()
{
    QFETCH(QByteArray, message);
    QFETCH(int, result);
    QFETCH(bool, lastIsMessage);
    QFETCH(QString, stored);
    QFETCH(QString, keyInText);
    if (message.startsWith("SF")) {
        CStaticDataCrypter crypter(QString::fromLatin1(InvTest::cPasswordSHA256),
            CEncryptionSettings(
                CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
        QByteArray encrypted;
        // Both variants are encrypted with the right password hash, so both decrypt without error.
        // The second opens to nine bytes that are no key, which makes the receiver's check of the
        // decrypted content the thing that is tested.
        QVERIFY(crypter.encrypt(
            message == "SF" ? QByteArray("K0WNKEY0123456789ABCDEF012345678") : QByteArray("\x01\xfe no key"),
            encrypted));
        message = recInvitation(10, QString::fromLatin1(encrypted.toHex()));
    }
    const int id = m_Server.queueMessage(int(InvTest::cDevice), message);
    auto made = receiver();
    QString text, regServer, versionUpdate;
    int media = 7;
    int last = 0;
    quint32 debug = 0;
    QCOMPARE(made->getInvitation(text, media, last, regServer, versionUpdate, debug), result);
    // The id is reported just for a stored message. After a refusal it is 0, although the message
    // was deleted from the server as well.
    QCOMPARE(last, lastIsMessage ? id : 0);
    // Taken or refused for good: the server no longer holds it either way.
    QCOMPARE(m_Server.queuedMessages(int(InvTest::cDevice)), 0);
    QCOMPARE(m_Server.lastRequest().command, QStringLiteral("deleteMessage"));
    // The seconds come from the column, while ".000Z" is fixed text in the format, so a fraction
    // of a second would not show up here.
    const QStringList rowsNow
        = rows(QStringLiteral("SELECT Type, Inviter, RegServerName, SpaceName, GlobalID, "
                              "DATE_FORMAT(Created, '%Y-%m-%dT%H:%i:%s.000Z') FROM tbl_invitation"));
    QCOMPARE(rowsNow, stored.isEmpty() ? QStringList() : QStringList {stored});
    if (!keyInText.isEmpty()) {
        // Kept encrypted for the local user; the program reads it back in the clear.
        QVERIFY(!rows(QStringLiteral("SELECT MessageText FROM tbl_invitation")).value(0).contains(keyInText));
        CDBAPI api(QStringLiteral("invrec"), m_DataBaseName);
        QList<CInvitationEntry *> entries;
        // An empty type list doesn't filter: the single entry has to come back whatever its type.
        QVERIFY(api.getAllInvitations(entries, QList<_EInvitationType_>()));
        QCOMPARE(entries.size(), 1);
        const QString messageText = entries.at(0)->getMessageText();
        // The entries belong to the caller. The text is taken out before they are deleted, because
        // the checks below still need it.
        qDeleteAll(entries);
        QVERIFY2(
            messageText.contains(QStringLiteral("<SpaceKey>") + keyInText + QStringLiteral("</SpaceKey>")),
            qPrintable(messageText));
        // Also holds for the row that arrived as command 10: the receiver rewrites the stored text
        // to command 1 and puts the clear key in place of the encrypted one.
        QVERIFY(messageText.contains(QStringLiteral("<Command>1</Command>")));
    }
}

// An answer without a message still delivers its steering values. The id becomes -1, which differs
// from the 0 of a refused message, and no deleteMessage follows, as getMessage is the last request
// the server saw.
void TstReceiver::pollWithoutMessage()
{
    m_Server.setMessageSteering("<versionupdate>https://u.example/</versionupdate><debug>3</debug>");
    auto made = receiver();
    QString text, regServer, versionUpdate;
    int media = 0;
    int last = 5;
    quint32 debug = 0;
    QCOMPARE(made->getInvitation(text, media, last, regServer, versionUpdate, debug), 0);
    QCOMPARE(last, -1);
    QCOMPARE(versionUpdate, QStringLiteral("https://u.example/"));
    QCOMPARE(debug, 3u);
    QVERIFY(rows(QStringLiteral("SELECT ID FROM tbl_invitation")).isEmpty());
    QCOMPARE(m_Server.lastRequest().command, QStringLiteral("getMessage"));
}

void TstReceiver::pollAnswerNotXMLDeletesNothing()
{
    // An answer that names "<quorvex>" but does not parse: nothing is taken, nothing deleted.
    class CBrokenPoll : public CScriptedRegServerCom
    {
    public:
        QString recieve(unsigned int, QString, QString, QString, QString, QString, int) override
        {
            calls << QStringLiteral("getMessage");
            // The bare ampersand and the unclosed tag make this malformed XML, although a message
            // id could be picked out by searching the text. Acting on that id would delete a
            // message that was never read.
            return QStringLiteral("<quorvex><messageid>7</messageid><message>a & <b</message>");
        }
    };
    auto *client = new CBrokenPoll;
    CReciever made(nullptr, QString(), client);
    made.setDataBaseName(m_DataBaseName);
    QString text, regServer, versionUpdate;
    int media = 0;
    int last = 4;
    quint32 debug = 0;
    QCOMPARE(made.getInvitation(text, media, last, regServer, versionUpdate, debug), 0);
    // The caller's value stays as it was, unlike in a poll that finds no message, which sets -1.
    QCOMPARE(last, 4);
    QCOMPARE(client->calls, QStringList {"getMessage"});
    QVERIFY(rows(QStringLiteral("SELECT ID FROM tbl_invitation")).isEmpty());
}

// The stored interval is a fifth of the server's value in whole seconds, and at least 60. 1504 / 5
// drops its remainder and gives 300, and 10 / 5 = 2 is raised to 60.
void TstReceiver::pollInterval_data()
{
    QTest::addColumn<QByteArray>("steering");
    QTest::addColumn<int>("interval");
    QTest::newRow("1500 s / 5") << QByteArray("<intervall>1500</intervall>") << 300;
    QTest::newRow("1504 s / 5") << QByteArray("<intervall>1504</intervall>") << 300;
    QTest::newRow("too short for the server's wish") << QByteArray("<intervall>10</intervall>") << 60;
    // The client bounds the server's value to 3600 s already.
    QTest::newRow("too long") << QByteArray("<intervall>99999999</intervall>") << 720;
}

void TstReceiver::pollInterval()
{
    QFETCH(QByteArray, steering);
    QFETCH(int, interval);
    m_Server.setMessageSteering(steering);
    auto made = receiver();
    QString text, regServer, versionUpdate;
    int media = 0;
    int last = 0;
    quint32 debug = 0;
    // The return value is of no interest here: the interval reaches the program through the
    // settings, not through one of these arguments.
    made->getInvitation(text, media, last, regServer, versionUpdate, debug);
    QCOMPARE(CIniFileSettings::instance()->getPollIntervall(), interval);
}

void TstReceiver::statistics()
{
    auto made = receiver();
    QString reply;
    QVERIFY(
        made->getSpaceStatistic(QStringLiteral("qv2://") + m_Hosting.host(), QStringLiteral("A;B"), reply));
    QVERIFY2(reply.contains(QLatin1String("<spaceid>")), qPrintable(reply));
    // The request number is read after the first call, so that call succeeds and just the second
    // one meets the 503.
    m_Hosting.addFault(m_Hosting.nextRequestIndex(), CFakeRegServer::e503);
    QVERIFY(
        !made->getSpaceStatistic(QStringLiteral("qv2://") + m_Hosting.host(), QStringLiteral("A"), reply));
}

void TstReceiver::mediaUpdate()
{
    // The media service is a setting; the banner named in its answer lands in the media folder.
    RegTest::setSetting(QStringLiteral("communication/mediaServer"), m_Server.host());
    m_Server.setMediaAnswer(
        "<main><name>banner.png</name><file>" + QByteArray("PNG").toBase64() + "</file></main>");
    auto made = receiver();
    QVERIFY(made->getMediaUpdate());
    QCOMPARE(m_Server.lastRequest().command, QStringLiteral("getMediaUpdate"));
    QVERIFY(QFile::exists(QV2GlobalData()->localMediaFileFolder(true) + QStringLiteral("banner.png")));
    // The banner of the first update is still in the folder, so the return value alone shows that
    // the second one failed.
    m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::e503);
    QVERIFY(!made->getMediaUpdate());
}

// The test class is declared in a .cpp file, so its moc code has to be included here, after the
// class. The main without a GUI still provides the event loop that the signal spy waits in.
QTEST_GUILESS_MAIN(TstReceiver)
#include "tst_receiver.moc"
