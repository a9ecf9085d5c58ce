#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace QCA {
class Initializer;
} // namespace QCA

// Message digests in eleven algorithms, streaming (hash* then hashFinal) or
// one-shot. One hash object per mode, created by initHash and reused.
// The crypto library decides which modes are supported; digests that
// OpenSSL's EVP layer offers in this process run there directly on the
// caller's bytes (the library would copy every block first), the others
// through the library. Used by one thread at a time.
class CHasher
{
public:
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
    enum
    {
        cModeCount = 11
    };

    CHasher();
    virtual ~CHasher();

    bool initialize();
    void finalize();

    // The algorithm name; a null string for a mode outside 0 to 10.
    static QString hashModeToString(const _HashMode_ &mode);
    bool isHashModeSupported(const _HashMode_ &mode) const;

    bool initHash(const _HashMode_ &mode);
    bool hash(const QByteArray &data, const _HashMode_ &mode);
    bool hashFinal(QByteArray &digest, const _HashMode_ &mode);
    bool hashAll(const QByteArray &data, QByteArray &digest, const _HashMode_ &mode);

    static bool generateHash(const QByteArray &data, QByteArray &digest, const _HashMode_ &mode);
    // The digest of a whole file, read in large blocks; false when it cannot be opened or read
    // through, or the mode is not supported.
    static bool generateFileHash(const QString &path, QByteArray &digest, const _HashMode_ &mode);

private:
    CHasher(const CHasher &) = delete;
    CHasher &operator=(const CHasher &) = delete;

    class HashSlot;

    static bool inRange(const _HashMode_ &mode) { return int(mode) >= 0 && int(mode) < cModeCount; }
    static bool supported(const QString &name);

    QCA::Initializer *m_Initializer;
    HashSlot *m_Hashes[cModeCount];
};
