#pragma once

#include "CPassPhraseCrypter.h"

#include <QString>

// Encrypts under a key derived from one pass phrase (SHA-256 of its Latin-1 bytes).
class CStaticDataCrypter : public CPassPhraseCrypter
{
public:
    CStaticDataCrypter();
    CStaticDataCrypter(
        const QString &passPhrase, const CEncryptionSettings &settings = CEncryptionSettings());

    bool setPassPhrase(const QString &passPhrase);
    // Bare cipher text under the hex text of the pass phrase's MD5 digest.
    bool encryptQVPS(const QByteArray &in, QByteArray &out);

protected:
    bool deriveKey(QByteArray &digest) const override;
    const char *missingSecret() const override;
};
