#include "CUserSpecificDataCrypter.h"

#include "CCryptographicKeyGenerator.h"
#include "CEncryptedArray.h"
#include "threading/LogMessageTemplate.h"

CUserSpecificDataCrypter::CUserSpecificDataCrypter(const QString &userName, const QString &passPhrase,
                                                   const CEncryptionSettings &settings)
    : m_UserName(userName.toLower().toUtf8())
    , m_PassPhrase(passPhrase.toLatin1())
    , m_Crypter(settings)
    , m_Settings(settings)
{
    if (m_UserName.isEmpty()) {
        QV_LOG_WARNING << "no username supplied ...";
    }
    generateKey();
}

CUserSpecificDataCrypter::~CUserSpecificDataCrypter()
{
    m_Key.fill('\0');
    m_PassPhrase.fill('\0');
}

bool CUserSpecificDataCrypter::setUserName(const QString &userName)
{
    m_UserName = userName.toLower().toUtf8();
    return generateKey();
}

bool CUserSpecificDataCrypter::setPassPhrase(const QString &passPhrase)
{
    m_PassPhrase = passPhrase.toLower().toLatin1();
    return generateKey();
}

bool CUserSpecificDataCrypter::generateKey()
{
    const int length = CEncryptionSettings::generatedKeyLength(m_Settings.getCipherType());
    m_Key.clear();
    if (CCryptographicKeyGenerator::generateInterleavedHashedKey(m_UserName, m_PassPhrase, m_Key,
                                                                 CCryptographicKeyGenerator::eSHA256)
        && m_Key.size() > length)
        m_Key.truncate(length);
    return m_Key.size() == length;
}

bool CUserSpecificDataCrypter::init(const CEncryptionSettings &settings)
{
    m_Settings = settings;
    m_Crypter.init(settings);
    m_Key.clear();
    return true;
}

void CUserSpecificDataCrypter::initializeEncryption()
{
    m_Crypter.init(m_Settings);
}

bool CUserSpecificDataCrypter::encrypt(const QByteArray &in, QByteArray &out)
{
    if (m_UserName.isEmpty()) {
        QV_LOG_CRITICAL << "no username supplied ...";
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
        // No pass phrase: never fall back to a random key nobody could reproduce.
        QV_LOG_CRITICAL << "failed to init encryption ...";
        return false;
    }
    QByteArray key = m_Key;
    QByteArray iv;
    return CEncryptedArray::encrypt(m_Crypter, key, iv, in, out);
}

bool CUserSpecificDataCrypter::decrypt(const QByteArray &in, QByteArray &out)
{
    if (m_UserName.isEmpty()) {
        QV_LOG_CRITICAL << "no username supplied ...";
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

bool CUserSpecificDataCrypter::encrypt(const QByteArray &in, QByteArray &out, QByteArray &key, QByteArray &iv)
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

bool CUserSpecificDataCrypter::decrypt(const QByteArray &in, QByteArray &out, const QByteArray &key)
{
    if (in.isEmpty()) {
        QV_LOG_CRITICAL << "nothing to decrypt ...";
        return false;
    }
    if (!key.isEmpty())
        m_Key = key;
    out.clear();
    if (m_Key.isEmpty())
        generateKey();
    return CEncryptedArray::decrypt(m_Crypter, m_Key, in, out);
}
