#pragma once

// Real blobs for the tests of what downloads and restores them: content packed by the project's
// blob converter under a key, as the archiver packs it. Header only: the tests that include it
// link the cryptography library themselves.

#include "TestSupport.h"
#include "cryptography/CBlobConverter.h"

#include <QByteArray>
#include <QString>

namespace TestSupport {

// `size` bytes that hardly compress, the same for the same seed.
inline QByteArray noisyBytes(int size, quint32 seed)
{
    QByteArray data(size, '\0');
    quint32 state = seed;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = char(state >> 24);
    }
    return data;
}

// The blob of `content` in blocks of `blockSize` under `key`, made through files in `folder`;
// compressed unless `compress` is false (the content then counts as a filtered file type).
// `compressed` tells how it was packed; empty on failure.
inline QByteArray packBlob(const QByteArray &content, const QByteArray &key, quint64 blockSize,
    const QString &folder, bool &compressed, bool compress = true)
{
    CBlobConverter converter(blockSize, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    const QString plain = folder + QStringLiteral("/blob-content.bin");
    const QString blob = folder + QStringLiteral("/blob-content.blob");
    const QString filter = folder + QStringLiteral("/blob-filter.txt");
    if (!writeFile(plain, content) || !writeFile(filter, "bin\n"))
        return QByteArray();
    if (!compress && !converter.readInCompressionFilter(filter))
        return QByteArray();
    QByteArray usedKey = key;
    QByteArray iv;
    qint64 blobSize = 0;
    compressed = false;
    LogCapture log;
    if (!converter.fileToBlob(plain, blob, usedKey, iv, compressed, blobSize, true))
        return QByteArray();
    return readFile(blob);
}

} // namespace TestSupport
