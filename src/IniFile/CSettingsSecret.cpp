#include "CSettingsSecret.h"

#include "cryptography/CStaticDataCrypter.h"
#include "threading/LogMessageTemplate.h"

#include <QCryptographicHash>
#include <QTextCodec>

namespace {
// "enc1:" values hold the encrypted text alone: under a wrong pass phrase
// their padding can still pass by chance and give garbage, so they count only
// when they open to text. "enc2:" values carry a check of the text, so that a
// wrong pass phrase always reads as nothing. Both are read; only "enc2:" is
// written.
const char cPrefix1[] = "enc1:";
const char cPrefix[] = "enc2:";
const int cCheckSize = 8;

QByteArray checkOf(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(cCheckSize);
}

// An "enc1:" value carries no check: what it opens counts only when it has the form of a secret a
// person typed, UTF-8 text without control characters (garbage of a wrong pass phrase almost
// never has).
bool isSecretText(const QByteArray &plain)
{
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForMib(106)->toUnicode(plain.constData(), plain.size(), &state);
    if (text.isEmpty() || state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}
} // namespace

bool CSettingsSecret::isProtected(const QByteArray &stored)
{
    // Base64 has no ':', so an older value never carries a prefix.
    return stored.startsWith(cPrefix) || stored.startsWith(cPrefix1);
}

QString CSettingsSecret::protect(const QString &secret, const QByteArray &passPhrase)
{
    if (secret.isEmpty())
        return QString();
    CStaticDataCrypter crypter(QString::fromLatin1(passPhrase), CEncryptionSettings());
    QByteArray encrypted;
    const QByteArray text = secret.toUtf8();
    if (!crypter.encrypt(checkOf(text) + text, encrypted)) {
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
    const bool checked = stored.startsWith(cPrefix);
    const QByteArray encrypted = QByteArray::fromBase64(stored.mid(int(sizeof(cPrefix)) - 1));
    CStaticDataCrypter crypter(QString::fromLatin1(passPhrase), CEncryptionSettings());
    QByteArray plain;
    if (encrypted.isEmpty() || !crypter.decrypt(encrypted, plain)
        || (checked
            && (plain.size() < cCheckSize || checkOf(plain.mid(cCheckSize)) != plain.left(cCheckSize)))
        || (!checked && !isSecretText(plain))) {
        QV_LOG_WARNING << "failed to read a protected secret of the settings file";
        return QString();
    }
    return QString::fromUtf8(checked ? plain.mid(cCheckSize) : plain);
}

QString CSettingsSecret::fromLegacyBase64(const QByteArray &stored)
{
    QByteArray bytes = QByteArray::fromBase64(stored);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}
