#include "CDatabasePassword.h"

#include "CGlobalData.h"
#include "cryptography/CCryptographicKeyGenerator.h"
#include "fsapi/CWholeFile.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const cFileName = "dbpassword";
// Random bytes of a new password; written as hex, so it needs no quoting anywhere.
const unsigned cRandomBytes = 24;
// A kept password longer than this is no password of ours.
const qint64 cMaxFileBytes = 256;

enum class EKept
{
    None,
    Own,
    Foreign
};

EKept readKept(const QString &path, QString *password, QString *why)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return EKept::None;
        if (why)
            *why = QStringLiteral("%1 cannot be read: %2")
                       .arg(path,
                           errno == ELOOP ? QStringLiteral("it is a symbolic link")
                                          : QString::fromLocal8Bit(std::strerror(errno)));
        return EKept::Foreign;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || info.st_size > cMaxFileBytes) {
        ::close(fd);
        if (why)
            *why = QStringLiteral("%1 is no password file of the user's own").arg(path);
        return EKept::Foreign;
    }
    QByteArray bytes(int(cMaxFileBytes) + 1, Qt::Uninitialized);
    const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    if (got < 0) {
        if (why)
            *why = QStringLiteral("%1 cannot be read").arg(path);
        return EKept::Foreign;
    }
    bytes.truncate(int(got));
    const QString text = QString::fromUtf8(bytes.trimmed());
    if (text.isEmpty())
        return EKept::None;
    if (password)
        *password = text;
    return EKept::Own;
}

} // namespace

QString CDatabasePassword::fileName(const CGlobalData *data)
{
    return data->getUserAppPath() + QLatin1String(cFileName);
}

QString CDatabasePassword::read(const CGlobalData *data)
{
    QString password;
    readKept(fileName(data), &password, nullptr);
    return password;
}

QString CDatabasePassword::ensure(const CGlobalData *data, QString *why)
{
    const QString path = fileName(data);
    QString password;
    switch (readKept(path, &password, why)) {
    case EKept::Own:
        return password;
    case EKept::Foreign:
        return QString();
    case EKept::None:
        break;
    }
    QByteArray random;
    if (!CCryptographicKeyGenerator::generateRandomKey(cRandomBytes, random)) {
        if (why)
            *why = QStringLiteral("no random bytes for the database password");
        return QString();
    }
    password = QString::fromLatin1(random.toHex());
    const CWholeFile::TResult written
        = CWholeFile::write(path, password.toLatin1() + '\n', CWholeFile::eOwnerOnly);
    if (!written) {
        if (why)
            *why = QStringLiteral("%1 cannot be written: %2").arg(path, written.reason);
        return QString();
    }
    return password;
}

QString CDatabasePassword::storedForm(const QString &password)
{
    const QByteArray once = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1);
    const QByteArray twice = QCryptographicHash::hash(once, QCryptographicHash::Sha1);
    return QLatin1Char('*') + QString::fromLatin1(twice.toHex().toUpper());
}
