#pragma once

#include "CEncryptionSettings.h"

#include <QByteArray>

#include <functional>

namespace QCA {
class Cipher;
class Initializer;
} // namespace QCA
struct evp_cipher_ctx_st;
struct evp_cipher_st;

// One symmetric cipher configured by a CEncryptionSettings record: keys and
// IVs of the type's lengths, streaming (update/final) and one-shot runs.
// The crypto library's cipher object says which ciphers exist and which key
// lengths they take; the bytes themselves run through OpenSSL's EVP layer (the
// same code behind that object) straight on plain arrays, because the
// library's secure-memory arrays make multi-megabyte blocks very slow.
// Used by one thread at a time.
class CCrypter
{
public:
    explicit CCrypter(const CEncryptionSettings &settings = CEncryptionSettings());
    virtual ~CCrypter();

    bool init(const CEncryptionSettings &settings);
    bool initialize();
    bool finalize();

    // Empty key or IV arguments are filled with fresh random bytes and handed back.
    bool initEncryption(QByteArray &key, QByteArray &initializationVector);
    bool initDecryption(const QByteArray &key, const QByteArray &initializationVector);

    bool encrypt(const QByteArray &in, QByteArray &out);
    bool encryptFinal(QByteArray &out);
    bool decrypt(const QByteArray &in, QByteArray &out);
    bool decryptFinal(QByteArray &out);

    // Complete runs over the whole input from the key and IV of the last set-up.
    // True when the cipher reported success (a valid encryption of an empty
    // plaintext decrypts to an empty `out` and true).
    bool encryptAll(const QByteArray &in, QByteArray &out);
    bool decryptAll(const QByteArray &in, QByteArray &out);
    // encryptAll() and decryptAll() fed to the cipher `sliceLength` bytes at a time with `stopped` asked
    // before each slice, so that a large block can be given up halfway; the same result otherwise. False with
    // `out` empty when `stopped` answered true or the cipher failed.
    bool encryptAll(
        const QByteArray &in, QByteArray &out, int sliceLength, const std::function<bool()> &stopped);
    bool decryptAll(
        const QByteArray &in, QByteArray &out, int sliceLength, const std::function<bool()> &stopped);

    bool generateKey();
    bool generateInitializationVector();

    bool isValidKeyLength(int length) const;
    bool isValidInitializationVectorLength(int length) const;

    const QByteArray &getKey() const { return m_Key; }
    const QByteArray &getInitializationVector() const { return m_InitializationVector; }
    const CEncryptionSettings &getSettings() const { return m_Settings; }

    // Random bytes from the system's cryptographic generator.
    static QByteArray generateRandomArray(int length);
    static quint8 generateRandomChar();
    static int generateRandomInt();
    QByteArray getRandomArray(int length) const;
    static quint8 getRandomChar();
    static int getRandomInt();

private:
    CCrypter(const CCrypter &) = delete;
    CCrypter &operator=(const CCrypter &) = delete;

    bool setUp(bool encode);
    void resetCipher();
    bool restart();
    bool update(const QByteArray &in, QByteArray &out);
    bool finish(QByteArray &out);
    bool runAll(const QByteArray &in, QByteArray &out, int sliceLength, const std::function<bool()> &stopped);
    void releaseContext();

    CEncryptionSettings m_Settings;
    QCA::Cipher *m_Cipher;
    QByteArray m_Key;
    QByteArray m_InitializationVector;
    QCA::Initializer *m_Initializer;
    bool m_CipherSetUp;
    bool m_Encode;
    const evp_cipher_st *m_EvpCipher;
    evp_cipher_ctx_st *m_Context;
};
