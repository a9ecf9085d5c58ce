#include "CWholeFile.h"

#include "COwnerOnlyFile.h"

#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CWholeFile::TResult failed(QSaveFile &file, int error)
{
    CWholeFile::TResult result;
    result.error = error;
    // A short write sets no error of the file's own: the errno of the call names the cause.
    result.reason = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString();
    if (result.reason.isEmpty())
        result.reason = QStringLiteral("unknown cause");
    file.cancelWriting();
    return result;
}

CWholeFile::TResult failedWith(int error)
{
    CWholeFile::TResult result;
    result.error = error;
    result.reason
        = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("unknown cause");
    return result;
}

// The owner-only road: the temporary is made as every file the program keeps to itself is
// (COwnerOnlyFile), 0600 from its start, and the rename puts it in place of the name itself: a
// link at the name is replaced, never written through.
CWholeFile::TResult writeOwnerOnly(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // As the default road: a file there that its owner made unwritable is not replaced.
    if (::access(target.constData(), W_OK) != 0 && errno != ENOENT)
        return failedWith(errno);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::system()->generate(), 36);
        fd = COwnerOnlyFile::openDescriptor(QFile::decodeName(temporary), O_WRONLY | O_CREAT | O_EXCL);
        if (fd < 0 && errno != EEXIST)
            return failedWith(errno);
    }
    if (fd < 0)
        return failedWith(EEXIST);
    const auto cancel = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return failedWith(error);
    };
    // Exactly the owner's, whatever the umask took off.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return cancel(errno);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return cancel(wrote < 0 ? errno : ENOSPC);
        done += wrote;
    }
    if (::fsync(fd) != 0)
        return cancel(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failedWith(error);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failedWith(error);
    }
    CWholeFile::TResult result;
    result.written = true;
    return result;
}

} // namespace

CWholeFile::TResult CWholeFile::write(const QString &path, const QByteArray &bytes, EMode mode)
{
    if (mode == eOwnerOnly)
        return writeOwnerOnly(path, bytes);
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return failed(file, errno);
    errno = 0;
    if (file.write(bytes) != bytes.size())
        return failed(file, errno);
    // What the file still buffers is handed over here, where a failure is seen.
    errno = 0;
    if (!file.flush())
        return failed(file, errno);
    // The commit syncs as well but does not look at the outcome.
    errno = 0;
    if (::fsync(file.handle()) != 0)
        return failed(file, errno);
    errno = 0;
    if (!file.commit())
        return failed(file, errno);
    TResult result;
    result.written = true;
    return result;
}
