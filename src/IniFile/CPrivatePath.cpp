#include "CPrivatePath.h"

#include "system/linux/CFolderTrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QVector>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CPrivatePath {

namespace {

EResult failed(int *error, int code)
{
    if (error)
        *error = code;
    return eFailed;
}

} // namespace

EResult makeOwnerOnly(const QString &path, int *error)
{
    if (error)
        *error = 0;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0)
        return eMissing;
    if (st.st_uid != ::geteuid())
        return eNotOurs;
    if ((st.st_mode & 077) == 0)
        return ePrivate;
    if (::chmod(native.constData(), mode_t(st.st_mode & 0700)) != 0)
        return failed(error, errno);
    return eMended;
}

EResult makeOwnerOnlyFolder(const QString &folder, int *error)
{
    if (error)
        *error = 0;
    QString path = folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty())
        return eMissing;
    if (!QFileInfo(path).isDir()) {
        // The folders above (~/.config among them) get the user's own mode too, whatever the umask.
        const QString parent = QFileInfo(path).absolutePath();
        int made = 0;
        if (!CFolderTrust::makeFolders(parent, &made))
            return failed(error, made);
        // Made private from its start: there is no moment at which others may enter it.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return failed(error, errno);
    }
    return makeOwnerOnly(path, error);
}

QString describe(EResult result, int error)
{
    switch (result) {
    case ePrivate:
        return QStringLiteral("the user's alone");
    case eMended:
        return QStringLiteral("was open to other users, now the user's alone");
    case eMissing:
        return QStringLiteral("missing");
    case eNotOurs:
        return QStringLiteral("belongs to another user, left as it is");
    case eFailed:
        return QStringLiteral("its mode cannot be changed: %1")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    return QString();
}

namespace {

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

SOwnFinding ownFinding(EOwnVerdict verdict, const QString &path, const struct stat *info, int error = 0)
{
    SOwnFinding finding;
    finding.verdict = verdict;
    finding.path = path;
    finding.error = error;
    if (info) {
        finding.folder = S_ISDIR(info->st_mode);
        finding.owner = info->st_uid;
        finding.mode = info->st_mode & 07777;
    }
    return finding;
}

SOwnFinding examine(const QString &path, struct stat &info)
{
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return ownFinding(eAbsent, path, nullptr);
        return ownFinding(eOwnCannotExamine, path, nullptr, errno);
    }
    if (info.st_uid != ::geteuid())
        return ownFinding(eOwnOtherUser, path, &info);
    if (S_ISLNK(info.st_mode))
        return ownFinding(eOwnLink, path, &info);
    return ownFinding(eOwn, path, &info);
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

SOwnFinding examineOwn(const QString &path)
{
    struct stat info;
    return examine(withoutTrailingSlash(path), info);
}

SOwnTree keepOwnTree(const QString &folder)
{
    SOwnTree tree;
    struct stat info;
    const QString top = withoutTrailingSlash(folder);
    const SOwnFinding self = examine(top, info);
    if (self.refused()) {
        tree.refusal = self;
        return tree;
    }
    if (self.verdict == eAbsent || !S_ISDIR(info.st_mode))
        return tree;

    // Examined first, mended only when nothing is refused: a refused folder is left as it is.
    QVector<QPair<QString, mode_t>> toMend;
    const auto noteOpen = [&toMend](const QString &path, const struct stat &entry) {
        if ((entry.st_mode & 077) != 0 && (S_ISDIR(entry.st_mode) || S_ISREG(entry.st_mode)))
            toMend.append(qMakePair(path, mode_t(entry.st_mode & 0700)));
    };
    noteOpen(top, info);
    // Folders to look into: the top one always (every entry there is a name the program keeps
    // for itself), below it only those others could read or enter.
    QStringList folders {top};
    bool first = true;
    while (!folders.isEmpty()) {
        const QString current = folders.takeLast();
        QStringList names;
        int error = 0;
        if (!namesIn(current, names, error)) {
            tree.refusal = ownFinding(eOwnCannotExamine, current, nullptr, error);
            return tree;
        }
        for (const QString &name : qAsConst(names)) {
            const QString path = current + QLatin1Char('/') + name;
            struct stat entry;
            const SOwnFinding found = examine(path, entry);
            if (found.verdict == eAbsent)
                continue; // gone meanwhile
            // A link of ours further down is no place of the program's own: left alone, not followed.
            if (found.verdict == eOwnLink && !first)
                continue;
            if (found.refused()) {
                tree.refusal = found;
                return tree;
            }
            noteOpen(path, entry);
            if (S_ISDIR(entry.st_mode) && (entry.st_mode & 077) != 0)
                folders << path;
        }
        first = false;
    }
    // Each folder is closed before what is in it is mended, so nothing in it can be swapped any
    // more; the entry itself is never followed should it have become a link meanwhile.
    for (const auto &mend : qAsConst(toMend)) {
        if (::fchmodat(AT_FDCWD, QFile::encodeName(mend.first).constData(), mend.second, AT_SYMLINK_NOFOLLOW)
            == 0) {
            if (tree.mended++ == 0)
                tree.firstMended = mend.first;
        } else if (tree.unmended++ == 0) {
            tree.error = errno;
        }
    }
    return tree;
}

QString describe(const SOwnFinding &finding)
{
    switch (finding.verdict) {
    case eOwn:
    case eAbsent:
        return QString();
    case eOwnLink:
        return QStringLiteral("%1 is a symbolic link").arg(finding.path);
    case eOwnOtherUser:
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(finding.path).arg(finding.owner);
    case eOwnCannotExamine:
        return QStringLiteral("%1 cannot be examined: %2")
            .arg(finding.path, QString::fromLocal8Bit(std::strerror(finding.error)));
    }
    return QString();
}

QString explain(const SOwnFinding &finding)
{
    switch (finding.verdict) {
    case eOwn:
    case eAbsent:
        return QString();
    case eOwnLink:
        return QCoreApplication::translate("CPrivatePath", "%1 is a symbolic link.").arg(finding.path);
    case eOwnOtherUser:
        return finding.folder
            ? QCoreApplication::translate("CFolderTrust", "The folder %1 belongs to another user.")
                  .arg(finding.path)
            : QCoreApplication::translate("CPrivatePath", "The file %1 belongs to another user.")
                  .arg(finding.path);
    case eOwnCannotExamine:
        return QCoreApplication::translate("CPrivatePath", "%1 cannot be examined: %2.")
            .arg(finding.path, QString::fromLocal8Bit(std::strerror(finding.error)));
    }
    return QString();
}

} // namespace CPrivatePath
