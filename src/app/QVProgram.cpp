// The body of the main program: one instance per user, logging, pid file,
// translations and style sheet, the start-up steps, then the event loop.

#include "app/QVProgram.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CGuiHelper.h"
#include "app/CPID.h"
#include "app/CStartUp.h"
#include "app/CStartUpEvent.h"
#include "app/CStartUpQuitRequest.h"
#include "app/CStartUpSettings.h"
#include "app/CTranslationChoose.h"
#include "app/CTranslator.h"
#include "app/QVSingleApplication.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/CAnimatedTray.h"
#include "gui/forms/CMainFormBase.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QTranslator>
#include <QVariant>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

typedef QMap<QString, QVariant> TOptions;

const char *const cOptionShutdown = "shutdown";
const char *const cOptionAutostart = "autostart";

// The settings as they are before the application object exists: the
// resources folder (with the portable markers) is found from the program's
// own path, which Qt can only tell once the application object exists.
bool readStartGUI()
{
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QDir dir(QFileInfo(program).absolutePath());
    dir.cdUp();
    const QString resources = dir.absoluteFilePath(QStringLiteral("Resources")) + QLatin1Char('/');
    CIniFileSettings settings(resources);
    if (!settings.refusal().isEmpty()) {
        // Nothing of refused settings is read: the refusal is shown where there is a display.
        const bool display
            = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        return display && qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen");
    }
    return settings.startGUI();
}

// Settings another user made, or a link in their place, are not started with (as a runtime
// folder of another user is not): said in the log, and in a box when there is a window.
bool settingsAreTheUsers(bool startGUI)
{
    const CIniFileSettings *settings = CIniFileSettings::instance();
    if (settings->refusal().isEmpty())
        return true;
    QV_LOG_WARNING.noquote() << "Quorvex does not start: the settings" << settings->refusedPath()
                             << "are refused:" << settings->refusal();
    if (startGUI)
        CModalPrompt::message(QMessageBox::Critical, nullptr,
            QCoreApplication::translate("CStartUp", "Quorvex wird beendet!"), settings->refusalText());
    return false;
}

// A user folder another user made, or one holding a folder or file of another user or a link where
// the program keeps its own, is not started with: said on the output (the log would go into that
// folder) and, when there is a window, in a box in the language of the screen.
bool userFolderIsTheUsers(bool startGUI)
{
    const CGlobalData *data = QV2GlobalData();
    if (!data->isUserFolderRefused())
        return true;
    QV_LOG_WARNING.noquote() << "Quorvex does not start: the user folder" << data->getUserAppPath()
                             << "is refused:" << data->userFolderRefusal();
    if (startGUI) {
        CTranslator translator(nullptr);
        QTranslator qtTranslator(nullptr);
        loadTranslations(&translator, &qtTranslator);
        CModalPrompt::message(QMessageBox::Critical, nullptr,
            QCoreApplication::translate("CStartUp", "Quorvex wird beendet!"), data->userFolderRefusalText());
    }
    return false;
}

// SIGTERM (and SIGINT, Ctrl-C in a terminal) asks for the orderly quit: the
// handler only hands one byte to the event loop. When that is impossible the
// process cannot stop in order and ends at once.
void programTerminateHandler(int signalNumber)
{
    if (signalNumber != SIGTERM && signalNumber != SIGINT)
        return;
    if (!CStartUpQuitRequest::postFromSignalHandler())
        ::_exit(1);
}

bool parseCommandLine(TOptions &options)
{
    if (!QCoreApplication::instance())
        return false;
    QStringList args = QCoreApplication::arguments();
    if (args.isEmpty()) {
        qvPrintAssert("args.size() >= 1", __FILE__, __LINE__);
        return false;
    }
    args.removeFirst();
    for (const QString &word : qAsConst(args)) {
        if (word.compare(QLatin1String(cOptionShutdown), Qt::CaseInsensitive) == 0)
            options.insert(QLatin1String(cOptionShutdown), true);
        else if (word.compare(QLatin1String(cOptionAutostart), Qt::CaseInsensitive) == 0)
            options.insert(QLatin1String(cOptionAutostart), true);
    }
    return true;
}

bool loadLibraries()
{
    if (!QCoreApplication::instance())
        return false;
    // Added to Qt's own plug-in folders, never in their place: the database
    // driver and the platform plug-ins are found there.
    const QString appDir = QCoreApplication::applicationDirPath();
    QCoreApplication::addLibraryPath(appDir);
    QCoreApplication::addLibraryPath(appDir + QStringLiteral("/../PlugIns"));
    return true;
}

} // namespace

bool loadStyleSheetFile(QApplication *app, const QString &fileName)
{
    if (!app)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QV_LOG(QFileInfo::exists(fileName) ? QtWarningMsg : QtDebugMsg)
            << "unable to open sylesheet" << fileName;
        return true;
    }
    if (app->styleSheet().isEmpty())
        app->setStyleSheet(QString::fromLatin1(file.readAll()));
    return true;
}

namespace {

bool loadStyleSheet(bool startGUI)
{
    if (!startGUI)
        return true;
    return loadStyleSheetFile(
        qobject_cast<QApplication *>(QCoreApplication::instance()), QV2GlobalData()->getStyleSheetFile(true));
}

// The program stays reachable: with a status area the tray icon is there (and a start by the
// user shows the window too); without one the window shows, minimised when the session's
// autostart started the program.
void showMainWindowAtStart(QWidget *window, bool autostart)
{
    const bool tray = CAnimatedTray::isAvailable();
    QV_LOG_DEBUG << "status area" << (tray ? "available" : "not available") << "autostart" << autostart;
    if (autostart && tray)
        return;
    if (autostart)
        window->showMinimized();
    else
        window->show();
}

} // namespace

bool loadTranslations(CTranslator *translator, QTranslator *qtTranslator)
{
    if (!QCoreApplication::instance())
        return false;
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../Translations/");
    QV_LOG_DEBUG << folder << "StartUp" << QLocale::system().name();

    // English unless the user's choice is allowed for this installation and translated.
    QString programLanguage = QStringLiteral("en");
    QString qtLanguage = QStringLiteral("en");
    // The choice is a file in the user folder; a refused one is not looked into.
    const QString choices
        = QV2GlobalData()->isUserFolderRefused() ? QString() : QV2GlobalData()->getUserAppPath();
    CTranslationChoose::chooseLanguage(folder, choices, programLanguage, qtLanguage);
    QV_LOG_DEBUG << "language" << programLanguage << "qt language" << qtLanguage;

    if (qtTranslator->load(QStringLiteral("qt_") + qtLanguage, folder))
        QCoreApplication::installTranslator(qtTranslator);
    else
        QV_LOG_CRITICAL << "failed loading" << QStringLiteral("%1qt_%2").arg(folder, qtLanguage);

    // Installed last, so it is searched first.
    if (translator->load(QStringLiteral("QuorvexVel_") + programLanguage, folder)) {
        QCoreApplication::installTranslator(translator);
        // Shown dates and numbers speak the catalogue's language, whatever the system's is.
        CGuiHelper::setShownLanguage(programLanguage);
    } else {
        QV_LOG_CRITICAL << "failed loading" << QStringLiteral("%1QuorvexVel_%2").arg(folder, programLanguage);
    }
    return true;
}

int runQuorvexProgram(
    int argc, char **argv, const TProgramRunningHook &onRunning, const TProgramStartingHook &onStarting)
{
    struct sigaction action = {};
    action.sa_handler = programTerminateHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    const bool startGUI = readStartGUI();
    std::unique_ptr<QVSingleApplication> app(new QVSingleApplication(QStringLiteral("Quorvex2"), argc, argv,
        startGUI ? QVSingleApplication::GuiClient : QVSingleApplication::Tty));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvex"));
    QCoreApplication::setOrganizationName(QStringLiteral("quorvex"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quorvex.net"));
    // From here on a stop request reaches the event loop.
    CStartUpQuitRequest quitRequest;
    quitRequest.open();
    // Before anything asks the settings layer or the key store for what only
    // the application knows.
    CStartUpSettings::handDown(*CIniFileSettings::instance());

    std::unique_ptr<TOptions> options(new TOptions);
    if (!parseCommandLine(*options) || !loadLibraries())
        return 1;

    // Before anything of the user folder is read or made: the instance lock, the logs, the pid file.
    // A stop request of the session shows no box.
    const bool shutdown = options->value(QLatin1String(cOptionShutdown), false).toBool();
    if (!userFolderIsTheUsers(startGUI && !shutdown))
        return 1;

    if (shutdown)
        return app->searchAndQuitInstance() ? 1 : 0;

    if (!app->launchTrusteeSingleInstance())
        return app->wakeUpRunningInstance(QVSingleApplication::cWakeUpTimeout);

    app->initialize(true);

    int code = 0;
    std::unique_ptr<CStartUp> startUp(new CStartUp());
    startUp->startLogging(QV2GlobalData()->localLogsFolder(true), CLog::eLogDebug, CLog::eChannelFile,
        CLog::eStrategyRotate, true);

    CPID pid;
    CTranslator *translator = nullptr;
    QTranslator *qtTranslator = nullptr;
    do {
        if (!pid.create()) {
            QV_LOG_WARNING << "failed to write the pid file";
            code = 2;
            break;
        }
        translator = new CTranslator(nullptr);
        qtTranslator = new QTranslator(nullptr);
        if (!loadTranslations(translator, qtTranslator)) {
            code = 1;
            break;
        }
        loadStyleSheet(startGUI);
        if (!settingsAreTheUsers(startGUI)) {
            startUp->stopLogging();
            code = 1;
            break;
        }
        if (onStarting)
            onStarting();

        const bool showSteps = !options->value(QLatin1String(cOptionAutostart), false).toBool();
        if (!startUp->startQV(showSteps ? 1 : 0)) {
            // A stop asked for during the start ends the dialog it waited on (the registration
            // wizard) as cancelled: that end is the orderly one the stop asked for, as with any
            // dialog of the running program.
            const bool stopped = quitRequest.isPending() || CStartUpQuitRequest::stopAsked().load();
            if (stopped)
                QV_LOG_DEBUG << "the start ended for the stop asked for";
            startUp->stopLogging();
            code = stopped ? 0 : 1;
            break;
        }
        if (startGUI) {
            QWidget *window = startUp->getMainWindow();
            if (!window) {
                qvPrintAssert("window", __FILE__, __LINE__);
                code = 1;
                break;
            }
            app->setActivationWindow(window);
            showMainWindowAtStart(window, !showSteps);
        }
        QApplication::setQuitOnLastWindowClosed(false);

        CStartUpEventListener *listener = startUp->getStartupEventListener();
        if (!listener) {
            qvPrintAssert("listener", __FILE__, __LINE__);
            code = 1;
            break;
        }
        QCoreApplication::postEvent(listener, new CStartUpEvent(), Qt::LowEventPriority);
        if (onRunning)
            onRunning(*startUp);

        // A stop requested while the steps ran is acted on now.
        quitRequest.setQuitTarget(startUp->getQuitTarget());
        quitRequest.armForEventLoop();
        code = app->exec();
        QV_LOG_DEBUG << "event loop ended with" << code;
        startUp->stopLogging();
    } while (false);

    delete translator;
    delete qtTranslator;
    if (!pid.getPidFilePath().isEmpty())
        QFile::remove(pid.getPidFilePath());
    // Stops a database server a failed start left running, and the logging.
    startUp.reset();
    options.reset();
    app.reset();
    return code;
}
