#include "app/CFileShower.h"

#include "app/CDesktopLauncher.h"
#include "core/CFileBrowser.h"

CFileShower::CFileShower(IDesktopLauncher *launcher)
    : m_Launcher(launcher)
{
    if (!m_Launcher) {
        m_OwnLauncher = std::make_unique<CDesktopLauncher>();
        m_Launcher = m_OwnLauncher.get();
    }
}

CFileShower::~CFileShower() = default;

bool CFileShower::openFile(const QString &path)
{
    CFileBrowser browser(m_Launcher);
    return browser.openFile(path, false, CFileBrowser::eShowNormal);
}

bool CFileShower::showInFileSystem(const QString &path)
{
    CFileBrowser browser(m_Launcher);
    return browser.showInFileSystem(path, CFileBrowser::eShowNormal);
}
