#include "CDataBase_unix.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "system/linux/CFolderTrust.h"
#include "system/linux/CPrivateFile.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest chain of links followed to a program (the kernel's own bound).
const int cMaxLinkHops = 40;

const char *const cSystemSearchPath = "/usr/sbin:/usr/bin:/sbin:/bin";

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString parentOf(const QString &path)
{
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    return cut <= 0 ? QStringLiteral("/") : path.left(cut);
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString quotedList(const QStringList &list)
{
    QStringList items;
    for (const QString &item : list)
        items << quoted(item);
    return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString withoutLastCharacter(QString text)
{
    text.chop(1);
    return text;
}

} // namespace

CDataBasePrivate::CDataBasePrivate()
    : m_DataBase(nullptr)
{
    initialize();
}

CDataBasePrivate::CDataBasePrivate(const _CommandLineInput_ &input)
    : m_DataBase(nullptr)
{
    initialize(input);
}

CDataBasePrivate::~CDataBasePrivate() { }

QStringList CDataBasePrivate::systemProgramFolders()
{
    return {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
        QStringLiteral("/bin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin")};
}

bool CDataBasePrivate::isSystemProgram(const QString &program, QString *why, QString *resolved)
{
    const auto refuse = [why](const QString &text) { return CFolderTrust::refuse(why, text); };
    if (program.isEmpty() || !program.startsWith(QLatin1Char('/')) || program.contains(QChar(0)))
        return refuse(QStringLiteral("no absolute path: ") + program);
    // Each link is followed by hand: each one, and each folder one lies in, is looked at.
    QString current = QDir::cleanPath(program);
    for (int hop = 0; hop <= cMaxLinkHops; ++hop) {
        // Root's alone, the folder the program lies in; above it a shared sticky folder (/tmp)
        // lets no other user move root's folder away.
        const QString folderOfProgram = parentOf(current);
        const CFolderTrust::SFinding folder
            = CFolderTrust::examineProgramFolder(folderOfProgram, folderOfProgram, false);
        if (!folder.trusted()) {
            return refuse(QStringLiteral("%1 lies in %2, which is no folder of the system's own: %3")
                              .arg(current, folder.folder, CFolderTrust::describe(folder)));
        }
        const QByteArray native = QFile::encodeName(current);
        const CFolderTrust::SFinding file = CFolderTrust::examineProgramFile(current, false);
        if (file.verdict == CFolderTrust::eLink) {
            if (file.owner != 0)
                return refuse(
                    QStringLiteral("%1 is a link of another user (uid %2)").arg(current).arg(file.owner));
            char target[PATH_MAX];
            const ssize_t length = ::readlink(native.constData(), target, sizeof(target) - 1);
            if (length <= 0)
                return refuse(QStringLiteral("%1: %2").arg(current, errnoText(errno)));
            const QString next = QFile::decodeName(QByteArray(target, int(length)));
            current = QDir::cleanPath(
                next.startsWith(QLatin1Char('/')) ? next : parentOf(current) + QLatin1Char('/') + next);
            continue;
        }
        if (!file.trusted())
            return refuse(CFolderTrust::describeWithPath(file));
        if (::access(native.constData(), X_OK) != 0)
            return refuse(current + QStringLiteral(" is not executable"));
        if (resolved)
            *resolved = current;
        return true;
    }
    return refuse(program + QStringLiteral(": too many links"));
}

QString CDataBasePrivate::findProgram(const QStringList &names, const QStringList &folders)
{
    // Never the search path: a folder of it may be one another user can write.
    for (const QString &name : names) {
        for (const QString &folder : folders) {
            const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + name);
            struct stat info;
            if (::lstat(QFile::encodeName(candidate).constData(), &info) != 0)
                continue;
            QString why;
            if (isSystemProgram(candidate, &why))
                return candidate;
            QV_LOG_WARNING << "not run, no program of the system's own:" << why;
        }
    }
    return QString();
}

QString CDataBasePrivate::findServerBinary()
{
    const QString found = findProgram(
        QStringList() << QStringLiteral("mariadbd") << QStringLiteral("mysqld"), systemProgramFolders());
    QString resolved;
    if (found.isEmpty() || !isSystemProgram(found, nullptr, &resolved))
        return QString();
    return resolved;
}

QString CDataBasePrivate::findPluginFolder(const QString &installBase)
{
    // The order the launcher looks in.
    for (const char *folder : {"lib64/mysql/plugin", "lib64/plugin", "lib/mysql/plugin", "lib/plugin"}) {
        const QString candidate = QDir::cleanPath(installBase + QLatin1Char('/') + QLatin1String(folder));
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return QString();
}

QProcessEnvironment CDataBasePrivate::serverEnvironment()
{
    // The launcher and the install tool are shell scripts that run helpers by name and take
    // folders and programs from their environment (a base folder, a server to bootstrap with,
    // libraries to preload): they get the system's search path and, of ours, only who the user is,
    // the language and the time zone.
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QLatin1String(cSystemSearchPath));
    static const QStringList kept
        = {QStringLiteral("HOME"), QStringLiteral("USER"), QStringLiteral("LOGNAME"), QStringLiteral("LANG"),
            QStringLiteral("LANGUAGE"), QStringLiteral("TZ"), QStringLiteral("TMPDIR")};
    for (const QString &name : inherited.keys()) {
        if (kept.contains(name) || name.startsWith(QLatin1String("LC_")))
            environment.insert(name, inherited.value(name));
    }
    // The server takes these for the modes of the files and folders it makes, whatever the umask.
    environment.insert(QStringLiteral("UMASK"), QStringLiteral("0600"));
    environment.insert(QStringLiteral("UMASK_DIR"), QStringLiteral("0700"));
    return environment;
}

namespace {

// Takes the group's and others' bits off the entry `name` of the open folder `parent` and, for a
// folder, off everything below it. Every step works on what it opened: a link is neither followed
// nor changed, a file another name leads to (a hard link, maybe to a file outside the tree) is left
// as it is, and a folder is walked through its own descriptor, so nothing swapped in by name
// between the look and the mend is reached.
void makePrivateAt(int parent, const char *name, int &changed, bool &failed)
{
    struct stat seen;
    if (::fstatat(parent, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(seen.st_mode)
        || seen.st_uid != ::geteuid())
        return;
    const bool folder = S_ISDIR(seen.st_mode);
    if (!folder && !S_ISREG(seen.st_mode) && !S_ISSOCK(seen.st_mode))
        return;
    // A file or socket is opened as a path alone (a socket cannot be opened otherwise, a file its
    // owner may not read is mended too), never through a link swapped in after the look.
    const int fd = ::openat(
        parent, name, (folder ? O_RDONLY | O_DIRECTORY : O_PATH) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (folder || info.st_nlink == 1)
        && S_ISDIR(info.st_mode) == folder && (S_ISREG(info.st_mode) || S_ISSOCK(info.st_mode) || folder)
        && (info.st_mode & 077) != 0) {
        // An opened path is changed through the descriptor's own name, which leads to what was
        // opened.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        const bool done = folder ? ::fchmod(fd, info.st_mode & 07700) == 0
                                 : ::chmod(self.constData(), info.st_mode & 07700) == 0;
        if (done)
            ++changed;
        else
            failed = true;
    }
    if (folder && S_ISDIR(info.st_mode)) {
        const int listing = ::dup(fd);
        DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (!dir && listing >= 0)
            ::close(listing);
        if (dir) {
            while (const struct dirent *entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                makePrivateAt(fd, entry->d_name, changed, failed);
            }
            ::closedir(dir);
        }
    }
    ::close(fd);
}

} // namespace

int CDataBasePrivate::makeTreePrivate(const QString &folder)
{
    int changed = 0;
    bool failed = false;
    const QString clean = QDir::cleanPath(folder);
    const QByteArray parent = QFile::encodeName(parentOf(clean));
    const QByteArray name = QFile::encodeName(clean.section(QLatin1Char('/'), -1));
    const int above = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (above < 0)
        return 0;
    makePrivateAt(above, name.isEmpty() ? "." : name.constData(), changed, failed);
    ::close(above);
    return failed ? -1 : changed;
}

bool CDataBasePrivate::readServerFile(const QString &path, qint64 maxBytes, QByteArray *bytes)
{
    const int fd = CPrivateFile::open(path, O_RDONLY);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    *bytes = file.read(maxBytes);
    return true;
}

void CDataBasePrivate::clearStaleServerEntry(const QString &path, const char *what)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return;
    const bool own = info.st_uid == ::geteuid()
        && ((S_ISREG(info.st_mode) && info.st_nlink == 1) || S_ISSOCK(info.st_mode));
    if (own) {
        QV_LOG_WARNING.noquote() << "removing the" << what << "of a server that no longer runs:" << path;
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            QV_LOG_WARNING.noquote() << "failed to remove old" << what << path << ":"
                                     << QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    const CFolderTrust::SFinding seen = CPrivateFile::examineName(path);
    QString where;
    if (CPrivateFile::setAside(path, &where, &seen))
        QV_LOG_WARNING.noquote() << "the database server's" << what << path
                                 << "was not the server's (" + CFolderTrust::describe(seen) + "):"
                                 << (where.isEmpty() ? QStringLiteral("removed")
                                                     : QStringLiteral("set aside as ") + where);
    else
        QV_LOG_WARNING.noquote() << "the database server's" << what << path
                                 << "is not the server's (" + CFolderTrust::describe(seen)
                + ") and cannot be set aside:"
                                 << QString::fromLocal8Bit(std::strerror(errno));
}

CDataBasePrivate::_CommandLineInput_ CDataBasePrivate::inputFromGlobalData()
{
    CGlobalData *data = QV2GlobalData();
    _CommandLineInput_ input;
    input.programFolder = data->getMysqlFolderUser(true);
    input.serverName = data->getMysqlExeName(false);
    // Only the system's own: a missing one is never looked for in the user's folders.
    input.launcher
        = findProgram(QStringList() << data->getMysqlExeName(true) << QStringLiteral("mariadbd-safe"),
            systemProgramFolders());
    if (input.launcher.isEmpty())
        QV_LOG_CRITICAL << "database server launcher not found:" << data->getMysqlExeName(true);
    input.adminProgram
        = findProgram(QStringList() << data->getMysqlAdminExeName() << QStringLiteral("mariadb-admin")
                                    << QStringLiteral("mysqladmin"),
            systemProgramFolders());
    if (input.adminProgram.isEmpty())
        QV_LOG_CRITICAL << "database admin tool not found:" << data->getMysqlAdminExeName();
    input.optionFile = data->getMysqlIniFileName(true);
    input.dataFolder = data->getMysqlDataPathUser(true);
    // The server finds its messages, character sets and plug-ins below the
    // base folder of its own installation.
    const QString server = findServerBinary();
    input.installBase = QStringLiteral("/usr");
    if (!server.isEmpty()) {
        QDir base = QFileInfo(server).dir();
        if (base.cdUp())
            input.installBase = base.absolutePath();
    }
    // Named on the command line, so that the launcher and the server load plug-ins from the
    // folder the start checked, never from one an option names.
    input.pluginFolder = findPluginFolder(input.installBase);
    input.logFileName = data->getMysqlDataBaseServerLogFileName();
    input.pidFile = data->getMysqlPIDFile(true);
    input.socketName = data->getMysqlSocketName();
    input.adminUser = data->DBUserName();
    input.withPort = CSingleton<CIniFileSettings>::instance()->startDBWithPort();
    input.port = data->DBPort();
    input.runAsRoot = ::geteuid() == 0;
    return input;
}

bool CDataBasePrivate::ensureServerLink(const QString &linkPath, const QString &serverBinary, QString *why)
{
    const auto refuse = [why](const QString &text) { return CFolderTrust::refuse(why, text); };
    if (linkPath.isEmpty() || serverBinary.isEmpty())
        return refuse(QStringLiteral("no link or no server program named"));
    const QString folder = QFileInfo(linkPath).absolutePath();
    int error = 0;
    if (!CFolderTrust::makeFolders(folder, &error))
        return refuse(QStringLiteral("the folder %1 cannot be made: %2").arg(folder, errnoText(error)));
    const QByteArray native = QFile::encodeName(linkPath);
    const QByteArray target = QFile::encodeName(serverBinary);
    // Looked at itself, never through it: only a link of ours says where it leads. 0, or the
    // errno of the look.
    const auto readOwnLink = [&native](struct stat &info, QByteArray &leadsTo) {
        leadsTo.clear();
        if (::lstat(native.constData(), &info) != 0)
            return errno;
        if (!S_ISLNK(info.st_mode) || info.st_uid != ::geteuid())
            return 0;
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(native.constData(), buffer, sizeof(buffer) - 1);
        if (length > 0)
            leadsTo = QByteArray(buffer, int(length));
        return 0;
    };
    struct stat info;
    QByteArray leadsTo;
    const int looked = readOwnLink(info, leadsTo);
    if (looked == 0) {
        if (!S_ISLNK(info.st_mode))
            return refuse(
                QStringLiteral("%1 is no link of the program's but a %2 of uid %3")
                    .arg(linkPath, S_ISDIR(info.st_mode) ? QStringLiteral("folder") : QStringLiteral("file"))
                    .arg(info.st_uid));
        if (info.st_uid != ::geteuid())
            return refuse(
                QStringLiteral("%1 is a link of another user (uid %2)").arg(linkPath).arg(info.st_uid));
        if (leadsTo == target)
            return true;
        // A link of ours that leads elsewhere (an earlier installation's server) is made anew.
        if (::unlink(native.constData()) != 0)
            return refuse(
                QStringLiteral("the old link %1 cannot be removed: %2").arg(linkPath, errnoText(errno)));
    } else if (looked != ENOENT) {
        return refuse(QStringLiteral("%1 cannot be examined: %2").arg(linkPath, errnoText(looked)));
    }
    if (::symlink(target.constData(), native.constData()) != 0)
        return refuse(QStringLiteral("the link %1 -> %2 cannot be made: %3")
                          .arg(linkPath, serverBinary, errnoText(errno)));
    if (readOwnLink(info, leadsTo) != 0 || !S_ISLNK(info.st_mode) || info.st_uid != ::geteuid()
        || leadsTo != target)
        return refuse(QStringLiteral("the link %1 made is not there as made").arg(linkPath));
    return true;
}

void CDataBasePrivate::initialize()
{
    const _CommandLineInput_ input = inputFromGlobalData();
    m_ServerBinary = findServerBinary();
    QString user = QV2GlobalData()->getUserAppPath();
    while (user.size() > 1 && user.endsWith(QLatin1Char('/')))
        user.chop(1);
    m_TrustTop = parentOf(user);
    if (m_ServerBinary.isEmpty())
        QV_LOG_CRITICAL << "database server program not found (mariadbd)";
    initialize(input);
    // Each start checks again, and says why when it refuses.
    QString why;
    if (!m_ServerBinary.isEmpty() && !prepareServerLink(&why))
        QV_LOG_DEBUG << "the server link is not made now:" << why;
}

bool CDataBasePrivate::prepareServerLink(QString *why) const
{
    const auto refuse = [why](const QString &text) { return CFolderTrust::refuse(why, text); };
    QString folder = m_MysqlWorkingDir;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.isEmpty() || m_TrustTop.isEmpty())
        return refuse(QStringLiteral("no folder for the server link"));
    struct stat info;
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        if (errno != ENOENT) {
            CFolderTrust::SFinding unseen;
            unseen.verdict = CFolderTrust::eCannotExamine;
            unseen.folder = folder;
            unseen.error = errno;
            return refuse(CFolderTrust::describeWithPath(unseen));
        }
        // Made only in a folder that is ours alone: in another one, someone else could swap it.
        const CFolderTrust::SFinding parent
            = CFolderTrust::examineProgramFolder(parentOf(folder), m_TrustTop, true);
        if (!parent.trusted())
            return refuse(QStringLiteral("the folder %1 is refused: %2")
                              .arg(parent.folder, CFolderTrust::describe(parent)));
        int error = 0;
        if (!CFolderTrust::makeFolders(folder, &error))
            return refuse(QStringLiteral("the folder %1 cannot be made: %2").arg(folder, errnoText(error)));
    }
    const CFolderTrust::SFinding chain = CFolderTrust::examineProgramFolder(folder, m_TrustTop, true);
    if (!chain.trusted())
        return refuse(
            QStringLiteral("the folder %1 is refused: %2").arg(chain.folder, CFolderTrust::describe(chain)));
    return ensureServerLink(m_MysqlProgram, m_ServerBinary, why);
}

void CDataBasePrivate::initialize(const _CommandLineInput_ &input)
{
    m_MysqlProgram = input.programFolder + input.serverName;
    m_MysqlSafeProgram = input.launcher;
    m_InstallBase = input.installBase;
    m_PluginFolder = input.pluginFolder;
    m_MysqlWorkingDir = input.programFolder;
    m_WithPort = input.withPort;

    m_MysqlParams << QStringLiteral("--defaults-file=%1").arg(input.optionFile);
    m_MysqlParams << QStringLiteral("--mysqld=%1").arg(input.serverName);
    if (input.withPort)
        m_MysqlParams << QStringLiteral("--port=%1").arg(input.port);
    else
        m_MysqlParams << QStringLiteral("--skip-networking");
    m_MysqlParams << QStringLiteral("--log-error=%1").arg(input.logFileName);
    m_MysqlParams << withoutLastCharacter(QStringLiteral("--ledir=%1").arg(input.programFolder));
    m_MysqlParams << QStringLiteral("--datadir=%1").arg(withoutLastCharacter(input.dataFolder));
    m_MysqlParams << QStringLiteral("--basedir=%1").arg(input.installBase);
    if (!input.pluginFolder.isEmpty())
        m_MysqlParams << QStringLiteral("--plugin-dir=%1").arg(input.pluginFolder);
    // The launcher reads the option file with a tool that splits its path at
    // blanks; naming pid file and socket here keeps them right in any folder.
    m_MysqlParams << QStringLiteral("--pid-file=%1").arg(input.pidFile);
    m_MysqlParams << QStringLiteral("--socket=%1").arg(input.dataFolder + input.socketName);
    // The server refuses to run as root unless told so.
    if (input.runAsRoot)
        m_MysqlParams << QStringLiteral("--user=root");

    m_MysqlAdminProgram = input.adminProgram;
    m_MysqlAdminWorkingDir = input.programFolder;
    m_MysqlAdminParams << QStringLiteral("-u") << input.adminUser << QStringLiteral("-S")
                       << input.dataFolder + input.socketName << QStringLiteral("shutdown");

    QV_LOG_DEBUG << "m_MysqlProgram:" << qPrintable(quoted(m_MysqlProgram));
    QV_LOG_DEBUG << "m_MysqlWorkingDir:" << qPrintable(quoted(m_MysqlWorkingDir));
    QV_LOG_DEBUG << "m_MysqlParams:" << qPrintable(quotedList(m_MysqlParams));
    QV_LOG_DEBUG << "m_MysqlAdminProgram:" << qPrintable(quoted(m_MysqlAdminProgram));
    QV_LOG_DEBUG << "m_MysqlAdminWorkingDir:" << qPrintable(quoted(m_MysqlAdminWorkingDir));
    QV_LOG_DEBUG << "m_MysqlAdminParams:" << qPrintable(quotedList(m_MysqlAdminParams));
}
