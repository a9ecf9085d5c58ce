#include "CAtomicTargetFile.h"

#include "CCrypter.h"
#include "fsapi/COwnerOnlyFile.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String cTemporaryMark(".qvtmp.");

// The temporaries this process has open, by device and inode.
QMutex s_OpenMutex;
QSet<QPair<quint64, quint64>> s_Open;

void releaseTemporary(quint64 device, quint64 inode)
{
    QMutexLocker lock(&s_OpenMutex);
    s_Open.remove(qMakePair(device, inode));
}

} // namespace

bool CAtomicTargetFile::removeUnlessOpen(int folderFd, const char *name)
{
    // Under the lock that creating a temporary holds too, so a temporary made at this moment is
    // either seen as held or not there yet.
    QMutexLocker lock(&s_OpenMutex);
    struct stat st;
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
        || s_Open.contains(qMakePair(quint64(st.st_dev), quint64(st.st_ino))))
        return false;
    return ::unlinkat(folderFd, name, 0) == 0;
}

CAtomicTargetFile::CAtomicTargetFile(const QString &target, bool ownerOnly)
    : m_Target(target)
    , m_OwnerOnly(ownerOnly)
{
}

bool CAtomicTargetFile::isTemporaryName(const QString &name)
{
    const int mark = name.lastIndexOf(cTemporaryMark);
    if (mark <= 0)
        return false;
    const QStringRef tail = name.midRef(mark + cTemporaryMark.size());
    if (tail.isEmpty())
        return false;
    for (const QChar c : tail) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

CAtomicTargetFile::~CAtomicTargetFile()
{
    cancel();
}

bool CAtomicTargetFile::open()
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name
            = m_Target + cTemporaryMark + QString::fromLatin1(CCrypter::generateRandomArray(6).toHex());
        const QByteArray native = QFile::encodeName(name);
        QMutexLocker lock(&s_OpenMutex);
        // The program's own (a blob) is made as every file it keeps to itself is.
        const int fd = m_OwnerOnly
            ? COwnerOnlyFile::openDescriptor(name, O_CREAT | O_EXCL | O_WRONLY)
            : ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            m_Error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (!m_File.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(native.constData());
            m_Error = m_File.errorString();
            return false;
        }
        m_Temporary = name;
        struct stat own;
        if (::fstat(fd, &own) == 0) {
            m_Device = quint64(own.st_dev);
            m_Inode = quint64(own.st_ino);
            s_Open.insert(qMakePair(m_Device, m_Inode));
        }
        lock.unlock();
        // A replaced file keeps its permissions.
        struct stat st;
        if (::stat(QFile::encodeName(m_Target).constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(fd, st.st_mode & 07777);
        return true;
    }
    m_Error = QStringLiteral("no free temporary name");
    return false;
}

bool CAtomicTargetFile::skip(qint64 length)
{
    if (length < 0)
        return false;
    // A seek hands the buffered bytes to the system first: it may meet a full disk too.
    errno = 0;
    if (m_File.seek(m_File.pos() + length))
        return true;
    noteFailure(errno);
    return false;
}

bool CAtomicTargetFile::write(const char *data, qint64 length)
{
    errno = 0;
    const qint64 written = m_File.write(data, length);
    if (written == length)
        return true;
    // Taken before anything else can change it: the write that came short set it.
    noteFailure(errno);
    return false;
}

bool CAtomicTargetFile::flush()
{
    errno = 0;
    if (m_File.flush())
        return true;
    noteFailure(errno);
    return false;
}

void CAtomicTargetFile::noteFailure(int error)
{
    if (error != 0) {
        m_Errno = error;
        m_Error = QString::fromLocal8Bit(std::strerror(error));
    } else if (m_Error.isEmpty() && m_File.error() == QFileDevice::NoError) {
        m_Error = QStringLiteral("short write, cause unknown");
    }
}

QString CAtomicTargetFile::errorString() const
{
    if (!m_Error.isEmpty())
        return m_Error;
    return m_File.errorString();
}

bool CAtomicTargetFile::commit()
{
    if (m_Temporary.isEmpty())
        return false;
    // Zeros skipped at the end still count: the file gets its whole length.
    const qint64 end = size();
    errno = 0;
    bool written = m_File.flush() && m_File.error() == QFileDevice::NoError;
    if (written && m_File.size() < end)
        written = m_File.resize(end);
    const int error = errno;
    m_File.close();
    if (!written) {
        if (error != 0) {
            m_Errno = error;
            m_Error = QString::fromLocal8Bit(std::strerror(error));
        } else if (m_Error.isEmpty()) {
            m_Error = m_File.errorString();
        }
        cancel();
        return false;
    }
    if (::rename(QFile::encodeName(m_Temporary).constData(), QFile::encodeName(m_Target).constData()) != 0) {
        m_Error = QString::fromLocal8Bit(std::strerror(errno));
        cancel();
        return false;
    }
    m_Temporary.clear();
    releaseTemporary(m_Device, m_Inode);
    m_Device = m_Inode = 0;
    return true;
}

void CAtomicTargetFile::cancel()
{
    if (m_File.isOpen())
        m_File.close();
    if (!m_Temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_Temporary).constData());
        m_Temporary.clear();
    }
    if (m_Inode != 0) {
        releaseTemporary(m_Device, m_Inode);
        m_Device = m_Inode = 0;
    }
}
