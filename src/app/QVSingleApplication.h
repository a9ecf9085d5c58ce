#pragma once

#include <QApplication>
#include <QMutex>
#include <QPointer>
#include <QString>

class QSessionManager;
class QWidget;

// The program's application object: a widget application that lets one
// instance run per user (through CQuorvexLauncher) and is woken by later
// starts. A received message brings the activation window to the front and is
// passed on through messageReceived().
class QVSingleApplication : public QApplication
{
    Q_OBJECT

public:
    // Console (no GUI: runs on the offscreen platform unless another one is
    // chosen) or GUI client.
    enum Type
    {
        Tty = 0,
        GuiClient = 1
    };

    // What a later start sends to the running instance, and how long it waits
    // for the confirmation.
    static const QString cWakeUpMessage;
    static const int cWakeUpTimeout;

    QVSingleApplication(const QString &appId, int &argc, char **argv, Type type = GuiClient);
    ~QVSingleApplication() override;

    QString id() const { return m_Id; }
    Type applicationType() const { return m_Type; }

    // True when no other instance runs in the scope: this process may go on
    // (and from now on is the instance others find).
    bool launchSystemSingleInstance();
    bool launchDesktopSingleInstance();
    bool launchSessionSingleInstance();
    bool launchTrusteeSingleInstance();
    bool searchAndQuitInstance();

    // Sends a message to the running instance; true when it confirmed receipt
    // within `timeout` ms.
    bool sendMessage(const QString &message, int timeout = 5000);
    // A second start: sends "Wake up!" (200 ms) and gives the exit code of the
    // process, 1 when the running instance received it, else 0.
    int wakeUpRunningInstance(int timeout = cWakeUpTimeout);

    // After an admitting launch*(): from now on received messages are
    // signalled, and with `activate` also bring the activation window to the
    // front. False when this process was not admitted.
    bool initialize(bool activate = true);
    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const;

    bool isShutDownDisallowed() const;

signals:
    void systemShutDownRequest(uint reason);
    void systemShuttingDown(uint reason);
    void systemSuspending();
    void systemResuming();
    // A later start's message (its text is not looked at by the program).
    void messageReceived(const QString &message);

public slots:
    void dissallowShutDown();
    void allowShutDown();
    void onCommitDataRequest(QSessionManager &manager);
    void onSaveStateRequest(QSessionManager &manager);
    void onFocusChanged(QWidget *oldWidget, QWidget *newWidget);
    void onLastWindowClosed();
    // Shows the activation window un-minimised, raised and active.
    void activateWindow();

private slots:
    void onMessage(const QString &message);

private:
    static int &prepare(int &argc, Type type);

    QString m_Id;
    Type m_Type;
    mutable QMutex m_Mutex;
    bool m_ShutDownDisallowed;
    bool m_Initialized;
    bool m_ActivateOnMessage;
    QPointer<QWidget> m_ActivationWindow;
};
