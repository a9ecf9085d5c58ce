// The request envelope and the exchange with a registration server: golden request
// documents, answers and faults, keys, reachability.

#include "RegServerSupport.h"
#include "TestSupport.h"

#include "IniFile/CXMLReader.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "RegServerCom/CRegServerAccess.h"
#include "RegServerCom/CRegistration.h"
#include "cryptography/keystore/KVLM.h"

#include <QPointer>
#include <QThread>
#include <QtTest>

#include <memory>

// QTest stores table columns as QVariant, so the answer type has to be known to the meta-type
// system. With this declaration Qt also accepts QList<SAnswer>, the type of the "script" column in
// answers_data().
Q_DECLARE_METATYPE(CFakeRegServer::SAnswer)

namespace {

// The 127 ms are chosen to tell cutting from rounding: the expected text ends in ".12", while
// rounding to hundredths would give ".13".
const QDateTime cFixedTime(QDate(2011, 3, 4), QTime(17, 5, 9, 127), Qt::UTC);
// Start of every request document expected below. The tests append the optional command, the
// request time, the body and the closing tag, in that order, and compare byte for byte.
const QByteArray cHead = "<?xml version='1.0' encoding='UTF-8' ?><quorvex><version>1000</version>";

} // namespace

// All tests share one fake server, one key store and the process-wide network state. Only the
// server's request list is cleared between tests, so a test that changes the served key block puts
// the real one back at its end, and a test that needs a key to be absent deletes it first.
class TstRegServerAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void requestTime_data();
    void requestTime();
    void envelope_data();
    void envelope();
    void answers_data();
    void answers();
    void resendKeepsTheDocument();
    void plainAnswerRefusedWhereEncryptedExpected();
    void reachabilityFollowsEveryExchange();
    void unreachableServerIsNoCriticalMatter();
    void masterKeyIsPinned();
    void storedMasterKeyNotPinnedIsReplaced();
    void serverKeyMustCarryItsName_data();
    void serverKeyMustCarryItsName();
    void passwordDigestNeverInClear();
    void decryptedAnswersAreNotLogged();
    void madeInAThreadThatEndedIsFreed();

private:
    std::unique_ptr<CRegServerAccess> makeAccess(
        const QString &keyName = QString::fromLatin1(CRegServerAccess::cMasterKeyName));
    QString baseUrl() const
    {
        return QStringLiteral("http://") + m_Server.host() + CFakeRegServer::servicePath();
    }

    TestSupport::TempDir m_Dir;
    CFakeRegServer m_Server;
    // Declared last and so destroyed first, while the server and the directory still exist.
    std::unique_ptr<CRegistration> m_Registration; // opens the key store
};

void TstRegServerAccess::initTestCase()
{
    QVERIFY(RegTest::prepareProcess(m_Dir.path(), 1500));
    QVERIFY(m_Server.start());
    // The fake server's own public key becomes the pinned master key. Both pinning tests rest on
    // this setting: they delete or replace the stored key and expect exactly this block to be back
    // in the store after one request.
    RegTest::setSetting(QStringLiteral("security/regServerMasterKey"), m_Server.serverKey().publicBlock());
    RegTest::pointClientsAt(m_Server);
    // Made after the settings and the server address are in place. It stays alive for the whole
    // run because the tests also take their device keys from it.
    m_Registration.reset(new CRegistration);
    QVERIFY(m_Registration->access());
}

void TstRegServerAccess::init()
{
    // With the list emptied, a test can compare absolute numbers, such as three posts for two
    // resends, whatever ran before it.
    m_Server.clearRequests();
}

// Gives each test a fresh access, so a last result or an armour requirement set in one test
// doesn't reach the next. The key name decides which server key the access encrypts to and asks
// for.
std::unique_ptr<CRegServerAccess> TstRegServerAccess::makeAccess(const QString &keyName)
{
    std::unique_ptr<CRegServerAccess> access(new CRegServerAccess(
        keyName, baseUrl(), QString::fromStdString(KVLM::getDefaultPrivatePassPhrase())));
    // The clock is replaced because the request time is part of the document; with the real clock
    // no expected document could be written down.
    access->setClock([] { return cFixedTime; });
    return access;
}

void TstRegServerAccess::requestTime_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    QTest::newRow("hundredths") << cFixedTime << "2011-03-04 17:05:09.12";
    QTest::newRow("whole second") << QDateTime(QDate(2011, 12, 31), QTime(23, 59, 59, 0), Qt::UTC)
                                  << "2011-12-31 23:59:59.00";
    // Stored and sent in UTC, whatever zone the clock reports in.
    QTest::newRow("offset zone") << QDateTime(QDate(2011, 3, 4), QTime(18, 5, 9, 999), Qt::OffsetFromUTC,
        3600) << "2011-03-04 17:05:09.99";
}

void TstRegServerAccess::requestTime()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QCOMPARE(CRegServerAccess::timeNow(now), text);
}

void TstRegServerAccess::envelope_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray time = "<requesttime>2011-03-04 17:05:09.12</requesttime>";
    // A null command leaves the command element out altogether instead of writing an empty one.
    // serverKeyMustCarryItsName() expects this same short document on the key page.
    QTest::newRow("key page: no command") << QByteArray() << QByteArray() << cHead + time + "</quorvex>";
    QTest::newRow("command without body") << QByteArray("getactivation") << QByteArray()
                                          << cHead + "<command>getactivation</command>" + time + "</quorvex>";
    QTest::newRow("command with body")
        << QByteArray("remove") << QByteArray("<clientversion>2.1</clientversion>")
        << cHead + "<command>remove</command>" + time + "<clientversion>2.1</clientversion></quorvex>";
}

void TstRegServerAccess::envelope()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    // The buffer starts with text of its own to show that buildMessage() appends to it and neither
    // clears nor overwrites what the caller already put there.
    QByteArray out("kept:");
    // The null check is needed because constData() of a null QByteArray points to an empty string,
    // not to null, and the "no command" row would then not pass a null pointer.
    QVERIFY(makeAccess()->buildMessage(command.isNull() ? nullptr : command.constData(), body, out));
    QCOMPARE(out, "kept:" + expected);
}

// Each row scripts what the server does and states what sendRequest() makes of it. A fault of -1
// means that no fault is set, "posts" counts the requests that reached the server, and an empty
// "text" means that the caller's answer string must stay empty.
void TstRegServerAccess::answers_data()
{
    QTest::addColumn<QList<CFakeRegServer::SAnswer>>("script");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("posts");
    QTest::addColumn<QString>("text");
    using S = CFakeRegServer;
    // Rows with a fault push no answer, so the fault alone changes the server's own reply.
    const QList<S::SAnswer> none;
    QTest::newRow("plain success") << QList<S::SAnswer> {S::plain("<intresult>3</intresult>")} << -1 << 0 << 1
                                   << "<intresult>3</intresult>";
    QTest::newRow("server error code")
        << QList<S::SAnswer> {S::error(QStringLiteral("-4711"))} << -1 << -4711 << 1 << "";
    // A code of zero comes back as 0, the same value as a success; only the empty answer text sets
    // it apart from the first row.
    QTest::newRow("error code zero") << QList<S::SAnswer> {S::error(QStringLiteral("0"))} << -1 << 0 << 1
                                     << "";
    // A code that can't be read as a number becomes the general failure -1, and the request isn't
    // repeated.
    QTest::newRow("error code no number")
        << QList<S::SAnswer> {S::error(QStringLiteral("busy"))} << -1 << -1 << 1 << "";
    // -12555 is the one code here that makes the client send again. It gives up after three posts
    // and returns the code itself, not -1.
    QTest::newRow("resend code three times") << QList<S::SAnswer> {S::error(QStringLiteral("-12555")),
        S::error(QStringLiteral("-12555")), S::error(QStringLiteral("-12555"))}
                                             << -1 << -12555 << 3 << "";
    QTest::newRow("resend code, then success")
        << QList<S::SAnswer> {S::error(QStringLiteral("-12555")), S::plain("<intresult>1</intresult>")} << -1
        << 0 << 2 << "<intresult>1</intresult>";
    // The text has the first line of an armoured message but nothing that can be decrypted. It
    // fails at once with -1: only the resend code leads to another post, not a broken answer.
    QTest::newRow("armour that does not decrypt")
        << QList<S::SAnswer> {S::raw("-----BEGIN KVLM MESSAGE-----\r\nKey-Code: 1#\r\n\r\nAAAA\r\n")} << -1
        << -1 << 1 << "";
    QTest::newRow("not XML") << QList<S::SAnswer> {S::raw("<quorvex><open>")} << -1 << -1 << 1 << "";
    QTest::newRow("XML without root element")
        << QList<S::SAnswer> {S::raw("<answer><intresult>0</intresult></answer>")} << -1 << -1 << 1 << "";
    QTest::newRow("fault: 503") << none << int(S::e503) << -1 << 1 << "";
    QTest::newRow("fault: empty") << none << int(S::eEmpty) << -1 << 1 << "";
    // Bytes after a zero byte are dropped, and the answer before it still counts. The check for
    // "garbage" in answers() makes sure that the tail doesn't reach the caller.
    QTest::newRow("fault: zero byte tail")
        << none << int(S::eNulTail) << 0 << 1 << "<intresult>5</intresult>";
    QTest::newRow("fault: missing root") << none << int(S::eMissingRoot) << -1 << 1 << "";
    QTest::newRow("fault: oversize") << none << int(S::eOversize) << -1 << 1 << "";
    QTest::newRow("fault: stall") << none << int(S::eStall) << -1 << 1 << "";
}

void TstRegServerAccess::answers()
{
    QFETCH(QList<CFakeRegServer::SAnswer>, script);
    QFETCH(int, fault);
    QFETCH(int, result);
    QFETCH(int, posts);
    QFETCH(QString, text);
    // Answers are served in the order they are pushed, one for each post, so the second entry of a
    // script answers the first resend.
    for (const CFakeRegServer::SAnswer &answer : script)
        m_Server.pushAnswer(answer);
    // The index is taken right before the call, so the fault hits the probe itself. No key request
    // slips in between, because the master key comes from the settings and not from the key page.
    if (fault >= 0)
        m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::EFault(fault));
    auto access = makeAccess();
    QByteArray body = "<clientversion>2.1</clientversion>";
    QString answer;
    CXMLReader reader;
    QCOMPARE(access->sendRequest("probe", body, &answer, &reader), result);
    // The count catches both a missing resend and one too many; the result alone would not show
    // how many posts led to it.
    QCOMPARE(m_Server.requestCount(), posts);
    if (text.isEmpty())
        QVERIFY2(answer.isEmpty(), qPrintable(answer));
    else
        QVERIFY2(answer.contains(text) && !answer.contains(QLatin1String("garbage")), qPrintable(answer));
}

// Two resend codes are queued and the third post gets the server's own default answer, which
// counts as a success. That is the last attempt allowed, as the row with three resend codes shows.
void TstRegServerAccess::resendKeepsTheDocument()
{
    m_Server.pushAnswer(CFakeRegServer::error(QStringLiteral("-12555")));
    m_Server.pushAnswer(CFakeRegServer::error(QStringLiteral("-12555")));
    auto access = makeAccess();
    QByteArray body = "<clientversion>2.1</clientversion>";
    QCOMPARE(access->sendRequest("probe", body, nullptr, nullptr), 0);
    const QList<CFakeRegServer::SRequest> requests = m_Server.requests();
    QCOMPARE(requests.size(), 3);
    for (const CFakeRegServer::SRequest &request : requests) {
        QVERIFY(request.encrypted);
        // The decrypted documents are compared, not the bytes sent, since those differ from one
        // attempt to the next.
        QCOMPARE(request.document, requests.first().document);
    }
    // Each attempt is encrypted anew.
    QVERIFY(requests.at(0).raw != requests.at(1).raw);
}

// Once an armoured answer is required, the armour is checked before the content: whatever a plain
// answer says, the result is -1. The same access is used throughout, which also shows that a
// refusal doesn't spoil the next exchange.
void TstRegServerAccess::plainAnswerRefusedWhereEncryptedExpected()
{
    const int device = 31;
    QVERIFY(!m_Registration->getMyPublicKey(device, true).isEmpty());
    // The server needs the public key of device 31 to encrypt the armoured answers below; the
    // client opens them with the private half in its key store.
    m_Server.setDeviceKey(device, m_Registration->getMyPublicKey(device, false).toUtf8());
    auto access = makeAccess();
    // This has to be switched on; without it plain answers are accepted, as the rows of answers()
    // show.
    access->setArmouredAnswerRequired(true);
    QByteArray body;
    CXMLReader reader;

    // The content is a well-formed success that names another registration server. It must be
    // turned down for its missing armour alone, before such an address could be taken over.
    m_Server.pushAnswer(CFakeRegServer::plain("<intresult>0</intresult><regserver>evil.example</regserver>"));
    QVERIFY(
        !access->sendAuthorizedRequest("getMessage", body, QStringLiteral("ab"), device, nullptr, &reader));
    QCOMPARE(access->lastResult(), -1);

    m_Server.pushAnswer(CFakeRegServer::armoured("<intresult>0</intresult>"));
    QVERIFY(
        access->sendAuthorizedRequest("getMessage", body, QStringLiteral("ab"), device, nullptr, &reader));
    QVERIFY(access->lastAnswerWasArmoured());

    // A plain error is refused too, its code unread: a forged code "0" would pass for a success.
    for (const QString &code : {QStringLiteral("-7"), QStringLiteral("0")}) {
        m_Server.pushAnswer(CFakeRegServer::error(code));
        QVERIFY(!access->sendAuthorizedRequest(
            "getMessage", body, QStringLiteral("ab"), device, nullptr, &reader));
        QCOMPARE(access->lastResult(), -1);
    }
    // The server's own error comes armoured, with its code.
    m_Server.pushAnswer(CFakeRegServer::armouredError(QStringLiteral("-7")));
    QVERIFY(
        !access->sendAuthorizedRequest("getMessage", body, QStringLiteral("ab"), device, nullptr, &reader));
    // The code -7 gets through here, while the same code in a plain answer ended as -1 above.
    QCOMPARE(access->lastResult(), -7);
}

// The network state is a singleton that each exchange reports to, so a request sent by any other
// test leaves its mark on it. The test drives it down with one stalled request and up again with
// one normal request.
void TstRegServerAccess::reachabilityFollowsEveryExchange()
{
    CNetworkState *state = CNetworkState::instance();
    // Earlier exchanges were accepted: start from a fresh damping so the first failure counts.
    state->resetDampingAt(CNetworkState::monotonicNowMs());
    auto access = makeAccess();
    QByteArray body;
    m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::eStall);
    QCOMPARE(access->sendRequest("probe", body, nullptr, nullptr), -1);
    QCOMPARE(state->getRegserverState(), CNetworkState::eNotReachable);
    // The spy is attached after the failure, so it counts only the way back. One success must give
    // exactly one signal.
    QSignalSpy changed(state, &CNetworkState::doRegserverStateChanged);
    QCOMPARE(access->sendRequest("probe", body, nullptr, nullptr), 0);
    QCOMPARE(state->getRegserverState(), CNetworkState::eReachable);
    QCOMPARE(changed.count(), 1);
}

void TstRegServerAccess::unreachableServerIsNoCriticalMatter()
{
    // Nothing listens there: a state of the network, logged as warnings, not as a fault.
    CRegServerAccess access(QString::fromLatin1(CRegServerAccess::cMasterKeyName),
        QStringLiteral("http://127.0.0.1:1/kvas/qv2as/reg/"),
        QString::fromStdString(KVLM::getDefaultPrivatePassPhrase()));
    CNetworkState::instance()->resetDampingAt(CNetworkState::monotonicNowMs());
    // The capture begins just before the request, so messages from the setup don't count. Both
    // warnings below are matched by their wording, so changing either text in the client breaks
    // this test.
    TestSupport::LogCapture log;
    QByteArray body;
    QCOMPARE(access.sendRequest("probe", body, nullptr, nullptr), -1);
    QCOMPARE(CNetworkState::instance()->getRegserverState(), CNetworkState::eNotReachable);
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    QVERIFY(
        !log.lines(QtWarningMsg).filter(QStringLiteral("Error while Reg-Server-Operation... 29")).isEmpty());
    QVERIFY(!log.lines(QtWarningMsg).filter(QStringLiteral("Failed to sendAndReceive!")).isEmpty());
}

// With the master key gone from the store, the client has to get it again. It must take it from
// the settings and not ask the server, whose key page now offers a different key under the same
// name.
void TstRegServerAccess::masterKeyIsPinned()
{
    KVLM store;
    store.deleteKey(CRegServerAccess::cMasterKeyName);
    // The key page would hand out a key of the right name that is not the pinned one.
    CTestKeyPair impostor(QString::fromLatin1(CRegServerAccess::cMasterKeyName), 77);
    m_Server.setServedKeyBlock(impostor.publicBlock());
    auto access = makeAccess();
    QByteArray body;
    QCOMPARE(access->sendRequest("probe", body, nullptr, nullptr), 0);
    // One request, and that to the service page: the key page was never asked. A download of the
    // key would have shown up as a second request.
    QCOMPARE(m_Server.requestCount(), 1);
    QCOMPARE(m_Server.lastRequest().page, QStringLiteral("service.htm"));
    QVERIFY(store.samePublicKey(
        CRegServerAccess::cMasterKeyName, m_Server.serverKey().publicBlock().constData()));
    // Put back for the tests that follow, as the served block stays in place until it is set
    // again.
    m_Server.setServedKeyBlock(m_Server.serverKey().publicBlock());
}

// Unlike in masterKeyIsPinned(), a key of the right name is present here but has the wrong
// content. The name alone must not be enough: the stored key is compared with the pinned one and
// replaced before the request is encrypted.
void TstRegServerAccess::storedMasterKeyNotPinnedIsReplaced()
{
    KVLM store;
    store.deleteKey(CRegServerAccess::cMasterKeyName);
    CTestKeyPair planted(QString::fromLatin1(CRegServerAccess::cMasterKeyName), 78);
    QVERIFY(store.importKey(planted.publicBlock().constData(), CRegServerAccess::cMasterKeyName));
    TestSupport::LogCapture log;
    auto access = makeAccess();
    QByteArray body;
    // The server can read the request: it went to the pinned key, not the planted one.
    QCOMPARE(access->sendRequest("probe", body, nullptr, nullptr), 0);
    QVERIFY(m_Server.lastRequest().encrypted && !m_Server.lastRequest().document.isEmpty());
    QVERIFY(store.samePublicKey(
        CRegServerAccess::cMasterKeyName, m_Server.serverKey().publicBlock().constData()));
    QVERIFY(log.contains(QStringLiteral("not the pinned one")));
}

// The access asks for "regserver::Other" in each row, and only the name inside the served block
// changes. Any other name must be refused, or a key page could plant a device's key or replace the
// main server's.
void TstRegServerAccess::serverKeyMustCarryItsName_data()
{
    QTest::addColumn<QString>("blockName");
    QTest::addColumn<bool>("imported");
    QTest::newRow("its own name") << "regserver::Other" << true;
    QTest::newRow("a device's name") << "7::QuorvexMaster" << false;
    QTest::newRow("the main server's name") << "regserver::QuorvexMaster" << false;
}

void TstRegServerAccess::serverKeyMustCarryItsName()
{
    QFETCH(QString, blockName);
    QFETCH(bool, imported);
    KVLM store;
    // Keys left from an earlier row would make the keyExist() checks below pass or fail for the
    // wrong reason.
    store.deleteKey("regserver::Other");
    store.deleteKey("7::QuorvexMaster");
    const QByteArray before
        = store.keyExist(blockName.toUtf8().constData()) ? QByteArray("present") : QByteArray();
    CTestKeyPair key(blockName, 88);
    m_Server.setServedKeyBlock(key.publicBlock());
    auto access = makeAccess(QStringLiteral("regserver::Other"));
    QCOMPARE(access->installServerKey(), imported);
    QCOMPARE(m_Server.lastRequest().page, QStringLiteral("serverkey.htm"));
    // The key page is asked with the short envelope that has no command, since the client doesn't
    // yet hold this server's key.
    QCOMPARE(m_Server.lastRequest().document,
        cHead + "<requesttime>2011-03-04 17:05:09.12</requesttime></quorvex>");
    // Holds in both directions: after a refusal nothing may be stored under the requested name
    // either, so the block isn't simply renamed to fit.
    QCOMPARE(store.keyExist("regserver::Other"), imported);
    // The main server's name is left out here because its pinned key may rightly be in the store
    // already. For that row the next check asks instead that its content isn't the served key.
    if (!imported && blockName != QLatin1String(CRegServerAccess::cMasterKeyName))
        QVERIFY(!store.keyExist(blockName.toUtf8().constData()));
    if (blockName == QLatin1String(CRegServerAccess::cMasterKeyName))
        QVERIFY(!store.samePublicKey(CRegServerAccess::cMasterKeyName, key.publicBlock().constData()));
    Q_UNUSED(before)
    store.deleteKey("regserver::Other");
    m_Server.setServedKeyBlock(m_Server.serverKey().publicBlock());
}

// The digest must be found only inside the encrypted document. The raw bytes and the request
// target are searched for it, then the decrypted document shows that it was really sent, between
// the request time and the body.
void TstRegServerAccess::passwordDigestNeverInClear()
{
    const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");
    auto access = makeAccess();
    QByteArray body = "<clientversion>2.1</clientversion>";
    QVERIFY(access->sendAuthorizedRequest("getactivation", body, digest, 12, nullptr, nullptr));
    const CFakeRegServer::SRequest request = m_Server.lastRequest();
    QVERIFY(request.encrypted);
    QVERIFY(!request.raw.contains(digest.toLatin1()));
    QVERIFY(!request.target.contains(digest.toLatin1()));
    QCOMPARE(request.document,
        cHead
            + "<command>getactivation</command><requesttime>2011-03-04 17:05:09.12</requesttime>"
              "<authorization><deviceid>12</deviceid><md5password>0123456789abcdef0123456789abcdef</"
              "md5password>"
              "</authorization><clientversion>2.1</clientversion></quorvex>");
}

// The answer decrypts correctly but has the wrong root element, which takes the client down its
// error path with the clear text in hand. The log may name the missing block but must not quote
// the content.
void TstRegServerAccess::decryptedAnswersAreNotLogged()
{
    const int device = 32;
    m_Server.setDeviceKey(device, m_Registration->getMyPublicKey(device, true).toUtf8());
    auto access = makeAccess();
    TestSupport::LogCapture log;
    // Pushed as raw, already encrypted bytes so that the test decides the whole clear text,
    // including a root element other than the expected one.
    m_Server.pushAnswer(CFakeRegServer::raw(CTestKeyPair::encryptFor(
        m_Server.deviceKey(device), "<answer><SpaceKey>SECRETKEY</SpaceKey></answer>")));
    QByteArray body;
    QVERIFY(
        !access->sendAuthorizedRequest("getMessage", body, QStringLiteral("ab"), device, nullptr, nullptr));
    QVERIFY(log.contains(QStringLiteral("<quorvex>-Block missing")));
    QVERIFY2(!log.contains(QStringLiteral("SECRETKEY")), qPrintable(log.text()));
}

QTEST_MAIN(TstRegServerAccess)
// An access made in a thread that has ended since (a log poller's owner that stopped first) frees
// its protocol object when it goes, instead of posting its deletion to a thread that never runs
// it again.
void TstRegServerAccess::madeInAThreadThatEndedIsFreed()
{
    std::unique_ptr<CRegServerAccess> access;
    std::unique_ptr<QThread> maker(
        QThread::create([&] { access = makeAccess(QString::fromLatin1(CRegServerAccess::cMasterKeyName)); }));
    maker->start();
    // Waiting for the thread to end also makes it sound to read "access" here: the worker wrote
    // it, and this thread touches it only afterwards.
    QVERIFY(maker->wait(60000));
    QVERIFY(access);
    // A QPointer turns null when its object is destroyed, so it can be asked after the access is
    // gone.
    QPointer<QObject> protocol(access->protocolObject());
    QVERIFY(protocol);
    // The object still belongs to the ended thread. A deferred delete would be posted to that
    // thread and never be carried out.
    QCOMPARE(protocol->thread(), maker.get());
    access.reset();
    QVERIFY(protocol.isNull());

    // In its own running thread the protocol object still goes by a deferred delete.
    access = makeAccess(QString::fromLatin1(CRegServerAccess::cMasterKeyName));
    protocol = access->protocolObject();
    QVERIFY(protocol);
    access.reset();
    QVERIFY(protocol);
    // No event loop runs inside the test function, so the posted delete has to be delivered by
    // hand. Before this line the object must still be alive, after it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(protocol.isNull());
}

#include "tst_regserveraccess.moc"
