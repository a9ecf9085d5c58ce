#include "CFolderTrust.h"

#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <QMutex>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

bool isAbsoluteFolderPath(const QString &path)
{
    return !path.isEmpty() && path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0));
}

// "/run/x/" and "/run/x" name the same folder, but lstat on the first looks through a link.
QString folderWithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

CFolderTrust::SFinding trustVerdict(
    CFolderTrust::EVerdict verdict, const QString &folder, const struct stat *info = nullptr, int error = 0)
{
    CFolderTrust::SFinding finding;
    finding.verdict = verdict;
    finding.folder = folder;
    finding.error = error;
    if (info) {
        finding.owner = info->st_uid;
        finding.mode = info->st_mode & 07777;
    }
    return finding;
}

bool ownedByUsOrRoot(const struct stat &info)
{
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

// The walk shared by a space root and the folder it is made in: every link on the way belongs to
// us or to root; every folder that is there, links followed, belongs to us or to root and, when
// other users may write it, carries the sticky bit; with `lastIsRoot` the last folder, when it is
// there, is ours and writable by no one else.
CFolderTrust::SFinding examineChain(const QString &path, bool lastIsRoot)
{
    if (!isAbsoluteFolderPath(path))
        return trustVerdict(CFolderTrust::eNotAbsolute, path);
    const QString clean = QDir::cleanPath(path);
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);

    // The part that is there, and the links on the way to it.
    QString existing;
    int found = 0;
    for (const QString &part : parts) {
        const QString candidate = existing + QLatin1Char('/') + part;
        struct stat info;
        if (::lstat(QFile::encodeName(candidate).constData(), &info) != 0) {
            // Not there yet (or below a file, which the walk names): the program makes the rest.
            if (errno == ENOENT || errno == ENOTDIR)
                break;
            return trustVerdict(CFolderTrust::eCannotExamine, candidate, nullptr, errno);
        }
        // Whoever owns a link decides where it leads.
        if (S_ISLNK(info.st_mode) && !ownedByUsOrRoot(info))
            return trustVerdict(CFolderTrust::eOtherOwner, candidate, &info);
        existing = candidate;
        ++found;
    }
    if (existing.isEmpty())
        existing = QStringLiteral("/");

    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(existing).constData(), resolved))
        return trustVerdict(CFolderTrust::eCannotExamine, existing, nullptr, errno);
    const QString real = QFile::decodeName(resolved);
    const QStringList realParts = real.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool rootThere = lastIsRoot && found == parts.size();

    QString folder;
    for (int k = 0; k <= realParts.size(); ++k) {
        if (k > 0)
            folder += QLatin1Char('/') + realParts.at(k - 1);
        const QString shown = folder.isEmpty() ? QStringLiteral("/") : folder;
        struct stat info;
        if (::stat(QFile::encodeName(shown).constData(), &info) != 0)
            return trustVerdict(CFolderTrust::eCannotExamine, shown, nullptr, errno);
        if (!S_ISDIR(info.st_mode))
            return trustVerdict(CFolderTrust::eNotFolder, shown, &info);
        const bool writable = CFolderTrust::writableByOthers(info.st_mode, info.st_gid);
        if (rootThere && k == realParts.size()) {
            // The space root: ours alone to write, whatever the folder above allows.
            if (info.st_uid != ::geteuid())
                return trustVerdict(CFolderTrust::eOtherOwner, shown, &info);
            if (writable)
                return trustVerdict(CFolderTrust::eWritableByOthers, shown, &info);
            continue;
        }
        if (!ownedByUsOrRoot(info))
            return trustVerdict(CFolderTrust::eOtherOwner, shown, &info);
        // In a folder others may write, only the sticky bit keeps them from renaming what is ours.
        if (writable && !(info.st_mode & S_ISVTX))
            return trustVerdict(CFolderTrust::eWritableByOthers, shown, &info);
    }
    return trustVerdict(CFolderTrust::eTrusted, clean);
}

} // namespace

bool CFolderTrust::makeFolders(const QString &folder, int *error)
{
    if (error)
        *error = 0;
    if (!isAbsoluteFolderPath(folder)) {
        if (error)
            *error = EINVAL;
        return false;
    }
    const QStringList parts = QDir::cleanPath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat info;
        if (::stat(native.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            if (error)
                *error = ENOTDIR;
            return false;
        }
        // A umask of 000 would leave a new ~/.config open to every user: the mode is our own.
        if (::mkdir(native.constData(), S_IRWXU) != 0) {
            if (errno == EEXIST)
                continue;
            if (error)
                *error = errno;
            return false;
        }
        // The umask can only have taken bits away; the owner needs all three.
        if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
            && (info.st_mode & 07777) != S_IRWXU)
            ::chmod(native.constData(), S_IRWXU);
    }
    return true;
}

bool CFolderTrust::groupHoldsUsAlone(quint64 group)
{
    // Who belongs to a group cannot be listed whole: users may come from a directory service that
    // answers look-ups but lists no one (the common setting), and a list cut short looks like one
    // that ends. So a group holds us alone only where that is known without a whole list: the
    // user's private group, named as the user, the user's primary group, with no member listed but
    // the user, and the user's name naming that very user. Any other group (one of another name,
    // "domain users" among them, or one that cannot be looked up) may hold others. Where the users
    // can be listed, one listed with the group as primary group still makes it open.
    const uid_t us = ::geteuid();
    // The user database is walked through calls that share one cursor in the process.
    static QBasicMutex lock;
    QMutexLocker locker(&lock);
    std::vector<char> buffer(16384);
    struct group entry;
    struct group *found = nullptr;
    int looked = 0;
    while ((looked = ::getgrgid_r(gid_t(group), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
        && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (looked != 0 || !found || !found->gr_name)
        return false;
    std::vector<char> userBuffer(16384);
    struct passwd user;
    struct passwd *named = nullptr;
    while ((looked = ::getpwuid_r(us, &user, userBuffer.data(), userBuffer.size(), &named)) == ERANGE
        && userBuffer.size() < (1u << 20))
        userBuffer.resize(userBuffer.size() * 2);
    if (looked != 0 || !named || !named->pw_name || quint64(named->pw_gid) != group
        || std::strcmp(named->pw_name, found->gr_name) != 0)
        return false;
    const std::string ourName = named->pw_name;
    for (char **member = found->gr_mem; member && *member; ++member) {
        if (ourName != *member)
            return false;
    }
    // The group's name, looked up as a user, is us: no other user of that name elsewhere.
    named = nullptr;
    while (
        (looked = ::getpwnam_r(found->gr_name, &user, userBuffer.data(), userBuffer.size(), &named)) == ERANGE
        && userBuffer.size() < (1u << 20))
        userBuffer.resize(userBuffer.size() * 2);
    if (looked != 0 || !named || named->pw_uid != us)
        return false;
    // What can be listed may still name another user with it as primary group; a list that ends in
    // an error proves nothing either way, and the answers above stand.
    bool alone = true;
    ::setpwent();
    struct passwd *next = nullptr;
    while (::getpwent_r(&user, userBuffer.data(), userBuffer.size(), &next) == 0 && next) {
        if (quint64(next->pw_gid) == group && next->pw_uid != us) {
            alone = false;
            break;
        }
    }
    ::endpwent();
    return alone;
}

bool CFolderTrust::writableByOthers(quint32 mode, quint64 group)
{
    if (mode & S_IWOTH)
        return true;
    if (!(mode & S_IWGRP))
        return false;
    // Group write is ours alone only where the group is our own and holds no one else.
    return group != quint64(::getegid()) || !groupHoldsUsAlone(group);
}

CFolderTrust::SFinding CFolderTrust::examinePrivate(const QString &folder)
{
    if (!isAbsoluteFolderPath(folder))
        return trustVerdict(eNotAbsolute, folder);
    const QString path = folderWithoutTrailingSlash(folder);
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return trustVerdict(eCannotExamine, path, nullptr, errno);
    if (S_ISLNK(info.st_mode))
        return trustVerdict(eLink, path, &info);
    if (!S_ISDIR(info.st_mode))
        return trustVerdict(eNotFolder, path, &info);
    if (info.st_uid != ::geteuid())
        return trustVerdict(eOtherOwner, path, &info);
    if ((info.st_mode & 07777) != S_IRWXU)
        return trustVerdict(eNotPrivate, path, &info);
    return trustVerdict(eTrusted, path, &info);
}

CFolderTrust::SFinding CFolderTrust::examineSpaceRoot(const QString &root)
{
    return examineChain(root, true);
}

CFolderTrust::SFinding CFolderTrust::examineSpaceParent(const QString &parent)
{
    return examineChain(parent, false);
}

CFolderTrust::SFinding CFolderTrust::examineProgramFolder(
    const QString &folder, const QString &top, bool ours)
{
    if (!isAbsoluteFolderPath(folder) || (!top.isEmpty() && !isAbsoluteFolderPath(top)))
        return trustVerdict(eNotAbsolute, folder);
    const auto owned = [ours](const struct stat &info) {
        return info.st_uid == 0 || (ours && info.st_uid == ::geteuid());
    };
    const QString clean = QDir::cleanPath(folder);
    // Whoever owns a link on the way decides where it leads.
    QString lexical;
    for (const QString &part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        lexical += QLatin1Char('/') + part;
        struct stat info;
        if (::lstat(QFile::encodeName(lexical).constData(), &info) != 0)
            return trustVerdict(eCannotExamine, lexical, nullptr, errno);
        if (S_ISLNK(info.st_mode) && !owned(info))
            return trustVerdict(eOtherOwner, lexical, &info);
    }
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(clean).constData(), resolved))
        return trustVerdict(eCannotExamine, clean, nullptr, errno);
    QString realTop;
    if (!top.isEmpty()) {
        char topResolved[PATH_MAX];
        if (!::realpath(QFile::encodeName(QDir::cleanPath(top)).constData(), topResolved))
            return trustVerdict(eCannotExamine, QDir::cleanPath(top), nullptr, errno);
        realTop = QFile::decodeName(topResolved);
    }

    // From the folder up: until `top` is passed, only the owners may write; above it, as above a space root.
    QString current = QFile::decodeName(resolved);
    bool strict = true;
    for (;;) {
        struct stat info;
        if (::stat(QFile::encodeName(current).constData(), &info) != 0)
            return trustVerdict(eCannotExamine, current, nullptr, errno);
        if (!S_ISDIR(info.st_mode))
            return trustVerdict(eNotFolder, current, &info);
        if (strict ? !owned(info) : !ownedByUsOrRoot(info))
            return trustVerdict(eOtherOwner, current, &info);
        if (writableByOthers(info.st_mode, info.st_gid) && (strict || !(info.st_mode & S_ISVTX)))
            return trustVerdict(eWritableByOthers, current, &info);
        if (current == realTop)
            strict = false;
        if (current == QLatin1String("/"))
            break;
        const int cut = current.lastIndexOf(QLatin1Char('/'));
        current = cut <= 0 ? QStringLiteral("/") : current.left(cut);
    }
    return trustVerdict(eTrusted, clean);
}

namespace {

bool isPlainFile(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isLogName(QString name)
{
    // "log.txt.3": a rotated log.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        bool number = false;
        name.midRef(dot + 1).toUInt(&number);
        if (number)
            name.truncate(dot);
    }
    return name.endsWith(QLatin1String(".log")) || name.endsWith(QLatin1String(".txt"))
        || name.endsWith(QLatin1String(".err"));
}

// Whether every entry of `folder` is a log file (with `archives` an archive), or (with `nested`) a
// folder of log files.
bool logsIn(const QString &folder, bool nested, bool archives = false)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    bool logs = true;
    while (const struct dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const QString path = folder + QLatin1Char('/') + QFile::decodeName(name);
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            logs = false;
            break;
        }
        const QString entryName = QFile::decodeName(name);
        if (S_ISREG(info.st_mode)
            && (archives ? entryName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)
                         : isLogName(entryName)))
            continue;
        if (S_ISDIR(info.st_mode) && nested && logsIn(path, false))
            continue;
        logs = false;
        break;
    }
    ::closedir(dir);
    return logs;
}

} // namespace

bool CFolderTrust::holdsDatabase(const QString &folder)
{
    return isPlainFile(folder + QStringLiteral("/aria_log_control"))
        || isPlainFile(folder + QStringLiteral("/ibdata1"));
}

bool CFolderTrust::holdsOnlyLogs(const QString &folder)
{
    return logsIn(folderWithoutTrailingSlash(folder), true);
}

bool CFolderTrust::holdsOnlyArchives(const QString &folder)
{
    return logsIn(folderWithoutTrailingSlash(folder), false, true);
}

CFolderTrust::SFinding CFolderTrust::examineProgramFile(const QString &path, bool ours)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        SFinding finding = trustVerdict(eCannotExamine, path, nullptr, errno);
        finding.file = true;
        return finding;
    }
    SFinding finding = trustVerdict(eTrusted, path, &info);
    finding.file = true;
    if (S_ISLNK(info.st_mode))
        finding.verdict = eLink;
    else if (!S_ISREG(info.st_mode))
        finding.verdict = eNotFile;
    else if (info.st_uid != 0 && !(ours && info.st_uid == ::geteuid()))
        finding.verdict = eOtherOwner;
    else if (writableByOthers(info.st_mode, info.st_gid))
        finding.verdict = eWritableByOthers;
    return finding;
}

bool CFolderTrust::refuse(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

CFolderTrust::SFinding CFolderTrust::examineSettings(
    const QString &folder, const QString &file, bool portable)
{
    const uid_t us = ::geteuid();
    if (!portable) {
        const QString above = QFileInfo(folder).absolutePath();
        const QByteArray native = QFile::encodeName(above);
        struct stat info;
        if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == us
            && writableByOthers(info.st_mode, info.st_gid)) {
            const mode_t kept = mode_t(info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH));
            if (::chmod(native.constData(), kept) == 0)
                QV_LOG_WARNING << "the folder above the settings was writable by other users, now mode"
                               << QString::number(kept, 8) << above;
        }
        const SFinding chain = examineSpaceParent(above);
        if (!chain.trusted())
            return chain;
    }
    // The folder, then the file in it: not a link, of its kind, and ours unless portable.
    for (const QString *path : {&folder, &file}) {
        const bool isFolder = path == &folder;
        struct stat info;
        if (::lstat(QFile::encodeName(*path).constData(), &info) != 0)
            continue;
        SFinding finding = trustVerdict(eTrusted, *path, &info);
        finding.file = !isFolder;
        finding.subject = eSettings;
        if (S_ISLNK(info.st_mode))
            finding.verdict = eLink;
        else if (isFolder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
            finding.verdict = isFolder ? eNotFolder : eNotFile;
        else if (!portable && info.st_uid != us)
            finding.verdict = eOtherOwner;
        if (finding.refused())
            return finding;
    }
    SFinding trusted = trustVerdict(eTrusted, file);
    trusted.file = true;
    trusted.subject = eSettings;
    return trusted;
}

CFolderTrust::SFinding CFolderTrust::keepPrivate(const QString &path)
{
    if (path.isEmpty())
        return trustVerdict(eAbsent, path);
    // A trailing separator would lead through a link at the name.
    const QByteArray native = QFile::encodeName(folderWithoutTrailingSlash(path));
    // Mended on what was opened (as a path alone, so that an entry its owner may not read is
    // reached too, and a link is opened as itself): what stood at the name when it was looked at is
    // what changes, never what a link there leads to.
    const int fd = ::open(native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0)
            ::close(fd);
        return trustVerdict(eAbsent, path);
    }
    SFinding finding = trustVerdict(eTrusted, path, &info);
    finding.file = !S_ISDIR(info.st_mode);
    finding.links = quint64(info.st_nlink);
    if (S_ISLNK(info.st_mode)) {
        finding.verdict = eLink;
    } else if (info.st_uid != ::geteuid()) {
        finding.verdict = eOtherOwner;
    } else if (!S_ISDIR(info.st_mode) && info.st_nlink != 1) {
        // Another name leads to it, maybe from outside the program's folders: never mended through.
        finding.verdict = eLinked;
    } else if ((info.st_mode & 077) != 0) {
        const mode_t kept = mode_t(info.st_mode & 0700);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::chmod(self.constData(), kept) != 0) {
            finding.verdict = eNotMended;
            finding.error = errno;
        } else {
            finding.mended = true;
            finding.mode = kept;
        }
    }
    ::close(fd);
    return finding;
}
