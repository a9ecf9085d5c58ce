#include "CPassPhraseCrypter.h"

#include "CEncryptedArray.h"
#include "threading/LogMessageTemplate.h"

namespace {

const char cNothingToEncrypt[] = "nothing to encrypt ...";
const char cNothingToDecrypt[] = "nothing to decrypt ...";

// Refuses empty input, logging `emptyMessage` at `level`: nothing to encrypt is a fault of the
// caller, nothing to decrypt comes from a file or a message that holds nothing.
bool hasInput(const QByteArray &in, const char *emptyMessage, QtMsgType level)
{
    if (in.isEmpty()) {
        QV_LOG(level) << emptyMessage;
        return false;
    }
    return true;
}

bool hasPlain(const QByteArray &in)
{
    return hasInput(in, cNothingToEncrypt, QtCriticalMsg);
}

bool hasEncrypted(const QByteArray &in)
{
    return hasInput(in, cNothingToDecrypt, QtWarningMsg);
}

} // namespace

CPassPhraseCrypter::CPassPhraseCrypter(
    const QByteArray &passPhrase, const CEncryptionSettings &settings, bool logKeyUse)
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

bool CPassPhraseCrypter::hasSecret() const
{
    // The secret is the person's (a pass phrase typed in) or the start-up file's (the account's
    // name): missing, it is no fault of the program.
    if (const char *missing = missingSecret()) {
        QV_LOG_WARNING << missing;
        return false;
    }
    return true;
}

void CPassPhraseCrypter::prepare(QByteArray &out)
{
    out.clear();
    // The key is derived on first use.
    if (m_Key.isEmpty())
        generateKey();
}

bool CPassPhraseCrypter::encrypt(const QByteArray &in, QByteArray &out)
{
    if (!hasSecret() || !hasPlain(in))
        return false;
    prepare(out);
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
    if (!hasSecret() || !hasEncrypted(in))
        return false;
    prepare(out);
    return CEncryptedArray::decrypt(m_Crypter, m_Key, in, out);
}

bool CPassPhraseCrypter::encrypt(const QByteArray &in, QByteArray &out, QByteArray &key, QByteArray &iv)
{
    if (!hasPlain(in))
        return false;
    prepare(out);
    key = m_Key;
    return CEncryptedArray::encrypt(m_Crypter, key, iv, in, out);
}

bool CPassPhraseCrypter::decrypt(const QByteArray &in, QByteArray &out, const QByteArray &key)
{
    if (!hasEncrypted(in))
        return false;
    if (!key.isEmpty()) {
        m_Key = key;
        if (m_LogKeyUse) {
            QV_LOG_DEBUG << "using key";
        }
    }
    prepare(out);
    return CEncryptedArray::decrypt(m_Crypter, m_Key, in, out);
}
