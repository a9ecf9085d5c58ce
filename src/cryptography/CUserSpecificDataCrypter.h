#pragma once

#include "CCrypter.h"
#include "CEncryptionSettings.h"
#include "IEncryption.h"

#include <QString>

// Encrypts under a key derived from a user name (case-insensitive) and a pass
// phrase: SHA-256 over the interleaved SHA-256 digests of both.
class CUserSpecificDataCrypter : public IEncryption
{
public:
    CUserSpecificDataCrypter(const QString &userName, const QString &passPhrase,
                             const CEncryptionSettings &settings = CEncryptionSettings());
    ~CUserSpecificDataCrypter() override;

    bool setUserName(const QString &userName);
    // Unlike the constructor, lower-cases the pass phrase.
    bool setPassPhrase(const QString &passPhrase);
    bool generateKey();
    bool init(const CEncryptionSettings &settings);
    void initializeEncryption();

    bool encrypt(const QByteArray &in, QByteArray &out) override;
    bool decrypt(const QByteArray &in, QByteArray &out) override;
    bool encrypt(const QByteArray &in, QByteArray &out, QByteArray &key, QByteArray &iv);
    bool decrypt(const QByteArray &in, QByteArray &out, const QByteArray &key);

private:
    CUserSpecificDataCrypter(const CUserSpecificDataCrypter &) = delete;
    CUserSpecificDataCrypter &operator=(const CUserSpecificDataCrypter &) = delete;

    QByteArray m_UserName;
    QByteArray m_PassPhrase;
    QByteArray m_Key;
    CCrypter m_Crypter;
    CEncryptionSettings m_Settings;
};
