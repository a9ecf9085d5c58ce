/*
 * Sets or clears a folder's custom icon by running the gio tool as a child process, once per
 * request. The two setters check the folder, build the argument list and pass it to runGio, which
 * waits for the process and reduces its outcome to true or false. One kind of failure is also
 * remembered in m_NoMetadataStore, so isAvailable can turn false after a request although gio was
 * found at construction.
 */
#include "CFolderDecorationLinux.h"

#include "system/IPlatformPaths.h"
#include "threading/LogMessageTemplate.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

namespace {
const int cGioTimeoutMs = 10000;
const char *const cIconAttribute = "metadata::custom-icon";
// gio's answer (in the C locale) when the desktop keeps no metadata for local files.
const char *const cNotSupported = "not supported";

// Locations go to gio as file URIs: a URI never reads as an option, whatever
// the folder is called.
QString toUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}
} // namespace

CFolderDecorationLinux::CFolderDecorationLinux()
    : m_GioProgram(QStandardPaths::findExecutable(QStringLiteral("gio")))
{
}

CFolderDecorationLinux::CFolderDecorationLinux(const QString &gioProgram, const QMap<int, QString> &iconPaths)
    : m_GioProgram(gioProgram)
    , m_IconPaths(iconPaths)
{
}

CFolderDecorationLinux::~CFolderDecorationLinux() { }

QString CFolderDecorationLinux::iconPath(int kind) const
{
    if (kind < CFolderDecoration::eSpaceFolder || kind > CFolderDecoration::eApplicationIcon)
        return QString();
    // A non-empty map replaces the platform lookup entirely: a kind it lacks yields an empty
    // string, and its names are used as given, without the suffix change.
    if (!m_IconPaths.isEmpty())
        return m_IconPaths.value(kind);
    const IPlatformPaths *paths = IPlatformPaths::current();
    if (!paths) {
        QV_LOG_WARNING << "no icon files handed in";
        return QString();
    }
    return desktopIconFile(paths->folderIconFile(kind));
}

QString CFolderDecorationLinux::desktopIconFile(const QString &iconFile)
{
    const QString suffix = QStringLiteral(".icns");
    if (!iconFile.endsWith(suffix))
        return iconFile;
    // "folder.icns" has 11 characters, so the first 6 are kept and the result is "folder.png". The
    // match is case-sensitive.
    return iconFile.left(iconFile.size() - suffix.size()) + QStringLiteral(".png");
}

bool CFolderDecorationLinux::setDecoration(
    const QString &folder, const CFolderDecoration::_DecorationType_ &kind)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QString icon = iconPath(kind);
    if (icon.isEmpty())
        return false;
    if (!QFileInfo::exists(icon)) {
        // The installation lacks its icon: a fault of the installation, not of the desktop.
        QV_LOG_WARNING << "icon file missing:" << icon;
        return false;
    }
    return runGio(QStringList() << QStringLiteral("set") << toUri(folder) << QLatin1String(cIconAttribute)
                                << toUri(icon));
}

bool CFolderDecorationLinux::resetDecoration(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Clearing needs no icon file, so it works even where iconPath would come back empty.
    return runGio(QStringList() << QStringLiteral("set") << QStringLiteral("-t") << QStringLiteral("unset")
                                << toUri(folder) << QLatin1String(cIconAttribute));
}

bool CFolderDecorationLinux::isDecorated(const QString &folder)
{
    Q_UNUSED(folder)
    return false;
}

bool CFolderDecorationLinux::isAvailable() const
{
    return !m_GioProgram.isEmpty() && !m_NoMetadataStore;
}

bool CFolderDecorationLinux::runGio(const QStringList &arguments)
{
    if (m_GioProgram.isEmpty())
        return false;
    QProcess gio;
    // Merged, so that readAll below also returns what gio writes to standard error.
    gio.setProcessChannelMode(QProcess::MergedChannels);
    // Its answers are read below: in one language.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    gio.setProcessEnvironment(environment);
    gio.start(m_GioProgram, arguments, QIODevice::ReadOnly);
    if (!gio.waitForStarted()) {
        QV_LOG_DEBUG << "gio could not be started:" << gio.errorString();
        return false;
    }
    // Blocks the calling thread for up to 10 seconds.
    if (!gio.waitForFinished(cGioTimeoutMs)) {
        QV_LOG_WARNING << "gio did not finish, stopping it";
        gio.kill();
        // Collects the killed process before the QProcess object goes out of scope.
        gio.waitForFinished();
        return false;
    }
    if (gio.exitStatus() != QProcess::NormalExit || gio.exitCode() != 0) {
        const QString answer = QString::fromLocal8Bit(gio.readAll().left(4096)).trimmed();
        if (gio.exitStatus() == QProcess::NormalExit && answer.contains(QLatin1String(cNotSupported))) {
            // Stays set for the life of this object; a crash, a timeout or any other error leaves
            // it alone, so those count as failures of a single request.
            m_NoMetadataStore = true;
            QV_LOG_DEBUG << "this desktop keeps no folder icons:" << answer;
        } else {
            QV_LOG_DEBUG << "gio failed:" << gio.exitCode() << answer;
        }
        return false;
    }
    return true;
}
