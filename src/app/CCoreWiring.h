#pragma once

class CCore;
class CFileModelController;
class CHistoryModelController;
class CMainController;
class CMainFormBase;
class CSpaceController;
class CUserModelController;
class CVersionModelController;

// The program's side of the core: the views over the item models it hands the core, the models'
// connections to the core and the supervisor and, when windows show, the main controller and its
// connections. Every connection is asserted (a refused one stops the start); where one signal has
// several receivers they are called in the order connected here, after the core's own.
class CCoreWiring
{
public:
    struct SModels
    {
        CFileModelController *files = nullptr;
        CSpaceController *spaces = nullptr;
        CUserModelController *users = nullptr;
        CVersionModelController *versions = nullptr;
        CHistoryModelController *history = nullptr;
    };

    // The core as the program makes it (GUI thread), wired. The core takes over the space, file
    // and user model controllers and the main controller; the version and history model
    // controllers stay the caller's. form: the main window (null: the controller's own, hidden).
    static CCore *makeCore(CMainFormBase *form, int startMode, CFileModelController *files,
        CSpaceController *spaces, CUserModelController *users, CVersionModelController *versions,
        CHistoryModelController *history);
    // The core's main controller; null when the GUI does not run.
    static CMainController *mainController(const CCore *core);

private:
    // The GUI event buffer to the file and version models, before the main controller exists.
    static void connectGuiEventBuffer(CCore *core, const SModels &m);
    static void connectAll(CCore *core, CMainController *mc, const SModels &m);
};
