#pragma once

#include "gui/dialogs/IFileShower.h"

#include <memory>

class CDesktopLauncher;
class IDesktopLauncher;

// The windows' way to the file opener of this program.
class CFileShower : public IFileShower
{
public:
    // launcher stays the caller's; null: the desktop of this platform.
    explicit CFileShower(IDesktopLauncher *launcher = nullptr);
    ~CFileShower() override;

    bool openFile(const QString &path) override;
    bool showInFileSystem(const QString &path) override;

private:
    IDesktopLauncher *m_Launcher;
    std::unique_ptr<CDesktopLauncher> m_OwnLauncher;
};
