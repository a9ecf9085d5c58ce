#include "CSettingsSecret.h"

#include "cryptography/CStaticDataCrypter.h"
#include "threading/LogMessageTemplate.h"

namespace {
const char cPrefix[] = "enc1:";
}

bool CSettingsSecret::isProtected(const QByteArray &stored)
{
    // Base64 has no ':', so an older value never carries the prefix.
    return stored.startsWith(cPrefix);
}

QString CSettingsSecret::protect(const QString &secret, const QByteArray &passPhrase)
{
    if (secret.isEmpty())
        return QString();
    CStaticDataCrypter crypter(QString::fromLatin1(passPhrase), CEncryptionSettings());
    QByteArray encrypted;
    if (!crypter.encrypt(secret.toUtf8(), encrypted)) {
        QV_LOG_CRITICAL << "failed to protect a secret of the settings file";
        return QString();
    }
    return QString::fromLatin1(cPrefix) + QString::fromLatin1(encrypted.toBase64());
}

QString CSettingsSecret::unprotect(const QByteArray &stored, const QByteArray &passPhrase)
{
    if (stored.isEmpty())
        return QString();
    if (!isProtected(stored))
        return fromLegacyBase64(stored);
    const QByteArray encrypted = QByteArray::fromBase64(stored.mid(int(sizeof(cPrefix)) - 1));
    CStaticDataCrypter crypter(QString::fromLatin1(passPhrase), CEncryptionSettings());
    QByteArray plain;
    if (encrypted.isEmpty() || !crypter.decrypt(encrypted, plain)) {
        QV_LOG_CRITICAL << "failed to read a protected secret of the settings file";
        return QString();
    }
    return QString::fromUtf8(plain);
}

QString CSettingsSecret::fromLegacyBase64(const QByteArray &stored)
{
    QByteArray bytes = QByteArray::fromBase64(stored);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}
