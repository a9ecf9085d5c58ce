// The asynchronous registration-server operations of the log poller's thread:
// message removal, the control values of a message poll, the registration host
// it may steer to, the banner poll, and how each fault of the server ends.

#include "RegServerSupport.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "RegServerCom/CGetInvitations.h"
#include "RegServerCom/CPollForMedia.h"
#include "RegServerCom/CRegistration.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// The stored password hash that every encrypted request is expected to carry. The tests look for
// it in the decrypted fields and check that the raw bytes do not contain it.
const QString cPollHash = QStringLiteral("5ebe2294ecd0e0f08eab7690d2a6ee69");
// The server holds the client's public key under this same number, so the device ID in the global
// data must be put back to it whenever a test changes it.
const unsigned int cPollDevice = 31;

// The three ways a message poll ends.
struct SPollEnds
{
    // The spies connect here, so the object has to be made before getInvitations() is called. An
    // end signalled earlier would not be counted.
    explicit SPollEnds(CGetInvitations &poll)
        : finished(&poll, &CGetInvitations::doInvitationPollFinished)
        , timeOut(&poll, &CGetInvitations::doTimeOut)
        , error(&poll, &CGetInvitations::doInternalError)
    {
    }
    // Adds up all three kinds, so comparing it with 1 shows both that the poll ended and that it
    // did not end twice in different ways.
    int count() const { return finished.count() + timeOut.count() + error.count(); }
    // Returns at once if an end has already been counted. It therefore serves only the first poll
    // of an object; tests that poll twice wait for a count of 2 instead.
    bool wait()
    {
        return QTest::qWaitFor([this] { return count() > 0; }, 10000);
    }
    QSignalSpy finished;
    QSignalSpy timeOut;
    QSignalSpy error;
};

// Gives 32 upper-case hex digits. The case matters: the "lower-case sum" row of the media test
// expects a banner with the same sum in small letters to be refused.
QByteArray md5Upper(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper();
}

// The picture's sum is a parameter so that a row can pass a wrong one, while the page's sum is
// worked out here and always fits. The length stays at 999 whatever the picture's size, and rows
// with a 9-byte picture are still expected to be written.
QByteArray bannerElement(const char *tag, const QByteArray &picture, const QByteArray &page,
    const QByteArray &pictureSum, const QByteArray &extra = QByteArray())
{
    return QByteArray("<") + tag + ">" + extra + "<file>" + picture.toBase64()
        + "</file><length>999</length><md5>" + pictureSum + "</md5><html>" + page.toBase64()
        + "</html><md5html>" + md5Upper(page) + "</md5html></" + tag + ">";
}

} // namespace

// Qt Test runs the private slots in the order declared, and init() before each data row. The rows
// share one fake server and the process-wide global data and settings, so what a test changes
// there lasts until init() or the test itself puts it back.
class TstRegPoll : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void deleteMessagesOneAfterAnother();
    void messageRequest();
    void controlValues_data();
    void controlValues();
    void accountConditions_data();
    void accountConditions();
    void plainAnswersRefused_data();
    void plainAnswersRefused();
    void followUpWithoutMessage();
    void regServerHost_data();
    void regServerHost();
    void noRegServerHostAsksNothing_data();
    void noRegServerHostAsksNothing();
    void faults_data();
    void faults();
    void repeatedFaultsAreToldOnceASpell_data();
    void repeatedFaultsAreToldOnceASpell();
    void abortWhileRunning();
    void busyPollRefused();
    void pollInItsOwnThread();
    void media_data();
    void media();

private:
    TestSupport::TempDir m_Dir;
    CFakeRegServer m_Server;
};

// Runs once, before any test or data function. The server is started first, since its host is what
// the clients are then pointed at.
void TstRegPoll::initTestCase()
{
    TestSupport::keepOtherThreadsOutOfTestLog();
    QVERIFY(RegTest::prepareProcess(m_Dir.path(), 1500));
    QVERIFY(m_Server.start());
    RegTest::setSetting(QStringLiteral("security/regServerMasterKey"), m_Server.serverKey().publicBlock());
    RegTest::pointClientsAt(m_Server);
    QV2GlobalData()->setRegServerDeviceID(cPollDevice);
    QV2GlobalData()->setLocalUserPasswordMD5(cPollHash);
    CRegistration registration;
    // The key is filed under the same number that was set as the device ID above; the removal test
    // later checks that requests arrive with that number.
    m_Server.setDeviceKey(int(cPollDevice), registration.getMyPublicKey(int(cPollDevice), true).toUtf8());
}

// Undoes what a row may have left: recorded requests, steering and the registration host. Changed
// poll intervals are not reset here, so tests that depend on the interval set it themselves.
void TstRegPoll::init()
{
    m_Server.clearRequests();
    m_Server.setMessageSteering(QByteArray());
    // The host is held in two places, the global data and CRegistration, so both are set. After a
    // row in which the poll was steered away, the old value would name a second server that no
    // longer exists.
    QV2GlobalData()->setRegServerUrl(m_Server.host());
    CRegistration().setRegServerUrl(m_Server.host());
}

// Removals are sent one at a time. Of the calls 17, 18, 17 the first goes out at once, 18 waits,
// and the repeated 17 is dropped because that ID is already being removed.
void TstRegPoll::deleteMessagesOneAfterAnother()
{
    CDeleteInvitationOnServer remove;
    QSignalSpy done(&remove, &CDeleteInvitationOnServer::doDeleteFinished);
    remove.deleteByID(17);
    remove.deleteByID(18);
    remove.deleteByID(17);
    // Only waiting IDs count here: 17 is running and not included, which leaves 18. No event loop
    // has run since the calls, so no answer can have come in between.
    QCOMPARE(remove.pendingCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, 10000);
    // The signal's first argument is the message ID and the second tells whether the removal
    // succeeded.
    QCOMPARE(done.at(0).at(0).toUInt(), 17u);
    QCOMPARE(done.at(1).at(0).toUInt(), 18u);
    QVERIFY(done.at(1).at(1).toBool());
    QCOMPARE(m_Server.requestCount(), 2);
    for (const CFakeRegServer::SRequest &request : m_Server.requests()) {
        QVERIFY(request.encrypted);
        QCOMPARE(request.command, QStringLiteral("deleteMessage"));
        // Looks at the bytes as received, so the test does not rest on the encrypted flag alone.
        QVERIFY(!request.raw.contains(cPollHash.toLatin1()));
        QCOMPARE(request.deviceID, int(cPollDevice));
    }
    QCOMPARE(m_Server.requests().at(1).value(QStringLiteral("messageid")), QStringLiteral("18"));
    // A served operation also leaves the shared network state at reachable.
    QCOMPARE(CNetworkState::instance()->getRegserverState(), CNetworkState::eReachable);
}

// Takes one poll's request apart. The expected values are read from the global data when compared,
// so the test holds for any program version or platform.
void TstRegPoll::messageRequest()
{
    CGetInvitations poll(nullptr);
    SPollEnds ends(poll);
    QVERIFY(poll.getInvitations(false));
    QVERIFY(ends.wait());
    QCOMPARE(ends.count(), 1);
    const CFakeRegServer::SRequest request = m_Server.lastRequest();
    QVERIFY(request.encrypted);
    QVERIFY(!request.raw.contains(cPollHash.toLatin1()));
    QCOMPARE(request.page, QStringLiteral("service.htm"));
    QVERIFY(request.target.contains("kv-id=tt"));
    QCOMPARE(request.command, QStringLiteral("getMessage"));
    QVERIFY(request.document.contains("<requesttime></requesttime>"));
    QCOMPARE(request.value(QStringLiteral("version")), QV2GlobalData()->getProgramVersion());
    QCOMPARE(request.value(QStringLiteral("md5password")), cPollHash);
    QCOMPARE(request.value(QStringLiteral("clientversion")), QV2GlobalData()->getProgramVersion());
    QCOMPARE(request.value(QStringLiteral("platform")), QV2GlobalData()->getPlatform());
    QCOMPARE(request.value(QStringLiteral("media")), QV2GlobalData()->getMD5MediaHashes(false));
    // This poll object has received no message yet, so it asks from 0.
    QCOMPARE(request.value(QStringLiteral("lastmessageid")), QStringLiteral("0"));
}

// The expected intervals fit a fifth of the number sent, in whole numbers, kept within 60 to 3600:
// 1500 gives 300, 299 gives 59 and is raised to 60, 99999999 is cut to 3600. With 4 the result is
// 0 and the setting stays as it was, as it does for text.
void TstRegPoll::controlValues_data()
{
    QTest::addColumn<QByteArray>("steering");
    QTest::addColumn<int>("interval"); // the setting afterwards (-1: unchanged)
    // A level is reported even if the answer names none, and is then 4. The value 77 also falls
    // back to 4, while 2 is taken as sent.
    QTest::addColumn<quint32>("debug");
    QTest::addColumn<int>("updates"); // doUpdateAvailable
    QTest::addColumn<int>("mediaPolls"); // doPollForMedia
    QTest::newRow("nothing") << QByteArray() << -1 << 4u << 0 << 0;
    QTest::newRow("interval 1500 s") << QByteArray("<intervall>1500</intervall>") << 300 << 4u << 0 << 0;
    QTest::newRow("interval below the bound")
        << QByteArray("<intervall>299</intervall>") << 60 << 4u << 0 << 0;
    QTest::newRow("interval above the bound")
        << QByteArray("<intervall>99999999</intervall>") << 3600 << 4u << 0 << 0;
    QTest::newRow("interval too small to count")
        << QByteArray("<intervall>4</intervall>") << -1 << 4u << 0 << 0;
    QTest::newRow("interval no number") << QByteArray("<intervall>soon</intervall>") << -1 << 4u << 0 << 0;
    QTest::newRow("debug level") << QByteArray("<debug>2</debug>") << -1 << 2u << 0 << 0;
    QTest::newRow("debug level beyond the levels") << QByteArray("<debug>77</debug>") << -1 << 4u << 0 << 0;
    QTest::newRow("update notice") << QByteArray("<versionupdate>1</versionupdate>") << -1 << 4u << 1 << 0;
    QTest::newRow("no update") << QByteArray("<versionupdate>0</versionupdate>") << -1 << 4u << 0 << 0;
    QTest::newRow("media waiting") << QByteArray("<mediaresult>1</mediaresult>") << -1 << 4u << 0 << 1;
}

void TstRegPoll::controlValues()
{
    QFETCH(QByteArray, steering);
    QFETCH(int, interval);
    QFETCH(quint32, debug);
    QFETCH(int, updates);
    QFETCH(int, mediaPolls);
    // A value inside the permitted range that no row expects as a result, so an untouched setting
    // can be told from one that was written. Rows with -1 expect 123 again.
    CIniFileSettings::instance()->setPollIntervall(123);
    m_Server.setMessageSteering(steering);
    CGetInvitations poll(nullptr);
    SPollEnds ends(poll);
    QSignalSpy debugLevel(&poll, &CGetInvitations::doDebugLevelChanged);
    QSignalSpy update(&poll, &CGetInvitations::doUpdateAvailable);
    QSignalSpy media(&poll, &CGetInvitations::doPollForMedia);
    QVERIFY(poll.getInvitations(false));
    QVERIFY(ends.wait());
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.finished.count(), 1);
    QCOMPARE(ends.finished.at(0).at(0).toBool(), false);
    QCOMPARE(CIniFileSettings::instance()->getPollIntervall(), interval < 0 ? 123 : interval);
    // Exactly one debug level signal comes with each answer that is applied. Other tests use this
    // as a marker: a count of 0 means the control values were not acted on.
    QCOMPARE(debugLevel.count(), 1);
    QCOMPARE(debugLevel.at(0).at(0).toUInt(), debug);
    QCOMPARE(update.count(), updates);
    QCOMPARE(media.count(), mediaPolls);
    // The update flag sits in the global data shared by all rows, so it goes back to 0 before the
    // next one.
    QV2GlobalData()->setUpdateAvailable(0);
}

void TstRegPoll::accountConditions_data()
{
    QTest::addColumn<QByteArray>("inner");
    QTest::addColumn<bool>("error");
    // Signals are named by their text because their parameters differ, one having none and two a
    // bool, so one column of member pointers could not hold them all.
    QTest::addColumn<QString>("signal");
    // The debug element is there as bait: if the poll read on after the status, a debug level
    // signal would show it.
    QTest::newRow("device not found")
        << QByteArray("<status>-2</status><debug>1</debug>") << false << "doDeviceNotFound()";
    QTest::newRow("password wrong") << QByteArray("<status>-3</status><debug>1</debug>") << false
                                    << "doPasswordIncorrect(bool)";
    QTest::newRow("account not active") << QByteArray() << true << "doAccountNotActive(bool)";
}

void TstRegPoll::accountConditions()
{
    QFETCH(QByteArray, inner);
    QFETCH(bool, error);
    QFETCH(QString, signal);
    // The account that is not active is told by an error answer with a code, the other two
    // conditions by a status inside a regular answer.
    m_Server.pushAnswer(
        error ? CFakeRegServer::armouredError(QStringLiteral("-24901")) : CFakeRegServer::armoured(inner));
    CGetInvitations poll(nullptr);
    SPollEnds ends(poll);
    // The text form of a QSignalSpy needs the code digit that the SIGNAL() macro would put in
    // front, so the signature here becomes, for instance, "2doDeviceNotFound()".
    const QByteArray signature = QByteArray::number(QSIGNAL_CODE) + signal.toLatin1();
    QSignalSpy condition(&poll, signature.constData());
    QSignalSpy debugLevel(&poll, &CGetInvitations::doDebugLevelChanged);
    QVERIFY(poll.getInvitations(false));
    QVERIFY(ends.wait());
    QCOMPARE(ends.count(), 1);
    // The condition signal comes in addition to the normal end; it does not turn the poll into an
    // error or a timeout.
    QCOMPARE(ends.finished.count(), 1);
    QCOMPARE(condition.count(), 1);
    // An error condition applies nothing of the answer's tail.
    QCOMPARE(debugLevel.count(), 0);
}

void TstRegPoll::plainAnswersRefused_data()
{
    RegTest::addPlainAnswerRows();
}

// An unencrypted answer has to end the poll like one with nothing in it. Each value that the
// answer tries to steer is watched separately, so a single one slipping through fails the row.
void TstRegPoll::plainAnswersRefused()
{
    QFETCH(QByteArray, code);
    CIniFileSettings::instance()->setPollIntervall(123);
    // A host that would pass the challenge: only reading the answer could steer there.
    CFakeRegServer second;
    const QString host = RegTest::regServerHostValue(QStringLiteral("samekey"), m_Server, second);
    QVERIFY(!host.isEmpty());
    m_Server.pushAnswer(CFakeRegServer::plain(RegTest::steeringAnswer(code, host)));
    CGetInvitations poll(nullptr);
    SPollEnds ends(poll);
    QSignalSpy media(&poll, &CGetInvitations::doPollForMedia);
    QSignalSpy debugLevel(&poll, &CGetInvitations::doDebugLevelChanged);
    QSignalSpy update(&poll, &CGetInvitations::doUpdateAvailable);
    QSignalSpy inactive(&poll, &CGetInvitations::doAccountNotActive);
    QVERIFY(poll.getInvitations(false));
    QVERIFY(ends.wait());
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.finished.count(), 1);
    QCOMPARE(ends.finished.at(0).at(0).toBool(), false);
    QCOMPARE(media.count(), 0);
    QCOMPARE(debugLevel.count(), 0);
    QCOMPARE(update.count(), 0);
    QCOMPARE(inactive.count(), 0);
    QCOMPARE(CIniFileSettings::instance()->getPollIntervall(), 123);
    // Both places that hold the host are checked, as a change to either could redirect later
    // requests.
    QCOMPARE(QV2GlobalData()->getRegServerUrl(), m_Server.host());
    QCOMPARE(CRegistration::getHost(), m_Server.host());
    // The offered host must not even be contacted for its challenge.
    QVERIFY(second.requests().isEmpty());
}

// With the argument true, an answer without a message brings two further signals, each once,
// besides the single end.
void TstRegPoll::followUpWithoutMessage()
{
    CGetInvitations poll(nullptr);
    SPollEnds ends(poll);
    QSignalSpy none(&poll, &CGetInvitations::doNoNewMessagesOnRegServer);
    QSignalSpy statistic(&poll, &CGetInvitations::doPollForStatistic);
    QVERIFY(poll.getInvitations(true));
    QVERIFY(ends.wait());
    QCOMPARE(ends.count(), 1);
    QCOMPARE(none.count(), 1);
    QCOMPARE(statistic.count(), 1);
}

void TstRegPoll::regServerHost_data()
{
    RegTest::addRegServerHostRows();
}

// Polls twice: the first answer offers another host, the second poll shows which server is really
// used. The second server lives only as long as this function, and init() points the clients back
// before the next row.
void TstRegPoll::regServerHost()
{
    QFETCH(QString, kind);
    QFETCH(bool, taken);
    CFakeRegServer second;
    const QString value = RegTest::regServerHostValue(kind, m_Server, second);
    QVERIFY(!value.isEmpty());
    // The second server gets the same device key, so that it can serve this device's poll if the
    // host is taken.
    second.setDeviceKey(int(cPollDevice), m_Server.deviceKey(int(cPollDevice)));
    m_Server.setMessageSteering("<regserver>" + value.toUtf8() + "</regserver>");

    CGetInvitations poll(nullptr);
    SPollEnds ends(poll);
    QVERIFY(poll.getInvitations(false));
    QVERIFY(ends.wait());
    QCOMPARE(ends.count(), 1);
    // The change of host must be complete by the time the end is signalled.
    QCOMPARE(QV2GlobalData()->getRegServerUrl(), taken ? second.host() : m_Server.host());

    // The next request of the operation goes to the host in use.
    m_Server.setMessageSteering(QByteArray());
    m_Server.clearRequests();
    QVERIFY(poll.getInvitations(false));
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, 10000);
    // An offered host may have been asked for its challenge even if it is then refused, so an
    // empty request list cannot be demanded. What counts is whether its last request is a message
    // poll, which must be so exactly when the host is taken.
    QCOMPARE(
        second.requests().isEmpty() || second.lastRequest().command != QLatin1String("getMessage"), !taken);
    QCOMPARE(m_Server.requestCount(), taken ? 0 : 1);
}

void TstRegPoll::noRegServerHostAsksNothing_data()
{
    // Each operation with no registration host (a local account): it posts nothing, not even to
    // the default server, and ends at once. So it goes for a local account whose start-up file still
    // names a host (an earlier version's; the user set none in the settings).
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("localAccount");
    // Three operations with three kinds of host give nine rows. The server's host is read while
    // the table is built, which works because initTestCase() has started the server by then.
    for (const char *operation : {"message poll", "message removal", "banner poll"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, empty").arg(QLatin1String(operation))))
            << QString::fromLatin1(operation) << QString() << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, blank").arg(QLatin1String(operation))))
            << QString::fromLatin1(operation) << QStringLiteral("  ") << false;
        QTest::newRow(
            qPrintable(QStringLiteral("%1, local account with a host").arg(QLatin1String(operation))))
            << QString::fromLatin1(operation) << m_Server.host() << true;
    }
}

// The account and the default server are changed for the row and put back before the final checks.
// A failing QVERIFY or QCOMPARE returns at once, so the outcome is kept in a variable until then.
void TstRegPoll::noRegServerHostAsksNothing()
{
    QFETCH(QString, operation);
    QFETCH(QString, host);
    QFETCH(bool, localAccount);
    CGlobalData *data = QV2GlobalData();
    const QString user = data->getLocalUserName();
    if (localAccount) {
        data->setLocalUserName(QStringLiteral("alice"));
        // The local account is made up of a user name and device ID 0; the check after it confirms
        // that the global data sees it that way before the row relies on it.
        data->setRegServerDeviceID(0);
        QVERIFY(data->isLocalAccount());
    } else {
        // The default server is the fake one: a fallback to it would be seen.
        RegTest::setSetting(QStringLiteral("communication/defaultRegServerUrl"), m_Server.host());
        RegTest::setSetting(
            QStringLiteral("communication/defaultRegServerPath"), CFakeRegServer::servicePath());
    }
    data->setRegServerUrl(host);
    // Starts as true, so the final check passes only if the operation itself reported that it did
    // not start.
    bool asked = true;
    if (operation == QLatin1String("message poll")) {
        CGetInvitations poll(nullptr);
        SPollEnds ends(poll);
        asked = poll.getInvitations(false);
        // A refused poll is told by the return value alone and emits no end.
        QCOMPARE(ends.count(), 0);
        QVERIFY(!poll.isRunning());
    } else if (operation == QLatin1String("message removal")) {
        CDeleteInvitationOnServer remove;
        QSignalSpy done(&remove, &CDeleteInvitationOnServer::doDeleteFinished);
        remove.deleteByID(21);
        // A removal has no return value to tell of the refusal, so it signals its end with false
        // during the call itself. No event loop runs before this check.
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(1).toBool(), false);
        asked = remove.isRunning();
    } else {
        CPollForMedia media;
        asked = media.update();
        QVERIFY(!media.isRunning());
    }
    data->setLocalUserName(user);
    data->setRegServerDeviceID(cPollDevice);
    RegTest::setSetting(QStringLiteral("communication/defaultRegServerUrl"), QVariant());
    RegTest::setSetting(QStringLiteral("communication/defaultRegServerPath"), QVariant());
    QVERIFY(!asked);
    QCOMPARE(m_Server.requestCount(), 0);
}

void TstRegPoll::faults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("end"); // the one signal that ends the poll
    // A stalled request is expected to end as an internal error, not through doTimeOut.
    QTest::newRow("stall") << int(CFakeRegServer::eStall) << "error";
    QTest::newRow("503") << int(CFakeRegServer::e503) << "error";
    // For "any" the kind of end is left open; such rows still require one end for each poll and a
    // second poll that finishes.
    QTest::newRow("empty") << int(CFakeRegServer::eEmpty) << "any";
    QTest::newRow("NUL tail") << int(CFakeRegServer::eNulTail) << "finished";
    QTest::newRow("missing root") << int(CFakeRegServer::eMissingRoot) << "finished";
    QTest::newRow("oversize") << int(CFakeRegServer::eOversize) << "any";
}

void TstRegPoll::faults()
{
    QFETCH(int, fault);
    QFETCH(QString, end);
    // The fault is tied to the index of the next request only, so the second poll of the same
    // object gets a sound answer.
    m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::EFault(fault));
    CGetInvitations poll(nullptr);
    SPollEnds ends(poll);
    QSignalSpy debugLevel(&poll, &CGetInvitations::doDebugLevelChanged);
    QVERIFY(poll.getInvitations(false));
    QVERIFY(ends.wait());
    // Nothing more arrives afterwards: a second poll's answer is the only further end.
    QVERIFY(poll.getInvitations(false));
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, 10000);
    QCOMPARE(ends.count(), 2);
    // Of the two ends, an "error" row has one error from the first poll and one finish from the
    // second. In a "finished" row both polls finish, although the first answer was unusable.
    if (end == QLatin1String("error"))
        QCOMPARE(ends.error.count(), 1);
    else if (end == QLatin1String("finished"))
        QCOMPARE(ends.finished.count(), 2);
    QCOMPARE(ends.finished.last().at(0).toBool(), false);
    // Only the sound second answer steered anything.
    QCOMPARE(debugLevel.count(), 1);
}

// Each row names a text that the log must contain for its fault, whichever severity the line is
// logged with.
void TstRegPoll::repeatedFaultsAreToldOnceASpell_data()
{
    QTest::addColumn<bool>("removal"); // a message removal rather than a message poll
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("line");
    // Answers of this device's server come armoured: a plain one is refused unread.
    QTest::newRow("poll: plain answer")
        << false << int(CFakeRegServer::eMissingRoot) << "Plain answer refused";
    QTest::newRow("poll: oversize") << false << int(CFakeRegServer::eOversize) << "Invalid rsa_Reply.size()";
    QTest::newRow("removal: 503") << true << int(CFakeRegServer::e503)
                                  << "Error while Reg-Server-Operation...";
    QTest::newRow("removal: stall") << true << int(CFakeRegServer::eStall)
                                    << "Reg-Server-Operation timed out...";
}

void TstRegPoll::repeatedFaultsAreToldOnceASpell()
{
    QFETCH(bool, removal);
    QFETCH(int, fault);
    QFETCH(QString, line);
    // The same two objects serve all four requests of a row, because the test is about what is
    // remembered from one request to the next.
    CGetInvitations poll(nullptr);
    SPollEnds ends(poll);
    CDeleteInvitationOnServer remove;
    QSignalSpy removed(&remove, &CDeleteInvitationOnServer::doDeleteFinished);
    unsigned int messageID = 30;
    // Notes the number of ends, starts one operation and waits until the number grows. It gives
    // false if the poll was refused or no end came within ten seconds. Every removal takes a new
    // ID, from 31 on, so that none counts as a repeat.
    const auto ask = [&]() {
        const int before = removal ? removed.count() : ends.count();
        if (removal)
            remove.deleteByID(++messageID);
        else if (!poll.getInvitations(false))
            return false;
        return QTest::qWaitFor([&] { return (removal ? removed.count() : ends.count()) > before; }, 10000);
    };
    TestSupport::LogCapture log;
    // Two requests the server fails, one it serves, and one it fails again: a new spell.
    for (const bool fails : {true, true, false, true}) {
        if (fails)
            m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::EFault(fault));
        QVERIFY(ask());
    }
    // Counts the lines of one severity that contain the expected text. The four requests should
    // give a warning, a debug line, nothing, and a warning again: two warnings, one debug line and
    // no critical one.
    const auto told = [&](QtMsgType type) { return log.lines(type).filter(line).size(); };
    QCOMPARE(told(QtCriticalMsg), 0);
    QVERIFY2(told(QtWarningMsg) == 2, qPrintable(log.text()));
    QCOMPARE(told(QtDebugMsg), 1);
}

void TstRegPoll::abortWhileRunning()
{
    // The stall keeps the request open, so there is something to abort.
    m_Server.addFault(m_Server.nextRequestIndex(), CFakeRegServer::eStall);
    CGetInvitations poll(nullptr);
    SPollEnds ends(poll);
    QSignalSpy received(&m_Server, &CFakeRegServer::requestReceived);
    QVERIFY(poll.getInvitations(false));
    // Waits until the server has the request, so that the abort meets an operation in flight and
    // not one still about to be sent.
    QVERIFY(received.wait(TestSupport::cLoadedMachineMs));
    QVERIFY(poll.isRunning());
    poll.abort();
    QVERIFY(!poll.isRunning());
    // An abort is silent. Should the aborted request still signal an end later, the count of 1
    // after the next poll would reveal it.
    QCOMPARE(ends.count(), 0);
    // The next poll reuses the protocol object; only its own end is reported.
    QVERIFY(poll.getInvitations(false));
    QVERIFY(ends.wait());
    QCOMPARE(ends.count(), 1);
    QCOMPARE(ends.finished.count(), 1);
}

// Both calls are made without an event loop between them, so the first poll is certainly still
// running. The second returns false, sends nothing and leaves the first to end as usual.
void TstRegPoll::busyPollRefused()
{
    CGetInvitations poll(nullptr);
    SPollEnds ends(poll);
    QVERIFY(poll.getInvitations(false));
    QVERIFY(!poll.getInvitations(true));
    QVERIFY(ends.wait());
    QCOMPARE(ends.count(), 1);
    QCOMPARE(m_Server.requestCount(), 1);
}

void TstRegPoll::pollInItsOwnThread()
{
    // As the log poller does: the operation is made, posts and hears its answer in the poller's thread.
    QThread thread;
    // An object living in the new thread is needed to run code there before the poll itself
    // exists.
    QObject context;
    context.moveToThread(&thread);
    thread.start();
    CGetInvitations *poll = nullptr;
    // The blocking call returns only after the lambda has run, so the captured local pointer may
    // be written by reference and is set afterwards. It needs the thread's event loop running, and
    // would deadlock if called from that same thread.
    QMetaObject::invokeMethod(
        &context, [&poll] { poll = new CGetInvitations(nullptr); }, Qt::BlockingQueuedConnection);
    QSignalSpy finished(poll, &CGetInvitations::doInvitationPollFinished);
    bool posted = false;
    QMetaObject::invokeMethod(
        poll, [poll, &posted] { posted = poll->getInvitations(false); }, Qt::BlockingQueuedConnection);
    QVERIFY(posted);
    QVERIFY(finished.wait(TestSupport::cLoadedMachineMs));
    QCOMPARE(finished.count(), 1);
    // The poll is deleted in the thread it belongs to, and before quit(), since a blocking call to
    // a thread whose event loop has ended would never return.
    QMetaObject::invokeMethod(
        poll, [poll] { delete poll; }, Qt::BlockingQueuedConnection);
    thread.quit();
    QVERIFY(thread.wait(TestSupport::cLoadedMachineMs));
    QCOMPARE(m_Server.lastRequest().command, QStringLiteral("getMessage"));
}

void TstRegPoll::media_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("mainWritten");
    QTest::addColumn<bool>("wizardWritten");
    // The length is given because the data is binary: one byte beyond ASCII and eight characters
    // make 9.
    const QByteArray png("\x89PNG-main", 9);
    const QByteArray page("<p>main</p>");
    const QByteArray wizard("PNG-wizard");
    QTest::newRow("both banners") << bannerElement("main", png, page, md5Upper(png))
            + bannerElement("wizard", wizard, page, md5Upper(wizard))
                                  << true << true;
    QTest::newRow("wizard missing") << bannerElement("main", png, page, md5Upper(png)) << true << false;
    QTest::newRow("lower-case sum") << bannerElement("main", png, page, md5Upper(png).toLower()) << false
                                    << false;
    // Only the picture's sum is wrong, yet the page is expected to stay unwritten too: a banner is
    // taken as a whole or not at all.
    QTest::newRow("picture corrupted")
        << bannerElement("main", png, page, md5Upper("other")) << false << false;
    // A plain file name is accepted, but the test still looks for the result at the fixed banner
    // paths. A name containing a path makes the whole banner refused.
    QTest::newRow("plain name") << bannerElement("main", png, page, md5Upper(png), "<name>banner.png</name>")
                                << true << false;
    QTest::newRow("name with a path")
        << bannerElement("main", png, page, md5Upper(png), "<name>../../x.png</name>") << false << false;
    // The picture has 3145728 bytes and a correct sum, so its size is the only ground for refusing
    // it.
    QTest::newRow("picture beyond the bound") << bannerElement(
        "main", QByteArray(3 * 1024 * 1024, 'p'), page, md5Upper(QByteArray(3 * 1024 * 1024, 'p')))
                                              << false << false;
}

void TstRegPoll::media()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, mainWritten);
    QFETCH(bool, wizardWritten);
    CGlobalData *data = QV2GlobalData();
    const QStringList paths {data->getPathForBannerMain(), data->getPathForHTMLMain(),
        data->getPathForBannerWizard(), data->getPathForHTMLWizard()};
    // All four files start with known content, so a refused banner shows as a file that still
    // reads "old".
    for (const QString &path : paths)
        QVERIFY(TestSupport::writeFile(path, "old"));
    data->resetMD5MediaHashes();
    // Read after the old files are in place; the end of the test compares with it to see whether
    // the media hashes follow the files.
    const QString hashesBefore = data->getMD5MediaHashes(false);

    m_Server.setMediaAnswer(answer);
    CPollForMedia media;
    QSignalSpy done(&media, &CPollForMedia::doMediaUpdated);
    QVERIFY(media.update());
    // The signal is expected once in every row, also when each banner of the answer is refused.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    m_Server.setMediaAnswer(QByteArray());
    const CFakeRegServer::SRequest request = m_Server.lastRequest();
    QCOMPARE(request.command, QStringLiteral("getMediaUpdate"));
    QVERIFY(request.encrypted);
    QCOMPARE(request.value(QStringLiteral("distrib")), data->getDistributor());

    QCOMPARE(TestSupport::readFile(paths.at(0)) != "old", mainWritten);
    QCOMPARE(TestSupport::readFile(paths.at(1)) != "old", mainWritten);
    QCOMPARE(TestSupport::readFile(paths.at(2)) != "old", wizardWritten);
    QCOMPARE(TestSupport::readFile(paths.at(3)) != "old", wizardWritten);
    if (mainWritten)
        QCOMPARE(TestSupport::readFile(paths.at(1)), QByteArray("<p>main</p>"));
    // The hashes change exactly when at least one banner was written, so refused media leave them
    // as they were.
    QCOMPARE(data->getMD5MediaHashes(false) != hashesBefore, mainWritten || wizardWritten);
    // No temporary file is left beside the banners.
    QCOMPARE(QDir(QFileInfo(paths.at(0)).absolutePath()).entryList(QDir::Files).size(), 4);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included below it.
QTEST_MAIN(TstRegPoll)
#include "tst_regpoll.moc"
