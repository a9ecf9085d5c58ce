#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// What the file opener asks of the desktop. Every path travels as one argument of its own (an
// URL or an argument list entry), never inside a command line a shell would read.
class IDesktopLauncher
{
public:
    virtual ~IDesktopLauncher() = default;
    // The desktop's default opener for the URL; false when the desktop cannot open it.
    virtual bool openUrl(const QUrl &url) = 0;
    // Starts program with arguments, detached, without a shell.
    virtual bool startProgram(const QString &program, const QStringList &arguments) = 0;
    // Reveals the files in the file manager; false when no file manager answers.
    virtual bool showItems(const QList<QUrl> &files) = 0;
    // Lets the user pick a program for the file: the program and its arguments (the path among
    // them), or empty when the user cancels.
    virtual QStringList chooseApplication(const QString &path) = 0;
};

// The two questions the application chooser asks the user.
class IApplicationDialogs
{
public:
    virtual ~IApplicationDialogs() = default;
    // One of items, or empty when the user cancels.
    virtual QString chooseItem(const QString &title, const QString &prompt, const QStringList &items) = 0;
    // A program file, starting in startFolder; empty when the user cancels.
    virtual QString chooseProgram(const QString &title, const QString &startFolder) = 0;
};

// The desktop of this platform: the default opener of the desktop services, a chooser of the
// installed applications for the file's type plus "Other program…", and the file manager's
// ShowItems call on the session bus.
class CDesktopLauncher : public IDesktopLauncher
{
public:
    // dialogs stays the caller's; null asks with the widget dialogs (and cancels without a widget
    // application). entryFolders: where the desktop entries are read; empty, the desktop's own.
    explicit CDesktopLauncher(IApplicationDialogs *dialogs = nullptr, const QStringList &entryFolders = {});

    bool openUrl(const QUrl &url) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;
    bool showItems(const QList<QUrl> &files) override;
    QStringList chooseApplication(const QString &path) override;

    // One installed application: its shown name and its command line template.
    struct SApplication
    {
        QString name;
        QString exec;
    };
    // The applications of the desktop entry folders that declare the type or one of its parents.
    static QList<SApplication> applicationsForType(const QString &mimeType, const QStringList &parents,
        const QStringList &entryFolders);
    // The argument list of a desktop entry's Exec line for one file: field codes for files and
    // URLs become the path (or its URL), other field codes are dropped, and the path is appended
    // when the line names no file. Empty for a line that cannot be read.
    static QStringList commandForFile(const QString &exec, const QString &path);

    // The chooser's last entry, after the listed applications.
    static QString otherProgramText();

private:
    IApplicationDialogs *m_Dialogs;
    QStringList m_EntryFolders;
};

// Opens, opens with a chosen application, or reveals one file for the caller; made per call.
class CFileBrowser : public QObject
{
    Q_OBJECT

public:
    enum _AppShowCommand_
    {
        eShowNormal = 11
    };

    // launcher stays the caller's; null uses the desktop of this platform.
    explicit CFileBrowser(IDesktopLauncher *launcher = nullptr, QObject *parent = nullptr);
    ~CFileBrowser() override;

    // The file's URL to the default opener; when that fails, the application chooser. A path
    // that does not exist is only logged. restoredCopy is handed on unchanged.
    bool openFile(const QString &path, bool restoredCopy, int showCommand);
    // An empty application lets the user choose; a folder opens like openFile, without chooser.
    bool openFileWithApplication(
        const QString &path, const QString &application, bool restoredCopy, int showCommand);
    // Reveals the file in the file manager, else opens its folder.
    bool showInFileSystem(const QString &path, int showCommand);

private:
    IDesktopLauncher *m_Launcher;
    CDesktopLauncher *m_OwnLauncher;
};
