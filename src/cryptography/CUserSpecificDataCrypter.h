#pragma once

#include "CPassPhraseCrypter.h"

#include <QString>

// Encrypts under a key derived from a user name (case-insensitive) and a pass
// phrase: SHA-256 over the interleaved SHA-256 digests of both.
class CUserSpecificDataCrypter : public CPassPhraseCrypter
{
public:
    CUserSpecificDataCrypter(const QString &userName, const QString &passPhrase,
        const CEncryptionSettings &settings = CEncryptionSettings());
    ~CUserSpecificDataCrypter() override;

    bool setUserName(const QString &userName);
    // Unlike the constructor, lower-cases the pass phrase.
    bool setPassPhrase(const QString &passPhrase);

protected:
    bool deriveKey(QByteArray &digest) const override;
    const char *missingSecret() const override;

private:
    QByteArray m_UserName;
};
