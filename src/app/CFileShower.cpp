#include "app/CFileShower.h"

#include "app/CFileBrowser.h"

CFileShower::CFileShower(IDesktopLauncher *launcher)
    : m_Launcher(launcher)
{
}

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
