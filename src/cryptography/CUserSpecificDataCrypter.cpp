/*
 * Derives a crypter's key from a user name and a pass phrase together. Either setter stores its
 * part as bytes and derives the key anew, since the key depends on both.
 */
#include "CUserSpecificDataCrypter.h"

#include "CCryptographicKeyGenerator.h"
#include "threading/LogMessageTemplate.h"

CUserSpecificDataCrypter::CUserSpecificDataCrypter(
    const QString &userName, const QString &passPhrase, const CEncryptionSettings &settings)
    : CPassPhraseCrypter(passPhrase.toLatin1(), settings, false)
    , m_UserName(userName.toLower().toUtf8())
{
    // Only a warning: construction goes on, and setUserName() can supply the name later.
    if (m_UserName.isEmpty()) {
        QV_LOG_WARNING << "no username supplied ...";
    }
    generateKey();
}

CUserSpecificDataCrypter::~CUserSpecificDataCrypter()
{
    m_UserName.fill('\0');
}

bool CUserSpecificDataCrypter::setUserName(const QString &userName)
{
    // "Anna" and "ANNA" both become the bytes of "anna" and so give the same key.
    m_UserName = userName.toLower().toUtf8();
    return generateKey();
}

bool CUserSpecificDataCrypter::setPassPhrase(const QString &passPhrase)
{
    m_PassPhrase = passPhrase.toLower().toLatin1();
    return generateKey();
}

bool CUserSpecificDataCrypter::deriveKey(QByteArray &digest) const
{
    return CCryptographicKeyGenerator::generateInterleavedHashedKey(
        m_UserName, m_PassPhrase, digest, CCryptographicKeyGenerator::eSHA256);
}

const char *CUserSpecificDataCrypter::missingSecret() const
{
    return m_UserName.isEmpty() ? "no username supplied ..." : nullptr;
}
