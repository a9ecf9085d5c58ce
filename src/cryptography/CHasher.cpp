/*
 * Computes message digests, either on objects kept per mode or, in the static functions, on one
 * made for a single call. A kept digest needs initHash first; hash then adds bytes, and hashFinal
 * gives the result and rewinds the object for the next message. A slot picks its engine once, at
 * construction, and its other methods follow that choice. When a call returns false, the digest
 * argument keeps its old content.
 */
#include "CHasher.h"

#include <QFile>
#include <QtCrypto>
#include <openssl/evp.h>

// One digest in progress: on an EVP context when OpenSSL offers the algorithm
// here, otherwise on the crypto library's hash object.
class CHasher::HashSlot
{
public:
    explicit HashSlot(const QString &name)
        : m_Digest(EVP_MD_fetch(nullptr, name.toLatin1().constData(), nullptr))
        , m_Context(nullptr)
        , m_Fallback(nullptr)
    {
        // A null digest means that OpenSSL does not offer the name. A context that cannot be made
        // or started is dropped as well, so that afterwards just one of m_Context and m_Fallback
        // is set, which the methods below rely on.
        if (m_Digest) {
            m_Context = EVP_MD_CTX_new();
            if (!m_Context || EVP_DigestInit_ex(m_Context, m_Digest, nullptr) != 1) {
                EVP_MD_CTX_free(m_Context);
                m_Context = nullptr;
            }
        }
        if (!m_Context)
            m_Fallback = new QCA::Hash(name);
    }

    ~HashSlot()
    {
        // Both free functions and delete accept null, so the unused engine needs no test.
        EVP_MD_CTX_free(m_Context);
        EVP_MD_free(m_Digest);
        delete m_Fallback;
    }

    void clear()
    {
        if (m_Context)
            EVP_DigestInit_ex(m_Context, m_Digest, nullptr);
        else
            m_Fallback->clear();
    }

    void update(const QByteArray &data)
    {
        if (m_Context) {
            EVP_DigestUpdate(m_Context, data.constData(), size_t(data.size()));
            return;
        }
        // The library copies what it gets into a fresh buffer: small pieces keep that cheap.
        const int piece = 64 * 1024;
        // 150000 bytes go in as pieces of 65536, 65536 and 18928.
        for (int offset = 0; offset < data.size(); offset += piece) {
            const int length = qMin(piece, data.size() - offset);
            m_Fallback->update(QCA::MemoryRegion(QByteArray::fromRawData(data.constData() + offset, length)));
        }
    }

    QByteArray final()
    {
        if (m_Context) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex(m_Context, digest, &length);
            return QByteArray(reinterpret_cast<const char *>(digest), int(length));
        }
        return m_Fallback->final().toByteArray();
    }

private:
    HashSlot(const HashSlot &) = delete;
    HashSlot &operator=(const HashSlot &) = delete;

    EVP_MD *m_Digest;
    EVP_MD_CTX *m_Context;
    QCA::Hash *m_Fallback;
};

CHasher::CHasher()
    : m_Initializer(nullptr)
{
    // initHash and finalize decide by these pointers, so they must be null before either runs.
    for (int i = 0; i < cModeCount; ++i)
        m_Hashes[i] = nullptr;
    initialize();
}

CHasher::~CHasher()
{
    finalize();
}

bool CHasher::initialize()
{
    if (!m_Initializer)
        m_Initializer = new QCA::Initializer(QCA::Practical, 64);
    return true;
}

void CHasher::finalize()
{
    // The hash objects go before the initializer, because the fallback ones need the library it
    // keeps running. Resetting the pointers lets the destructor run this again after an explicit
    // call.
    for (int i = 0; i < cModeCount; ++i) {
        delete m_Hashes[i];
        m_Hashes[i] = nullptr;
    }
    delete m_Initializer;
    m_Initializer = nullptr;
}

QString CHasher::hashModeToString(const _HashMode_ &mode)
{
    // Indexed by the enum's value, so the order must follow _HashMode_: eSHA256 is 7 and names[7]
    // is "sha256".
    static const char *const names[cModeCount] = {"sha0", "sha1", "md2", "md4", "md5", "ripemd160", "sha224",
        "sha256", "sha384", "sha512", "whirlpool"};
    if (!inRange(mode))
        return QString();
    return QString::fromLatin1(names[int(mode)]);
}

bool CHasher::supported(const QString &name)
{
    // A mode out of range arrives as an empty name and is refused here, before initHash uses it as
    // an index.
    return !name.isEmpty() && QCA::isSupported(name.toLatin1().constData());
}

bool CHasher::isHashModeSupported(const _HashMode_ &mode) const
{
    return supported(hashModeToString(mode));
}

bool CHasher::initHash(const _HashMode_ &mode)
{
    if (!isHashModeSupported(mode))
        return false;
    // A reference to the array's entry, so a new object is stored in place. Calling initHash again
    // in the middle of a message discards the bytes hashed so far.
    HashSlot *&slot = m_Hashes[int(mode)];
    if (slot)
        slot->clear();
    else
        slot = new HashSlot(hashModeToString(mode));
    return true;
}

bool CHasher::hash(const QByteArray &data, const _HashMode_ &mode)
{
    if (!inRange(mode) || !m_Hashes[int(mode)])
        return false;
    m_Hashes[int(mode)]->update(data);
    return true;
}

bool CHasher::hashFinal(QByteArray &digest, const _HashMode_ &mode)
{
    if (!inRange(mode) || !m_Hashes[int(mode)])
        return false;
    HashSlot *slot = m_Hashes[int(mode)];
    digest = slot->final();
    // A finished EVP context must be started again before it takes more data.
    slot->clear();
    return true;
}

bool CHasher::hashAll(const QByteArray &data, QByteArray &digest, const _HashMode_ &mode)
{
    if (!inRange(mode) || !m_Hashes[int(mode)])
        return false;
    HashSlot *slot = m_Hashes[int(mode)];
    // Drops what an unfinished hash sequence of this mode has added, which would otherwise become
    // part of this digest.
    slot->clear();
    slot->update(data);
    digest = slot->final();
    slot->clear();
    return true;
}

bool CHasher::generateFileHash(const QString &path, QByteArray &digest, const _HashMode_ &mode)
{
    // Large reads: a gigabyte blob in 1 KiB reads (what a device-fed Qt digest does) costs more
    // than the digest itself.
    const int block = 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Declared before the slot and so destroyed after it; it also lets the function work without a
    // CHasher object.
    QCA::Initializer initializer(QCA::Practical, 64);
    const QString name = hashModeToString(mode);
    if (!supported(name))
        return false;
    HashSlot slot(name);
    QByteArray buffer(block, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        // An empty file gets here at once and yields the digest of no bytes.
        if (got == 0)
            break;
        slot.update(QByteArray::fromRawData(buffer.constData(), int(got)));
    }
    digest = slot.final();
    return true;
}

bool CHasher::generateHash(const QByteArray &data, QByteArray &digest, const _HashMode_ &mode)
{
    QCA::Initializer initializer(QCA::Practical, 64);
    const QString name = hashModeToString(mode);
    if (!supported(name))
        return false;
    HashSlot slot(name);
    slot.update(data);
    digest = slot.final();
    return true;
}
