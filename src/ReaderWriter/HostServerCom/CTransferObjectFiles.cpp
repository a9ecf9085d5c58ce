/*
 * Disk steps for received data: folders are made on demand, and content is either replaced whole
 * or appended to a file that may already hold a part. Failures come back as return values. The two
 * writing methods also leave the system's error number in a per-thread variable, which the caller
 * must read on the same thread before its next write.
 */
#include "CTransferObjectFiles.h"

#include "fsapi/COwnerOnlyFile.h"
#include "fsapi/CWholeFile.h"
#include "system/linux/CFolderTrust.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Per thread, so a write in one thread cannot overwrite the cause another is about to read.
thread_local int t_LastWriteError = 0;

} // namespace

int CTransferObjectFiles::lastWriteError()
{
    return t_LastWriteError;
}

bool CTransferObjectFiles::makeFolderOf(const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    // The transfers' folders and files are the program's own: the user's alone whatever the umask.
    if (QDir(folder).exists() || CFolderTrust::makeFolders(folder))
        return true;
    QV_LOG_WARNING << "Could not create" << folder;
    return false;
}

bool CTransferObjectFiles::mayBuffer(const QString &filePath, qint64 held, qint64 adding)
{
    // The limit itself still passes: 60 MiB held plus 4 MiB makes exactly 64 MiB and is taken, one
    // byte more is refused.
    if (held + adding <= cMaxBufferedBytes)
        return true;
    QV_LOG_WARNING << "Refused data for" << filePath << ":" << held << "+" << adding
                   << "bytes is above the limit of" << cMaxBufferedBytes;
    return false;
}

bool CTransferObjectFiles::writeFresh(const QString &filePath, const QByteArray &data)
{
    t_LastWriteError = 0;
    errno = 0;
    if (!makeFolderOf(filePath)) {
        t_LastWriteError = errno;
        return false;
    }
    const CWholeFile::TResult written = CWholeFile::write(filePath, data, CWholeFile::eOwnerOnly);
    if (!written) {
        t_LastWriteError = written.error;
        QV_LOG_WARNING << "Could not write" << filePath << written.reason;
        return false;
    }
    return true;
}

// `opened` tells a file that could not be opened from one that took only a part of the data; after
// the latter, the file may have grown.
bool CTransferObjectFiles::append(const QString &filePath, const QByteArray &data, bool &opened)
{
    t_LastWriteError = 0;
    QFile file(filePath);
    errno = 0;
    opened = COwnerOnlyFile::open(file, QIODevice::WriteOnly | QIODevice::Append);
    if (!opened) {
        t_LastWriteError = errno;
        QV_LOG_WARNING << "Could not flush" << filePath;
        return false;
    }
    // Cleared before each step, so that a value left by an earlier call is not reported as the
    // cause.
    errno = 0;
    bool written = file.write(data) == data.size();
    int error = written ? 0 : errno;
    errno = 0;
    // QFile buffers, so a full disk may show only when closing flushes the data; a write that
    // looked complete can still turn into a failure here.
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
        written = false;
        error = errno;
    }
    if (!written)
        t_LastWriteError = error;
    return written;
}

// An empty file gives 0 just like a missing one.
quint64 CTransferObjectFiles::sizeOf(const QString &filePath)
{
    const QFileInfo info(filePath);
    return info.exists() ? quint64(info.size()) : 0;
}

bool CTransferObjectFiles::renameOver(const QString &from, const QString &to)
{
    // rename(2) replaces an existing target atomically; QFile::rename refuses to.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // Kept before logging, which may itself change errno.
    const int error = errno;
    QV_LOG_WARNING << "Could not rename" << from << "to" << to << std::strerror(error);
    return false;
}
