/*
 * Gathers log bytes in memory, moves them to a file on flush and judges completeness by the file's
 * size. init has to come first, since it sets the path and makes the next flush start a new file.
 * addToBuffer raises m_Size with each accepted block, and isComplete compares that total with what
 * is on disk, so bytes not yet flushed count as missing.
 */
#include "CLogPart.h"

#include "CTransferObjectFiles.h"
#include "threading/LogMessageTemplate.h"

CLogPart::CLogPart() = default;

CLogPart::CLogPart(const CLogPart &other)
    : CPrototype<CLogPart, 1, ATransferObject, ATransferObject>(other)
{
}

CLogPart::~CLogPart() = default;

bool CLogPart::init(quint64 seekPos, QString pathName, quint64 size)
{
    m_SeekPos = seekPos;
    m_PathName = pathName;
    m_Size = size;
    m_FreshFile = true;
    return true;
}

void CLogPart::reset()
{
    // Drops only the unflushed bytes; m_Size, m_SeekPos and the fresh-file state stay as they are.
    m_Buffer.clear();
}

void CLogPart::rollBack() { }

void CLogPart::getBuffer(quint64 length, QByteArray &buffer)
{
    Q_UNUSED(length)
    buffer = m_Buffer;
}

bool CLogPart::addToBuffer(QByteArray &data)
{
    if (!CTransferObjectFiles::mayBuffer(m_PathName, m_Buffer.size(), data.size())) {
        emit doErrorWritingDestination();
        return false;
    }
    m_Size += quint64(data.size());
    m_Buffer.append(data);
    m_SeekPos += quint64(data.size());
    return true;
}

bool CLogPart::flush()
{
    bool written = false;
    if (m_FreshFile) {
        written = CTransferObjectFiles::writeFresh(m_PathName, m_Buffer);
        if (!written) {
            emit doErrorWritingDestination();
            return false;
        }
        // Cleared only after the write succeeded, so a retry after a failure starts the file
        // afresh again.
        m_FreshFile = false;
    } else {
        if (!CTransferObjectFiles::makeFolderOf(m_PathName)) {
            emit doErrorWritingDestination();
            return false;
        }
        bool opened = false;
        written = CTransferObjectFiles::append(m_PathName, m_Buffer, opened);
        if (!opened) {
            emit doErrorWritingDestination();
            return false;
        }
    }
    m_Buffer.clear();
    return written;
}

bool CLogPart::isComplete(bool &damaged)
{
    damaged = false;
    const quint64 onDisk = CTransferObjectFiles::sizeOf(m_PathName);
    if (onDisk > m_Size) {
        damaged = true;
        m_SeekPos = 0;
        m_Buffer.clear();
    }
    if (m_Size == 0)
        QV_LOG_WARNING << "0-Message!";
    // After init with size 0, flushed blocks of 300 and 200 bytes make 500 on both sides, which is
    // complete; an empty or absent file never is.
    return onDisk != 0 && onDisk == m_Size;
}

QByteArray CLogPart::getHash() const
{
    return QByteArray();
}
