#include "CStaticDataCrypter.h"

#include "CCryptographicKeyGenerator.h"
#include "CEncryptedArray.h"
#include "threading/LogMessageTemplate.h"

CStaticDataCrypter::CStaticDataCrypter()
    : m_Crypter(CEncryptionSettings())
{
}

CStaticDataCrypter::CStaticDataCrypter(const QString &passPhrase, const CEncryptionSettings &settings)
    : m_PassPhrase(passPhrase.toLatin1())
    , m_Crypter(settings)
    , m_Settings(settings)
{
    generateKey();
}

CStaticDataCrypter::~CStaticDataCrypter()
{
    m_Key.fill('\0');
    m_PassPhrase.fill('\0');
}

bool CStaticDataCrypter::setPassPhrase(const QString &passPhrase)
{
    m_PassPhrase = passPhrase.toLatin1();
    return generateKey();
}

bool CStaticDataCrypter::generateKey()
{
    const int length = CEncryptionSettings::generatedKeyLength(m_Settings.getCipherType());
    m_Key.clear();
    if (CCryptographicKeyGenerator::generateHashedKey(m_PassPhrase, m_Key, CCryptographicKeyGenerator::eSHA256)
        && m_Key.size() > length)
        m_Key.truncate(length);
    return m_Key.size() == length;
}

bool CStaticDataCrypter::init(const CEncryptionSettings &settings)
{
    m_Settings = settings;
    m_Crypter.init(settings);
    m_Key.clear();
    return true;
}

void CStaticDataCrypter::initializeEncryption()
{
    m_Crypter.init(m_Settings);
}

bool CStaticDataCrypter::encrypt(const QByteArray &in, QByteArray &out)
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
    if (m_Key.isEmpty())
        generateKey();
    if (m_Key.isEmpty()) {
        // Never fall back to a random key: nobody could decrypt the result.
        QV_LOG_CRITICAL << "failed to init encryption ...";
        return false;
    }
    QByteArray key = m_Key;
    QByteArray iv;
    return CEncryptedArray::encrypt(m_Crypter, key, iv, in, out);
}

bool CStaticDataCrypter::decrypt(const QByteArray &in, QByteArray &out)
{
    if (m_PassPhrase.isEmpty()) {
        QV_LOG_CRITICAL << "no passphrase supplied ...";
        return false;
    }
    if (in.isEmpty()) {
        QV_LOG_CRITICAL << "nothing to decrypt ...";
        return false;
    }
    out.clear();
    if (m_Key.isEmpty())
        generateKey();
    return CEncryptedArray::decrypt(m_Crypter, m_Key, in, out);
}

bool CStaticDataCrypter::encrypt(const QByteArray &in, QByteArray &out, QByteArray &key, QByteArray &iv)
{
    if (in.isEmpty()) {
        QV_LOG_CRITICAL << "nothing to encrypt ...";
        return false;
    }
    out.clear();
    if (m_Key.isEmpty())
        generateKey();
    key = m_Key;
    return CEncryptedArray::encrypt(m_Crypter, key, iv, in, out);
}

bool CStaticDataCrypter::decrypt(const QByteArray &in, QByteArray &out, const QByteArray &key)
{
    if (in.isEmpty()) {
        QV_LOG_CRITICAL << "nothing to decrypt ...";
        return false;
    }
    if (!key.isEmpty()) {
        m_Key = key;
        QV_LOG_DEBUG << "using key";
    }
    out.clear();
    if (m_Key.isEmpty())
        generateKey();
    return CEncryptedArray::decrypt(m_Crypter, m_Key, in, out);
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
    if (!CCryptographicKeyGenerator::generateHashedKey(m_PassPhrase, digest, CCryptographicKeyGenerator::eMD5))
        return false;
    m_Key = digest.toHex().toUpper();
    QByteArray iv;
    if (!m_Crypter.initEncryption(m_Key, iv)) {
        QV_LOG_CRITICAL << "failed to init encryption ...";
        return false;
    }
    return m_Crypter.encryptAll(in, out);
}
