#include "CCrypter.h"

#include "threading/LogMessageTemplate.h"

#include <QtCrypto>
#include <openssl/rand.h>

namespace {

QCA::Cipher::Mode toQcaMode(CEncryptionSettings::_CipherMode_ mode)
{
    switch (mode) {
    case CEncryptionSettings::eCFB:
        return QCA::Cipher::CFB;
    case CEncryptionSettings::eECB:
        return QCA::Cipher::ECB;
    case CEncryptionSettings::eOFB:
        return QCA::Cipher::OFB;
    case CEncryptionSettings::eCBC:
        break;
    }
    return QCA::Cipher::CBC;
}

QCA::Cipher::Padding toQcaPadding(CEncryptionSettings::_PaddingScheme_ padding)
{
    switch (padding) {
    case CEncryptionSettings::eNoPadding:
        return QCA::Cipher::NoPadding;
    case CEncryptionSettings::ePKCS7:
        return QCA::Cipher::PKCS7;
    }
    return QCA::Cipher::DefaultPadding;
}

bool fillRandom(QByteArray &buffer, int length)
{
    buffer.clear();
    if (length <= 0)
        return true;
    buffer.resize(length);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(buffer.data()), length) != 1) {
        QV_LOG_CRITICAL << "random generator failed ...";
        buffer.clear();
        return false;
    }
    return true;
}

} // namespace

CCrypter::CCrypter(const CEncryptionSettings &settings)
    : m_Settings(settings)
    , m_Cipher(nullptr)
    , m_Initializer(nullptr)
    , m_CipherSetUp(false)
{
    initialize();
}

CCrypter::~CCrypter()
{
    finalize();
}

bool CCrypter::init(const CEncryptionSettings &settings)
{
    const bool sameCipher = settings.getCipherType() == m_Settings.getCipherType()
                            && settings.getCipherMode() == m_Settings.getCipherMode()
                            && settings.getPaddingScheme() == m_Settings.getPaddingScheme();
    m_Settings = settings;
    if (m_Cipher && !sameCipher) {
        // A cipher object cannot change its algorithm: build the one the new record names.
        delete m_Cipher;
        m_Cipher = nullptr;
        m_CipherSetUp = false;
    }
    resetCipher();
    return initialize();
}

bool CCrypter::initialize()
{
    if (!m_Initializer)
        m_Initializer = new QCA::Initializer(QCA::Practical, 64);

    const QString type = CEncryptionSettings::cipherTypeName(m_Settings.getCipherType());
    const QCA::Cipher::Mode mode = toQcaMode(m_Settings.getCipherMode());
    const QCA::Cipher::Padding padding = toQcaPadding(m_Settings.getPaddingScheme());

    if (!QCA::isSupported("aes256-cbc-pkcs7")) {
        QV_LOG_CRITICAL << "aes256-cbc-pkcs7 not supported!";
        return false;
    }
    if (!m_Cipher) {
        // A cipher object without a provider behind it crashes on first use:
        // only build one the installed provider really offers.
        const QString feature = QCA::Cipher::withAlgorithms(type, mode, padding);
        if (!QCA::isSupported(feature.toLatin1().constData())) {
            QV_LOG_CRITICAL << feature << "not supported!";
            return false;
        }
        m_Cipher = new QCA::Cipher(type, mode, padding, QCA::Encode, QCA::SymmetricKey(),
                                   QCA::InitializationVector(), QString());
        m_CipherSetUp = false;
    }
    return true;
}

bool CCrypter::finalize()
{
    delete m_Cipher;
    m_Cipher = nullptr;
    m_CipherSetUp = false;
    delete m_Initializer;
    m_Initializer = nullptr;
    return true;
}

void CCrypter::resetCipher()
{
    // Clearing re-runs the last set-up; without one there is nothing to reset.
    if (m_Cipher && m_CipherSetUp)
        m_Cipher->clear();
}

bool CCrypter::initEncryption(QByteArray &key, QByteArray &initializationVector)
{
    if (!key.isEmpty()) {
        m_Key = key;
    } else if (generateKey()) {
        key = m_Key;
    } else {
        m_Key = key;
    }
    if (!initializationVector.isEmpty()) {
        m_InitializationVector = initializationVector;
    } else if (generateInitializationVector()) {
        initializationVector = m_InitializationVector;
    } else {
        m_InitializationVector = initializationVector;
    }
    return setUp(true);
}

bool CCrypter::initDecryption(const QByteArray &key, const QByteArray &initializationVector)
{
    m_Key = key;
    m_InitializationVector = initializationVector;
    return setUp(false);
}

bool CCrypter::setUp(bool encode)
{
    if (!isValidInitializationVectorLength(m_InitializationVector.size())) {
        QV_LOG_CRITICAL << "initialization vector length is invalid ...";
        resetCipher();
        return false;
    }
    if (!m_Cipher) {
        QV_LOG_CRITICAL << "no encryption initialized ...";
        QV_LOG_CRITICAL << QCA::pluginDiagnosticText();
        return false;
    }
    // The key length is checked before the key reaches the cipher: the
    // provider reads as many key bytes as the algorithm wants, whatever the
    // array holds.
    if (!isValidKeyLength(m_Key.size())) {
        QV_LOG_CRITICAL << "key length is invalid ...";
        resetCipher();
        return false;
    }
    m_Cipher->setup(encode ? QCA::Encode : QCA::Decode, QCA::SymmetricKey(m_Key),
                    QCA::InitializationVector(m_InitializationVector));
    m_CipherSetUp = true;
    return true;
}

bool CCrypter::encrypt(const QByteArray &in, QByteArray &out)
{
    if (!m_Cipher || !m_CipherSetUp) {
        QV_LOG_CRITICAL << "Error: failed to encrypt data ... ";
        return false;
    }
    const QCA::SecureArray result = m_Cipher->update(QCA::MemoryRegion(in));
    if (!m_Cipher->ok()) {
        QV_LOG_CRITICAL << "Error: failed to encrypt data ... ";
        return false;
    }
    out = result.toByteArray();
    return true;
}

bool CCrypter::encryptFinal(QByteArray &out)
{
    if (!m_Cipher || !m_CipherSetUp) {
        QV_LOG_CRITICAL << "Error: failed to encrypt final block ... ";
        return false;
    }
    const QCA::SecureArray result = m_Cipher->final();
    if (!m_Cipher->ok()) {
        QV_LOG_CRITICAL << "Error: failed to encrypt final block ... ";
        return false;
    }
    out = result.toByteArray();
    return true;
}

bool CCrypter::decrypt(const QByteArray &in, QByteArray &out)
{
    if (!m_Cipher || !m_CipherSetUp) {
        QV_LOG_CRITICAL << "Error: failed to decrypt data ... ";
        return false;
    }
    const QCA::SecureArray result = m_Cipher->update(QCA::MemoryRegion(in));
    if (!m_Cipher->ok()) {
        QV_LOG_CRITICAL << "Error: failed to decrypt data ... ";
        return false;
    }
    out = result.toByteArray();
    return true;
}

bool CCrypter::decryptFinal(QByteArray &out)
{
    if (!m_Cipher || !m_CipherSetUp) {
        QV_LOG_CRITICAL << "Error: failed to decrypt final block ... ";
        return false;
    }
    const QCA::SecureArray result = m_Cipher->final();
    if (!m_Cipher->ok()) {
        QV_LOG_CRITICAL << "Error: failed to decrypt final block ... ";
        return false;
    }
    out = result.toByteArray();
    return true;
}

bool CCrypter::runAll(const QByteArray &in, QByteArray &out)
{
    out.clear();
    if (!m_Cipher || !m_CipherSetUp)
        return false;
    // Every run starts afresh from the key and IV of the last set-up.
    m_Cipher->clear();
    const QCA::SecureArray body = m_Cipher->update(QCA::MemoryRegion(in));
    if (!m_Cipher->ok())
        return false;
    const QCA::SecureArray last = m_Cipher->final();
    if (!m_Cipher->ok())
        return false;
    out.reserve(body.size() + last.size());
    out.append(body.constData(), body.size());
    out.append(last.constData(), last.size());
    return true;
}

bool CCrypter::encryptAll(const QByteArray &in, QByteArray &out)
{
    return runAll(in, out);
}

bool CCrypter::decryptAll(const QByteArray &in, QByteArray &out)
{
    return runAll(in, out);
}

bool CCrypter::generateKey()
{
    const int length = CEncryptionSettings::generatedKeyLength(m_Settings.getCipherType());
    fillRandom(m_Key, length);
    return m_Key.size() == length;
}

bool CCrypter::generateInitializationVector()
{
    const int length = CEncryptionSettings::generatedIVLength(m_Settings.getCipherType());
    fillRandom(m_InitializationVector, length);
    return m_InitializationVector.size() == length;
}

bool CCrypter::isValidKeyLength(int length) const
{
    return m_Cipher && m_Cipher->validKeyLength(length);
}

bool CCrypter::isValidInitializationVectorLength(int length) const
{
    const int valid = CEncryptionSettings::validIVLength(m_Settings.getCipherType());
    return valid > 0 && length == valid;
}

QByteArray CCrypter::generateRandomArray(int length)
{
    QByteArray result;
    fillRandom(result, length);
    return result;
}

quint8 CCrypter::generateRandomChar()
{
    return getRandomChar();
}

int CCrypter::generateRandomInt()
{
    return getRandomInt();
}

QByteArray CCrypter::getRandomArray(int length) const
{
    return generateRandomArray(length);
}

quint8 CCrypter::getRandomChar()
{
    const QByteArray bytes = generateRandomArray(1);
    return bytes.isEmpty() ? 0 : quint8(bytes.at(0));
}

int CCrypter::getRandomInt()
{
    int value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&value), int(sizeof(value))) != 1) {
        QV_LOG_CRITICAL << "random generator failed ...";
    }
    return value;
}
