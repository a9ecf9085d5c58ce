#include "CHasher.h"

#include <QtCrypto>

CHasher::CHasher()
    : m_Initializer(nullptr)
{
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
    for (int i = 0; i < cModeCount; ++i) {
        delete m_Hashes[i];
        m_Hashes[i] = nullptr;
    }
    delete m_Initializer;
    m_Initializer = nullptr;
}

QString CHasher::hashModeToString(const _HashMode_ &mode)
{
    static const char *const names[cModeCount] = {"sha0",      "sha1",   "md2",    "md4",    "md5",      "ripemd160",
                                                  "sha224",    "sha256", "sha384", "sha512", "whirlpool"};
    if (!inRange(mode))
        return QString();
    return QString::fromLatin1(names[int(mode)]);
}

bool CHasher::supported(const QString &name)
{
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
    QCA::Hash *&slot = m_Hashes[int(mode)];
    if (slot)
        slot->clear();
    else
        slot = new QCA::Hash(hashModeToString(mode));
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
    QCA::Hash *slot = m_Hashes[int(mode)];
    digest = slot->final().toByteArray();
    slot->clear();
    return true;
}

bool CHasher::hashAll(const QByteArray &data, QByteArray &digest, const _HashMode_ &mode)
{
    if (!inRange(mode) || !m_Hashes[int(mode)])
        return false;
    QCA::Hash *slot = m_Hashes[int(mode)];
    slot->clear();
    digest = slot->hash(QCA::MemoryRegion(data)).toByteArray();
    slot->clear();
    return true;
}

bool CHasher::generateHash(const QByteArray &data, QByteArray &digest, const _HashMode_ &mode)
{
    QCA::Initializer initializer(QCA::Practical, 64);
    const QString name = hashModeToString(mode);
    if (!supported(name))
        return false;
    QCA::Hash hash(name);
    digest = hash.hash(QCA::MemoryRegion(data)).toByteArray();
    return true;
}
