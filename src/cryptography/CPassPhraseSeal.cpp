/*
 * Seals bytes under a pass phrase and opens them again, with PBKDF2 for the key and AES-256-GCM
 * for the content. The sealed form carries the salt and iteration count in its header, so the pass
 * phrase alone is enough to derive the key again. Opening first checks the header and the total
 * length, then derives the key or takes a known one that fits, and hands out the content only
 * after the tag has matched. A derived key can be kept as bytes and read back, which saves a later
 * derivation. Key material is overwritten before it is released.
 */
#include "CPassPhraseSeal.h"

#include "threading/LogMessageTemplate.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

const char cMagic[] = "QVSEALED";
const int cMagicLength = 8;
const quint8 cFormatVersion = 1;
const quint8 cKdfPbkdf2Sha256 = 1;
const quint8 cCipherAes256Gcm = 1;
const int cMinimumSalt = 16;
const int cMaximumSalt = 64;
const int cNonceLength = 12;
const int cTagLength = 16;
const int cKeyLength = 32;
// Bytes before the salt: magic at 0 to 7, format version at 8, key derivation at 9, cipher at 10,
// salt length at 11, iterations at 12 to 15, nonce length at 16, tag length at 17, content length
// at 18 to 21. The offsets in keyParameters, isWellFormed and open follow this layout, as does the
// order of appends in seal.
const int cFixedHeader = 22;
// Key blobs of the settings: a version byte, the count, the salt length, salt, key.
const quint8 cKeyBlobVersion = 1;

void putU32(QByteArray &out, quint32 value)
{
    // Most significant byte first, whatever the machine: 258 becomes 0, 0, 1, 2.
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

quint32 getU32(const QByteArray &in, int at)
{
    // Reads four bytes without a check, so callers test the size first. Unsigned bytes keep a
    // value above 127 from being sign-extended into the higher ones.
    const auto *p = reinterpret_cast<const unsigned char *>(in.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

struct SCipherFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using TCipher = std::unique_ptr<EVP_CIPHER_CTX, SCipherFree>;

bool iterationsInBounds(quint32 iterations)
{
    return CPassPhraseSeal::roundsAccepted(iterations);
}

bool saltInBounds(const QByteArray &salt)
{
    return salt.size() >= cMinimumSalt && salt.size() <= cMaximumSalt;
}

void wipe(QByteArray &bytes)
{
    // OPENSSL_cleanse is not optimised away as a plain fill before release may be. data() detaches
    // a shared array, so only an array that shares its bytes with no other is really wiped.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace

// Copies the key's bytes instead of sharing them, as wipe() needs. The salt may stay shared, since
// it is not overwritten.
CPassPhraseSeal::TKey::TKey(const TKey &other)
    : salt(other.salt)
    , iterations(other.iterations)
    , key(QByteArray(other.key.constData(), other.key.size()))
{
}

CPassPhraseSeal::TKey &CPassPhraseSeal::TKey::operator=(const TKey &other)
{
    // Without this test, assigning a key to itself would wipe it before the copy.
    if (this != &other) {
        wipe();
        salt = other.salt;
        iterations = other.iterations;
        key = QByteArray(other.key.constData(), other.key.size());
    }
    return *this;
}

CPassPhraseSeal::TKey::~TKey()
{
    wipe();
}

bool CPassPhraseSeal::TKey::isValid() const
{
    return key.size() == cKeyLength && saltInBounds(salt) && iterationsInBounds(iterations);
}

void CPassPhraseSeal::TKey::wipe()
{
    // The key's bytes are this record's own (copies detach), so wiping them wipes no other.
    ::wipe(key);
    salt.clear();
    iterations = 0;
}

bool CPassPhraseSeal::deriveKey(
    const QString &passPhrase, const QByteArray &salt, quint32 iterations, TKey &key)
{
    // Wiped first, so a failed derivation leaves an invalid key and not the previous one.
    key.wipe();
    if (!saltInBounds(salt) || !iterationsInBounds(iterations))
        return false;
    // A UTF-8 copy of its own, wiped right after use; the caller's string is left as it is.
    QByteArray phrase = passPhrase.toUtf8();
    QByteArray derived(cKeyLength, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(phrase.constData(), phrase.size(),
        reinterpret_cast<const unsigned char *>(salt.constData()), salt.size(), int(iterations), EVP_sha256(),
        cKeyLength, reinterpret_cast<unsigned char *>(derived.data()));
    ::wipe(phrase);
    if (ok != 1) {
        ::wipe(derived);
        QV_LOG_CRITICAL << "pass phrase key derivation failed";
        return false;
    }
    key.salt = salt;
    key.iterations = iterations;
    // Shares the bytes only until derived goes out of scope at the return, after which the key
    // owns them alone.
    key.key = derived;
    return true;
}

CPassPhraseSeal::TKey CPassPhraseSeal::newKey(const QString &passPhrase, quint32 iterations)
{
    // Stays invalid when there are no random bytes or deriveKey refuses the count, so callers test
    // isValid().
    TKey key;
    QByteArray salt(cSaltLength, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), salt.size()) != 1) {
        QV_LOG_CRITICAL << "no random bytes for a pass phrase's salt";
        return key;
    }
    deriveKey(passPhrase, salt, iterations, key);
    return key;
}

bool CPassPhraseSeal::isSealed(const QByteArray &data)
{
    return data.startsWith(QByteArray::fromRawData(cMagic, cMagicLength));
}

bool CPassPhraseSeal::roundsAccepted(quint32 iterations)
{
    return iterations >= cMinimumIterations && iterations <= cMaximumIterations;
}

bool CPassPhraseSeal::keyParameters(const QByteArray &sealed, QByteArray &salt, quint32 &iterations)
{
    salt.clear();
    iterations = 0;
    // The size is tested before any fixed offset is read. The iteration count is handed out
    // unchecked here; deriveKey applies its bounds.
    if (!isSealed(sealed) || sealed.size() < cFixedHeader)
        return false;
    const int saltLength = quint8(sealed.at(11));
    if (saltLength < cMinimumSalt || saltLength > cMaximumSalt || sealed.size() < cFixedHeader + saltLength)
        return false;
    iterations = getU32(sealed, 12);
    salt = sealed.mid(cFixedHeader, saltLength);
    return true;
}

bool CPassPhraseSeal::seal(const QByteArray &content, const TKey &key, QByteArray &sealed)
{
    sealed.clear();
    if (!key.isValid()) {
        QV_LOG_CRITICAL << "no valid pass phrase key to seal with";
        return false;
    }
    // Drawn anew for each call, because one key may seal many times and GCM must not see the same
    // nonce twice under one key.
    QByteArray nonce(cNonceLength, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), nonce.size()) != 1) {
        QV_LOG_CRITICAL << "no random bytes for a sealed file's nonce";
        return false;
    }
    QByteArray header(cMagic, cMagicLength);
    header.append(char(cFormatVersion)).append(char(cKdfPbkdf2Sha256)).append(char(cCipherAes256Gcm));
    header.append(char(key.salt.size()));
    putU32(header, key.iterations);
    header.append(char(cNonceLength)).append(char(cTagLength));
    putU32(header, quint32(content.size()));
    header.append(key.salt).append(nonce);

    TCipher context(EVP_CIPHER_CTX_new());
    QByteArray encrypted(content.size(), '\0');
    QByteArray tag(cTagLength, '\0');
    int length = 0;
    int final = 0;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.key.constData());
    // The steps depend on their order: cipher, nonce length, then key and nonce. The update
    // without an output buffer feeds the header in as authenticated data, so a changed header
    // fails to open though it is not encrypted. The tag exists only after the final step. The
    // chain stops at the first failure, a null context included.
    const bool ok = context
        && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, cNonceLength, nullptr) == 1
        && EVP_EncryptInit_ex(context.get(), nullptr, nullptr, keyBytes,
               reinterpret_cast<const unsigned char *>(nonce.constData()))
            == 1
        && EVP_EncryptUpdate(context.get(), nullptr, &length,
               reinterpret_cast<const unsigned char *>(header.constData()), header.size())
            == 1
        && EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char *>(encrypted.data()), &length,
               reinterpret_cast<const unsigned char *>(content.constData()), content.size())
            == 1
        && EVP_EncryptFinal_ex(
               context.get(), reinterpret_cast<unsigned char *>(encrypted.data()) + length, &final)
            == 1
        && length + final == content.size()
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, cTagLength, tag.data()) == 1;
    if (!ok) {
        QV_LOG_CRITICAL << "sealing failed";
        return false;
    }
    // With a 16-byte salt, 100 bytes of content give 22 + 16 + 12 + 100 + 16 = 166 bytes.
    sealed = header + encrypted + tag;
    return true;
}

bool CPassPhraseSeal::isWellFormed(const QByteArray &sealed, int maxContentBytes)
{
    if (!isSealed(sealed) || sealed.size() < cFixedHeader)
        return false;
    const auto byteAt = [&](int at) { return quint8(sealed.at(at)); };
    const int saltLength = byteAt(11);
    const quint32 iterations = getU32(sealed, 12);
    const quint32 contentLength = getU32(sealed, 18);
    // A negative limit is refused before the cast, which would turn -1 into 4294967295. Passing
    // the limit also means that the content length fits an int, as the casts in open need.
    if (byteAt(8) != cFormatVersion || byteAt(9) != cKdfPbkdf2Sha256 || byteAt(10) != cCipherAes256Gcm
        || saltLength < cMinimumSalt || saltLength > cMaximumSalt || !iterationsInBounds(iterations)
        || byteAt(16) != cNonceLength || byteAt(17) != cTagLength || maxContentBytes < 0
        || contentLength > quint32(maxContentBytes))
        return false;
    // Summed in 64 bits, so a large content length cannot overflow. The size must match exactly: a
    // cut file and one with bytes appended are both refused.
    const qint64 headerLength = cFixedHeader + saltLength + cNonceLength;
    return qint64(sealed.size()) == headerLength + qint64(contentLength) + cTagLength;
}

CPassPhraseSeal::EOpenResult CPassPhraseSeal::open(const QByteArray &sealed, const QString &passPhrase,
    int maxContentBytes, QByteArray &content, TKey *known)
{
    content.clear();
    if (!isSealed(sealed))
        return eNotSealed;
    if (!isWellFormed(sealed, maxContentBytes))
        return eDamaged;
    const int saltLength = quint8(sealed.at(11));
    const quint32 iterations = getU32(sealed, 12);
    const quint32 contentLength = getU32(sealed, 18);
    const qint64 headerLength = cFixedHeader + saltLength + cNonceLength;

    const QByteArray salt = sealed.mid(cFixedHeader, saltLength);
    TKey derived;
    const TKey *key = known;
    // A known key that fits the salt and count saves the slow derivation, and passPhrase is then
    // not looked at.
    if (!known || !known->isValid() || known->salt != salt || known->iterations != iterations) {
        if (!deriveKey(passPhrase, salt, iterations, derived))
            return eDamaged;
        key = &derived;
    }

    const auto *data = reinterpret_cast<const unsigned char *>(sealed.constData());
    const unsigned char *nonce = data + cFixedHeader + saltLength;
    // headerLength includes salt and nonce, so the bytes before this point are the same ones seal
    // authenticated as its header.
    const unsigned char *encrypted = data + headerLength;
    QByteArray tag = sealed.mid(int(headerLength + contentLength), cTagLength);
    QByteArray plain(int(contentLength), '\0');
    TCipher context(EVP_CIPHER_CTX_new());
    int length = 0;
    int final = 0;
    const bool ready = context
        && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, cNonceLength, nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr,
               reinterpret_cast<const unsigned char *>(key->key.constData()), nonce)
            == 1
        && EVP_DecryptUpdate(context.get(), nullptr, &length, data, int(headerLength)) == 1
        && EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plain.data()), &length,
               encrypted, int(contentLength))
            == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, cTagLength, tag.data()) == 1;
    if (!ready) {
        wipe(plain);
        return eDamaged;
    }
    // The tag is compared here. A mismatch does not tell a wrong key from altered bytes, so both
    // give eWrongPassPhrase; the decrypted bytes are wiped unseen.
    if (EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(plain.data()) + length, &final)
            != 1
        || length + final != int(contentLength)) {
        wipe(plain);
        return eWrongPassPhrase;
    }
    // Stored only after the tag has matched, so a mistyped pass phrase does not replace the
    // caller's key.
    if (known && key == &derived)
        *known = derived;
    content = plain;
    return eOpened;
}

QByteArray CPassPhraseSeal::keyToBytes(const TKey &key)
{
    if (!key.isValid())
        return QByteArray();
    // Version at 0, count at 1 to 4, salt length at 5, then salt and key: a 16-byte salt makes 6 +
    // 16 + 32 = 54 bytes.
    QByteArray out;
    out.append(char(cKeyBlobVersion));
    putU32(out, key.iterations);
    out.append(char(key.salt.size())).append(key.salt).append(key.key);
    return out;
}

bool CPassPhraseSeal::keyFromBytes(const QByteArray &bytes, TKey &key)
{
    key.wipe();
    // Six bytes cover the fixed part, so the reads at 1 and 5 stay inside the array.
    if (bytes.size() < 6 || quint8(bytes.at(0)) != cKeyBlobVersion)
        return false;
    const quint32 iterations = getU32(bytes, 1);
    const int saltLength = quint8(bytes.at(5));
    if (bytes.size() != 6 + saltLength + cKeyLength)
        return false;
    key.iterations = iterations;
    key.salt = bytes.mid(6, saltLength);
    key.key = bytes.mid(6 + saltLength, cKeyLength);
    // The size test does not limit the salt length or the count; isValid() does, and a refused key
    // is wiped again.
    if (!key.isValid()) {
        key.wipe();
        return false;
    }
    return true;
}
