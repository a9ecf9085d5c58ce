#pragma once

// Helpers of the received file-creation tests: received first-file-created events as another
// member sends them, file contents, and blobs of them in a space's archive made by the project's
// own blob converter (whole, missing, with other content, or cut at a block boundary).

#include <QByteArray>
#include <QDateTime>
#include <QString>

class CEventFirstFileCreated;

namespace CreateFileTest {

// The creation and modification time that every received file carries (whole seconds).
QDateTime createdTime();
QDateTime modifiedTime();

// `size` bytes of content that differ with `seed`.
QByteArray content(int size, int seed);

enum EBlob
{
    eGoodBlob,
    eMissingBlob,
    eOtherContentBlob,
    eBlobCutAtBlockBoundary
};

// The blob of a version of `data` under the space key, in the archive folder of the space (none for
// eMissingBlob). `fingerprint` and `compressed` are what the version records. False on failure.
bool writeBlob(const QString &globalSpaceID, const QString &globalVersionID, const QByteArray &spaceKey,
    const QByteArray &data, EBlob kind, const QString &scratchFolder, QByteArray &fingerprint,
    bool &compressed);

// A first-file-created event as another member sends it (creator type 0, another device's id); one
// reference, the caller's.
CEventFirstFileCreated *receivedFile(quint32 spaceID, const QString &globalSpaceID,
    const QString &fileGlobalID, const QString &versionGlobalID, const QString &parentGlobalID,
    const QString &path, const QString &name, qint64 size, const QByteArray &fingerprint, bool compressed,
    bool archived);

} // namespace CreateFileTest
