#pragma once

#include "CCrypter.h"
#include "CEncryptionSettings.h"
#include "IEncryption.h"

#include <QString>

// Encrypts under a key derived from one pass phrase (SHA-256 of its Latin-1 bytes).
class CStaticDataCrypter : public IEncryption
{
public:
    CStaticDataCrypter();
    CStaticDataCrypter(const QString &passPhrase, const CEncryptionSettings &settings = CEncryptionSettings());
    ~CStaticDataCrypter() override;

    bool setPassPhrase(const QString &passPhrase);
    bool generateKey();
    bool init(const CEncryptionSettings &settings);
    void initializeEncryption();

    bool encrypt(const QByteArray &in, QByteArray &out) override;
    bool decrypt(const QByteArray &in, QByteArray &out) override;
    // Hands out the key in use; a given IV is used, an empty one generated and handed back.
    bool encrypt(const QByteArray &in, QByteArray &out, QByteArray &key, QByteArray &iv);
    // A non-empty key replaces the derived one for this and later calls.
    bool decrypt(const QByteArray &in, QByteArray &out, const QByteArray &key);
    // Bare cipher text under the hex text of the pass phrase's MD5 digest.
    bool encryptQVPS(const QByteArray &in, QByteArray &out);

private:
    CStaticDataCrypter(const CStaticDataCrypter &) = delete;
    CStaticDataCrypter &operator=(const CStaticDataCrypter &) = delete;

    QByteArray m_Key;
    QByteArray m_PassPhrase;
    CCrypter m_Crypter;
    CEncryptionSettings m_Settings;
};
