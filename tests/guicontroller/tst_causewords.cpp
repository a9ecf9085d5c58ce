// While a space's depot is away for a cause the person can act on, the status bar and the side
// window name that cause in the person's language (the same few words the transfer list uses), and
// its sentence beside them, as the controller's tray and space details set them; a plain lost
// connection still says so. Pictures under build/screenshots/ (de/ for German).
#include "ControllerBedSupport.h"
#include "GuiFilesSupport.h"

#include "ReaderWriter/HostServerCom/CDepotAwayCause.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "app/CMainController.h"
#include "gui/forms/CAnimatedTray.h"
#include "gui/forms/CElidedStatusLabel.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/SideWindowMain.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include <memory>

using namespace GuiFilesTest;

namespace {

bool german()
{
    return QLatin1String(QV_TEST_LANGUAGE) == QLatin1String("de");
}

} // namespace

class TstCauseWords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void causeNamedAlike_data();
    void causeNamedAlike();

private:
    std::unique_ptr<CGuiFilesFixture> m_F;
    std::unique_ptr<CControllerBed> m_Bed;
    quint32 m_Projects = 0;
};

void TstCauseWords::initTestCase()
{
    // The pictures' folder is made here: no other test may be counted on to have made it first.
    QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
    m_F = std::make_unique<CGuiFilesFixture>("causewords");
    QVERIFY(m_F->isValid());
    m_Projects = m_F->addSpace(projectsSpace()).spaceId;
    QVERIFY(m_Projects);
    QVERIFY(m_F->db().exec(
        QStringLiteral("UPDATE tbl_space SET DepotType = 4, URL = 'dav.example.org:8443/remote/Projects/' "
                       "WHERE ID = %1")
            .arg(m_Projects)));
    m_F->reloadSpaces();
    m_Bed = std::make_unique<CControllerBed>(*m_F);
    QLocale::setDefault(QLocale(QStringLiteral(QV_TEST_LANGUAGE)));
    m_Bed->controller->showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_Bed->form));
}

void TstCauseWords::cleanupTestCase()
{
    m_Bed.reset();
    m_F.reset();
}

void TstCauseWords::cleanup()
{
    CNetworkState::instance()->setDepotReachable(m_Projects, true);
    m_F->spaces()->onDepotStates({}, {}, {});
    CDepotFailure::forgetAll();
}

void TstCauseWords::causeNamedAlike_data()
{
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("deutsch");
    QTest::newRow("a page of the network") << int(CDepotFailure::ePageOfItsOwn) << "Page of the network"
                                           << "Seite des Netzwerks";
    QTest::newRow("a server that asks to wait") << int(CDepotFailure::eAsksToWait) << "Asked to wait"
                                                << "Warten erbeten";
    QTest::newRow("a depot that moved") << int(CDepotFailure::eMoved) << "Depot moved"
                                        << "Depot umgezogen";
    QTest::newRow("a storage server away") << int(CDepotFailure::eStorageNotReachable) << "Storage offline"
                                           << "Speicher offline";
    // No cause to act on: the connection is lost, as before.
    QTest::newRow("no answer") << int(CDepotFailure::eTimeOut) << "Connection lost"
                               << "Verbindung verloren";
}

void TstCauseWords::causeNamedAlike()
{
    QFETCH(int, cause);
    QFETCH(QString, english);
    QFETCH(QString, deutsch);
    const QString word = german() ? deutsch : english;
    const QUrl depot = CDepotAwayCause::depotOfSpace(m_Projects);
    QCOMPARE(depot.host(), QStringLiteral("dav.example.org"));
    CDepotFailure failure;
    switch (cause) {
    case CDepotFailure::eAsksToWait:
        failure = CDepotFailure::asksToWait(503, QDateTime::currentDateTimeUtc().addSecs(300));
        break;
    case CDepotFailure::eMoved:
        failure = CDepotFailure::moved(QUrl(QStringLiteral("https://dav.example.org/remote/Projects/")));
        break;
    case CDepotFailure::eStorageNotReachable:
        failure = CDepotFailure::storageNotReachable(QUrl(QStringLiteral("https://files.example.org/x")));
        break;
    default:
        failure = CDepotFailure(CDepotFailure::EKind(cause), 200);
        break;
    }
    // What the transfers and the poller report, then what the core's relay carries to the model.
    CNetworkState *state = CNetworkState::instance();
    state->setSyncState(CNetworkState::eOnline);
    CDepotFailure::note(depot, failure);
    state->setDepotReachable(m_Projects, false);
    m_F->spaces()->onDepotStates({m_Projects}, {}, {});
    m_Bed->controller->findChild<CAnimatedTray *>()->onUpdate();
    QCoreApplication::processEvents();
    const bool named = cause != int(CDepotFailure::eTimeOut);
    // The cause's sentence as the files view has always said it.
    const QString sentence = failure.describe(depot);

    QStatusBar *bar = m_Bed->form->getStatusBar();
    auto *online = bar->findChild<CElidedStatusLabel *>(QStringLiteral("lblStatusbarOnline"));
    QVERIFY(online);
    QCOMPARE(online->fullText(), word);
    if (named)
        QCOMPARE(m_Bed->form->depotStatusLabel()->fullText(), sentence.toHtmlEscaped());
    QVERIFY(
        m_Bed->form->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/causewords_window_%1.png")
                                     .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'))));

    // The side window of the space says the same, its sentence under the state.
    m_Bed->controller->onResetLastSpaceID();
    m_Bed->controller->onDataBySpaceID(m_Projects);
    CAnimatedSideWindow *side = m_Bed->form->getSideWindow();
    if (side->isHidden())
        m_Bed->form->onClickedSidebar();
    side->changePage(0);
    QVERIFY(QTest::qWaitForWindowExposed(side));
    QCoreApplication::processEvents();
    auto *status = side->findChild<QLabel *>(QStringLiteral("lblStatusInfo"));
    auto *detail = side->findChild<QLabel *>(QStringLiteral("lblStatusDetail"));
    QVERIFY(status && detail);
    QCOMPARE(
        status->text(), (german() ? QStringLiteral("Fehler: %1") : QStringLiteral("Error: %1")).arg(word));
    QCOMPARE(detail->isVisibleTo(side), named);
    if (named)
        QCOMPARE(detail->text(), sentence);
    QVERIFY(side->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/causewords_sidewindow_%1.png")
                                  .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'))));
}

QTEST_MAIN(TstCauseWords)
#include "tst_causewords.moc"
