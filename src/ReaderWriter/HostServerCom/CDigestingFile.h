#pragma once

#include "cryptography/CEarlyWriteback.h"
#include "cryptography/CStreamingDecoder.h"
#include "cryptography/CStreamingDigest.h"

#include <QFile>

#include <memory>

// A download's target file that digests every byte written to it on the way (on the
// digest's own thread), so that the finished file needs no second pass. Written only by
// appending: opened for appending it continues behind what is there (and then has no
// digest, the earlier bytes being unknown to it), opened for writing it starts afresh.
// With a decoder, the bytes are also decoded on the way in (see CStreamingDecoder). The disk's
// writing of a large file starts behind the writer (see CEarlyWriteback).
class CDigestingFile : public QFile
{
    Q_OBJECT

public:
    CDigestingFile(const QString &path, CHasher::_HashMode_ mode);
    ~CDigestingFile() override;

    bool open(OpenMode mode) override;
    // The digest of the file as written, when it holds exactly `size` bytes written
    // through this object from its start; empty otherwise. Ends the digest.
    QByteArray finishDigest(qint64 size);
    // Decodes every byte written from now on as well.
    void setDecoder(std::unique_ptr<CStreamingDecoder> decoder) { m_Decoder = std::move(decoder); }
    // Decodes the file from its start while it is being written: what is written already is
    // read back from the file by the decoder, the rest follows on. False (the decoder left with
    // the caller) when the file is not open for writing from its known start or decodes already.
    bool joinDecoder(std::unique_ptr<CStreamingDecoder> &decoder);
    // The decoder (its decode not yet finished), the caller's from now on; null when none.
    std::unique_ptr<CStreamingDecoder> takeDecoder() { return std::move(m_Decoder); }

protected:
    qint64 writeData(const char *data, qint64 length) override;

private:
    CStreamingDigest m_Digest;
    std::unique_ptr<CStreamingDecoder> m_Decoder;
    // Where the next byte lands (-1: not known).
    qint64 m_Offset = -1;
    // A large blob is forced to disk before it takes its name in the archive: its writing starts
    // while it arrives.
    CEarlyWriteback m_Writeback;
};
