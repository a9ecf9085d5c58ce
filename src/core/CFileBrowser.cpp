#include "CFileBrowser.h"

#include "QV2Interfaces/IDesktopLauncher.h"
#include "threading/LogMessageTemplate.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QUrl>

namespace {

// The program's desktop; set once at start-up, read in the GUI thread.
IDesktopLauncher *gDefaultLauncher = nullptr;

} // namespace

CFileBrowser::CFileBrowser(IDesktopLauncher *launcher, QObject *parent)
    : QObject(parent)
    , m_Launcher(launcher ? launcher : gDefaultLauncher)
{
}

CFileBrowser::~CFileBrowser() = default;

void CFileBrowser::setDefaultLauncher(IDesktopLauncher *launcher)
{
    gDefaultLauncher = launcher;
}

bool CFileBrowser::hasLauncher() const
{
    if (!m_Launcher)
        QV_LOG_WARNING << "no desktop to open files with";
    return m_Launcher != nullptr;
}

bool CFileBrowser::openFile(const QString &path, bool restoredCopy, int showCommand)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        QV_LOG_WARNING << "file to open does not exist:" << path;
        return false;
    }
    if (!hasLauncher())
        return false;
    if (m_Launcher->openUrl(QUrl::fromLocalFile(path)))
        return true;
    QV_LOG_DEBUG << "no default application for" << path;
    if (QFileInfo(path).isDir())
        return false;
    return openFileWithApplication(path, QString(), restoredCopy, showCommand);
}

bool CFileBrowser::openFileWithApplication(
    const QString &path, const QString &application, bool restoredCopy, int showCommand)
{
    Q_UNUSED(showCommand);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        QV_LOG_WARNING << "file to open does not exist:" << path;
        return false;
    }
    if (!hasLauncher())
        return false;
    if (QFileInfo(path).isDir())
        return m_Launcher->openUrl(QUrl::fromLocalFile(path));
    if (!application.isEmpty())
        return m_Launcher->startProgram(application, QStringList() << path);
    const QStringList command = m_Launcher->chooseApplication(path);
    if (command.isEmpty()) {
        QV_LOG_DEBUG << "no application chosen for" << path << (restoredCopy ? "(restored copy)" : "");
        return false;
    }
    return m_Launcher->startProgram(command.first(), command.mid(1));
}

bool CFileBrowser::showInFileSystem(const QString &path, int showCommand)
{
    Q_UNUSED(showCommand);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        QV_LOG_WARNING << "file to show does not exist:" << path;
        return false;
    }
    if (!hasLauncher())
        return false;
    if (m_Launcher->showItems(QList<QUrl>() << QUrl::fromLocalFile(path)))
        return true;
    // No file manager on the bus: its folder at least.
    return m_Launcher->openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
