#include "COwnerOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool COwnerOnlyFile::open(QFile &file, QIODevice::OpenMode mode)
{
    if ((mode & QIODevice::WriteOnly) && !(mode & QIODevice::ExistingOnly)) {
        const bool fresh = mode & QIODevice::NewOnly;
        const int fd = ::open(QFile::encodeName(file.fileName()).constData(),
            O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (fresh ? O_EXCL : 0), S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            ::close(fd);
            // Made just now by this call: what QFile would refuse as there already is ours.
            if (fresh)
                mode &= ~QIODevice::NewOnly;
        }
    }
    return file.open(mode);
}

bool COwnerOnlyFile::restrict(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode) || (info.st_mode & 077) == 0)
        return true;
    return ::chmod(native.constData(), info.st_mode & 0700) == 0;
}
