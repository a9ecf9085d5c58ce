#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AClientMessage;
class AEvent;
class CBlobConverter;
class QDataStream;

// Reads message packages (layout in CMessagePackageFormat.h). Packages come
// from other members: every count and length is checked against the bytes
// that are there and the format's limits before anything is allocated, the
// message section must hold exactly as many messages as the header counts and
// nothing after them, and the blob section exactly one blob per included id.
// A package that breaks a rule is refused alone; only a package written by a
// newer program (a newer crypt version, or a message class newer than ours)
// is told apart, so that the space can wait for an update.
class CMessagePackageReader
{
public:
    enum _ReadResult_
    {
        eRead = 1,
        eRefused = 3,
        // Refused because a newer program wrote it.
        eNewerVersion = 4,
        // The stop test answered true: nothing was decided about the package.
        eStopped = 5
    };
    typedef _ReadResult_ TReadResult;

    struct THeader
    {
        QString creator;
        qint32 messageCount = 0;
        QString cryptVersion;
    };
    // What the last readMessages could read of the messages, also of a package it refused: the
    // earliest event time and the file names (a few at most) of the messages before the damage.
    struct TReadable
    {
        QDateTime time;
        QStringList files;
    };
    static const int cMaxReadableFiles = 16;

    // `stopped` (may be empty) is asked before every message and every blob.
    explicit CMessagePackageReader(const std::function<bool()> &stopped = std::function<bool()>());
    ~CMessagePackageReader();

    // Reads the clear header and the message section from a stream at the
    // start of a package. On eRead `messages` holds the messages (owned by the
    // caller, released with releaseMessages) with their and their events'
    // space id set to `spaceID`, `includedIDs` the distinct extended ids of the
    // messages whose blob is embedded, ascending, and the stream stands at the
    // embedded blob count. On any other result both lists are left empty.
    TReadResult readMessages(QDataStream &stream, quint32 spaceID, const QByteArray &spaceKey,
        QList<AClientMessage *> &messages, QStringList &includedIDs);
    // Reads the embedded blobs that follow and pairs them with `includedIDs`
    // (as readMessages gave them): eRead with one entry per id, or eRefused
    // (count, truncation, trailing bytes) with `blobs` empty.
    TReadResult readEmbeddedBlobs(
        QDataStream &stream, const QStringList &includedIDs, QMap<QString, QByteArray> &blobs);

    // The header as the last readMessages found it (also after a refusal, as
    // far as it was read).
    const THeader &header() const { return m_Header; }
    const TReadable &readable() const { return m_Readable; }
    // Why the last read refused the package; never holds decrypted content.
    const QString &lastError() const { return m_LastError; }

    // Releases messages a read handed out, and empties the list.
    static void releaseMessages(QList<AClientMessage *> &messages);

private:
    CMessagePackageReader(const CMessagePackageReader &) = delete;
    CMessagePackageReader &operator=(const CMessagePackageReader &) = delete;

    TReadResult refuse(const QString &why);
    void noteReadable(AEvent *event);
    bool isStopped() const { return m_Stopped && m_Stopped(); }
    // Decodes exactly `count` messages that use up `plain`.
    TReadResult decodeMessages(const QByteArray &plain, qint32 count, quint32 spaceID,
        QList<AClientMessage *> &messages, QStringList &includedIDs);

    std::unique_ptr<CBlobConverter> m_Converter;
    std::function<bool()> m_Stopped;
    THeader m_Header;
    TReadable m_Readable;
    QString m_LastError;
};
