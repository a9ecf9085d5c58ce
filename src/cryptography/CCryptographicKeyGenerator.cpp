#include "CCryptographicKeyGenerator.h"

#include "threading/LogMessageTemplate.h"

#include <QtCrypto>
#include <limits>
#include <openssl/rand.h>

QString CCryptographicKeyGenerator::hashName(const _HashMode_ &mode)
{
    switch (mode) {
    case eSHA0:
        return QStringLiteral("sha0");
    case eSHA1:
        return QStringLiteral("sha1");
    case eMD2:
        return QStringLiteral("md2");
    case eMD4:
        return QStringLiteral("md4");
    case eMD5:
        return QStringLiteral("md5");
    case eRIPEMD160:
        return QStringLiteral("ripemd160");
    case eSHA224:
        return QStringLiteral("sha224");
    case eSHA256:
        return QStringLiteral("sha256");
    case eSHA384:
        return QStringLiteral("sha384");
    case eSHA512:
        return QStringLiteral("sha512");
    case eWhirlpool:
        return QStringLiteral("whirlpool");
    }
    return QStringLiteral("md5");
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

bool CCryptographicKeyGenerator::generateHashedKey(const QByteArray &data, QByteArray &key, const _HashMode_ &mode)
{
    QCA::Initializer initializer;
    QString name;
    if (!isHashModeSupported(mode, name))
        return false;
    key = QCA::Hash(name).hash(QCA::MemoryRegion(data)).toByteArray();
    return !key.isEmpty();
}

bool CCryptographicKeyGenerator::generateInterleavedHashedKey(const QByteArray &first, const QByteArray &second,
                                                              QByteArray &key, const _HashMode_ &mode)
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
    if (length == 0 || length > unsigned(std::numeric_limits<int>::max()))
        return false;
    key.resize(int(length));
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(length)) != 1) {
        key.clear();
        return false;
    }
    return key.size() > 0 && unsigned(key.size()) == length;
}
