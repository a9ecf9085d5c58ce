#pragma once

#include <QByteArray>
#include <QString>

// Protection of a secret kept in the settings file: encrypted with the
// static-data crypter under the master pass phrase and stored as text
// "enc2:" followed by the Base64 of the encrypted array (a check of the text,
// then the text). "enc1:" values (no check) and the Base64 of the secret's
// UTF-8 form of older files are still read.
class CSettingsSecret
{
public:
    // The stored text for a secret; empty for an empty secret or when
    // encryption fails (nothing is ever stored in clear).
    static QString protect(const QString &secret, const QByteArray &passPhrase);
    // The secret from a stored value of either form; empty when it cannot be read.
    static QString unprotect(const QByteArray &stored, const QByteArray &passPhrase);
    // The older form: Base64 of UTF-8, cut at the first zero byte.
    static QString fromLegacyBase64(const QByteArray &stored);
    static bool isProtected(const QByteArray &stored);
};
