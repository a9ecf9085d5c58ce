#pragma once

#include "threading/CLog.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CCore;
class CDataBaseWatch;
class CFileModelController;
class CHistoryModelController;
class CLogBackup;
class CLogBackupThread;
class CMainFormBase;
class CQV2SplashScreen;
class CSpaceController;
class CStartUpEventListener;
class CUserModelController;
class CVersionModelController;

// The start-up object of the main program: it starts logging (after setting
// the previous run's logs aside), runs the ordered start-up steps up to a
// running database, loaded models, the main window and the core, lets the
// core begin once the event loop runs, and stops the core and the database
// server when the application quits.
class CStartUp : public QObject
{
    Q_OBJECT

public:
    CStartUp();
    ~CStartUp() override;

    void initialize();
    void finalize();

    bool startLogging(const QString &logFolder, CLog::TLogLevel level, CLog::TLogChannel channel,
        CLog::TFileLoggingStrategy strategy, bool perThreadLogging);
    void stopLogging();

    // Runs the start-up steps; true when the program may run its event loop. A stop asked for
    // meanwhile (stopAsked()) ends the start after the step it came in, or the wait it came in.
    bool startQV(int showSteps);
    // Whether the program was asked to stop (a signal): the start goes no further and tells nothing.
    static bool stopAsked();

    CMainFormBase *getMainWindow() const { return m_MainWindow; }
    CStartUpEventListener *getStartupEventListener() const { return m_StartUpEventListener; }
    // The core, once the main-form step has made it (the target of an orderly quit).
    CCore *getCore() const { return m_Core; }
    // The object whose slot "quit" stops the program in order (the core);
    // null before the core exists.
    QObject *getQuitTarget() const;
    CLog &getLog() { return m_Log; }
    bool isDataBaseRunning() const { return m_DataBaseRunning; }

    void showSplashScreen();
    void hideSplashScreen();
    // Logs the box at `level` (a Warning where its cause is the person's or the machine's, not
    // the program's) and shows it when there is a GUI.
    void showErrorMessage(const QString &title, const QString &text, QtMsgType level = QtCriticalMsg);

    // ---- The start-up steps, in the order startQV runs them ------------------
    bool checkStartupSettings();
    bool processRegistration();
    void checkRemovableDevice();
    bool startFSEventDaemon();
    // The box of a daemon that could not be started, with the refusal of its folder when that was
    // the cause.
    void showDaemonFailure();
    static QString daemonFailureText(const QString &refusedFolder, const QString &reason);
    bool checkMySqlClientVersion();
    bool checkForRestoreDB();
    bool checkUpdate();
    bool checkVersionExpired();
    bool startDataBase();
    bool checkClientAndServerVersion();
    void resetSpacesUpdateState();
    bool checkConsistency();
    bool checkAutostart();
    bool checkSAK();
    bool checkWebDAVSettings();
    bool initDataModels();
    void checkSpacesPathAndResetTraffic(int showSteps);
    bool initMainForm();

    // ---- Housekeeping of what earlier runs left --------------------------------
    bool saveOldLogs();
    void cleanUpFragments();

    // The start log level chosen by the marker files of the user's data folder
    // ("loglevel_debug" first ... "loglevel_none" last), else `level`.
    static CLog::TLogLevel logLevelFromMarkers(const QString &userFolder, CLog::TLogLevel level);
    // The message of a failed upgrade for its exact error value.
    static QString updateErrorText(int errorValue);

    QString getClientVersion() const { return m_ClientVersion; }
    QString getServerVersion() const { return m_ServerVersion; }
    void setClientVersion(const QString &version) { m_ClientVersion = version; }
    void setServerVersion(const QString &version) { m_ServerVersion = version; }
    // What the start has to tell the person without stopping (a file it set aside): shown once the
    // main window or the tray is there, in their notice (onReadyToStartCore); never a box that holds
    // up the start. Each text once.
    void addStartNotice(const QString &text);
    QStringList startNotices() const { return m_StartNotices; }

signals:
    void doNewStep(QString text);

public slots:
    void onTermination();
    void onReadyToStartCore();

private:
    // Emits the step's splash text (translated) when steps are shown.
    void newStep(const char *text);
    // Stops the database server this object started and waits a bounded time
    // for it to end; true when none runs afterwards.
    bool stopDataBase();
    // Ends the registration-server threads and deletes the core.
    void releaseCore();
    // While the program runs, its database server is watched and started again when it goes;
    // the watch ends before the server is stopped.
    void startDataBaseWatch();
    void stopDataBaseWatch();
    CDataBaseWatch *dataBaseWatch() const { return m_DataBaseWatch.get(); }

    CQV2SplashScreen *m_SplashScreen;
    CMainFormBase *m_MainWindow;
    CCore *m_Core;
    CSpaceController *m_SpaceController;
    CFileModelController *m_FileModelController;
    CUserModelController *m_UserModelController;
    CVersionModelController *m_VersionModelController;
    CHistoryModelController *m_HistoryModelController;
    CLog m_Log;
    CLogBackup *m_LogBackup;
    CLogBackupThread *m_LogBackupThread;
    CStartUpEventListener *m_StartUpEventListener;
    QString m_ServerVersion;
    QString m_ClientVersion;
    QStringList m_StartNotices;
    // The runtime folder the daemon controller refused at this start, and why.
    QString m_RefusedRuntimeFolder;
    QString m_RuntimeFolderRefusal;
    int m_ShowSteps;
    bool m_UpdateSucceeded;
    bool m_DataBaseRunning;
    std::unique_ptr<CDataBaseWatch> m_DataBaseWatch;
    // Whether the upgrade step found data of an older version (the
    // version-expired mark is cleared only then).
    bool m_UpgradeRan;
};
