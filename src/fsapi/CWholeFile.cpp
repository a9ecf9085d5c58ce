#include "CWholeFile.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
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

} // namespace

CWholeFile::TResult CWholeFile::write(const QString &path, const QByteArray &bytes, EMode mode)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return failed(file, errno);
    // Before the first byte: the content is never readable by others, not even for a moment.
    errno = 0;
    if (mode == eOwnerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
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
