#include "CAutoStartLinux.h"

#include "CFolderTrust.h"
#include "CPrivateFile.h"

#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

CAutoStartLinux::CAutoStartLinux() { }

CAutoStartLinux::~CAutoStartLinux() { }

QString CAutoStartLinux::autostartEntryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory rules say relative values are to be ignored.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return QString();
        config = home + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/autostart/quorvex.desktop");
}

QString CAutoStartLinux::quoteExecArgument(const QString &argument)
{
    // Reserved characters force quoting; inside quotes ", `, $ and \ are escaped.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    QString out;
    if (!needsQuotes) {
        out = argument;
    } else {
        out.append(QLatin1Char('"'));
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                || c == QLatin1Char('\\'))
                out.append(QLatin1Char('\\'));
            out.append(c);
        }
        out.append(QLatin1Char('"'));
    }
    // Field codes start with '%'; a literal one is written twice.
    out.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return out;
}

QByteArray CAutoStartLinux::entryContent(const QString &program)
{
    QString exec = quoteExecArgument(program) + QStringLiteral(" autostart");
    // The value itself is a string of the key file format: backslashes are
    // escaped once more there, and line breaks cannot occur.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    exec.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    exec.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    exec.replace(QLatin1Char('\r'), QStringLiteral("\\r"));

    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Quorvex\n");
    text += QStringLiteral("Exec=") + exec + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool CAutoStartLinux::setAutostart(const QString &entryPath, bool on)
{
    return setAutostart(entryPath, on, QCoreApplication::applicationFilePath());
}

bool CAutoStartLinux::setAutostart(const QString &entryPath, bool on, const QString &program)
{
    if (entryPath.isEmpty())
        return false;

    QFileInfo entry(entryPath);
    if (!on) {
        if (!entry.exists() && !entry.isSymLink())
            return true;
        if (!QFile::remove(entryPath)) {
            QV_LOG_WARNING << "failed to remove autostart entry:" << entryPath;
            return false;
        }
        return true;
    }

    // An entry that is already there stays as it is; the start-up removes and
    // re-adds it to refresh it.
    if (entry.exists())
        return true;
    if (program.isEmpty()) {
        QV_LOG_CRITICAL << "no program path for the autostart entry";
        return false;
    }
    // A missing ~/.config is made the user's alone, whatever the umask.
    if (!CFolderTrust::makeFolders(entry.absolutePath())) {
        QV_LOG_WARNING << "failed to create autostart folder:" << entry.absolutePath();
        return false;
    }
    // The session reads its autostart entries as the user, so the entry needs no mode wider than
    // the user's own: no desktop convention asks a reader or an execute bit of an autostart entry.
    const CPrivateFile::TWritten written = CPrivateFile::writeWhole(entryPath, entryContent(program));
    if (!written) {
        QV_LOG_WARNING << "failed to write autostart entry:" << entryPath << written.reason;
        return false;
    }
    return true;
}
