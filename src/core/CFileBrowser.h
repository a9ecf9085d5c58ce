#pragma once

#include <QObject>
#include <QString>

class IDesktopLauncher;

// Opens, opens with a chosen application, or reveals one file for the caller; made per call.
class CFileBrowser : public QObject
{
    Q_OBJECT

public:
    enum _AppShowCommand_
    {
        eShowNormal = 11
    };

    // launcher stays the caller's; null uses the program's desktop (setDefaultLauncher).
    explicit CFileBrowser(IDesktopLauncher *launcher = nullptr, QObject *parent = nullptr);
    ~CFileBrowser() override;

    // The desktop of this platform, handed in by the program at start-up (it stays the
    // program's); without one a browser made without a launcher opens nothing.
    static void setDefaultLauncher(IDesktopLauncher *launcher);

    // The file's URL to the default opener; when that fails, the application chooser. A path
    // that does not exist is only logged. restoredCopy is handed on unchanged.
    bool openFile(const QString &path, bool restoredCopy, int showCommand);
    // An empty application lets the user choose; a folder opens like openFile, without chooser.
    bool openFileWithApplication(
        const QString &path, const QString &application, bool restoredCopy, int showCommand);
    // Reveals the file in the file manager, else opens its folder.
    bool showInFileSystem(const QString &path, int showCommand);

private:
    // False (logged) when there is no desktop to ask.
    bool hasLauncher() const;

    IDesktopLauncher *m_Launcher;
};
