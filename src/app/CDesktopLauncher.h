#pragma once

#include "QV2Interfaces/IDesktopLauncher.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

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

    // The window the widget dialogs open over: the program's active window when it has one (the
    // person asked from it), else `fallback()` (the main window), as the program's other dialogs.
    void setDialogOwner(const std::function<QWidget *()> &fallback);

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
    static QList<SApplication> applicationsForType(
        const QString &mimeType, const QStringList &parents, const QStringList &entryFolders);
    // The argument list of a desktop entry's Exec line for one file: field codes for files and
    // URLs become the path (or its URL), other field codes are dropped, and the path is appended
    // when the line names no file. Empty for a line that cannot be read.
    static QStringList commandForFile(const QString &exec, const QString &path);

    // The chooser's last entry, after the listed applications.
    static QString otherProgramText();

private:
    QWidget *dialogOwner() const;

    IApplicationDialogs *m_Dialogs;
    std::function<QWidget *()> m_Owner;
    QStringList m_EntryFolders;
};
