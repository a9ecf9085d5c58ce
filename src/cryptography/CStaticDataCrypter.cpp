/*
 * Derives a crypter's key from a pass phrase alone. The default constructor leaves the phrase
 * empty and derives nothing, so setPassPhrase() has to come first; encryptQVPS() makes a key of
 * its own from the same phrase.
 */
#include "CStaticDataCrypter.h"

#include "CCryptographicKeyGenerator.h"
#include "threading/LogMessageTemplate.h"

CStaticDataCrypter::CStaticDataCrypter()
    : CPassPhraseCrypter(QByteArray(), CEncryptionSettings(), true)
{
}

CStaticDataCrypter::CStaticDataCrypter(const QString &passPhrase, const CEncryptionSettings &settings)
    : CPassPhraseCrypter(passPhrase.toLatin1(), settings, true)
{
    // Done here and not in the base constructor, where a virtual call would not reach this class's
    // deriveKey().
    generateKey();
}

bool CStaticDataCrypter::setPassPhrase(const QString &passPhrase)
{
    m_PassPhrase = passPhrase.toLatin1();
    return generateKey();
}

bool CStaticDataCrypter::deriveKey(QByteArray &digest) const
{
    return CCryptographicKeyGenerator::generateHashedKey(
        m_PassPhrase, digest, CCryptographicKeyGenerator::eSHA256);
}

const char *CStaticDataCrypter::missingSecret() const
{
    return m_PassPhrase.isEmpty() ? "no passphrase supplied ..." : nullptr;
}

bool CStaticDataCrypter::encryptQVPS(const QByteArray &in, QByteArray &out)
{
    if (m_PassPhrase.isEmpty()) {
        QV_LOG_CRITICAL << "no passphrase supplied ...";
        return false;
    }
    if (in.isEmpty()) {
        QV_LOG_CRITICAL << "nothing to encrypt ...";
        return false;
    }
    out.clear();
    QByteArray digest;
    if (!CCryptographicKeyGenerator::generateHashedKey(
            m_PassPhrase, digest, CCryptographicKeyGenerator::eMD5))
        return false;
    // The MD5 digest's 16 bytes become 32 upper-case hex characters, and those characters
    // themselves are the key: byte 0x1f gives "1F".
    m_Key = digest.toHex().toUpper();
    QByteArray iv;
    if (!m_Crypter.initEncryption(m_Key, iv)) {
        QV_LOG_CRITICAL << "failed to init encryption ...";
        return false;
    }
    return m_Crypter.encryptAll(in, out);
}
