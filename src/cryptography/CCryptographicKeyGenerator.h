#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Static derivations of cipher keys from bytes by hashing, and random keys.
// The derived keys protect stored files and values: they stay byte-exact.
class CCryptographicKeyGenerator
{
public:
    // Same numbering as CHasher::_HashMode_.
    enum _HashMode_ : qint32
    {
        eSHA0 = 0,
        eSHA1 = 1,
        eMD2 = 2,
        eMD4 = 3,
        eMD5 = 4,
        eRIPEMD160 = 5,
        eSHA224 = 6,
        eSHA256 = 7,
        eSHA384 = 8,
        eSHA512 = 9,
        eWhirlpool = 10
    };

    static bool isHashModeSupported(const _HashMode_ &mode, QString &name);
    static bool generateHashedKey(const QByteArray &data, QByteArray &key, const _HashMode_ &mode);
    static bool generateInterleavedHashedKey(
        const QByteArray &first, const QByteArray &second, QByteArray &key, const _HashMode_ &mode);
    static bool generateRandomKey(unsigned int length, QByteArray &key);

    // The crypto library's name of a mode; "md5" for values outside 0 to 10.
    static QString hashName(const _HashMode_ &mode);

private:
    CCryptographicKeyGenerator() = delete;
};
