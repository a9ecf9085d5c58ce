#include "QVSingleApplication.h"

#include "CQuorvexLauncher.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMutexLocker>
#include <QSessionManager>
#include <QWidget>

const QString QVSingleApplication::cWakeUpMessage = QStringLiteral("Wake up!");
const int QVSingleApplication::cWakeUpTimeout = 200;

int &QVSingleApplication::prepare(int &argc, Type type)
{
    // A console run needs no display; a widget application still needs a
    // platform, so it gets the offscreen one unless one was chosen.
    if (type == Tty && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

QVSingleApplication::QVSingleApplication(const QString &appId, int &argc, char **argv, Type type)
    : QApplication(prepare(argc, type), argv)
    , m_Id(appId)
    , m_Type(type)
    , m_ShutDownDisallowed(false)
    , m_Initialized(false)
    , m_ActivateOnMessage(false)
{
    // Qt 5 reports session requests through signals, not virtual functions.
    QV_PRINT_ASSERT(connect(this, &QGuiApplication::commitDataRequest, this,
        &QVSingleApplication::onCommitDataRequest, Qt::DirectConnection));
    QV_PRINT_ASSERT(connect(this, &QGuiApplication::saveStateRequest, this,
        &QVSingleApplication::onSaveStateRequest, Qt::DirectConnection));
    QV_PRINT_ASSERT(connect(this, &QApplication::focusChanged, this, &QVSingleApplication::onFocusChanged));
    QV_PRINT_ASSERT(
        connect(this, &QGuiApplication::lastWindowClosed, this, &QVSingleApplication::onLastWindowClosed));
}

QVSingleApplication::~QVSingleApplication() { }

bool QVSingleApplication::launchSystemSingleInstance()
{
    return !CQuorvexLauncher::instance()->isInstanceRunning(CQuorvexLauncher::eSystem);
}

bool QVSingleApplication::launchDesktopSingleInstance()
{
    return !CQuorvexLauncher::instance()->isInstanceRunning(CQuorvexLauncher::eDesktop);
}

bool QVSingleApplication::launchSessionSingleInstance()
{
    return !CQuorvexLauncher::instance()->isInstanceRunning(CQuorvexLauncher::eSession);
}

bool QVSingleApplication::launchTrusteeSingleInstance()
{
    return !CQuorvexLauncher::instance()->isInstanceRunning(CQuorvexLauncher::eTrustee);
}

bool QVSingleApplication::searchAndQuitInstance()
{
    return CQuorvexLauncher::instance()->searchAndQuitInstance();
}

bool QVSingleApplication::sendMessage(const QString &message, int timeout)
{
    return CQuorvexLauncher::instance()->sendMessage(message, timeout);
}

int QVSingleApplication::wakeUpRunningInstance(int timeout)
{
    const bool delivered = sendMessage(cWakeUpMessage, timeout);
    QV_LOG_DEBUG << "wake-up message" << (delivered ? "delivered" : "not delivered");
    return delivered ? 1 : 0;
}

bool QVSingleApplication::initialize(bool activate)
{
    CQuorvexLauncher *launcher = CQuorvexLauncher::instance();
    if (!launcher->isAdmitted()) {
        QV_LOG_CRITICAL << "initialize without an admitted instance";
        return false;
    }
    m_ActivateOnMessage = activate;
    if (!m_Initialized) {
        QV_PRINT_ASSERT(
            connect(launcher, &CQuorvexLauncher::messageReceived, this, &QVSingleApplication::onMessage));
        m_Initialized = true;
    }
    return true;
}

void QVSingleApplication::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    m_ActivationWindow = window;
    m_ActivateOnMessage = activateOnMessage;
}

QWidget *QVSingleApplication::activationWindow() const
{
    return m_ActivationWindow.data();
}

void QVSingleApplication::onMessage(const QString &message)
{
    if (m_ActivateOnMessage)
        activateWindow();
    emit messageReceived(message);
}

void QVSingleApplication::activateWindow()
{
    QWidget *window = m_ActivationWindow.data();
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

bool QVSingleApplication::isShutDownDisallowed() const
{
    QMutexLocker locker(&m_Mutex);
    return m_ShutDownDisallowed;
}

void QVSingleApplication::dissallowShutDown()
{
    QMutexLocker locker(&m_Mutex);
    m_ShutDownDisallowed = true;
}

void QVSingleApplication::allowShutDown()
{
    QMutexLocker locker(&m_Mutex);
    m_ShutDownDisallowed = false;
}

void QVSingleApplication::onCommitDataRequest(QSessionManager &)
{
    QV_LOG_DEBUG << "commitDataRequest received ...";
}

void QVSingleApplication::onSaveStateRequest(QSessionManager &)
{
    QV_LOG_DEBUG << "saveStateRequest received ...";
}

void QVSingleApplication::onFocusChanged(QWidget *, QWidget *)
{
    QV_LOG_DEBUG << "focusChanged received ...";
}

void QVSingleApplication::onLastWindowClosed()
{
    QV_LOG_DEBUG << "lastWindowClosed received ...";
}
