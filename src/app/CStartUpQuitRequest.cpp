#include "CStartUpQuitRequest.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends of the pipe; the handler reads the write end only. Process-wide,
// since a signal handler cannot carry an object.
volatile int g_WriteFd = -1;
int g_ReadFd = -1;
// Set by the signal handler: a plain store of a lock-free atomic is async-signal-safe.
std::atomic<bool> g_StopAsked(false);
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set inside a signal handler");

// Ends a dialog as a cancel would; one that refuses to close (a message box without a cancel
// button, a wizard waiting for its request) is ended all the same.
void closeDialog(QDialog *dialog)
{
    QPointer<QDialog> guard(dialog);
    if (!guard || !guard->isVisible())
        return;
    QV_LOG_DEBUG << "stop requested: closing the dialog" << guard->objectName() << guard->windowTitle();
    guard->close();
    if (guard && guard->isVisible())
        guard->done(QDialog::Rejected);
}

} // namespace

CStartUpQuitRequest::CStartUpQuitRequest(QObject *parent)
    : QObject(parent)
    , m_Notifier(nullptr)
    , m_Pending(false)
    , m_LoopRunning(false)
    , m_Routed(false)
    , m_ClosingDialogs(false)
{
}

CStartUpQuitRequest::~CStartUpQuitRequest()
{
    delete m_Notifier;
    m_Notifier = nullptr;
    // The handler must not write into a closed (or reused) descriptor.
    const int writeFd = g_WriteFd;
    g_WriteFd = -1;
    if (writeFd >= 0)
        ::close(writeFd);
    if (g_ReadFd >= 0)
        ::close(g_ReadFd);
    g_ReadFd = -1;
    // What it asked for ended with it (a test makes one request after another in one process).
    g_StopAsked.store(false);
}

bool CStartUpQuitRequest::open()
{
    if (m_Notifier)
        return true;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        QV_LOG_CRITICAL << "failed to create the stop request pipe, errno" << errno;
        return false;
    }
    g_ReadFd = fds[0];
    g_WriteFd = fds[1];
    m_Notifier = new QSocketNotifier(g_ReadFd, QSocketNotifier::Read, this);
    QV_PRINT_ASSERT(connect(m_Notifier, &QSocketNotifier::activated, this, &CStartUpQuitRequest::onReadable));
    return true;
}

const std::atomic<bool> &CStartUpQuitRequest::stopAsked()
{
    return g_StopAsked;
}

bool CStartUpQuitRequest::postFromSignalHandler()
{
    g_StopAsked.store(true);
    const int fd = g_WriteFd;
    if (fd < 0)
        return false;
    const char byte = 1;
    const int savedErrno = errno;
    ssize_t written;
    do {
        written = ::write(fd, &byte, 1);
    } while (written < 0 && errno == EINTR);
    // A full pipe holds requests enough: one more is not needed.
    const bool placed = written == 1 || (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    errno = savedErrno;
    return placed;
}

void CStartUpQuitRequest::setQuitTarget(QObject *target)
{
    m_Target = target;
}

void CStartUpQuitRequest::armForEventLoop()
{
    // Runs on the loop's first pass; a zero timer is not delivered by the
    // event processing the start-up steps do, since it is armed after them.
    QTimer::singleShot(0, this, &CStartUpQuitRequest::onEventLoopStarted);
}

void CStartUpQuitRequest::onReadable()
{
    char buffer[64];
    ssize_t got;
    do {
        got = ::read(g_ReadFd, buffer, sizeof(buffer));
    } while (got > 0 || (got < 0 && errno == EINTR));
    QV_LOG_DEBUG << "stop requested by signal";
    requestQuit();
}

void CStartUpQuitRequest::requestQuit()
{
    g_StopAsked.store(true);
    if (!m_LoopRunning) {
        if (!m_Pending)
            QV_LOG_DEBUG << "stop requested before the event loop runs: kept until it does";
        m_Pending = true;
        // A dialog of the start-up (the registration wizard, a failure
        // message) would hold the start, and with it the stop, for good.
        closeDialogs();
        return;
    }
    route();
}

void CStartUpQuitRequest::closeDialogs()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (!m_ClosingDialogs) {
        m_ClosingDialogs = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Not only the modal one the toolkit knows of: a dialog shown before its exec() never
    // becomes the active modal widget, though its loop holds the start all the same.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QList<QPointer<QDialog>> dialogs;
    for (QWidget *window : windows) {
        if (QDialog *dialog = qobject_cast<QDialog *>(window))
            dialogs.append(dialog);
    }
    for (const QPointer<QDialog> &dialog : qAsConst(dialogs))
        closeDialog(dialog.data());
}

bool CStartUpQuitRequest::eventFilter(QObject *watched, QEvent *event)
{
    if (m_ClosingDialogs && event->type() == QEvent::Show) {
        QDialog *dialog = qobject_cast<QDialog *>(watched);
        // Once it shows: its exec() then runs the loop the close ends.
        if (dialog && dialog->isWindow())
            QTimer::singleShot(0, dialog, [dialog]() { closeDialog(dialog); });
    }
    return QObject::eventFilter(watched, event);
}

void CStartUpQuitRequest::onEventLoopStarted()
{
    m_LoopRunning = true;
    if (m_Pending)
        route();
}

void CStartUpQuitRequest::route()
{
    m_Pending = false;
    // One orderly stop is enough; later requests find it under way.
    if (m_Routed)
        return;
    m_Routed = true;
    // The dialogs' own loops end first, so that what waits on them goes on to its end.
    closeDialogs();
    QObject *target = m_Target.data();
    if (target && QMetaObject::invokeMethod(target, "quit", Qt::QueuedConnection))
        return;
    if (target)
        QV_LOG_CRITICAL << "failed to queue the orderly quit, quitting the application";
    QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}
