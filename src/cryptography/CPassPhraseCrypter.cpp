#include "CPassPhraseCrypter.h"

#include "CEncryptedArray.h"
#include "threading/LogMessageTemplate.h"

CPassPhraseCrypter::CPassPhraseCrypter(const QByteArray &passPhrase, const CEncryptionSettings &settings,
                                       bool logKeyUse)
    : m_PassPhrase(passPhrase)
    , m_Crypter(settings)
    , m_Settings(settings)
    , m_LogKeyUse(logKeyUse)
{
}

CPassPhraseCrypter::~CPassPhraseCrypter()
{
    m_Key.fill('\0');
    m_PassPhrase.fill('\0');
}

bool CPassPhraseCrypter::generateKey()
{
    const int length = CEncryptionSettings::generatedKeyLength(m_Settings.getCipherType());
    m_Key.clear();
    if (deriveKey(m_Key) && m_Key.size() > length)
        m_Key.truncate(length);
    return m_Key.size() == length;
}

bool CPassPhraseCrypter::init(const CEncryptionSettings &settings)
{
    m_Settings = settings;
    m_Crypter.init(settings);
    m_Key.clear();
    return true;
}

void CPassPhraseCrypter::initializeEncryption()
{
    m_Crypter.init(m_Settings);
}

bool CPassPhraseCrypter::encrypt(const QByteArray &in, QByteArray &out)
{
    if (const char *missing = missingSecret()) {
        QV_LOG_CRITICAL << missing;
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

bool CPassPhraseCrypter::decrypt(const QByteArray &in, QByteArray &out)
{
    if (const char *missing = missingSecret()) {
        QV_LOG_CRITICAL << missing;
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

bool CPassPhraseCrypter::encrypt(const QByteArray &in, QByteArray &out, QByteArray &key, QByteArray &iv)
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

bool CPassPhraseCrypter::decrypt(const QByteArray &in, QByteArray &out, const QByteArray &key)
{
    if (in.isEmpty()) {
        QV_LOG_CRITICAL << "nothing to decrypt ...";
        return false;
    }
    if (!key.isEmpty()) {
        m_Key = key;
        if (m_LogKeyUse) {
            QV_LOG_DEBUG << "using key";
        }
    }
    out.clear();
    if (m_Key.isEmpty())
        generateKey();
    return CEncryptedArray::decrypt(m_Crypter, m_Key, in, out);
}
