#include "CFolderDecorationLinux.h"

#include "IniFile/CGlobalData.h"
#include "threading/LogMessageTemplate.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
const int cGioTimeoutMs = 10000;
const char *const cIconAttribute = "metadata::custom-icon";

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

CFolderDecorationLinux::~CFolderDecorationLinux() {}

QString CFolderDecorationLinux::iconPath(int kind) const
{
    if (kind < CFolderDecoration::eSpaceFolder || kind > CFolderDecoration::eApplicationIcon)
        return QString();
    if (!m_IconPaths.isEmpty())
        return m_IconPaths.value(kind);
    CGlobalData *data = QV2GlobalData();
    switch (kind) {
    case CFolderDecoration::eSpaceFolder:
        return data->getMacFolderIconPath();
    case CFolderDecoration::eReadOnlyFolder:
        return data->getMacFolderReadOnlyIconPath();
    case CFolderDecoration::eMetaFolder:
        return data->getMacFolderMetaIconPath();
    case CFolderDecoration::eApplicationIcon:
        return data->getApplicationIconPath();
    default:
        return QString();
    }
}

bool CFolderDecorationLinux::setDecoration(const QString &folder, const CFolderDecoration::_DecorationType_ &kind)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    const QString icon = iconPath(kind);
    if (icon.isEmpty() || !QFileInfo::exists(icon))
        return false;
    return runGio(QStringList() << QStringLiteral("set") << toUri(folder) << QLatin1String(cIconAttribute)
                                << toUri(icon));
}

bool CFolderDecorationLinux::resetDecoration(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    return runGio(QStringList() << QStringLiteral("set") << QStringLiteral("-t") << QStringLiteral("unset")
                                << toUri(folder) << QLatin1String(cIconAttribute));
}

bool CFolderDecorationLinux::isDecorated(const QString &folder)
{
    Q_UNUSED(folder)
    return false;
}

bool CFolderDecorationLinux::runGio(const QStringList &arguments)
{
    if (m_GioProgram.isEmpty())
        return false;
    QProcess gio;
    gio.setProcessChannelMode(QProcess::MergedChannels);
    gio.start(m_GioProgram, arguments, QIODevice::ReadOnly);
    if (!gio.waitForStarted()) {
        QV_LOG_DEBUG << "gio could not be started:" << gio.errorString();
        return false;
    }
    if (!gio.waitForFinished(cGioTimeoutMs)) {
        QV_LOG_WARNING << "gio did not finish, stopping it";
        gio.kill();
        gio.waitForFinished();
        return false;
    }
    if (gio.exitStatus() != QProcess::NormalExit || gio.exitCode() != 0) {
        QV_LOG_DEBUG << "gio failed:" << gio.exitCode() << QString::fromLocal8Bit(gio.readAll()).trimmed();
        return false;
    }
    return true;
}
