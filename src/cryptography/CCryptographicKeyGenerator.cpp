/*
 * Makes cipher keys either by hashing given bytes with a selectable digest through QCA or by
 * drawing random bytes from OpenSSL. The hashing methods first resolve the mode to a QCA name and
 * return false when no provider offers it; equal input and mode give equal keys.
 */
#include "CCryptographicKeyGenerator.h"

#include "CHasher.h"

#include "threading/LogMessageTemplate.h"

#include <QtCrypto>
#include <limits>
#include <openssl/rand.h>

QString CCryptographicKeyGenerator::hashName(const _HashMode_ &mode)
{
    // Both classes number the digests alike; a number outside the table means md5 here.
    const QString name = CHasher::hashModeToString(CHasher::_HashMode_(mode));
    return name.isEmpty() ? QStringLiteral("md5") : name;
}

bool CCryptographicKeyGenerator::isHashModeSupported(const _HashMode_ &mode, QString &name)
{
    name = hashName(mode);
    if (QCA::isSupported(name.toLatin1().constData()))
        return true;
    QV_LOG_CRITICAL << name << "not supported!";
    QV_LOG_DEBUG << "Supported features:" << QCA::supportedFeatures();
    return false;
}

bool CCryptographicKeyGenerator::generateHashedKey(
    const QByteArray &data, QByteArray &key, const _HashMode_ &mode)
{
    // QCA counts its initializers, so this one works alone as well as beside one held elsewhere.
    QCA::Initializer initializer;
    QString name;
    if (!isHashModeSupported(mode, name))
        return false;
    key = QCA::Hash(name).hash(QCA::MemoryRegion(data)).toByteArray();
    return !key.isEmpty();
}

bool CCryptographicKeyGenerator::generateInterleavedHashedKey(
    const QByteArray &first, const QByteArray &second, QByteArray &key, const _HashMode_ &mode)
{
    QCA::Initializer initializer;
    QString name;
    if (!isHashModeSupported(mode, name) || first.isEmpty() || second.isEmpty())
        return false;
    QCA::Hash hash(name);
    const QByteArray a = hash.hash(QCA::MemoryRegion(first)).toByteArray();
    const QByteArray b = hash.hash(QCA::MemoryRegion(second)).toByteArray();
    QByteArray interleaved;
    interleaved.reserve(2 * a.size());
    // Alternates the digests byte by byte: a0 b0 a1 b1 and so on. Swapping `first` and `second`
    // therefore gives another key. Two 32-byte digests make 64 bytes, which are hashed down to 32
    // again.
    for (int i = 0; i < a.size(); ++i) {
        interleaved.append(a.at(i));
        interleaved.append(i < b.size() ? b.at(i) : '\0');
    }
    key = hash.hash(QCA::MemoryRegion(interleaved)).toByteArray();
    return !key.isEmpty();
}

bool CCryptographicKeyGenerator::generateRandomKey(unsigned int length, QByteArray &key)
{
    key.clear();
    // Array sizes and RAND_bytes() take an int, so a larger length must be refused before the
    // casts.
    if (length == 0 || length > unsigned(std::numeric_limits<int>::max()))
        return false;
    key.resize(int(length));
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(length)) != 1) {
        key.clear();
        return false;
    }
    return key.size() > 0 && unsigned(key.size()) == length;
}
