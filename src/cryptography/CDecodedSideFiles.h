#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

// The decoded copies of downloaded blobs (made while they arrived, see CStreamingDecoder) that
// wait for the synchroniser to take them as the content of their version instead of decoding the
// archived blob once more. An entry is listed by the transfer manager once its blob passed every
// check and lies in the archive; it says what the copy must be (size, MD5 of the content) and of
// which archived blob it was made, so that the synchroniser can tell it is still that blob's.
// One entry per version; at most cMaxEntries are kept (the oldest goes first, its file removed),
// so copies nobody takes cost neither memory nor disk for long. The files live in the archive's
// temporary folder, whose clean-up removes what a crash left. Any thread.
class CDecodedSideFiles
{
public:
    static constexpr int cMaxEntries = 4;

    struct SEntry
    {
        // The decoded copy, its size and the MD5 of its content.
        QString path;
        qint64 size = -1;
        QByteArray fingerprint;
        // The archived blob it was decoded from: its path, size, SHA-256 (as it arrived) and the
        // identity of the file (device, node and change time in ns) once it lay in the archive.
        QString blob;
        qint64 blobSize = -1;
        QByteArray blobDigest;
        quint64 blobDevice = 0;
        quint64 blobNode = 0;
        qint64 blobChangedNs = 0;
    };

    static CDecodedSideFiles &instance();

    // Where the copy of a version's blob is written, in `folder` (ends with a separator).
    static QString pathFor(const QString &folder, const QString &globalVersionID);
    // Reads the identity of the archived blob into `entry` (blobDevice, blobNode,
    // blobChangedNs, blobSize); false when it cannot be read.
    static bool readBlobIdentity(const QString &blob, SEntry &entry);
    // Whether the archived blob still is the file the entry was made beside.
    static bool isSameBlob(const SEntry &entry);

    // Lists the copy for the version; an earlier entry of the version (and its file, unless it is
    // the same path) goes.
    void add(quint32 spaceID, const QString &globalVersionID, const SEntry &entry);
    // Takes the version's entry off the list; its file is the caller's from now on.
    bool take(quint32 spaceID, const QString &globalVersionID, SEntry &entry);
    // Removes the version's entry and its file (a download finished that writes nothing).
    void discard(quint32 spaceID, const QString &globalVersionID);
    // Removes every entry and its file.
    void clear();
    int count() const;

private:
    typedef QPair<quint32, QString> TKey;

    CDecodedSideFiles() = default;
    static void removeFile(const QString &path);

    mutable QMutex m_Mutex;
    QHash<TKey, SEntry> m_Entries;
    // Oldest first.
    QList<TKey> m_Order;
};
