#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class AClientMessage;
class CBlobConverter;

// Writes one message package file (layout in CMessagePackageFormat.h). The
// file appears under its name only when it is complete and on disk: it is
// written beside its place under a temporary name, flushed to the disk and
// then linked into place, which also refuses a file of that name that exists
// already. A package that failed leaves nothing behind.
class CMessagePackageWriter
{
public:
    CMessagePackageWriter();
    ~CMessagePackageWriter();

    // Writes `messages` (list order) and the blob files whose value in
    // `relatedBlobs` is true (ascending path order, which is the order of
    // their extended global ids) into `path`. The related events' local data
    // is reset before they are packed. `fileSize` receives the final size.
    // An existing file at `path` raises the assertion "!file.exists()".
    bool write(const QString &path, const QString &creator, const QByteArray &spaceKey,
        const QList<AClientMessage *> &messages, const QMap<QString, bool> &relatedBlobs, qint64 &fileSize);

    // The serialised client messages, as the message section holds them before
    // they are compressed and encrypted.
    static QByteArray serializeMessages(const QList<AClientMessage *> &messages);
    // Whether a package is forced to the disk before it gets its name (on by
    // default: the builder deletes the package's events once it is recorded).
    // Off only for measurements.
    void setSyncToDisk(bool sync) { m_SyncToDisk = sync; }
    // Suffix of the temporary file a package is written to.
    static const char *const C_PARTIAL_SUFFIX;

private:
    CMessagePackageWriter(const CMessagePackageWriter &) = delete;
    CMessagePackageWriter &operator=(const CMessagePackageWriter &) = delete;

    std::unique_ptr<CBlobConverter> m_Converter;
    bool m_SyncToDisk = true;
};
