#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimeLine>
#include <QTimer>

class CDepotAwayCause;
class QMenu;

// The program's icon in the desktop's status area: it shows whether the connection is there (the
// spaces' depots answer, and the registration server does when the account has one), whether
// synchronisation is on and whether data is being transferred (the picture
// turns while files move), tells the main window its background and status text, and delivers
// the program's notifications: through the desktop's notification service on the session bus,
// else as the tray icon's own message, else to the log.
class CAnimatedTray : public QObject
{
    Q_OBJECT

public:
    // How a notification reached the user.
    enum ENotificationRoad
    {
        eRoadNone = 0, // suppressed by the settings or the space's state
        eRoadBus = 1,
        eRoadTray = 2,
        eRoadLog = 3
    };
    Q_ENUM(ENotificationRoad)

    static const char *const C_BACKGROUND_OK;
    static const char *const C_BACKGROUND_OFFLINE;
    static const char *const C_BACKGROUND_INTERNET_ERROR;
    static constexpr int cTurnMs = 3000;
    static constexpr int cTurnEveryMs = 6000;
    static constexpr int cFrameMs = 80;

    CAnimatedTray(QMenu *menu, QObject *parent = nullptr);
    ~CAnimatedTray() override;

    // Type 1 information, 2 warning, 3 critical; 4 is shown even for a space whose state would
    // suppress it.
    void showMessage(int type, QString text, quint32 spaceID, int timeout);
    void hide();

    // Whether the desktop has a status area; without one the main window stays reachable itself.
    static bool isAvailable();
    // False while the connection counts as lost: the registration server of an account that has
    // one is not reachable, or a space's depot does not answer while synchronising.
    static bool connectionReachable();
    // What was lost, in words, one line each: every space's depot that did not answer (its
    // address without user information and the cause) and the registration server; empty while
    // the connection stands.
    static QString connectionLostDetails();
    // Every space's depot that refused the login, one line each (its address and the cause);
    // empty when none did.
    static QString loginRefusedDetails();
    // The status bar's account of the depots (rich text, the names escaped): the spaces whose
    // depot refused the login, each a link "space:<id>" that opens its depot's settings, else
    // when waiting transfers are tried next; empty when nothing waits.
    static QString depotStatusText();
    // The one cause a person can act on (a page of the network, a wait asked for, a move, a
    // storage server away) for which every depot that does not answer is away, while nothing else
    // is lost; a plain lost connection otherwise. The status bar and the tray name it.
    static CDepotAwayCause commonAwayCause();
    // The named causes of the depots that do not answer, one sentence each (depot and cause).
    static QStringList awayCauseLines();
    // Whether a depot refused the login of every space: then nothing synchronises, whatever the
    // switch says.
    static bool everySpaceRefused();
    // The bus that carries notifications (the session bus unless a test gives another).
    void setNotificationBus(const QDBusConnection &bus);

    QSystemTrayIcon &trayIcon() { return m_TrayIcon; }
    QTimeLine &timeLine() { return m_TimeLine; }
    QTimer &rotationTimer() { return m_RotationTimer; }
    // The tray picture id last chosen by state (208-213), 0 while the turning frames paint it.
    int currentIconID() const { return m_IconID; }

public slots:
    void onUpdate();
    // The signature of CNetworkState::doTransferFlagsChanged.
    void onUpdateTransferFlags(int transferFlags);

signals:
    void doChangeTreeViewBackground(QString image);
    // The connection's state in the person's language, for the files view to write on its picture;
    // empty while the program synchronises.
    void doChangeTreeViewState(QString caption);
    void doChangeStatusbarText(QString msg);
    // The account of a lost connection for the files view (connectionLostDetails), emitted with
    // every background; empty when nothing is lost.
    void doChangeConnectionDetails(QString details);
    // depotStatusText(), emitted with every status text.
    void doChangeDepotStatus(QString richText);
    void doShowMainWindow();
    // A notification of a type (1 a plain notice, 2 a warning, 3 an error; the tray's message
    // icons) was handed on by one road (tests, the log, the main window's notice box).
    void doNotificationDelivered(int road, QString text, int type);

protected slots:
    void onSetAngle(int percent);
    void onIconActivated(QSystemTrayIcon::ActivationReason reason);
    void onTriggerRotation();

private:
    void setTrayIcon(int id);
    void deliver(int type, const QString &text, int timeout);
    // The second and third roads, when the bus has no notification service.
    void deliverWithoutBus(int type, const QString &text, int timeout);

    QSystemTrayIcon m_TrayIcon;
    QTimeLine m_TimeLine;
    QTimer m_RotationTimer;
    QDBusConnection m_Bus;
    int m_IconID = 0;
};
