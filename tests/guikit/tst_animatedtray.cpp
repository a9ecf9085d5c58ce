// The tray icon: the picture, tooltip, background and status text by registration-server,
// depot, account (with or without a registration server), sync and transfer state (a table),
// the turning picture, and the notifications: through a notification service of our own on a
// private session bus that the test starts, through the tray's own message or the log when the
// bus has no such service or there is no bus at all.
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "gui/forms/CAnimatedTray.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

// The desktop's notification service as far as the tray uses it: records each notice.
class CFakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList bodies;
    QStringList summaries;
    QList<int> timeouts;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(appName)
        Q_UNUSED(replacesId)
        Q_UNUSED(appIcon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        summaries << summary;
        bodies << body;
        timeouts << timeout;
        return uint(bodies.size());
    }
};

// A session bus of our own: dbus-daemon on a socket in a temporary folder.
class CPrivateBus
{
public:
    CPrivateBus()
    {
        m_Daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_Daemon.setArguments(
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--address=unix:path=") + m_Dir.filePath(QStringLiteral("bus")),
                QStringLiteral("--print-address=1")});
        m_Daemon.start();
        if (!m_Daemon.waitForStarted(10000))
            return;
        // The daemon prints its address once it listens.
        while (m_Address.isEmpty() && m_Daemon.waitForReadyRead(10000))
            m_Address = QString::fromUtf8(m_Daemon.readLine()).trimmed();
    }
    ~CPrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-service"));
        m_Daemon.terminate();
        m_Daemon.waitForFinished(10000);
    }
    QString address() const { return m_Address; }
    QDBusConnection connect(const QString &name) const
    {
        return QDBusConnection::connectToBus(m_Address, name);
    }

private:
    TestSupport::TempDir m_Dir;
    QProcess m_Daemon;
    QString m_Address;
};

} // namespace

class TstAnimatedTray : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempDir m_Home;
    std::unique_ptr<QMenu> m_Menu;
    std::unique_ptr<CAnimatedTray> m_Tray;

    // `account` 1: registered at a registration server (a device id from it), 0: a local account;
    // `depot` 0: a space's depot did not answer its last poll.
    void setState(int server, int sync, int flags, int account = 1, int depot = 1)
    {
        QV2GlobalData()->setRegServerDeviceID(account ? 17 : 0);
        CNetworkState *s = CNetworkState::instance();
        // Without the damping of reachability reports: the state is what the row says.
        const qint64 now = CNetworkState::monotonicNowMs();
        s->resetDampingAt(now);
        s->setRegserverStateAt(server ? CNetworkState::eReachable : CNetworkState::eNotReachable, now);
        s->setDepotReachable(cSpace, depot != 0);
        s->setSyncState(sync == 1 ? CNetworkState::eOnline : CNetworkState::eStopped);
        s->setTransferFlags(CNetworkState::ETransferFlags(flags));
        // The signals on the way may have started a turn of a state set only in part.
        m_Tray->hide();
    }
    static constexpr quint32 cSpace = 4;

private slots:
    void initTestCase()
    {
        QVERIFY(m_Home.isValid());
        TestDatabase::useHome(m_Home.path());
        m_Menu = std::make_unique<QMenu>();
        m_Menu->addAction(QStringLiteral("Quit"));
        m_Tray = std::make_unique<CAnimatedTray>(m_Menu.get());
        QCOMPARE(m_Tray->trayIcon().contextMenu(), m_Menu.get());
        QCOMPARE(m_Tray->trayIcon().toolTip(), QStringLiteral("Quorvex"));
        QCOMPARE(m_Tray->timeLine().duration(), 3000);
        QCOMPARE(m_Tray->timeLine().endFrame(), 360);
        QCOMPARE(m_Tray->rotationTimer().interval(), 6000);
    }
    void cleanupTestCase()
    {
        m_Tray.reset();
        m_Menu.reset();
    }
    void init()
    {
        m_Tray->hide();
        CIniFileSettings::instance()->setShowTrayMessages(2);
    }

    void iconByState_data()
    {
        QTest::addColumn<int>("server");
        QTest::addColumn<int>("sync");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("account"); // 1: with a registration server, 0: a local account
        QTest::addColumn<int>("depot"); // 0: a space's depot does not answer
        QTest::addColumn<int>("icon"); // 0: the turning frames paint it
        QTest::addColumn<bool>("turning");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("status");
        const QString ok;
        const QString off = QStringLiteral(":/backgrounds/backgrounds/sync_off.png");
        const QString lost = QStringLiteral(":/backgrounds/backgrounds/error.png");
        QTest::newRow("online, idle")
            << 1 << 1 << 0 << 1 << 1 << 210 << false << "Quorvex online" << ok << "Sync an";
        QTest::newRow("online, message upload only")
            << 1 << 1 << 4 << 1 << 1 << 210 << false << "Quorvex online" << ok << "Sync an";
        QTest::newRow("online, blob upload")
            << 1 << 1 << 1 << 1 << 1 << -1 << true << "Dateien im upload" << ok << "Sync an";
        QTest::newRow("online, download")
            << 1 << 1 << 2 << 1 << 1 << -1 << true << "Dateien im upload" << ok << "Sync an";
        QTest::newRow("online, log read")
            << 1 << 1 << 8 << 1 << 1 << -1 << true << "Dateien im upload" << ok << "Sync an";
        QTest::newRow("sync off, idle")
            << 1 << 0 << 0 << 1 << 1 << 212 << false << "Quorvex offline" << off << "Sync aus";
        QTest::newRow("sync off, log read only")
            << 1 << 0 << 8 << 1 << 1 << 212 << false << "Quorvex offline" << off << "Sync aus";
        QTest::newRow("sync off, upload pending")
            << 1 << 0 << 1 << 1 << 1 << 213 << false << "Quorvex offline" << off << "Sync aus";
        QTest::newRow("sync off, download pending")
            << 1 << 0 << 2 << 1 << 1 << 213 << false << "Quorvex offline" << off << "Sync aus";
        QTest::newRow("server lost, idle") << 0 << 1 << 0 << 1 << 1 << 208 << false << "Verbindung verloren"
                                           << lost << "Verbindung verloren";
        QTest::newRow("server lost, log read") << 0 << 1 << 8 << 1 << 1 << 209 << false
                                               << "Verbindung verloren" << lost << "Verbindung verloren";
        QTest::newRow("server lost, message upload")
            << 0 << 0 << 4 << 1 << 1 << 208 << false << "Verbindung verloren" << lost
            << "Verbindung verloren";
        QTest::newRow("server reachable, depot silent")
            << 1 << 1 << 8 << 1 << 0 << 209 << false << "Verbindung verloren" << lost
            << "Verbindung verloren";
        // A local account has no registration server: its absence is no lost connection; the
        // depots of its spaces say whether the connection is there.
        QTest::newRow("local account, no server, depots answer")
            << 0 << 1 << 0 << 0 << 1 << 210 << false << "Quorvex online" << ok << "Sync an";
        QTest::newRow("local account, no server, download")
            << 0 << 1 << 2 << 0 << 1 << -1 << true << "Dateien im upload" << ok << "Sync an";
        QTest::newRow("local account, sync off")
            << 0 << 0 << 0 << 0 << 1 << 212 << false << "Quorvex offline" << off << "Sync aus";
        QTest::newRow("local account, depot silent")
            << 0 << 1 << 0 << 0 << 0 << 208 << false << "Verbindung verloren" << lost
            << "Verbindung verloren";
        QTest::newRow("local account, depot silent, sync off")
            << 0 << 0 << 0 << 0 << 0 << 212 << false << "Quorvex offline" << off << "Sync aus";
    }
    void iconByState()
    {
        QFETCH(int, server);
        QFETCH(int, sync);
        QFETCH(int, flags);
        QFETCH(int, account);
        QFETCH(int, depot);
        QFETCH(int, icon);
        QFETCH(bool, turning);
        QFETCH(QString, tooltip);
        QFETCH(QString, background);
        QFETCH(QString, status);
        setState(server, sync, flags, account, depot);
        QSignalSpy backgrounds(m_Tray.get(), &CAnimatedTray::doChangeTreeViewBackground);
        QSignalSpy texts(m_Tray.get(), &CAnimatedTray::doChangeStatusbarText);
        QSignalSpy states(m_Tray.get(), &CAnimatedTray::doChangeTreeViewState);
        m_Tray->onUpdate();
        QCOMPARE(backgrounds.count(), 1);
        QCOMPARE(backgrounds.first().first().toString(), background);
        QCOMPARE(texts.first().first().toString(), status);
        // The files view names the state as the status bar does, through the catalogue; nothing
        // while it synchronises.
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.first().first().toString(), background.isEmpty() ? QString() : status);
        QCOMPARE(m_Tray->trayIcon().toolTip(), tooltip);
        QCOMPARE(m_Tray->rotationTimer().isActive(), turning);
        QCOMPARE(m_Tray->timeLine().state() == QTimeLine::Running, turning);
        if (icon > 0) {
            QCOMPARE(m_Tray->currentIconID(), icon);
            QCOMPARE(m_Tray->trayIcon().icon().cacheKey(),
                CQuorvexIcons::instance()->getIcon(Icons::Tray::_QRCIDTray_(icon)).cacheKey());
        }
        QVERIFY(m_Tray->trayIcon().isVisible() || !CAnimatedTray::isAvailable());
        m_Tray->hide();
        QVERIFY(!m_Tray->rotationTimer().isActive());
    }

    void flagsSignalReachesTheTray()
    {
        setState(1, 1, 0);
        m_Tray->onUpdate();
        QCOMPARE(m_Tray->currentIconID(), 210);
        // The network state's own signal, with its own signature, drives the picture.
        CNetworkState::instance()->setTransferFlags(CNetworkState::eDownload);
        QVERIFY(m_Tray->rotationTimer().isActive());
        CNetworkState::instance()->setTransferFlags(CNetworkState::eNoTransfer);
        QVERIFY(!m_Tray->rotationTimer().isActive());
        QCOMPARE(m_Tray->currentIconID(), 210);
        // A frame of the turn paints a rotated picture.
        QMetaObject::invokeMethod(m_Tray.get(), "onSetAngle", Q_ARG(int, 90));
        QCOMPARE(m_Tray->currentIconID(), 0);
        QVERIFY(!m_Tray->trayIcon().icon().isNull());
    }

    // The depots' answers reach the tray through the network state's signal: the outage of a
    // local account's depot and its end are shown without anything else happening.
    void depotOutageAndRecovery()
    {
        setState(0, 1, 0, 0, 1);
        m_Tray->onUpdate();
        QSignalSpy texts(m_Tray.get(), &CAnimatedTray::doChangeStatusbarText);
        QSignalSpy backgrounds(m_Tray.get(), &CAnimatedTray::doChangeTreeViewBackground);
        CNetworkState::instance()->setDepotReachable(cSpace, false);
        QCOMPARE(texts.count(), 1);
        QCOMPARE(texts.last().first().toString(), QStringLiteral("Verbindung verloren"));
        QCOMPARE(
            backgrounds.last().first().toString(), QStringLiteral(":/backgrounds/backgrounds/error.png"));
        QCOMPARE(m_Tray->currentIconID(), 208);
        // The registration server a local account does not have changes nothing.
        CNetworkState::instance()->setRegserverStateAt(
            CNetworkState::eReachable, CNetworkState::monotonicNowMs());
        QCOMPARE(texts.last().first().toString(), QStringLiteral("Verbindung verloren"));
        CNetworkState::instance()->setDepotReachable(cSpace, true);
        QCOMPARE(texts.last().first().toString(), QStringLiteral("Sync an"));
        QCOMPARE(backgrounds.last().first().toString(), QString());
        QCOMPARE(m_Tray->currentIconID(), 210);
        m_Tray->hide();
    }

    // The files view's account of a lost connection: the registration server in words; nothing
    // while the connection stands.
    void detailsOfALostConnection()
    {
        QSignalSpy details(m_Tray.get(), &CAnimatedTray::doChangeConnectionDetails);
        setState(0, 1, 0, 1, 1);
        m_Tray->onUpdate();
        QCOMPARE(details.last().first().toString(),
            QStringLiteral("Der Registrierungsserver ist nicht erreichbar."));
        setState(1, 1, 0, 1, 1);
        m_Tray->onUpdate();
        QCOMPARE(details.last().first().toString(), QString());
        m_Tray->hide();
    }

    void activation()
    {
        QSignalSpy show(m_Tray.get(), &CAnimatedTray::doShowMainWindow);
        QSignalSpy delivered(m_Tray.get(), &CAnimatedTray::doNotificationDelivered);
        m_Tray->setNotificationBus(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("tray-none")));
        emit m_Tray->trayIcon().activated(QSystemTrayIcon::DoubleClick);
        QCOMPARE(show.count(), 1);
        emit m_Tray->trayIcon().activated(QSystemTrayIcon::Context);
        QCOMPARE(delivered.count(), 0);
        emit m_Tray->trayIcon().activated(QSystemTrayIcon::MiddleClick);
        QCOMPARE(delivered.count(), 1);
        QCOMPARE(delivered.first().at(1).toString(), QStringLiteral("Programm laeuft grade!"));
    }

    void notificationsThroughThePrivateBus()
    {
        CPrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon did not start");
        QDBusConnection service = bus.connect(QStringLiteral("tray-service"));
        QDBusConnection client = bus.connect(QStringLiteral("tray-client"));
        QVERIFY(service.isConnected() && client.isConnected());
        m_Tray->setNotificationBus(client);
        QSignalSpy delivered(m_Tray.get(), &CAnimatedTray::doNotificationDelivered);

        // No notification service on the bus yet: the tray's message, else the log.
        m_Tray->showMessage(1, QStringLiteral("first"), 0, 10000);
        QCOMPARE(delivered.count(), 1);
        QVERIFY(delivered.last().at(0).toInt() == CAnimatedTray::eRoadTray
            || delivered.last().at(0).toInt() == CAnimatedTray::eRoadLog);

        CFakeNotifications fake;
        QVERIFY(service.registerObject(
            QStringLiteral("/org/freedesktop/Notifications"), &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QTRY_VERIFY(client.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")));

        // Markup from other members stays text.
        m_Tray->showMessage(2, QStringLiteral("<b>Anna</b> & \"Bob\" \\ shared"), 0, 10000);
        QTRY_COMPARE(delivered.count(), 2);
        QCOMPARE(delivered.last().at(0).toInt(), int(CAnimatedTray::eRoadBus));
        QCOMPARE(fake.bodies,
            QStringList {QStringLiteral("&lt;b&gt;Anna&lt;/b&gt; &amp; &quot;Bob&quot; \\ shared")});
        QCOMPARE(fake.summaries, QStringList {QStringLiteral("Quorvex Notification")});
        QCOMPARE(fake.timeouts, QList<int> {10000});

        // Switched off in the settings: nothing at all, type 4 neither.
        CIniFileSettings::instance()->setShowTrayMessages(0);
        m_Tray->showMessage(4, QStringLiteral("off"), 0, 10000);
        QCOMPARE(delivered.last().at(0).toInt(), int(CAnimatedTray::eRoadNone));
        QCOMPARE(fake.bodies.size(), 1);
        CIniFileSettings::instance()->setShowTrayMessages(2);

        // The service goes: back to the tray's message or the log.
        QVERIFY(service.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
        QTRY_VERIFY(
            !client.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")));
        m_Tray->showMessage(3, QStringLiteral("after"), 0, 10000);
        QTRY_COMPARE(delivered.count(), 4);
        QVERIFY(delivered.last().at(0).toInt() != CAnimatedTray::eRoadBus);
        QCOMPARE(fake.bodies.size(), 1);
    }

    void aShownIconWithoutAStatusAreaIsNoTray()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has a status area");
        m_Tray->setNotificationBus(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("tray-none")));
        QSignalSpy delivered(m_Tray.get(), &CAnimatedTray::doNotificationDelivered);
        m_Tray->trayIcon().show();
        m_Tray->showMessage(3, QStringLiteral("removed"), 0, 10000);
        m_Tray->trayIcon().hide();
        QCOMPARE(delivered.count(), 1);
        QCOMPARE(delivered.first().at(0).toInt(), int(CAnimatedTray::eRoadLog));
    }

    void withoutAnyBusTheLogTakesIt()
    {
        m_Tray->setNotificationBus(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("tray-none")));
        QSignalSpy delivered(m_Tray.get(), &CAnimatedTray::doNotificationDelivered);
        m_Tray->hide();
        m_Tray->showMessage(1, QStringLiteral("no bus"), 0, 10000);
        QCOMPARE(delivered.count(), 1);
        // The tray is hidden: the log is the last road.
        QCOMPARE(delivered.first().at(0).toInt(), int(CAnimatedTray::eRoadLog));
    }
};

QTEST_MAIN(TstAnimatedTray)
#include "tst_animatedtray.moc"
