#pragma once

#include <QString>

// The main program's controller of the file-system events daemon: the least the program needs
// until the daemon is built. It keeps the daemon's job file and starts the daemon program when
// the application folder holds it.
class CFSDaemonController
{
public:
    CFSDaemonController() = default;

    // False when the installed job file is missing or differs from the one the program carries.
    bool checkDaemonConfig();
    // Writes the job file; true on success. No administrator rights are needed for it.
    bool installDaemon();
    // True when the daemon runs, or when this installation has no daemon program yet.
    bool startDaeamon(int timeOutMs);

    // The job file's content for this installation.
    static QString jobFileContent();
    // The daemon program beside the main program.
    static QString daemonProgramPath();
};
