/*
 * Encrypts, decrypts and hashes whole byte arrays in single calls to OpenSSL's EVP functions,
 * giving tests expected values that do not pass through the code under test.
 */
#pragma once

#include <QByteArray>
#include <openssl/evp.h>

// Independent reference computations straight on OpenSSL, to check our own
// classes' output against.
namespace EvpReference {

// Returns an empty array on failure. Decrypting to an empty text gives the same result, so a
// caller who must tell them apart passes ok.
inline QByteArray crypt(const EVP_CIPHER *cipher, const QByteArray &key, const QByteArray &iv,
    const QByteArray &data, bool encrypt, bool padding = true, bool *ok = nullptr)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // Padding can lengthen the output by up to one cipher block: 64 bytes become 80 under AES. The
    // spare 64 bytes cover that.
    QByteArray out(data.size() + 64, '\0');
    int n1 = 0;
    int n2 = 0;
    // The key's own length, also for ciphers whose default length differs.
    bool good = EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1
        && EVP_CIPHER_CTX_set_key_length(ctx, key.size()) == 1
        && EVP_CipherInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
               reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0)
            == 1;
    good = good && EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) == 1;
    good = good
        && EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n1,
               reinterpret_cast<const unsigned char *>(data.constData()), data.size())
            == 1;
    // When decrypting with padding, this step fails if the last block does not end in valid
    // padding.
    good = good && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (ok)
        *ok = good;
    if (!good)
        return QByteArray();
    // n1 bytes came from the update and n2 from the final step; the rest of the buffer is cut off.
    out.resize(n1 + n2);
    return out;
}

inline QByteArray digest(const EVP_MD *md, const QByteArray &data)
{
    unsigned char buffer[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.constData(), size_t(data.size()), buffer, &length, md, nullptr);
    return QByteArray(reinterpret_cast<const char *>(buffer), int(length));
}

} // namespace EvpReference
