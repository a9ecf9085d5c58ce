#pragma once

#include <QString>

// Starts the main program at login through an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/quorvex.desktop, ~/.config when unset) whose
// command is "<program> autostart".
class CAutoStartLinux
{
public:
    CAutoStartLinux();
    virtual ~CAutoStartLinux();

    // The entry's path for the current user; empty when neither
    // XDG_CONFIG_HOME nor a home folder is known.
    static QString autostartEntryPath();

    // on: writes the entry for the running program when none exists yet (an
    // existing entry stays as it is); off: removes it. True when the entry is
    // in the asked state afterwards.
    bool setAutostart(const QString &entryPath, bool on);
    // The same with an explicit program path for the entry's command.
    bool setAutostart(const QString &entryPath, bool on, const QString &program);

    // The text of the entry for a program.
    static QByteArray entryContent(const QString &program);
    // One argument of an Exec line, quoted as the desktop entry format asks.
    static QString quoteExecArgument(const QString &argument);
};
