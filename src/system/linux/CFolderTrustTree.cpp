#include "CFolderTrust.h"
#include "CPrivateFile.h"
#include "threading/CLog.h"

#include <QDir>
#include <QFile>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The program's own folder, examined entry by entry and mended (see CFolderTrust.h).

using namespace CFolderTrust;

namespace {

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

SFinding ownFinding(EVerdict verdict, const QString &path, const struct stat *info, int error = 0)
{
    SFinding finding;
    finding.verdict = verdict;
    finding.folder = path;
    finding.error = error;
    if (info) {
        finding.file = !S_ISDIR(info->st_mode);
        finding.owner = info->st_uid;
        finding.mode = info->st_mode & 07777;
    }
    return finding;
}

SFinding examine(const QString &path, struct stat &info)
{
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return ownFinding(eAbsent, path, nullptr);
        return ownFinding(eCannotExamine, path, nullptr, errno);
    }
    if (info.st_uid != ::geteuid())
        return ownFinding(eOtherOwner, path, &info);
    if (S_ISLNK(info.st_mode))
        return ownFinding(eLink, path, &info);
    return ownFinding(eTrusted, path, &info);
}

// The names in a folder, "." and ".." left out; false with the errno when it cannot be listed.
bool namesIn(const QString &folder, QStringList &names, int &error)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        error = errno;
        return false;
    }
    while (const struct dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        names << QFile::decodeName(name);
    }
    ::closedir(dir);
    return true;
}

} // namespace

SFinding CFolderTrust::examineOwn(const QString &path)
{
    struct stat info;
    return examine(withoutTrailingSlash(path), info);
}

namespace {

// What the top folder holds under the program's own names, and of which kind. An entry of a folder
// that stood open under one of these names but of the other kind was put there by someone else.
struct SKnownName
{
    const char *name;
    bool folder;
};
const SKnownName cKnownNames[] = {{"logs", true}, {"logs_old", true}, {"logs_backup", true},
    {"logsForSend", true}, {"temp", true}, {"pid", true}, {"update", true}, {"transferOut", true},
    {"transferIn", true}, {"server_access_keys", true}, {"remote_server_access_keys", true}, {"pss", true},
    {"media", true}, {"mysql", true}, {"dbBackup", true}, {"api", true}, {"run", true},
    {"qvstart.ini", false}, {"LAST_VERSION", false}, {"RESTORE_DB", false}, {"startUp.xml", false},
    {"startUp.xml.old", false}, {"data.bin", false}};

// Entries the program (or the database server it starts) makes anew at every use, whatever stands at
// their names (the database server's option file and accounts file, the kept database password, the
// instance lock, the copy of the start-up file kept beside it, the log level's markers, the server's
// temporary folder, log, pid file and socket), as paths below the top folder: what stands there is
// set aside or replaced where it is used, so it neither refuses the start here nor is mended.
const char *const cWrittenAnew[] = {"dbpassword", "mysql/qvstart.ini", "mysql/qvaccounts.sql",
    "pid/qv2_instance.lock", "startUp.xml.old", "loglevel_debug", "loglevel_warning", "loglevel_critical",
    "loglevel_fatal", "loglevel_none", "mysql/tmp", "mysql/data/Quorvex2DataBase.err",
    "mysql/data/Quorvex2Database.pid", "mysql/data/mysql.sock"};

bool isWrittenAnew(const QString &top, const QString &path)
{
    for (const char *name : cWrittenAnew) {
        if (path == top + QLatin1Char('/') + QLatin1String(name))
            return true;
    }
    return false;
}

// Where what stood at such a name was set aside (CPrivateFile::setAside), or a name of that form
// another user took first: nothing there is read, run or mended by the program, so another user's
// entry or a link there refuses nothing.
bool isSetAside(const QString &top, const QString &path)
{
    for (const char *name : cWrittenAnew) {
        const QString anew = top + QLatin1Char('/') + QLatin1String(name);
        const int cut = anew.lastIndexOf(QLatin1Char('/'));
        if (path.startsWith(anew.left(cut + 1)) && path.lastIndexOf(QLatin1Char('/')) == cut
            && CPrivateFile::isSetAsideName(path.mid(cut + 1), anew.mid(cut + 1)))
            return true;
    }
    return false;
}

// The files the program begins at every start in folders of its own, one per run or per thread: the
// logger's files in "logs" ("log.log", "<thread>_log.log", and the earlier ones its rotation keeps,
// "log.log.1" up to the kept count) and the per-run pid files in "pid" ("qv2_<pid>.pid"). What stands
// at such a name is set aside where the file is begun or rotated (the logger, the log clean-up, the
// instance check), so another user's entry there, or where one was set aside under such a name,
// refuses nothing.
bool isBegunAnew(const QString &folder, const QString &name)
{
    static const QRegularExpression logName(
        QStringLiteral("\\A(?:[A-Za-z0-9_-]+_)?log\\.log(?:\\.([1-9][0-9]?))?\\z"));
    static const QRegularExpression pidName(QStringLiteral("\\Aqv2_[0-9]+\\.pid\\z"));
    const QRegularExpression *form = folder == QLatin1String("logs") ? &logName
        : folder == QLatin1String("pid")                             ? &pidName
                                                                     : nullptr;
    if (!form)
        return false;
    // A rotated log only up to the count the program keeps: no later number is ever written.
    const auto matches = [form](const QString &candidate) {
        const QRegularExpressionMatch match = form->match(candidate);
        return match.hasMatch()
            && (match.lastCapturedIndex() < 1 || match.captured(1).toInt() <= CLog::cDefaultKeptFiles);
    };
    if (matches(name))
        return true;
    const int mark = name.indexOf(QLatin1String(".set-aside"));
    return mark > 0 && matches(name.left(mark)) && CPrivateFile::isSetAsideName(name, name.left(mark));
}

bool isBegunAnewPath(const QString &top, const QString &path)
{
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    const int folderCut = path.lastIndexOf(QLatin1Char('/'), cut - 1);
    return folderCut >= 0 && path.left(folderCut) == top
        && isBegunAnew(path.mid(folderCut + 1, cut - folderCut - 1), path.mid(cut + 1));
}

// The folders a start empties before it fills them again: what they hold must be what they are for.
bool isLogsFolder(const QString &name)
{
    return name == QLatin1String("logs") || name == QLatin1String("logs_old");
}

struct SWalk
{
    QString top;
    // Where the database's files belong; a folder that holds them anywhere else was moved.
    QString databaseFolder;
    // Folders other users could write at some point of this start, by path: renames in them are
    // possible, so what they hold is believed only by what it is, not by its name.
    QSet<QString> stoodOpen;
    // Folders and files whose group's and others' bits are to be taken off.
    QVector<QPair<QString, mode_t>> toMend;
    // Files with more than one link, the first of them.
    int linked = 0;
    QString firstLinked;
};

SFinding movedFinding(const QString &path, const QString &folder, const struct stat &info)
{
    SFinding finding = ownFinding(eMoved, path, &info);
    finding.openFolder = folder;
    return finding;
}

// Examines the entries of `current` (a real folder of ours), and those below, as keepOwnTree says.
// The first refusal, or a finding of eTrusted.
SFinding walkFolder(SWalk &walk, const QString &current, bool isTop)
{
    QStringList names;
    int error = 0;
    if (!namesIn(current, names, error))
        return ownFinding(eCannotExamine, current, nullptr, error);
    const bool open = walk.stoodOpen.contains(current);
    for (const QString &name : qAsConst(names)) {
        const QString path = current + QLatin1Char('/') + name;
        if (isWrittenAnew(walk.top, path))
            continue;
        struct stat entry;
        const SFinding found = examine(path, entry);
        if (found.verdict == eAbsent)
            continue; // gone meanwhile
        // A link of ours further down is no place of the program's own: left alone, not followed.
        if (found.verdict == eLink && !isTop)
            continue;
        if (found.refused() && (isSetAside(walk.top, path) || isBegunAnewPath(walk.top, path)))
            continue;
        if (found.refused())
            return found;
        const bool folder = S_ISDIR(entry.st_mode);
        if (open) {
            if (isTop) {
                for (const SKnownName &known : cKnownNames) {
                    if (name == QLatin1String(known.name) && folder != known.folder)
                        return movedFinding(path, current, entry);
                }
                if (folder && isLogsFolder(name) && !holdsOnlyLogs(path))
                    return movedFinding(path, current, entry);
                // Its clean-up deletes whatever is not one of its archives.
                if (folder && name == QLatin1String("logs_backup") && !holdsOnlyArchives(path))
                    return movedFinding(path, current, entry);
            }
            // The database is found by its files, wherever a rename put it.
            const QString data = path + QStringLiteral("/data");
            if (folder
                && ((holdsDatabase(path) && QDir::cleanPath(path) != walk.databaseFolder)
                    || (holdsDatabase(data) && QDir::cleanPath(data) != walk.databaseFolder)))
                return movedFinding(path, current, entry);
        }
        // A file another name leads to may be a file of the person's outside the tree, linked in by
        // another user: never mended through, and told.
        if (S_ISREG(entry.st_mode) && entry.st_nlink != 1) {
            if (walk.linked++ == 0)
                walk.firstLinked = path;
        } else if ((entry.st_mode & 077) != 0 && (folder || S_ISREG(entry.st_mode))) {
            walk.toMend.append(qMakePair(path, mode_t(entry.st_mode & 0700)));
        }
        if (folder) {
            if (writableByOthers(entry.st_mode, entry.st_gid))
                walk.stoodOpen.insert(path);
            // Every folder is looked into: an entry of another user in a private folder of ours (a
            // lock or a pid file left from a time it stood open) is refused as anywhere else.
            const SFinding below = walkFolder(walk, path, false);
            if (below.refused())
                return below;
        }
    }
    return ownFinding(eTrusted, current, nullptr);
}

// Takes the group's and others' bits off every folder and file of the walk, each folder closed before
// what is in it is mended, through descriptors that follow no link: nothing can be swapped in
// between the look and the mend.
void mendTree(SOwnTree &tree, const SWalk &walk)
{
    for (const auto &mend : qAsConst(walk.toMend)) {
        const QByteArray native = QFile::encodeName(mend.first);
        // A file its owner may not read (mode 0200) is opened as a path alone: examined and mended
        // all the same on what was opened, never through a link.
        int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == EACCES)
            fd = ::open(native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        bool mended = false;
        if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid()
            && (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink == 1))) {
            mended = ::fchmod(fd, mode_t(info.st_mode & 0700)) == 0;
            if (!mended && errno == EBADF) {
                // An opened path: its mode is changed through the descriptor's own name.
                const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
                mended = ::chmod(self.constData(), mode_t(info.st_mode & 0700)) == 0;
            }
        }
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (mended) {
            if (tree.mended++ == 0)
                tree.firstMended = mend.first;
        } else if (tree.unmended++ == 0) {
            tree.error = error;
        }
    }
}

} // namespace

CFolderTrust::SOwnTree CFolderTrust::keepOwnTree(const QString &folder, const QString &databaseFolder)
{
    SOwnTree tree;
    struct stat info;
    const QString top = withoutTrailingSlash(folder);
    const SFinding self = examine(top, info);
    if (self.refused()) {
        tree.refusal = self;
        return tree;
    }
    if (self.verdict == eAbsent || !S_ISDIR(info.st_mode))
        return tree;

    SWalk walk;
    walk.top = top;
    walk.databaseFolder = databaseFolder.isEmpty() ? QString() : QDir::cleanPath(databaseFolder);
    if ((info.st_mode & 077) != 0)
        walk.toMend.append(qMakePair(top, mode_t(info.st_mode & 0700)));
    if (writableByOthers(info.st_mode, info.st_gid))
        walk.stoodOpen.insert(top);
    // Examined first, mended only when nothing is refused: a refused folder is left as it is.
    const SFinding found = walkFolder(walk, top, true);
    if (found.refused()) {
        tree.refusal = found;
        return tree;
    }
    tree.linked = walk.linked;
    tree.firstLinked = walk.firstLinked;
    if (walk.toMend.isEmpty())
        return tree;
    mendTree(tree, walk);
    // Closed now, the tree can no longer change under other hands: looked at once more, so that
    // nothing put or renamed there between the look and the mend slips by.
    SWalk again;
    again.top = top;
    again.databaseFolder = walk.databaseFolder;
    again.stoodOpen = walk.stoodOpen;
    const SFinding late = walkFolder(again, top, true);
    if (late.refused())
        tree.refusal = late;
    return tree;
}
