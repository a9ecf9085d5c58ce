#include "CDesktopLauncher.h"

#include "gui/dialogs/CModalPrompt.h"
#include "threading/LogMessageTemplate.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

// ---- CDesktopLauncher ----------------------------------------------------------------------

namespace {

// The chooser's questions as widget dialogs; without a widget application every question is
// cancelled.
class CWidgetApplicationDialogs : public IApplicationDialogs
{
public:
    explicit CWidgetApplicationDialogs(QWidget *owner)
        : m_Owner(owner)
    {
    }
    QString chooseItem(const QString &title, const QString &prompt, const QStringList &items) override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return QString();
        const int row = CModalPrompt::item(m_Owner, title, prompt, items);
        return row < 0 ? QString() : items.at(row);
    }
    QString chooseProgram(const QString &title, const QString &startFolder) override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return QString();
        return CModalPrompt::openFileName(m_Owner, title, startFolder, QString());
    }

private:
    QPointer<QWidget> m_Owner;
};

} // namespace

CDesktopLauncher::CDesktopLauncher(IApplicationDialogs *dialogs, const QStringList &entryFolders)
    : m_Dialogs(dialogs)
    , m_EntryFolders(entryFolders)
{
}

void CDesktopLauncher::setDialogOwner(const std::function<QWidget *()> &fallback)
{
    m_Owner = fallback;
}

QWidget *CDesktopLauncher::dialogOwner() const
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return m_Owner ? m_Owner() : nullptr;
}

QString CDesktopLauncher::otherProgramText()
{
    return QCoreApplication::translate("CFileBrowser", "Other program…");
}

bool CDesktopLauncher::openUrl(const QUrl &url)
{
    return CModalPrompt::openUrl(url);
}

bool CDesktopLauncher::startProgram(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

bool CDesktopLauncher::showItems(const QList<QUrl> &files)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QStringList uris;
    for (const QUrl &file : files)
        uris << file.toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << uris << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QList<CDesktopLauncher::SApplication> CDesktopLauncher::applicationsForType(
    const QString &mimeType, const QStringList &parents, const QStringList &entryFolders)
{
    QList<SApplication> found;
    QStringList seen;
    QStringList types = parents;
    types.prepend(mimeType);
    for (const QString &folder : entryFolders) {
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QStringList() << QStringLiteral("*.desktop"), QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo &entry : entries) {
            // The first folder that has an entry of a name wins, as the desktop reads them.
            if (seen.contains(entry.fileName()))
                continue;
            seen << entry.fileName();
            QFile file(entry.filePath());
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > 1024 * 1024)
                continue;
            QTextStream in(&file);
            in.setCodec("UTF-8");
            bool inMainGroup = false;
            QString name, exec;
            QStringList declared;
            bool hidden = false;
            while (!in.atEnd()) {
                const QString line = in.readLine().trimmed();
                if (line.startsWith(QLatin1Char('['))) {
                    inMainGroup = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                if (!inMainGroup)
                    continue;
                const int equals = line.indexOf(QLatin1Char('='));
                if (equals <= 0)
                    continue;
                const QString key = line.left(equals).trimmed();
                const QString value = line.mid(equals + 1).trimmed();
                if (key == QLatin1String("Name"))
                    name = value;
                else if (key == QLatin1String("Exec"))
                    exec = value;
                else if (key == QLatin1String("MimeType"))
                    declared = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
                else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden"))
                    && value == QLatin1String("true"))
                    hidden = true;
            }
            if (hidden || name.isEmpty() || exec.isEmpty())
                continue;
            for (const QString &type : types) {
                if (declared.contains(type)) {
                    found.append({name, exec});
                    break;
                }
            }
        }
    }
    return found;
}

QStringList CDesktopLauncher::commandForFile(const QString &exec, const QString &path)
{
    const QStringList words = QProcess::splitCommand(exec);
    if (words.isEmpty())
        return {};
    QStringList command;
    bool namedFile = false;
    for (const QString &word : words) {
        if (word == QLatin1String("%f") || word == QLatin1String("%F")) {
            command << path;
            namedFile = true;
            continue;
        }
        if (word == QLatin1String("%u") || word == QLatin1String("%U")) {
            command << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
            namedFile = true;
            continue;
        }
        // Field codes inside a word and the deprecated ones go; "%%" is a percent sign.
        QString plain;
        for (int i = 0; i < word.size(); ++i) {
            if (word.at(i) == QLatin1Char('%') && i + 1 < word.size()) {
                if (word.at(i + 1) == QLatin1Char('%'))
                    plain += QLatin1Char('%');
                ++i;
                continue;
            }
            plain += word.at(i);
        }
        if (!plain.isEmpty())
            command << plain;
    }
    if (command.isEmpty())
        return {};
    if (!namedFile)
        command << path;
    return command;
}

QStringList CDesktopLauncher::chooseApplication(const QString &path)
{
    CWidgetApplicationDialogs widgetDialogs(dialogOwner());
    IApplicationDialogs *dialogs = m_Dialogs ? m_Dialogs : &widgetDialogs;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const QList<SApplication> applications = applicationsForType(type.name(), type.allAncestors(),
        m_EntryFolders.isEmpty() ? QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)
                                 : m_EntryFolders);
    QStringList names;
    for (const SApplication &application : applications)
        names << application.name;
    const QString other = otherProgramText();
    names << other;
    const QString prompt = QCoreApplication::translate("CFileBrowser", "Choose a program to open the file:")
        + QLatin1Char('\n') + path;
    const QString chosen
        = dialogs->chooseItem(QCoreApplication::translate("CFileBrowser", "Open with"), prompt, names);
    if (chosen.isEmpty())
        return {};
    if (chosen == other) {
        // The program is started itself with the path as its one argument: no shell reads either.
        const QString program = dialogs->chooseProgram(other, QStringLiteral("/usr/bin"));
        if (program.isEmpty())
            return {};
        return QStringList() << program << path;
    }
    const int index = names.indexOf(chosen);
    return index >= 0 && index < applications.size() ? commandForFile(applications.at(index).exec, path)
                                                     : QStringList();
}
