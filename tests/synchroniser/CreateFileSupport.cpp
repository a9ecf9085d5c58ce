#include "CreateFileSupport.h"
#include "FrameSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

namespace CreateFileTest {

namespace {

// Small blocks, so that content spans several of them.
const quint64 cBlockSize = 1024;

bool writeBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QDateTime createdTime()
{
    return QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC);
}

QDateTime modifiedTime()
{
    return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
}

QByteArray content(int size, int seed)
{
    QByteArray data;
    data.reserve(size);
    quint32 state = quint32(seed) * 2654435761u + 1;
    while (data.size() < size) {
        state = state * 1103515245u + 12345u;
        data.append(char('a' + (state >> 16) % 26));
    }
    return data;
}

bool writeBlob(const QString &globalSpaceID, const QString &globalVersionID, const QByteArray &spaceKey,
    const QByteArray &data, EBlob kind, const QString &scratchFolder, QByteArray &fingerprint,
    bool &compressed)
{
    CBlobConverter converter(cBlockSize, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    if (!QDir().mkpath(scratchFolder))
        return false;
    const QString plain = scratchFolder + QStringLiteral("/plain-") + globalVersionID;
    const QString blob = plain + QStringLiteral(".blob");
    if (!writeBytes(plain, data))
        return false;
    QByteArray key = spaceKey;
    QByteArray iv;
    qint64 blobSize = 0;
    compressed = false;
    CBlobConverter::TFingerprints fingerprints;
    if (!converter.fileToBlob(plain, blob, key, iv, compressed, blobSize, fingerprints, true, false, true))
        return false;
    fingerprint = fingerprints.first;
    if (kind == eOtherContentBlob) {
        QByteArray other = data;
        other[other.size() / 2] = other.at(other.size() / 2) == 'x' ? 'y' : 'x';
        bool otherCompressed = compressed;
        if (!writeBytes(plain, other)
            || !converter.fileToBlob(
                plain, blob, key, iv, otherCompressed, blobSize, fingerprints, true, false, true))
            return false;
    }
    QByteArray bytes = readBytes(blob);
    QFile::remove(plain);
    QFile::remove(blob);
    if (kind == eBlobCutAtBlockBoundary) {
        // Items: the IV, then one per block, each a length and its bytes.
        QDataStream stream(bytes);
        stream.setVersion(12);
        QByteArray item;
        stream >> item;
        stream >> item;
        bytes.truncate(int(stream.device()->pos()));
    }
    if (kind == eMissingBlob)
        return true;
    const QString folder
        = CArchiveManager::getPathToFileInArchive(globalSpaceID, globalVersionID, true, true);
    return !folder.isEmpty() && writeBytes(folder + globalVersionID, bytes);
}

CEventFirstFileCreated *receivedFile(quint32 spaceID, const QString &globalSpaceID,
    const QString &fileGlobalID, const QString &versionGlobalID, const QString &parentGlobalID,
    const QString &path, const QString &name, qint64 size, const QByteArray &fingerprint, bool compressed,
    bool archived)
{
    auto *event = new CEventFirstFileCreated();
    FrameTest::fillReceived(
        event, spaceID, globalSpaceID, versionGlobalID, parentGlobalID, path, name, createdTime());
    event->setRelatedFileGlobalID(fileGlobalID);
    event->setArchived(archived);
    CEventFileInfo *info = event->getFileInfo();
    info->setFileSize(size);
    info->setFingerPrint(fingerprint);
    info->setCompressed(compressed);
    info->setModificationTimeStamp(modifiedTime());
    return event;
}

} // namespace CreateFileTest
