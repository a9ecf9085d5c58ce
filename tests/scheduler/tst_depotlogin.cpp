// A depot that was away, or refused the login, and answers again: with the own protocol's test
// server and a private Apache mod_dav (behind a fault proxy) on 127.0.0.1, an upload runs until
// its tries are spent; then the depot's first answer to any request starts it at once, or the
// queue's own probe finds the depot back, without a sync request and long before the idle retry.
// While it waits the network state says so with its next try. A refused login (401, the test
// server refusing; mod_dav with its password changed) marks the depot "login refused" (not lost,
// not fine), holds the space's uploads without probing them, and is shown where the window shows
// depots; the uploads go on at once when the login passes again.
#include "EventsAndMessages/AEvent.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "JobQueueSupport.h"
#include "OwnServerSupport.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "TestSupport.h"
#include "WebDavSupport.h"
#include "core/CDepotStateRelay.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "gui/forms/CAnimatedTray.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace JobQueueTest;

namespace {

const QByteArray cOwnPassword = "00112233445566778899aabbccddeeff";
const QByteArray cChangedPassword = "changed while the program ran";
// Far below the idle retry (15 minutes) and the error reset (5 minutes): only the new roads can
// bring the upload through in this time.
const int cBoundMs = 30000;

QByteArray depotCredential(const QByteArray &clear)
{
    CUserSpecificDataCrypter crypter(QStringLiteral("jobqueue-user"),
        QV2GlobalData()->getQuorvexMasterPassPhrase(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7));
    QByteArray out;
    crypter.encrypt(clear, out);
    return out;
}

} // namespace

class TstDepotLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void answerStartsWaitingUploadsAtOnce_data();
    void answerStartsWaitingUploadsAtOnce();
    void refusedLoginIsShownAndWaits_data();
    void refusedLoginIsShownAndWaits();

private:
    CQueueFixture &f() { return *m_F; }
    // A space of this run on the own test server or behind the proxy on mod_dav's /basic/.
    unsigned int makeSpace(bool dav, const QString &name);
    void startEngine();
    QString queueBlob(unsigned int space, const QString &blob);
    bool onDepot(bool dav, const QString &space, const QString &blob) const;
    // The depot away (answering 503), and back.
    void beginOutage(bool dav);
    void endOutage(bool dav);
    // The depot refusing the login (own: every request answered 401; mod_dav: its password changed).
    void refuseLogin(bool dav);
    void mendAtTheDepot(bool dav);
    int depotRequests(bool dav) const;
    // The upload failed with its depot away and nothing runs: it waits for the probe or an answer.
    bool waitsForTheDepot(unsigned int space) const;
    bool drained();

    std::unique_ptr<CQueueFixture> m_F;
    std::unique_ptr<COwnServer> m_Own;
    std::unique_ptr<TestSupport::TempDir> m_DavDir;
    std::unique_ptr<CApacheDav> m_Apache;
    std::unique_ptr<CFaultProxy> m_Proxy;
    std::unique_ptr<CJobManager> m_Jobs;
    std::unique_ptr<CTransferManager> m_Manager;
    std::unique_ptr<QMenu> m_Menu;
    std::unique_ptr<CAnimatedTray> m_Tray;
    CDepotStateRelay *m_Relay = nullptr;
    int m_Run = 0;
};

void TstDepotLogin::initTestCase()
{
    qRegisterMetaType<AEvent *>("AEvent*");
    m_F = std::make_unique<CQueueFixture>("depotlogin");
    QVERIFY(m_F->isValid());
    QString error;
    QVERIFY2(WebDavTest::startBed(m_DavDir, m_Apache, m_Proxy, error), qPrintable(error));
    CIniFileSettings::instance()->setOnlineState(true);
    CNetworkState::instance()->setSyncState(CNetworkState::eOnline);
    // A local account: only the depots tell of the connection.
    QV2GlobalData()->setRegServerDeviceID(0);
    m_Menu = std::make_unique<QMenu>();
    m_Tray = std::make_unique<CAnimatedTray>(m_Menu.get());
    m_Relay = new CDepotStateRelay(f().spaces());
}

void TstDepotLogin::cleanupTestCase()
{
    cleanup();
    m_Tray.reset();
    m_F.reset();
}

void TstDepotLogin::init()
{
    QVERIFY(f().clear());
    CSlotManager::instance()->clear();
    CSlotManager::instance()->setSlotCount(3);
    CNetworkState::instance()->resetDampingAt(CNetworkState::monotonicNowMs());
    CDepotFailure::forgetAll();
    m_Relay->onUpdate();
    m_Own = std::make_unique<COwnServer>();
    QVERIFY(m_Own->start());
    m_Proxy->clearRules();
    m_Proxy->clearRequests();
    QVERIFY(m_Apache->setBasicPassword(CDavServer::cPassword));
    ++m_Run;
}

void TstDepotLogin::cleanup()
{
    m_Manager.reset();
    m_Jobs.reset();
    CJobContainer::instance()->abortAll();
    CSlotManager::instance()->clear();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    m_Own.reset();
}

unsigned int TstDepotLogin::makeSpace(bool dav, const QString &name)
{
    if (!dav) {
        m_Own->addSpace(name, cOwnPassword, 1);
        return f().addSpace(name,
            {{QStringLiteral("URL"), QStringLiteral("127.0.0.1:%1/%2/").arg(m_Own->port()).arg(name)},
                {QStringLiteral("DepotType"), 2}, {QStringLiteral("RestoreID"), 1},
                {QStringLiteral("DepotUserName"), depotCredential("user")},
                {QStringLiteral("DepotPassword"), depotCredential(cOwnPassword)}});
    }
    const QString root = m_Apache->folder(QStringLiteral("basic")) + QLatin1Char('/') + name;
    QDir().mkpath(root);
    m_Apache->handOver(root);
    const QUrl base = m_Proxy->url(QStringLiteral("basic"));
    return f().addSpace(name,
        {{QStringLiteral("URL"), QStringLiteral("127.0.0.1:%1%2%3/").arg(base.port()).arg(base.path(), name)},
            {QStringLiteral("DepotUserName"), depotCredential(CDavServer::cUser)},
            {QStringLiteral("DepotPassword"), depotCredential(CDavServer::cPassword)}});
}

void TstDepotLogin::startEngine()
{
    f().loadSpaces();
    m_Jobs = f().newManager();
    m_Manager = std::make_unique<CTransferManager>(nullptr, f().db().dataBaseName());
    QVERIFY(connect(m_Jobs.get(), &CJobManager::doNewJobs, m_Manager.get(), &CTransferManager::onNewJobs));
    QVERIFY(connect(m_Manager.get(), &CTransferManager::doNewTransferCount, m_Jobs.get(),
        &CJobManager::onNewTransferCount));
    // As the reader-writer main wires them: a dropped queue is rebuilt from the tables.
    QVERIFY(connect(m_Manager.get(), &CTransferManager::doReInit, m_Jobs.get(), &CJobManager::onRestart));
    // Each failure comes back at once: the tries are spent in a moment.
    m_Manager->retryPolicy().setBackOffSteps(20, 50);
}

QString TstDepotLogin::queueBlob(unsigned int space, const QString &blob)
{
    const QByteArray content(3000, 'q');
    if (!f().addVersion(space, QStringLiteral("file-%1.txt").arg(blob), blob.toLatin1()))
        return QString();
    const QString path = f().writeArchiveBlob(space, blob, content);
    if (path.isEmpty())
        return QString();
    QSharedPointer<CTransferCommandUploadBlob> command(new CTransferCommandUploadBlob());
    command->setSpaceID(space);
    command->setBlobName(blob);
    command->m_TransferSize = content.size();
    m_Jobs->onBlobPreparedForUpload(command);
    return path;
}

bool TstDepotLogin::onDepot(bool dav, const QString &space, const QString &blob) const
{
    if (!dav)
        return m_Own->fileExists(space, QStringLiteral("data/%1D").arg(blob));
    return QFileInfo::exists(m_Apache->folder(QStringLiteral("basic"))
        + QStringLiteral("/%1/data/%2/%3").arg(space, blob.mid(16, 3), blob));
}

void TstDepotLogin::beginOutage(bool dav)
{
    if (!dav) {
        m_Own->beginOutage(COwnServer::e503);
        return;
    }
    CFaultRule rule;
    rule.action = CFaultRule::eStatus;
    rule.status = 503;
    m_Proxy->addRule(rule);
}

void TstDepotLogin::endOutage(bool dav)
{
    if (dav)
        m_Proxy->clearRules();
    else
        m_Own->endOutage();
}

void TstDepotLogin::refuseLogin(bool dav)
{
    if (dav)
        QVERIFY(m_Apache->setBasicPassword(cChangedPassword));
    else
        m_Own->beginOutage(COwnServer::e401);
}

void TstDepotLogin::mendAtTheDepot(bool dav)
{
    if (dav)
        QVERIFY(m_Apache->setBasicPassword(CDavServer::cPassword));
    else
        m_Own->endOutage();
}

int TstDepotLogin::depotRequests(bool dav) const
{
    return dav ? m_Proxy->requests().size() : m_Own->requestCount();
}

// The upload was tried, found its depot away and waits (for the probe or an answer of the depot):
// while it is away it goes again only as the space's probe, not at the end of its own back-off.
bool TstDepotLogin::waitsForTheDepot(unsigned int space) const
{
    return CSlotManager::instance()->activeTransfers() == 0
        && CNetworkState::instance()->getUnreachableDepots().contains(space)
        && CJobContainer::instance()->heldBySpace().contains(space);
}

bool TstDepotLogin::drained()
{
    return f().count(QStringLiteral("SELECT COUNT(*) FROM tbl_transferout")) == 0
        && CJobContainer::instance()->getTotalTransferCount() == 0
        && CSlotManager::instance()->activeTransfers() == 0;
}

void TstDepotLogin::answerStartsWaitingUploadsAtOnce_data()
{
    QTest::addColumn<bool>("dav");
    QTest::addColumn<bool>("probe");
    // The first answer of any request to the depot (the poll's, here) ends the wait.
    QTest::newRow("own protocol, an answer") << false << false;
    QTest::newRow("mod_dav, an answer") << true << false;
    // Nothing else asks the depot: the queue's own probe finds it back.
    QTest::newRow("own protocol, the probe") << false << true;
    QTest::newRow("mod_dav, the probe") << true << true;
}

void TstDepotLogin::answerStartsWaitingUploadsAtOnce()
{
    QFETCH(bool, dav);
    QFETCH(bool, probe);
    const QString name = QStringLiteral("back%1").arg(m_Run);
    const unsigned int space = makeSpace(dav, name);
    QVERIFY(space);
    startEngine();
    // The probe's steps: short where it is to find the depot, else beyond the test's time.
    if (probe)
        m_Manager->probePolicy().setSteps(200, 1000);
    else
        m_Manager->probePolicy().setSteps(3600000, 3600000);
    QSignalSpy syncRequests(m_Manager.get(), &CTransferManager::doSyncSpaceNow);
    CNetworkState *state = CNetworkState::instance();

    beginOutage(dav);
    const QString blob = QStringLiteral("BLOBBACK%1XYZUVWQ_1").arg(m_Run);
    QVERIFY(!queueBlob(space, blob).isEmpty());
    m_Manager->onNewJobs();
    QTRY_VERIFY_WITH_TIMEOUT(waitsForTheDepot(space), cBoundMs);
    // What waits is shown as waiting, with when it is tried next (the probe's time), not as OK.
    QTRY_VERIFY_WITH_TIMEOUT(state->getWaitingWork().contains(space), cBoundMs);
    const QDateTime next = state->getWaitingWork().value(space);
    if (probe) {
        QVERIFY(next.isValid());
        QVERIFY(next <= QDateTime::currentDateTimeUtc().addSecs(2));
    }
    bool waits = false;
    QDateTime shownNext;
    QTRY_VERIFY_WITH_TIMEOUT(
        CExternalSpaceController::instance()->getWaitingWorkForSpace(space, waits, shownNext) && waits,
        cBoundMs);
    QVERIFY(!onDepot(dav, name, blob));

    endOutage(dav);
    if (!probe) {
        // The poll of the space is answered.
        state->setDepotReachable(space, true);
    }
    // On the depot long before the idle retry, without anybody asking for a sync.
    QTRY_VERIFY_WITH_TIMEOUT(drained(), cBoundMs);
    QVERIFY(onDepot(dav, name, blob));
    QVERIFY(!state->getUnreachableDepots().contains(space));
    QTRY_VERIFY_WITH_TIMEOUT(!state->getWaitingWork().contains(space), cBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        CExternalSpaceController::instance()->getWaitingWorkForSpace(space, waits, shownNext) && !waits,
        cBoundMs);
    QVERIFY(syncRequests.isEmpty());
}

void TstDepotLogin::refusedLoginIsShownAndWaits_data()
{
    QTest::addColumn<bool>("dav");
    QTest::addColumn<bool>("inTheDialog");
    // A space on another depot, whose login passes: the status bar's "Sync on" stays true.
    QTest::addColumn<bool>("another");
    // Mended where it went wrong (the old password back on the server), then a poll passes.
    QTest::newRow("own protocol, mended at the depot") << false << false << false;
    QTest::newRow("mod_dav, mended at the depot") << true << false << false;
    // The person gives the depot's new password in the depot's dialog, which restarts the queue.
    QTest::newRow("mod_dav, mended in the depot's dialog") << true << true << false;
    QTest::newRow("own protocol, a space on mod_dav syncs meanwhile") << false << false << true;
}

void TstDepotLogin::refusedLoginIsShownAndWaits()
{
    QFETCH(bool, dav);
    QFETCH(bool, inTheDialog);
    QFETCH(bool, another);
    const QString name = QStringLiteral("login%1").arg(m_Run);
    const unsigned int space = makeSpace(dav, name);
    QVERIFY(space);
    if (another)
        QVERIFY(makeSpace(!dav, name + QStringLiteral("other")));
    startEngine();
    // Were it probed, it would be soon.
    m_Manager->probePolicy().setSteps(100, 200);
    CNetworkState *state = CNetworkState::instance();
    QSignalSpy statusTexts(m_Tray.get(), &CAnimatedTray::doChangeStatusbarText);
    QSignalSpy depotTexts(m_Tray.get(), &CAnimatedTray::doChangeDepotStatus);

    // The login worked before.
    const QString first = QStringLiteral("BLOBLOGIN%1XYZUVWQ_1").arg(m_Run);
    QVERIFY(!queueBlob(space, first).isEmpty());
    m_Manager->onNewJobs();
    QTRY_VERIFY_WITH_TIMEOUT(drained(), cBoundMs);
    QVERIFY(onDepot(dav, name, first));

    refuseLogin(dav);
    const QString second = QStringLiteral("BLOBLOGIN%1XYZUVWQ_2").arg(m_Run);
    QVERIFY(!queueBlob(space, second).isEmpty());
    m_Manager->onNewJobs();
    QTRY_VERIFY_WITH_TIMEOUT(state->getLoginRefusedDepots().contains(space), cBoundMs);
    // An answer: the connection stands, and the depot is neither fine nor lost.
    QCOMPARE(int(state->getDepotState(space)), int(CNetworkState::eDepotLoginRefused));
    QVERIFY(!state->getUnreachableDepots().contains(space));
    QVERIFY(!state->isConnectionLost(false));
    // The window names it: the status bar's depot account links the space, the files view gives
    // the cause, the space model marks the space.
    QTRY_VERIFY_WITH_TIMEOUT(
        !depotTexts.isEmpty() && depotTexts.last().first().toString().contains(name), cBoundMs);
    const QString shown = depotTexts.last().first().toString();
    QVERIFY2(shown.startsWith(QStringLiteral("Login refused: ")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("href=\"space:%1\"").arg(space)), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("127.0.0.1")));
    QVERIFY2(CAnimatedTray::loginRefusedDetails().contains(QStringLiteral("the server refused the login")),
        qPrintable(CAnimatedTray::loginRefusedDetails()));
    QVERIFY(!CAnimatedTray::loginRefusedDetails().contains(QLatin1String(CDavServer::cPassword)));
    // Its space the only one, nothing synchronises, and the status bar does not say it does.
    QCOMPARE(statusTexts.last().first().toString(),
        another ? QStringLiteral("Sync an") : QStringLiteral("Sync angehalten"));
    bool refused = false;
    QTRY_VERIFY_WITH_TIMEOUT(
        CExternalSpaceController::instance()->getDepotLoginRefusedForSpace(space, refused) && refused,
        cBoundMs);

    // The uploads wait: nothing asks the depot again on its own (a refused login asked again and
    // again may lock the account), however long.
    QTRY_VERIFY_WITH_TIMEOUT(CSlotManager::instance()->activeTransfers() == 0, cBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(state->getWaitingWork().contains(space), cBoundMs);
    const int requests = depotRequests(dav);
    m_Manager->refreshWaitingAt(CNetworkState::monotonicNowMs() + 3600000);
    m_Manager->refreshWaitingAt(CNetworkState::monotonicNowMs() + 7200000);
    QCOMPARE(m_Manager->probeTimerId(), 0);
    QTest::qWait(0);
    QCOMPARE(depotRequests(dav), requests);
    QVERIFY(!onDepot(dav, name, second));
    QCOMPARE(CJobContainer::instance()->getTotalTransferCount(), qint64(1));

    if (inTheDialog) {
        // The dialog stores the depot's new password for its spaces, and restarts the queue.
        QVERIFY(f().db().exec(QStringLiteral("UPDATE tbl_space SET DepotPassword = UNHEX('%1') WHERE ID = %2")
                                  .arg(QString::fromLatin1(depotCredential(cChangedPassword).toHex()))
                                  .arg(space)));
        f().loadSpaces();
        m_Manager->onAbortAll();
    } else {
        mendAtTheDepot(dav);
        // A poll of the space passes.
        state->setDepotReachable(space, true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(drained(), cBoundMs);
    QVERIFY(onDepot(dav, name, second));
    QCOMPARE(int(state->getDepotState(space)), int(CNetworkState::eDepotAnswers));
    QTRY_VERIFY_WITH_TIMEOUT(
        !depotTexts.isEmpty() && depotTexts.last().first().toString().isEmpty(), cBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        CExternalSpaceController::instance()->getDepotLoginRefusedForSpace(space, refused) && !refused,
        cBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(statusTexts.last().first().toString(), QStringLiteral("Sync an"), cBoundMs);
}

QTEST_MAIN(TstDepotLogin)
#include "tst_depotlogin.moc"
