#include "CWholeFile.h"

#include "system/linux/CPrivateFile.h"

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

} // namespace

CWholeFile::TResult CWholeFile::write(const QString &path, const QByteArray &bytes, EMode mode)
{
    if (mode == eOwnerOnly) {
        // The owner-only road is the platform's primitive: a new file 0600, renamed onto the name.
        const CPrivateFile::TWritten written = CPrivateFile::writeWhole(path, bytes);
        TResult result;
        result.written = written.written;
        result.error = written.error;
        result.reason = written.reason;
        return result;
    }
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
