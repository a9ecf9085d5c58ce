/*
 * Runs one symmetric cipher over byte arrays: a QCA cipher object tells whether the configured
 * algorithm exists and which key lengths it takes, and an OpenSSL EVP context does the byte work.
 * The constructor builds both through initialize(); initEncryption() or initDecryption() then
 * stores key and IV and goes through setUp() to restart(), which loads them into the context.
 * Until such a set-up has succeeded, the streaming calls and the one-shot runs return false. Both
 * kinds share the one context, so a one-shot run in the middle of a stream discards the stream's
 * state.
 */
#include "CCrypter.h"

#include "threading/LogMessageTemplate.h"

#include <QtCrypto>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <mutex>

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
    // Reached by eCBC and by a number outside the enumeration, so an unknown mode runs as CBC.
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

// OpenSSL's name of the cipher the crypto library's plug-in runs for a type and mode.
// Blowfish and DES live in OpenSSL 3's legacy provider. Loading a provider
// by hand stops the default one from being loaded on its own, so both are
// loaded, once per process.
void loadCipherProviders()
{
    static std::once_flag once;
    // Crypters may be built on several threads at once; call_once makes the later ones wait until
    // loading is over. The returned handles are not kept, so nothing here unloads the providers.
    std::call_once(once, [] {
        if (!OSSL_PROVIDER_load(nullptr, "default"))
            QV_LOG_CRITICAL << "failed to load the default OpenSSL provider";
        if (!OSSL_PROVIDER_load(nullptr, "legacy"))
            QV_LOG_WARNING << "OpenSSL legacy provider not available: Blowfish and DES cannot be used";
    });
}

// Joins a type prefix and a mode suffix: "aes256" with CFB gives "aes-256-cfb". An unknown type
// leaves a bare suffix such as "cbc", which OpenSSL does not find, and restart() then refuses the
// null cipher.
QByteArray evpName(const QString &type, QCA::Cipher::Mode mode)
{
    QByteArray name;
    if (type == QLatin1String("aes256"))
        name = "aes-256-";
    else if (type == QLatin1String("aes192"))
        name = "aes-192-";
    else if (type == QLatin1String("aes128"))
        name = "aes-128-";
    else if (type == QLatin1String("blowfish"))
        name = "bf-";
    else if (type == QLatin1String("des"))
        name = "des-";
    else if (type == QLatin1String("tripledes"))
        name = "des-ede3-";
    switch (mode) {
    case QCA::Cipher::CFB:
        return name + "cfb";
    case QCA::Cipher::ECB:
        return name + "ecb";
    case QCA::Cipher::OFB:
        return name + "ofb";
    default:
        return name + "cbc";
    }
}

// Leaves either exactly `length` bytes or an empty buffer, so unfilled memory is not handed on
// after a generator failure. A length of zero or less counts as success.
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
    , m_Encode(true)
    , m_EvpCipher(nullptr)
    , m_Context(nullptr)
{
    // The result is dropped: when the cipher cannot be built, m_Cipher stays null and setUp()
    // refuses later.
    initialize();
}

CCrypter::~CCrypter()
{
    finalize();
    m_Key.fill('\0');
}

// Keeps the cipher object when type, mode and padding are unchanged, and a finished set-up then
// stays in force, rewound to its key and IV. A rebuilt cipher loses its set-up: initEncryption()
// or initDecryption() must follow before it can run.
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
        releaseContext();
    }
    resetCipher();
    return initialize();
}

bool CCrypter::initialize()
{
    if (!m_Initializer)
        m_Initializer = new QCA::Initializer(QCA::Practical, 64);
    loadCipherProviders();

    const QString type = CEncryptionSettings::cipherTypeName(m_Settings.getCipherType());
    const QCA::Cipher::Mode mode = toQcaMode(m_Settings.getCipherMode());
    const QCA::Cipher::Padding padding = toQcaPadding(m_Settings.getPaddingScheme());

    // Asked whatever cipher is configured, so a missing QCA plug-in already stops here.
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
        // The empty key and the Encode direction do not matter: this object is only asked for
        // valid key lengths and sees no data.
        m_Cipher = new QCA::Cipher(
            type, mode, padding, QCA::Encode, QCA::SymmetricKey(), QCA::InitializationVector(), QString());
        releaseContext();
        // Either pointer may be null; restart() tests both, so the failure surfaces in setUp().
        m_EvpCipher = EVP_get_cipherbyname(evpName(type, mode).constData());
        m_Context = EVP_CIPHER_CTX_new();
    }
    return true;
}

// The flag must fall together with the pointers, because update() and finish() test only the flag
// before they use the context.
void CCrypter::releaseContext()
{
    if (m_Context)
        EVP_CIPHER_CTX_free(m_Context);
    m_Context = nullptr;
    m_EvpCipher = nullptr;
    m_CipherSetUp = false;
}

bool CCrypter::finalize()
{
    // The cipher goes before the initializer, since deleting the last QCA::Initializer unloads the
    // plug-ins whose code the cipher object needs.
    releaseContext();
    delete m_Cipher;
    m_Cipher = nullptr;
    delete m_Initializer;
    m_Initializer = nullptr;
    return true;
}

bool CCrypter::restart()
{
    // Back to the state right after the last set-up: same key, same IV.
    if (!m_Context || !m_EvpCipher || !m_CipherSetUp)
        return false;
    // A cipher of variable key length (Blowfish) reads its default length
    // unless told the length of our key first.
    const bool variableLength = EVP_CIPHER_flags(m_EvpCipher) & EVP_CIPH_VARIABLE_LENGTH;
    // The cipher is named first without a key so that the length can be set. The call below then
    // passes a null cipher, because naming it again could bring the default back: a 32-byte
    // Blowfish key would be read as 16 bytes.
    if (variableLength
        && (EVP_CipherInit_ex(m_Context, m_EvpCipher, nullptr, nullptr, nullptr, m_Encode ? 1 : 0) != 1
            || EVP_CIPHER_CTX_set_key_length(m_Context, m_Key.size()) != 1))
        return false;
    // EVP knows padding only as on or off, and every scheme but eNoPadding turns it on. It matters
    // for ECB and CBC; CFB and OFB work without whole blocks.
    const bool ok
        = EVP_CipherInit_ex(m_Context, variableLength ? nullptr : m_EvpCipher, nullptr,
              reinterpret_cast<const unsigned char *>(m_Key.constData()),
              reinterpret_cast<const unsigned char *>(m_InitializationVector.constData()), m_Encode ? 1 : 0)
            == 1
        && EVP_CIPHER_CTX_set_padding(
               m_Context, m_Settings.getPaddingScheme() == CEncryptionSettings::eNoPadding ? 0 : 1)
            == 1;
    return ok;
}

void CCrypter::resetCipher()
{
    if (m_CipherSetUp)
        restart();
}

// A generated key or IV is written back to the caller, who needs both to decrypt later. Given ones
// are taken over unchecked and first measured in setUp().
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
    // A refused set-up leaves the cipher unusable until the next good one: the
    // arrays just taken over have lengths the cipher must never see. What is decrypted brings its
    // IV (and often its key) from a file or from another member: a bad length there is damaged
    // input, a warning; on encryption both are the program's own.
    const QtMsgType refusalLevel = encode ? QtCriticalMsg : QtWarningMsg;
    if (!isValidInitializationVectorLength(m_InitializationVector.size())) {
        QV_LOG(refusalLevel) << "initialization vector length is invalid ...";
        m_CipherSetUp = false;
        return false;
    }
    if (!m_Cipher) {
        QV_LOG_CRITICAL << "no encryption initialized ...";
        QV_LOG_CRITICAL << QCA::pluginDiagnosticText();
        m_CipherSetUp = false;
        return false;
    }
    // The key length is checked before the key reaches the cipher: the cipher
    // reads as many key bytes as the algorithm wants, whatever the array holds.
    if (!isValidKeyLength(m_Key.size())) {
        QV_LOG(refusalLevel) << "key length is invalid ...";
        m_CipherSetUp = false;
        return false;
    }
    m_Encode = encode;
    // Raised before the trial load, because restart() refuses to run without it.
    m_CipherSetUp = true;
    if (!restart()) {
        // The provider lists the cipher but cannot run it.
        m_CipherSetUp = false;
        QV_LOG_CRITICAL << "no encryption initialized ...";
        return false;
    }
    return true;
}

bool CCrypter::update(const QByteArray &in, QByteArray &out)
{
    if (!m_CipherSetUp)
        return false;
    // A block cipher holds back incomplete blocks, so the output can exceed the input: with
    // AES-CBC, 12 bytes held from before and 20 new ones give 32. The extra block makes room for
    // that.
    QByteArray result(in.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    int length = 0;
    if (EVP_CipherUpdate(m_Context, reinterpret_cast<unsigned char *>(result.data()), &length,
            reinterpret_cast<const unsigned char *>(in.constData()), in.size())
        != 1)
        return false;
    result.resize(length);
    out = result;
    return true;
}

// Ends the stream: encryption with padding emits the last block, decryption checks and strips it.
// `out` is replaced, not extended, so the caller must join it to the earlier pieces. Another
// stream needs a new set-up first.
bool CCrypter::finish(QByteArray &out)
{
    if (!m_CipherSetUp)
        return false;
    unsigned char last[EVP_MAX_BLOCK_LENGTH];
    int length = 0;
    if (EVP_CipherFinal_ex(m_Context, last, &length) != 1)
        return false;
    out = QByteArray(reinterpret_cast<const char *>(last), length);
    return true;
}

bool CCrypter::encrypt(const QByteArray &in, QByteArray &out)
{
    if (!update(in, out)) {
        QV_LOG_CRITICAL << "Error: failed to encrypt data ... ";
        return false;
    }
    return true;
}

bool CCrypter::encryptFinal(QByteArray &out)
{
    if (!finish(out)) {
        QV_LOG_CRITICAL << "Error: failed to encrypt final block ... ";
        return false;
    }
    return true;
}

bool CCrypter::decrypt(const QByteArray &in, QByteArray &out)
{
    if (!update(in, out)) {
        QV_LOG_WARNING << "Error: failed to decrypt data ... ";
        return false;
    }
    return true;
}

bool CCrypter::decryptFinal(QByteArray &out)
{
    if (!finish(out)) {
        QV_LOG_WARNING << "Error: failed to decrypt final block ... ";
        return false;
    }
    return true;
}

bool CCrypter::runAll(
    const QByteArray &in, QByteArray &out, int sliceLength, const std::function<bool()> &stopped)
{
    // Writing into `out` would change the input under the cipher. The copy shares the old bytes,
    // and `out` detaches from them when it is resized.
    if (&in == &out) {
        const QByteArray copy = in;
        return runAll(copy, out, sliceLength, stopped);
    }
    // Every run starts afresh from the key and IV of the last set-up.
    if (!restart()) {
        out.clear();
        return false;
    }
    // Written into `out`'s own buffer: a caller that keeps its array across
    // blocks pays no fresh allocation per block.
    out.resize(in.size() + 2 * EVP_MAX_BLOCK_LENGTH);
    // Fetched after the resize, which may move the buffer. One spare block covers the updates and
    // the other the final call.
    unsigned char *target = reinterpret_cast<unsigned char *>(out.data());
    const unsigned char *source = reinterpret_cast<const unsigned char *>(in.constData());
    // Zero or less means one slice for everything. With empty input that slice is 0, but the loop
    // is then not entered.
    const int slice = sliceLength > 0 ? sliceLength : in.size();
    int written = 0;
    for (int offset = 0; offset < in.size(); offset += slice) {
        const int length = qMin(slice, in.size() - offset);
        int produced = 0;
        // A stop and a cipher failure end alike and unlogged, so a caller that must tell them
        // apart has to ask `stopped` itself.
        if ((stopped && stopped())
            || EVP_CipherUpdate(m_Context, target + written, &produced, source + offset, length) != 1) {
            out.clear();
            return false;
        }
        written += produced;
    }
    // Bad padding shows only here, after all slices ran, so the plaintext written so far is
    // dropped. Encrypting 32 bytes with padded AES-CBC has 32 written and 16 more here, 48 in all.
    int last = 0;
    if (EVP_CipherFinal_ex(m_Context, target + written, &last) != 1) {
        out.clear();
        return false;
    }
    out.resize(written + last);
    return true;
}

// The one-shot methods all end in the same runAll(), and the direction is that of the last set-up,
// not of the method's name: decryptAll() needs initDecryption() before it.
bool CCrypter::encryptAll(const QByteArray &in, QByteArray &out)
{
    return runAll(in, out, in.size(), std::function<bool()>());
}

bool CCrypter::encryptAll(
    const QByteArray &in, QByteArray &out, int sliceLength, const std::function<bool()> &stopped)
{
    return runAll(in, out, sliceLength, stopped);
}

bool CCrypter::decryptAll(const QByteArray &in, QByteArray &out)
{
    return runAll(in, out, in.size(), std::function<bool()>());
}

bool CCrypter::decryptAll(
    const QByteArray &in, QByteArray &out, int sliceLength, const std::function<bool()> &stopped)
{
    return runAll(in, out, sliceLength, stopped);
}

// Changes m_Key only; the context takes the new key at the next restart(). The size comparison
// catches a failed generator, which leaves the array empty.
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

// The length depends on the type alone, so ECB must be given an IV too. A type without a positive
// length accepts none.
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

// Every bit is random, so negative values are as likely as others.
int CCrypter::getRandomInt()
{
    int value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char *>(&value), int(sizeof(value))) != 1) {
        QV_LOG_CRITICAL << "random generator failed ...";
    }
    return value;
}
