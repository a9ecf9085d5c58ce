/*
 * Moves one local file through a memory buffer, in either direction. For an upload, getBuffer
 * hands out blocks from a window that refillWindow loads, and hashes them as they leave; for a
 * download, addToBuffer collects bytes and flush appends them to the file. Both directions share
 * m_Buffer and m_SeekPos, so one object serves one direction at a time. reset clears the position
 * and therefore belongs before init, and an upload that starts behind byte 0 needs initHash first
 * so that the digest covers the skipped beginning.
 */
#include "CBlob.h"

#include "CTransferObjectFiles.h"
#include "threading/LogMessageTemplate.h"

#include <QFile>
#include <QFileInfo>

CBlob::CBlob() = default;

CBlob::CBlob(const CBlob &other)
    : CPrototype<CBlob, 0, ATransferObject, ATransferObject>(other)
{
}

CBlob::~CBlob() = default;

// A directory is refused before any field changes. Both sizes start equal; setSize later changes
// only m_Size, which lets isComplete compare the two. Buffer, window offset and digest are left as
// they are.
bool CBlob::init(quint64 seekPos, QString pathName, quint64 size)
{
    if (QFileInfo(pathName).isDir())
        return false;
    m_SeekPos = seekPos;
    m_SavedSeekPos = seekPos;
    m_PathName = pathName;
    m_Size = size;
    m_ExpectedSize = size;
    return true;
}

void CBlob::reset()
{
    m_SeekPos = 0;
    m_SavedSeekPos = 0;
    m_SeekPosInArray = 0;
    m_SavedSeekPosInArray = 0;
    m_Buffer.clear();
    m_SavedBuffer.clear();
    m_Hash.reset();
}

// Returns to the state before the last getBuffer. The digest is not part of it, which is why
// rollBack recomputes it with initHash.
void CBlob::restoreSaved()
{
    m_SeekPos = m_SavedSeekPos;
    m_SeekPosInArray = m_SavedSeekPosInArray;
    m_Buffer = m_SavedBuffer;
}

void CBlob::rollBack()
{
    restoreSaved();
    initHash();
}

bool CBlob::refillWindow(QByteArray &block)
{
    QFile file(m_PathName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        emit doErrorReadingSource();
        QV_LOG_WARNING << "Could not open" << m_PathName;
        return false;
    }
    const quint64 length = quint64(m_Buffer.size());
    // Unread bytes go into the block before the window is replaced. At offset 0 nothing of the
    // window has been handed out and m_SeekPos still points at its start, so it is simply read
    // again.
    if (m_SeekPosInArray != 0 && m_SeekPosInArray < length) {
        block.append(m_Buffer.constData() + m_SeekPosInArray, int(length - m_SeekPosInArray));
        m_SeekPos += length - m_SeekPosInArray;
    }
    // Never past the size: a file that grew would otherwise never be all read.
    const quint64 left = m_SeekPos < m_Size ? m_Size - m_SeekPos : 0;
    const qint64 wanted = qint64(qMin<quint64>(quint64(cWindowSize), left));
    QByteArray window(int(wanted), Qt::Uninitialized);
    // Nothing wanted means the end is reached, and a read of 0 bytes passes the check below. A
    // failed seek becomes -1 and fails it.
    const qint64 got = wanted == 0 || file.seek(qint64(m_SeekPos)) ? file.read(window.data(), wanted) : -1;
    if (got != wanted || m_SeekPos > m_Size) {
        // A shorter file would give empty blocks forever while never all read.
        emit doErrorReadingSource();
        QV_LOG_WARNING << "Could not read" << m_PathName << "at" << m_SeekPos << "of" << m_Size
                       << "bytes: the file ended early";
        return false;
    }
    m_Buffer = window;
    m_SeekPosInArray = 0;
    return true;
}

// The buffer must come in empty: its size is taken as what the refill has put there, and all of it
// is hashed. With 1500000-byte blocks of a 5000000-byte file, the second call finds 597152 bytes
// left in the 2097152-byte window, takes them, loads the next window and adds 902848 bytes from
// it, which leaves m_SeekPos at 3000000.
void CBlob::getBuffer(quint64 length, QByteArray &buffer)
{
    m_SavedSeekPos = m_SeekPos;
    m_SavedSeekPosInArray = m_SeekPosInArray;
    m_SavedBuffer = m_Buffer;

    quint64 blockSize = length;
    // No refill is needed when the window already holds the whole file.
    if (m_SeekPosInArray + blockSize >= quint64(m_Buffer.size()) && m_Size > quint64(m_Buffer.size())) {
        if (!refillWindow(buffer)) {
            // The digest has not seen this block yet, so restoring the position is enough for the
            // same block to be requested again.
            restoreSaved();
            buffer.clear();
            return;
        }
    }
    const quint64 windowLength = quint64(m_Buffer.size());
    const quint64 unread = m_SeekPosInArray < windowLength ? windowLength - m_SeekPosInArray : 0;
    if (blockSize > unread)
        blockSize = unread;
    if (blockSize != 0) {
        qint64 count = qint64(blockSize) - buffer.size();
        if (count < 0)
            count = qint64(blockSize);
        buffer.append(m_Buffer.constData() + m_SeekPosInArray, int(count));
        m_SeekPosInArray += quint64(count);
        m_SeekPos += quint64(count);
    }
    // Outside the condition above, because the block may consist solely of the old window's last
    // bytes when the new window is empty.
    m_Hash.addData(buffer);
}

// Rebuilds the digest over the bytes before m_SeekPos; for 5000000 it reads 2097152, 2097152 and
// 805696. Received bytes that are not flushed yet would be lost here while m_SeekPos still counts
// them, so flush comes first.
void CBlob::initHash()
{
    m_Hash.reset();
    // The window is dropped: the next block is read from the file at the seek position.
    m_Buffer.clear();
    m_SeekPosInArray = 0;
    QFile file(m_PathName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        emit doErrorReadingSource();
        QV_LOG_WARNING << "Could not open" << m_PathName;
        return;
    }
    QByteArray chunk(int(qMin<quint64>(quint64(cWindowSize), m_SeekPos)), Qt::Uninitialized);
    quint64 counter = 0;
    while (counter < m_SeekPos) {
        const qint64 wanted = qint64(qMin<quint64>(quint64(cWindowSize), m_SeekPos - counter));
        const qint64 got = file.read(chunk.data(), wanted);
        if (got <= 0) {
            // The file ends before the position: stop here, the digest cannot be made.
            emit doErrorReadingSource();
            QV_LOG_WARNING << "Could not read" << m_PathName << "up to" << m_SeekPos << "bytes: it ends at"
                           << counter;
            return;
        }
        m_Hash.addData(chunk.constData(), got);
        counter += quint64(got);
    }
}

// Takes a chunk whole or not at all: with 1000 bytes expected and 900 received, 100 more fit and
// 101 are refused. The digest is not updated here.
bool CBlob::addToBuffer(QByteArray &data)
{
    if (m_SeekPos + quint64(data.size()) > m_ExpectedSize
        || m_Buffer.size() + qint64(data.size()) > CTransferObjectFiles::cMaxBufferedBytes) {
        emit doErrorWritingDestination();
        QV_LOG_WARNING << "Refused data for" << m_PathName << ":" << m_SeekPos << "+" << data.size()
                       << "bytes, expected" << m_ExpectedSize;
        return false;
    }
    m_Buffer.append(data);
    m_SeekPos += quint64(data.size());
    return true;
}

bool CBlob::flush()
{
    if (!CTransferObjectFiles::makeFolderOf(m_PathName)) {
        emit doErrorWritingDestination();
        return false;
    }
    // The file holds every byte received before this buffer; a file of another length
    // belongs to no download of this object and would corrupt it.
    const quint64 before = m_SeekPos - qMin<quint64>(m_SeekPos, quint64(m_Buffer.size()));
    const quint64 onDisk = CTransferObjectFiles::sizeOf(m_PathName);
    if (onDisk != before && !(before == 0 && QFile::remove(m_PathName))) {
        emit doErrorWritingDestination();
        QV_LOG_WARNING << "Could not flush" << m_PathName << ": it holds" << onDisk << "bytes, expected"
                       << before;
        m_Buffer.clear();
        return false;
    }
    bool opened = false;
    const bool written = CTransferObjectFiles::append(m_PathName, m_Buffer, opened);
    // The buffer survives a failed open, so flush can be repeated. Once the file was open it is
    // dropped even after a failed write, since part of it may already be on disk.
    if (!opened) {
        emit doErrorWritingDestination();
        return false;
    }
    m_Buffer.clear();
    return written;
}

bool CBlob::isComplete(bool &damaged)
{
    damaged = false;
    const quint64 onDisk = CTransferObjectFiles::sizeOf(m_PathName);
    if (onDisk > m_Size || onDisk > m_ExpectedSize) {
        // Too long is damage, while too short is merely unfinished. Position 0 makes the next
        // flush replace the file.
        damaged = true;
        m_SeekPos = 0;
        m_Buffer.clear();
        return false;
    }
    // Judged by what was expected too: a smaller total from the server completes nothing.
    return QFileInfo(m_PathName).isFile() && onDisk == m_Size && m_Size == m_ExpectedSize;
}

QByteArray CBlob::getHash() const
{
    return m_Hash.result();
}
