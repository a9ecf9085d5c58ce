#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>

class QDialog;
class QEvent;
class QSocketNotifier;

// Carries a stop request from a signal handler into the event loop (a
// self-pipe: the handler only writes one byte) and hands it to the orderly
// quit of the program: the core's quit, which shuts the modules down before
// the application's loop ends.
//
// A request that arrives before the event loop runs is kept and acted on as
// soon as the loop has started: a quit outside the loop would be lost.
class CStartUpQuitRequest : public QObject
{
    Q_OBJECT

public:
    // The object the request is routed to (its slot "quit"); without one the
    // application's own quit is used.
    explicit CStartUpQuitRequest(QObject *parent = nullptr);
    ~CStartUpQuitRequest() override;

    // Opens the pipe; false when it cannot (the signal handler then ends the
    // process at once, as it has no way to reach the loop).
    bool open();

    void setQuitTarget(QObject *target);
    QObject *quitTarget() const { return m_Target.data(); }

    // To be called just before the event loop is entered: pending and later
    // requests are acted on from its first pass on.
    void armForEventLoop();

    bool isPending() const { return m_Pending; }
    bool isEventLoopRunning() const { return m_LoopRunning; }

    // Async-signal-safe: places one request for the pipe's reader; false when
    // there is no pipe or the byte could not be written. The stop counts as
    // asked from here on (stopAsked()), also before the pipe is read.
    static bool postFromSignalHandler();

    // Whether a stop was asked for while this process's request lives (a signal, or requestQuit()).
    // Set at once by the signal handler: a start-up step that waits (for the database server, for
    // the daemon) asks it and gives up, without an event being processed first.
    static const std::atomic<bool> &stopAsked();

public slots:
    // A stop request from inside the program (the signal's byte, or a test).
    void requestQuit();

private slots:
    void onReadable();
    void onEventLoopStarted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void route();
    // Every dialog open ends as if the person had cancelled it, and so does every dialog that
    // opens from now on: a dialog's own event loop would otherwise hold the stop (before the
    // program's loop runs, or inside it) for as long as nobody answers.
    void closeDialogs();

    QPointer<QObject> m_Target;
    QSocketNotifier *m_Notifier;
    bool m_Pending;
    bool m_LoopRunning;
    bool m_Routed;
    bool m_ClosingDialogs;
};
