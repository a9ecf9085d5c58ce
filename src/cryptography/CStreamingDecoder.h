#pragma once

#include "CBlobConverter.h"
#include "CChunkFeed.h"

#include <QByteArray>
#include <QString>

#include <atomic>

// A blob decoded while it is being downloaded, on a thread of its own beside the writer (as
// CStreamingDigest digests it), into a file of the program's own: given the space key and
// whether the blob's blocks are compressed, its content is restored block by block as the
// pieces arrive, with the content's MD5 taken on the way, so that the finished download needs no
// second pass over the blob. The pieces must come in order from the blob's first byte: a
// download continued behind an earlier part, or begun afresh, gets no decoded file. At most
// cMaxQueuedBytes wait for the decoder: a writer faster than the decoder waits for it.
// The file appears at `target` only once the whole blob decoded, and is removed again with the
// decoder unless the caller took it (release()). A wrong key or a damaged blob ends the decode
// with a logged error and leaves no file; the download itself goes on untouched.
class CStreamingDecoder
{
public:
    static constexpr qint64 cMaxQueuedBytes = 16 * 1024 * 1024;

    // `blobSize` is the size the whole blob has; `maxQueuedBytes` bounds what waits (tests
    // make it small).
    CStreamingDecoder(const QByteArray &key, bool compressed, qint64 blobSize, const QString &target,
        qint64 maxQueuedBytes = cMaxQueuedBytes);
    // Ends a decode still running and removes its file unless it was released.
    ~CStreamingDecoder();

    // A decoder that joins a download already under way: the blob's first `bytes` bytes are read
    // from the file `path` (the download's part file, written up to there), the pieces added
    // afterwards must follow on from them. Before any add(); the decode starts at once.
    void catchUp(const QString &path, qint64 bytes);
    // The `length` bytes at `data` were written at `offset` of the blob.
    void add(qint64 offset, const char *data, qint64 length);
    // Waits until every piece handed over is decoded. True when the pieces were exactly the
    // blob's `size` bytes in order, `size` is the blob's size and the whole blob decoded: the
    // target then holds its content. Otherwise no file is left. Later pieces are ignored.
    bool finish(qint64 size);
    // Ends the decode at once and removes what it wrote (a download given up or refused).
    void abandon();

    bool isDecoded() const { return m_Decoded; }
    // The decoded content's size and MD5 (after a successful finish()).
    qint64 contentSize() const { return m_ContentSize; }
    QByteArray contentFingerprint() const { return m_ContentFingerprint; }
    const QString &target() const { return m_Target; }
    // How long the download waited for the decoder, and the decoder for the download (ms).
    qint64 writerWaitedMs() const { return m_Feed.writerWaitedMs(); }
    qint64 decoderWaitedMs() const { return m_Feed.bodyWaitedMs(); }
    // The decoded file is the caller's from now on; its path (empty when there is none).
    QString release();

private:
    CStreamingDecoder(const CStreamingDecoder &) = delete;
    CStreamingDecoder &operator=(const CStreamingDecoder &) = delete;

    // The feed's thread: the blob read from the chunks as they come, through the converter.
    void run();
    void removeTarget();

    const QByteArray m_Key;
    const bool m_Compressed;
    const qint64 m_BlobSize;
    const QString m_Target;
    // What the decode reads from a file before the pieces (see catchUp()); set before its thread.
    QString m_CatchUpPath;
    qint64 m_CatchUpBytes = 0;
    CBlobConverter m_Converter;
    // Written by the feed's thread, read after it ended.
    bool m_Converted = false;
    QByteArray m_Fingerprint;
    bool m_Decoded = false;
    bool m_Released = false;
    qint64 m_ContentSize = -1;
    QByteArray m_ContentFingerprint;
    // Last: its thread uses everything above and ends before any of it goes.
    CChunkFeed m_Feed;
};
