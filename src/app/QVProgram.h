#pragma once

#include <functional>

class CStartUp;
class CTranslator;
class QApplication;
class QString;
class QTranslator;

// Called once the start-up steps succeeded, just before the event loop runs:
// the core and every module exist. The program itself passes none.
typedef std::function<void(CStartUp &)> TProgramRunningHook;
// Called once the application, the logging and the pid file exist, before the start-up steps
// (the registration wizard among them) run. The program itself passes none.
typedef std::function<void()> TProgramStartingHook;

// The whole main program on the calling thread, from the single-instance check
// to the orderly stop; its exit code.
int runQuorvexProgram(int argc, char **argv, const TProgramRunningHook &onRunning = TProgramRunningHook(),
    const TProgramStartingHook &onStarting = TProgramStartingHook());

// Loads the toolkit's and the program's catalogues of the chosen language from the
// "Translations" folder beside the program's folder and installs them (the program's
// last, so that it is searched first). A catalogue that does not load is logged and left
// out; false only without an application object.
bool loadTranslations(CTranslator *translator, QTranslator *qtTranslator);

// Sets the file's content as the application's style sheet, unless it has one already. The
// style sheet is optional: a file that is not there leaves the toolkit's own look and is only
// noted; one that is there but does not open is warned about. False only without an application.
bool loadStyleSheetFile(QApplication *app, const QString &fileName);
