/*
 * Turns the state held by CNetworkState into a tray picture, a tool tip and texts for the main
 * window, and hands notices on by the first road that works. Changes of the sync, registration
 * server and depot states run onUpdate, which emits the texts and ends in onUpdateTransferFlags; a
 * change of the transfer flags runs that slot directly. The static functions read the state afresh
 * on each call and keep nothing, so they can be asked without a tray object. The timer starts a
 * turn at intervals, and the time line's frames paint it through onSetAngle. Notices pass
 * showMessage, then deliver, then deliverWithoutBus when the bus cannot take them, and
 * doNotificationDelivered reports the outcome.
 */
#include "CAnimatedTray.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "ReaderWriter/HostServerCom/CDepotAwayCause.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CTransferUrl2.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QMenu>
#include <QPainter>

namespace {

// Serves in deliver both as the service asked for and as the interface of the call.
const QString cService = QStringLiteral("org.freedesktop.Notifications");
const QString cPath = QStringLiteral("/org/freedesktop/Notifications");

// Transfer bits that turn the picture, and those that mark pending data while sync is off.
constexpr int cTurningMask = 0x0B;
// Lacks the bit 0x08 of the mask above: flags of 0x08 alone turn the picture while synchronising,
// but with sync off they give picture 212, not 213.
constexpr int cPendingOfflineMask = 0x03;

QIcon trayPicture(int id)
{
    return CQuorvexIcons::instance()->getIcon(Icons::Tray::_QRCIDTray_(id));
}

} // namespace

const char *const CAnimatedTray::C_BACKGROUND_OK = "";
const char *const CAnimatedTray::C_BACKGROUND_OFFLINE = ":/backgrounds/backgrounds/sync_off.png";
const char *const CAnimatedTray::C_BACKGROUND_INTERNET_ERROR = ":/backgrounds/backgrounds/error.png";

// Sets no picture and shows nothing yet: the icon first appears when onUpdateTransferFlags runs,
// directly or through onUpdate.
CAnimatedTray::CAnimatedTray(QMenu *menu, QObject *parent)
    : QObject(parent)
    , m_TrayIcon(this)
    , m_TimeLine(cTurnMs, this)
    , m_RotationTimer(this)
    , m_Bus(QDBusConnection::sessionBus())
{
    // QSystemTrayIcon takes no ownership of the menu, so the caller keeps it alive as long as the
    // icon uses it.
    m_TrayIcon.setContextMenu(menu);
    m_TrayIcon.setToolTip(tr("Quorvex"));
    // The frame number is the angle in degrees that onSetAngle receives. With 3000 ms for a turn
    // and a frame every 80 ms, one step is about 9.6 degrees.
    m_TimeLine.setFrameRange(0, 360);
    m_TimeLine.setUpdateInterval(cFrameMs);
    // Longer than a turn: 3 s of turning are followed by about 3 s of standing still.
    m_RotationTimer.setInterval(cTurnEveryMs);

    CNetworkState *state = CNetworkState::instance();
    // Chained with &&, so the first connect that fails skips the rest and is caught by the check
    // below.
    const bool connectRes = connect(&m_TimeLine, &QTimeLine::frameChanged, this, &CAnimatedTray::onSetAngle)
        && connect(&m_RotationTimer, &QTimer::timeout, this, &CAnimatedTray::onTriggerRotation)
        && connect(&m_TrayIcon, &QSystemTrayIcon::activated, this, &CAnimatedTray::onIconActivated)
        && connect(state, &CNetworkState::doTransferFlagsChanged, this, &CAnimatedTray::onUpdateTransferFlags)
        && connect(state, &CNetworkState::doSyncStateChanged, this, &CAnimatedTray::onUpdate)
        && connect(state, &CNetworkState::doRegserverStateChanged, this, &CAnimatedTray::onUpdate)
        && connect(state, &CNetworkState::doDepotStateChanged, this, &CAnimatedTray::onUpdate);
    if (!connectRes)
        qvThrowAssert("connectRes", __FILE__, __LINE__);
}

CAnimatedTray::~CAnimatedTray() = default;

bool CAnimatedTray::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CAnimatedTray::setNotificationBus(const QDBusConnection &bus)
{
    m_Bus = bus;
}

void CAnimatedTray::setTrayIcon(int id)
{
    // Kept so that currentIconID can tell the picture chosen by state; the turning frames set it
    // back to 0.
    m_IconID = id;
    m_TrayIcon.setIcon(trayPicture(id));
}

bool CAnimatedTray::connectionReachable()
{
    return !CNetworkState::instance()->isConnectionLost(QV2GlobalData()->hasRegistrationServer());
}

QString CAnimatedTray::connectionLostDetails()
{
    if (connectionReachable())
        return QString();
    CNetworkState *state = CNetworkState::instance();
    QStringList lines;
    if (QV2GlobalData()->hasRegistrationServer()
        && state->getRegserverState() == CNetworkState::eNotReachable)
        lines << tr("Der Registrierungsserver ist nicht erreichbar.");
    // Depots are listed only while synchronising; otherwise just the registration server can
    // appear.
    if (state->getSyncState() == CNetworkState::eOnline) {
        QList<quint32> spaces = state->getUnreachableDepots().values();
        // A set has no fixed order; sorting by id keeps the lines in the same order from one call
        // to the next.
        std::sort(spaces.begin(), spaces.end());
        QStringList depots;
        for (const quint32 spaceID : qAsConst(spaces)) {
            QString address;
            CExternalSpaceController::instance()->getSpaceURLForSpace(spaceID, address);
            // An empty address gives an empty URL, whose empty host leads to the line with the
            // space's name below.
            const QUrl depot = address.isEmpty() ? QUrl() : CTransferUrl2(address).getRequestUrl();
            const CDepotFailure failure = CDepotAwayCause::ofDepot(depot).failure();
            QString name;
            CExternalSpaceController::instance()->getLocalSpaceNameForSpace(spaceID, name);
            if (depot.host().isEmpty() && name.isEmpty())
                continue;
            // A space without a usable address is named by its own name.
            const QString line = depot.host().isEmpty() ? tr("Space %1: %2").arg(name, failure.causeText())
                                                        : failure.describe(depot);
            // Spaces at one address make one line.
            if (!depots.contains(line))
                depots << line;
        }
        lines << depots;
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// The spaces of a set in their id's order, those the facade no longer knows left out.
QList<quint32> knownSpaces(const QSet<quint32> &spaceIDs)
{
    QList<quint32> spaces = spaceIDs.values();
    std::sort(spaces.begin(), spaces.end());
    QList<quint32> known;
    for (const quint32 spaceID : qAsConst(spaces)) {
        QString name;
        if (CExternalSpaceController::instance()->getLocalSpaceNameForSpace(spaceID, name))
            known << spaceID;
    }
    return known;
}

QUrl depotOfSpace(quint32 spaceID)
{
    return CDepotAwayCause::depotOfSpace(spaceID);
}

} // namespace

QString CAnimatedTray::loginRefusedDetails()
{
    CNetworkState *state = CNetworkState::instance();
    if (state->getSyncState() != CNetworkState::eOnline)
        return QString();
    QStringList lines;
    for (const quint32 spaceID : knownSpaces(state->getLoginRefusedDepots())) {
        const QUrl depot = depotOfSpace(spaceID);
        QUrl noted;
        CDepotFailure failure;
        // The space stands in the list of refused logins, so a noted failure of another kind must
        // not be given as its cause; a plain login refusal takes its place, as it does when
        // nothing was noted.
        if (!CDepotFailure::lastFor(depot, noted, failure) || failure.kind() != CDepotFailure::eLoginRefused)
            failure = CDepotFailure(CDepotFailure::eLoginRefused);
        QString name;
        CExternalSpaceController::instance()->getLocalSpaceNameForSpace(spaceID, name);
        const QString line = depot.host().isEmpty() ? tr("Space %1: %2").arg(name, failure.causeText())
                                                    : failure.describe(depot);
        // Spaces at one depot with the same failure give the same text and so share one line.
        if (!lines.contains(line))
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

bool CAnimatedTray::everySpaceRefused()
{
    const QList<quint32> refused = knownSpaces(CNetworkState::instance()->getLoginRefusedDepots());
    // Without this, an account with no spaces would pass the loop below and count as refused
    // everywhere.
    if (refused.isEmpty())
        return false;
    // One space outside the list settles it: with spaces 1, 2 and 3 and refusals for 1 and 3,
    // space 2 gives false.
    for (const unsigned int spaceID : CExternalSpaceController::instance()->getAllSpaceIDs()) {
        if (!refused.contains(spaceID))
            return false;
    }
    return true;
}

// The first account that has something to say wins: refused logins, then named causes, then
// waiting transfers. The result is rich text, so each part is escaped before it is returned.
QString CAnimatedTray::depotStatusText()
{
    CNetworkState *state = CNetworkState::instance();
    if (state->getSyncState() != CNetworkState::eOnline)
        return QString();
    QStringList refused;
    for (const quint32 spaceID : knownSpaces(state->getLoginRefusedDepots())) {
        QString name;
        CExternalSpaceController::instance()->getLocalSpaceNameForSpace(spaceID, name);
        const QString server = depotOfSpace(spaceID).host();
        // Bounded: a long name must not push the rest of the status bar out of the window.
        if (name.size() > 32)
            name = name.left(15) + QChar(0x2026) + name.right(16);
        // A shortened name is 15 characters, the ellipsis and the last 16, together 32. Both
        // values go into one arg call, so a "%2" inside a space's name is not taken for the
        // server's place.
        const QString shown = server.isEmpty() ? name : tr("%1 (%2)").arg(name, server);
        // The number goes in first and the name last, so a "%1" in the name stays as it is.
        // Escaping keeps markup in a name from becoming part of the link.
        refused << QStringLiteral("<a href=\"space:%1\">%2</a>").arg(spaceID).arg(shown.toHtmlEscaped());
    }
    if (!refused.isEmpty())
        return tr("Login refused: %1").arg(refused.join(QStringLiteral(", ")));
    // A depot away for a cause the person can act on: the cause, not merely that transfers wait.
    const QStringList away = awayCauseLines();
    if (!away.isEmpty())
        return away.join(QStringLiteral("; ")).toHtmlEscaped();
    const QHash<quint32, QDateTime> waiting = state->getWaitingWork();
    if (waiting.isEmpty())
        return QString();
    // Finds the earliest valid time: of an invalid entry, 10:05 and 10:02, it keeps 10:02.
    QDateTime next;
    for (const QDateTime &at : waiting) {
        if (at.isValid() && (!next.isValid() || at < next))
            next = at;
    }
    // Work waits, but no entry has a time to name.
    if (!next.isValid())
        return tr("Transfers wait").toHtmlEscaped();
    return tr("Transfers wait, next try at %1").arg(CGuiHelper::nextTimeText(next)).toHtmlEscaped();
}

CDepotAwayCause CAnimatedTray::commonAwayCause()
{
    CNetworkState *state = CNetworkState::instance();
    // The answer for every case without one shared cause.
    const CDepotAwayCause lost;
    if (state->getSyncState() != CNetworkState::eOnline
        || (QV2GlobalData()->hasRegistrationServer()
            && state->getRegserverState() == CNetworkState::eNotReachable))
        return lost;
    CDepotAwayCause common;
    // Until one cause is taken, common holds only its default, and comparing with that would
    // reject the first depot.
    bool first = true;
    for (const quint32 spaceID : knownSpaces(state->getUnreachableDepots())) {
        const CDepotAwayCause cause = CDepotAwayCause::ofSpace(spaceID);
        // Only the kinds must agree, not the depots. Two depots away for the same kind give the
        // cause of the space with the higher id; one unnamed cause or a second kind gives the
        // plain lost connection.
        if (!cause.isNamed() || (!first && cause.kind() != common.kind()))
            return lost;
        common = cause;
        first = false;
    }
    return common;
}

QStringList CAnimatedTray::awayCauseLines()
{
    CNetworkState *state = CNetworkState::instance();
    QStringList lines;
    if (state->getSyncState() != CNetworkState::eOnline)
        return lines;
    for (const quint32 spaceID : knownSpaces(state->getUnreachableDepots())) {
        const CDepotAwayCause cause = CDepotAwayCause::ofSpace(spaceID);
        // Compared by the finished sentence, so spaces that share depot and cause appear once.
        if (cause.isNamed() && !lines.contains(cause.describe()))
            lines << cause.describe();
    }
    return lines;
}

// Reads the state anew instead of taking it from the signal, so one slot serves three signals and
// can be called at any time.
void CAnimatedTray::onUpdate()
{
    CNetworkState *state = CNetworkState::instance();
    const bool reachable = connectionReachable();
    const bool syncing = state->getSyncState() == CNetworkState::eOnline;
    emit doChangeDepotStatus(depotStatusText());
    // While reachable, the details carry refused logins only, or clear an earlier account; the
    // lost branch below sends its own, fuller text.
    if (reachable)
        emit doChangeConnectionDetails(loginRefusedDetails());
    if (reachable && syncing) {
        emit doChangeTreeViewBackground(QString::fromLatin1(C_BACKGROUND_OK));
        emit doChangeTreeViewState(QString());
        // Beside "Login refused: …" a plain "Sync on" said that it synchronised while nothing did.
        emit doChangeStatusbarText(everySpaceRefused() ? tr("Sync angehalten") : tr("Sync an"));
    } else if (reachable) {
        emit doChangeTreeViewBackground(QString::fromLatin1(C_BACKGROUND_OFFLINE));
        emit doChangeTreeViewState(tr("Sync aus"));
        emit doChangeStatusbarText(tr("Sync aus"));
        // Stops a turn halfway: a further frame would paint the online picture over the one chosen
        // for this state.
        m_TimeLine.stop();
        m_RotationTimer.stop();
        m_TrayIcon.setToolTip(tr("Quorvex offline"));
    } else {
        emit doChangeTreeViewBackground(QString::fromLatin1(C_BACKGROUND_INTERNET_ERROR));
        // The cause the person can act on, where every depot away shares it.
        const CDepotAwayCause cause = commonAwayCause();
        const QString word = cause.isNamed() ? cause.word() : tr("Verbindung verloren");
        emit doChangeTreeViewState(word);
        emit doChangeStatusbarText(word);
        const QString refused = loginRefusedDetails();
        emit doChangeConnectionDetails(refused.isEmpty()
                ? connectionLostDetails()
                : connectionLostDetails() + QLatin1Char('\n') + refused);
        m_TimeLine.stop();
        m_RotationTimer.stop();
        m_TrayIcon.setToolTip(word);
    }
    // Comes last, after the time line has been stopped, so the picture set here stays. While
    // synchronising, this call also sets the tool tip, which the first branch leaves alone.
    onUpdateTransferFlags(int(state->getTransferFlags()));
}

void CAnimatedTray::onUpdateTransferFlags(int transferFlags)
{
    CNetworkState *state = CNetworkState::instance();
    const bool reachable = connectionReachable();
    const bool syncing = state->getSyncState() == CNetworkState::eOnline;
    if (reachable && syncing) {
        // Flags of 0x04 alone match no bit of 0x0B and leave the picture still; 0x08 or 0x01 turns
        // it.
        if (transferFlags & cTurningMask) {
            m_TrayIcon.setToolTip(tr("Dateien im upload"));
            // Starting an active QTimer begins its interval again, so frequent flag changes would
            // keep putting off the next turn.
            if (!m_RotationTimer.isActive())
                m_RotationTimer.start();
            // The first turn begins at once rather than after the timer's 6 s.
            onTriggerRotation();
        } else {
            // A turn in progress runs to its end.
            m_RotationTimer.stop();
            // If a turn is still running, its next frame replaces this picture and sets the id to
            // 0; the turn ends upright at 360 degrees.
            setTrayIcon(210);
            m_TrayIcon.setToolTip(tr("Quorvex online"));
        }
    } else if (reachable) {
        setTrayIcon((transferFlags & cPendingOfflineMask) ? 213 : 212);
    } else {
        setTrayIcon((transferFlags & cTurningMask) ? 209 : 208);
    }
    // Also brings the icon back after hide(), with the next change of state or flags.
    m_TrayIcon.setVisible(true);
}

void CAnimatedTray::onTriggerRotation()
{
    // A turn under way is left to finish; a stopped time line starts again from the beginning.
    if (m_TimeLine.state() != QTimeLine::Running)
        m_TimeLine.start();
}

// The argument is an angle from 0 to 360 degrees, whatever its name says.
void CAnimatedTray::onSetAngle(int percent)
{
    const QPixmap pixmap
        = CQuorvexIcons::instance()->getPixmap(Icons::Tray::SYNC_ONLINE, QIcon::Normal, QIcon::On);
    // Without a picture to turn, the icon keeps the one it has.
    if (pixmap.isNull())
        return;
    QImage image(pixmap.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(pixmap.width() / 2.0, pixmap.height() / 2.0);
    // Moves the origin to the centre for the rotation and back again; otherwise the picture would
    // swing about its top left corner. The minus sign turns it anticlockwise.
    painter.translate(centre);
    painter.rotate(-percent);
    painter.translate(-centre);
    painter.drawPixmap(image.rect(), pixmap);
    // Painting has to be finished before the image is converted below.
    painter.end();
    m_IconID = 0;
    m_TrayIcon.setIcon(QIcon(QPixmap::fromImage(image)));
}

void CAnimatedTray::onIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        emit doShowMainWindow();
    else if (reason == QSystemTrayIcon::MiddleClick)
        showMessage(1, tr("Programm laeuft grade!"), 0, 20);
}

void CAnimatedTray::hide()
{
    m_TrayIcon.hide();
    m_TimeLine.stop();
    m_RotationTimer.stop();
}

// Decides whether a notice is shown at all. A suppressed one is still reported, with eRoadNone, so
// listeners hear of it too.
void CAnimatedTray::showMessage(int type, QString text, quint32 spaceID, int timeout)
{
    // Tested before the type, so this setting silences type 4 as well.
    if (CIniFileSettings::instance()->showTrayMessages() == 0) {
        emit doNotificationDelivered(eRoadNone, text, type);
        return;
    }
    if (spaceID != 0) {
        unsigned int syncState = 0;
        // A space whose state cannot be found suppresses nothing; its notice is delivered.
        if (CExternalSpaceController::instance()->getSpaceSyncStateForSpace(spaceID, syncState)
            && syncState != 0 && type != 4) {
            emit doNotificationDelivered(eRoadNone, text, type);
            return;
        }
    }
    deliver(type, text, timeout);
}

void CAnimatedTray::deliver(int type, const QString &text, int timeout)
{
    // Asks the bus whether the service runs now. A service that is installed but not started
    // counts as absent, and the notice takes the next road.
    if (!m_Bus.isConnected() || !m_Bus.interface() || !m_Bus.interface()->isServiceRegistered(cService)) {
        deliverWithoutBus(type, text, timeout);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(cService, cPath, cService, QStringLiteral("Notify"));
    // The body may carry markup on some servers: texts from other members stay plain.
    // Good news, a warning and an error each look their part, as in the tray's own message.
    const QString icon = type == 3 ? QStringLiteral("dialog-error")
        : type == 2                ? QStringLiteral("dialog-warning")
                                   : QStringLiteral("dialog-information");
    // The casts matter, because D-Bus matches argument types exactly. The 0 asks for a new notice
    // instead of replacing one. A timeout of 0 or less becomes -1, the server's own default, since
    // 0 would ask for a notice that never expires.
    call << QStringLiteral("Quorvex") << uint(0) << icon << tr("Quorvex Notification") << text.toHtmlEscaped()
         << QStringList() << QVariantMap() << int(timeout > 0 ? timeout : -1);
    // Asynchronous: the GUI thread never waits for the notification server.
    auto *watcher = new QDBusPendingCallWatcher(m_Bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, type, text, timeout] {
        // Deleted later because the watcher is still emitting the signal handled here.
        watcher->deleteLater();
        QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            QV_LOG_WARNING << "notification service refused the notice:" << reply.error().name();
            // The fallback reports its own road, so a refused notice is still reported once.
            deliverWithoutBus(type, text, timeout);
            return;
        }
        // Reported only after the server's answer, so on this road the signal comes after
        // showMessage has returned.
        emit doNotificationDelivered(eRoadBus, text, type);
    });
}

void CAnimatedTray::deliverWithoutBus(int type, const QString &text, int timeout)
{
    // A shown icon on a desktop without a status area is no tray: its message would be a balloon
    // beside nothing, and the person would never learn of the notice.
    if (m_TrayIcon.isVisible() && isAvailable() && QSystemTrayIcon::supportsMessages()) {
        // Types 1 to 3 have the same numbers as Qt's Information, Warning and Critical, so the
        // cast holds for them; any other type, such as 4, gets the information icon.
        const auto icon
            = (type >= 1 && type <= 3) ? QSystemTrayIcon::MessageIcon(type) : QSystemTrayIcon::Information;
        m_TrayIcon.showMessage(tr("Quorvex"), text, icon, timeout);
        emit doNotificationDelivered(eRoadTray, text, type);
        return;
    }
    // The last road has no condition, so a notice that reaches it is at least logged.
    QV_LOG(QtInfoMsg) << "notification:" << text;
    emit doNotificationDelivered(eRoadLog, text, type);
}
