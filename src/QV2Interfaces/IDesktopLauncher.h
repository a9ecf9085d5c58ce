#pragma once

#include <QList>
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
