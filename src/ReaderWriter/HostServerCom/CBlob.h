#pragma once

#include "ATransferObject.h"
#include "CIncrementalMd5.h"

// The local end of a transfer whose payload is one whole local file.
//
// As a source (upload) it hands the file out block by block from a start
// position through a read window of at most 2 MiB, with a running MD5 of every
// byte handed out. A file that ends before its size (it shrank while being
// read) fails the read with doErrorReadingSource and an empty block; a file
// that grew is read only up to its size.
//
// As a destination (download) the received blocks are appended to the file at
// the path, which the download points at its temporary file (the download
// renames it to the object's name once it has passed every check). The size
// given to init is the expected size: data beyond it is refused (a server
// cannot fill the disk), and a size set later (setSize, the server's total)
// completes the object only when it equals the expected one. A file at the
// path whose length is not what the position says belongs to no download of
// this object: a flush from position 0 starts it afresh, any other refuses.
class CBlob : public CPrototype<CBlob, 0, ATransferObject, ATransferObject>
{
    Q_OBJECT

public:
    static constexpr qint64 cWindowSize = 2097152;

    CBlob();
    // A copy starts as empty as a new object.
    CBlob(const CBlob &other);
    ~CBlob() override;

    bool init(quint64 seekPos, QString pathName, quint64 size) override;
    void reset() override;
    void rollBack() override;
    void getBuffer(quint64 length, QByteArray &buffer) override;
    bool addToBuffer(QByteArray &data) override;
    bool flush() override;
    bool isComplete(bool &damaged) override;
    QByteArray getHash() const override;
    void initHash() override;

    // The size init was given.
    quint64 getExpectedSize() const { return m_ExpectedSize; }

protected:
    quint64 m_SavedSeekPos = 0;
    quint64 m_SeekPosInArray = 0;
    quint64 m_SavedSeekPosInArray = 0;
    QByteArray m_SavedBuffer;
    CIncrementalMd5 m_Hash;
    quint64 m_ExpectedSize = 0;

private:
    // Refill step of getBuffer: the rest of the window into the block, then the
    // next window from the file. false (signal emitted, failure logged) when the
    // file cannot be opened or ends before its size.
    bool refillWindow(QByteArray &block);
    void restoreSaved();
};
