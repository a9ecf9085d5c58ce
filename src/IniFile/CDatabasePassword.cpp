#include "CDatabasePassword.h"

#include "CGlobalData.h"
#include "cryptography/CCryptographicKeyGenerator.h"
#include "system/linux/CPrivateFile.h"
#include "threading/LogMessageTemplate.h"

#include <QCryptographicHash>
#include <QFile>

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

// Believed only as the program left it (CPrivateFile::readOwn): a plain file of ours with one link,
// the owner's alone, in the user folder that no one else may write. A hard link another user planted
// at the name would hand the program a password of that user's choosing.
EKept readKept(const QString &path, QString *password, QString *why)
{
    QByteArray bytes;
    bool absent = false;
    if (!CPrivateFile::readOwn(path, cMaxFileBytes, &bytes, why, &absent))
        return absent ? EKept::None : EKept::Foreign;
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
    QString refused;
    switch (readKept(path, &password, &refused)) {
    case EKept::Own:
        return password;
    case EKept::Foreign:
        // Never read, never mended: a new password takes the name (the server's accounts get it at
        // this start), and what stood there is no longer reached by the name.
        QV_LOG_WARNING.noquote() << "the kept database password is not believed:" << refused
                                 << "; a new one is made";
        break;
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
    const CPrivateFile::TWritten written = CPrivateFile::writeWhole(path, password.toLatin1() + '\n');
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
