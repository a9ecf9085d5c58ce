// Being offline shows at once: with the own protocol's test server on 127.0.0.1, the first failed
// request of an upload marks its space as not connected in the network state, in the space model
// and in the status bar's and tray's texts; the next answered request clears the mark. A refusal
// is an answer: it marks nothing.
#include "EventsAndMessages/AEvent.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "JobQueueSupport.h"
#include "OwnServerSupport.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"
#include "TestSupport.h"
#include "core/CDepotStateRelay.h"
#include "cryptography/CEncryptionSettings.h"
#include "cryptography/CUserSpecificDataCrypter.h"
#include "gui/forms/CAnimatedTray.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace JobQueueTest;

namespace {

const QByteArray cDepotPassword = "00112233445566778899aabbccddeeff";
// Faults of the server, and one of the test's own: no server at the space's address.
const int cNoListener = -1;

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

// A port on 127.0.0.1 where nothing listens (taken and given back at once).
quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TstDepotReach : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void firstFailedRequestMarksTheSpace_data();
    void firstFailedRequestMarksTheSpace();

private:
    CQueueFixture &f() { return *m_F; }
    void startEngine();
    bool queueBlob(unsigned int space, const QString &blob);
    bool depotConnectedInModel(unsigned int space) const;

    std::unique_ptr<CQueueFixture> m_F;
    std::unique_ptr<COwnServer> m_Own;
    std::unique_ptr<CJobManager> m_Jobs;
    std::unique_ptr<CTransferManager> m_Manager;
    std::unique_ptr<QMenu> m_Menu;
    std::unique_ptr<CAnimatedTray> m_Tray;
    CDepotStateRelay *m_Relay = nullptr;
    int m_Run = 0;
};

void TstDepotReach::initTestCase()
{
    qRegisterMetaType<AEvent *>("AEvent*");
    m_F = std::make_unique<CQueueFixture>("depotreach");
    QVERIFY(m_F->isValid());
    CIniFileSettings::instance()->setOnlineState(true);
    CNetworkState::instance()->setSyncState(CNetworkState::eOnline);
    // A local account: only the depots tell of the connection.
    QV2GlobalData()->setRegServerDeviceID(0);
    m_Menu = std::make_unique<QMenu>();
    m_Tray = std::make_unique<CAnimatedTray>(m_Menu.get());
    // The program's own carrier of the depot state into the space model.
    m_Relay = new CDepotStateRelay(f().spaces());
}

void TstDepotReach::cleanupTestCase()
{
    cleanup();
    m_Tray.reset();
    m_F.reset();
}

void TstDepotReach::init()
{
    QVERIFY(f().clear());
    CSlotManager::instance()->clear();
    CSlotManager::instance()->setSlotCount(3);
    CNetworkState::instance()->resetDampingAt(CNetworkState::monotonicNowMs());
    // The reset emits nothing: the model learns of it as the program's model would of a change.
    m_Relay->onUpdate();
    m_Own = std::make_unique<COwnServer>();
    QVERIFY(m_Own->start());
    ++m_Run;
}

void TstDepotReach::cleanup()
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

void TstDepotReach::startEngine()
{
    f().loadSpaces();
    m_Jobs = f().newManager();
    m_Manager = std::make_unique<CTransferManager>(nullptr, f().db().dataBaseName());
    QVERIFY(connect(m_Jobs.get(), &CJobManager::doNewJobs, m_Manager.get(), &CTransferManager::onNewJobs));
    QVERIFY(connect(m_Manager.get(), &CTransferManager::doNewTransferCount, m_Jobs.get(),
        &CJobManager::onNewTransferCount));
}

bool TstDepotReach::queueBlob(unsigned int space, const QString &blob)
{
    const QByteArray content(3000, 'q');
    if (!f().addVersion(space, QStringLiteral("file-%1.txt").arg(blob), blob.toLatin1()))
        return false;
    if (f().writeArchiveBlob(space, blob, content).isEmpty())
        return false;
    QSharedPointer<CTransferCommandUploadBlob> command(new CTransferCommandUploadBlob());
    command->setSpaceID(space);
    command->setBlobName(blob);
    command->m_TransferSize = content.size();
    m_Jobs->onBlobPreparedForUpload(command);
    return true;
}

bool TstDepotReach::depotConnectedInModel(unsigned int space) const
{
    bool connected = true;
    return CExternalSpaceController::instance()->getDepotConnectedForSpace(space, connected) && connected;
}

void TstDepotReach::firstFailedRequestMarksTheSpace_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("marks");
    QTest::addColumn<bool>("answersLater");
    // The files view's words for it.
    QTest::addColumn<QString>("cause");
    // The status bar's word (the program's own source text: the test loads no catalogue).
    QTest::addColumn<QString>("status");
    const QString lost = QStringLiteral("Verbindung verloren");
    QTest::newRow("service unavailable (503)")
        << int(COwnServer::e503) << true << true << "the server asks to wait (HTTP status 503)"
        << "Asked to wait";
    QTest::newRow("connection closed without answer")
        << int(COwnServer::eCloseMidBody) << true << true << "the server cannot be reached" << lost;
    QTest::newRow("nothing listens at the address")
        << cNoListener << true << false << "the server cannot be reached" << lost;
    // The depot answered, only not with a yes: it is there.
    QTest::newRow("request refused (403)") << int(COwnServer::e403) << false << false << QString() << lost;
}

void TstDepotReach::firstFailedRequestMarksTheSpace()
{
    QFETCH(int, fault);
    QFETCH(bool, marks);
    QFETCH(bool, answersLater);
    QFETCH(QString, cause);
    QFETCH(QString, status);
    const QString name = QStringLiteral("reach%1").arg(m_Run);
    m_Own->addSpace(name, cDepotPassword);
    const quint16 port = fault == cNoListener ? closedPort() : m_Own->port();
    QVERIFY(port != 0);
    const unsigned int space = f().addSpace(name,
        {{QStringLiteral("URL"), QStringLiteral("127.0.0.1:%1/%2/").arg(port).arg(name)},
            {QStringLiteral("DepotType"), 2}, {QStringLiteral("RestoreID"), 1},
            {QStringLiteral("DepotUserName"), depotCredential("user")},
            {QStringLiteral("DepotPassword"), depotCredential(cDepotPassword)}});
    QVERIFY(space);
    // Only the first request the depot gets fails. A connection closed before the client has read
    // the answer's start is taken by Qt's HTTP client for a stale one, and the request is sent again
    // (twice at most) without a word to us: those go the same way, so the failure reaches us
    // whichever moment the close meets the client at.
    if (fault == int(COwnServer::eCloseMidBody)) {
        for (int request = 0; request < 3; ++request)
            m_Own->addFault(request, COwnServer::EFault(fault));
    } else if (fault != cNoListener) {
        m_Own->addFault(0, COwnServer::EFault(fault));
    }

    CNetworkState *state = CNetworkState::instance();
    QSignalSpy depotChanges(state, &CNetworkState::doDepotStateChanged);
    QSignalSpy statusTexts(m_Tray.get(), &CAnimatedTray::doChangeStatusbarText);
    QSignalSpy details(m_Tray.get(), &CAnimatedTray::doChangeConnectionDetails);
    // What the space model says at each change of the space's row.
    QList<bool> modelStates;
    QVERIFY(connect(f().spaces()->getModel(), &CSpaceModel::dataChanged, this,
        [&] { modelStates << depotConnectedInModel(space); }));
    m_Tray->onUpdate();
    QCOMPARE(statusTexts.takeLast().first().toString(), QStringLiteral("Sync an"));

    startEngine();
    QVERIFY(depotConnectedInModel(space));
    QSignalSpy messages(m_Manager.get(), &CTransferManager::doTransferMessage);
    QVERIFY(queueBlob(space, QStringLiteral("BLOBREACH%1XYZUVWQ_1").arg(m_Run)));
    m_Manager->onNewJobs();
    // The failure's message goes out after its handling.
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 60000);

    const QList<QVariant> lost {status};
    if (!marks) {
        QVERIFY(!state->getUnreachableDepots().contains(space));
        QVERIFY(!state->isConnectionLost(false));
        QVERIFY(depotChanges.isEmpty());
        QVERIFY(!statusTexts.contains(lost));
        QCoreApplication::processEvents();
        QVERIFY(depotConnectedInModel(space));
        QVERIFY(!modelStates.contains(false));
        return;
    }
    // At once: the failed request's handling marked the space before anything else happened.
    QVERIFY(!depotChanges.isEmpty());
    QCOMPARE(depotChanges.first().first().toInt(), 1);
    QCOMPARE(statusTexts.first(), lost);
    // The files view names the depot by its address, without the credentials, and the cause.
    const QString depotLine = QStringLiteral("Depot http://127.0.0.1:%1/%2/: %3").arg(port).arg(name, cause);
    QString account;
    for (const QList<QVariant> &emitted : qAsConst(details)) {
        if (account.isEmpty())
            account = emitted.first().toString();
    }
    QVERIFY2(account.split(QLatin1Char('\n')).contains(depotLine), qPrintable(account));
    QVERIFY(!account.contains(QStringLiteral("user")));
    QTRY_VERIFY_WITH_TIMEOUT(modelStates.contains(false), 20000);
    if (!answersLater) {
        QVERIFY(state->getUnreachableDepots().contains(space));
        QVERIFY(state->isConnectionLost(false));
        QCOMPARE(m_Tray->trayIcon().toolTip(), QStringLiteral("Verbindung verloren"));
        QVERIFY(m_Tray->currentIconID() == 208 || m_Tray->currentIconID() == 209);
        QVERIFY(!depotConnectedInModel(space));
        return;
    }

    // The next try is answered: the mark goes, everywhere.
    QVERIFY(drainUploads(f(), *m_Manager, 12));
    QVERIFY(!state->getUnreachableDepots().contains(space));
    QVERIFY(!state->isConnectionLost(false));
    QCOMPARE(depotChanges.last().first().toInt(), 0);
    QCOMPARE(statusTexts.last().first().toString(), QStringLiteral("Sync an"));
    QCOMPARE(details.last().first().toString(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(depotConnectedInModel(space), 20000);
    QVERIFY(m_Own->fileExists(name, QStringLiteral("data/BLOBREACH%1XYZUVWQ_1D").arg(m_Run)));
}

QTEST_MAIN(TstDepotReach)
#include "tst_depotreach.moc"
