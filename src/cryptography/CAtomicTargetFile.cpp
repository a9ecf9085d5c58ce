#include "CAtomicTargetFile.h"

#include "CCrypter.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String cTemporaryMark(".qvtmp.");

} // namespace

CAtomicTargetFile::CAtomicTargetFile(const QString &target)
    : m_Target(target)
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
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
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
        const QString name =
            m_Target + cTemporaryMark + QString::fromLatin1(CCrypter::generateRandomArray(6).toHex());
        const QByteArray native = QFile::encodeName(name);
        const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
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
    return length >= 0 && m_File.seek(m_File.pos() + length);
}

bool CAtomicTargetFile::commit()
{
    if (m_Temporary.isEmpty())
        return false;
    // Zeros skipped at the end still count: the file gets its whole length.
    const qint64 end = size();
    bool written = m_File.flush() && m_File.error() == QFileDevice::NoError;
    if (written && m_File.size() < end)
        written = m_File.resize(end);
    m_File.close();
    if (!written) {
        m_Error = m_File.errorString();
        cancel();
        return false;
    }
    if (::rename(QFile::encodeName(m_Temporary).constData(), QFile::encodeName(m_Target).constData()) != 0) {
        m_Error = QString::fromLocal8Bit(std::strerror(errno));
        cancel();
        return false;
    }
    m_Temporary.clear();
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
}
