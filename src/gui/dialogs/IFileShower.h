#pragma once

#include <QString>

// What the support request dialog asks of the desktop for the files it lists: open one with its
// program, or show it in the file manager. The program hands in its implementation.
class IFileShower
{
public:
    virtual ~IFileShower() = default;

    // Opens the file with the desktop's program for it (else lets the user choose one); false
    // when nothing opened it.
    virtual bool openFile(const QString &path) = 0;
    // Reveals the file in the file manager, else opens its folder.
    virtual bool showInFileSystem(const QString &path) = 0;
};
