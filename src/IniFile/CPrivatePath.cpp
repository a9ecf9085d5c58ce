/*
 * Checks who owns a file or folder and strips the access of group and others, reporting the
 * outcome as an EResult. makeOwnerOnlyFolder first creates what is missing and then hands over to
 * makeOwnerOnly, so new and existing folders pass the same check.
 */
#include "CPrivatePath.h"

#include "system/linux/CFolderTrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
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
    // Any failure of stat counts as missing, also when a folder above may not be entered.
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0)
        return eMissing;
    // Tested before the mode, so another user's file is reported as such even when its mode is
    // already private.
    if (st.st_uid != ::geteuid())
        return eNotOurs;
    if ((st.st_mode & 077) == 0)
        return ePrivate;
    // The mask only takes bits away: 0644 becomes 0600 and 0755 becomes 0700.
    if (::chmod(native.constData(), mode_t(st.st_mode & 0700)) != 0)
        return failed(error, errno);
    return eMended;
}

EResult makeOwnerOnlyFolder(const QString &folder, int *error)
{
    if (error)
        *error = 0;
    QString path = folder;
    // With a slash left at the end, absolutePath below would return the folder itself instead of
    // its parent. A lone "/" is kept.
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
    // Also covers a folder that someone else created just before the mkdir, which EEXIST lets
    // through: its owner and mode are still checked.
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

} // namespace CPrivatePath
