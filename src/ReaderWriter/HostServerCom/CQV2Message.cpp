/*
 * Collects received log bytes in memory and, once asked, takes one entry apart and writes its
 * message to the local file. addToBuffer only gathers; isComplete cuts the fields off the front in
 * layout order, and the file is written only after markers, lengths and checksum agree.
 */
#include "CQV2Message.h"

#include "CQV2Checksum.h"
#include "CTransferObjectFiles.h"
#include "threading/LogMessageTemplate.h"

#include <QtEndian>

namespace {

const char cStartSequence[] = "\xFA\x01\xAB\x02";
const char cEndSequence[] = "\xFA\x02\xCD\xFE";

// Takes up to count bytes off the front; fewer when the data ends.
QByteArray take(QByteArray &data, qint64 count)
{
    // Capping at the data's size also keeps a 32-bit count from overflowing the int that left
    // takes.
    const QByteArray front = data.left(int(qMin<qint64>(count, data.size())));
    data.remove(0, front.size());
    return front;
}

} // namespace

CQV2Message::CQV2Message() = default;

CQV2Message::CQV2Message(const CQV2Message &other)
    : CPrototype<CQV2Message, 3, CBlob, ATransferObject>(other)
{
}

CQV2Message::~CQV2Message() = default;

bool CQV2Message::addToBuffer(QByteArray &data)
{
    // The limit is asked before appending, so a refused block leaves buffer and position as they
    // were.
    if (!CTransferObjectFiles::mayBuffer(m_PathName, m_Buffer.size(), data.size())) {
        emit doErrorWritingDestination();
        return false;
    }
    m_Buffer.append(data);
    m_SeekPos += quint64(data.size());
    return true;
}

bool CQV2Message::flush()
{
    return true;
}

// The fields are removed from m_Buffer as they are read, also when the entry is refused, so a
// second call does not see the same entry again.
bool CQV2Message::isComplete(bool &damaged)
{
    damaged = false;
    const QByteArray start = take(m_Buffer, 4);
    const QByteArray storedBytes = take(m_Buffer, 2);
    const QByteArray sizeBytes = take(m_Buffer, 4);
    // A field cut short reads as 0; the missing end marker then refuses the entry below.
    const quint16 stored = storedBytes.size() == 2 ? qFromLittleEndian<quint16>(storedBytes.constData()) : 0;
    const quint32 size = sizeBytes.size() == 4 ? qFromLittleEndian<quint32>(sizeBytes.constData()) : 0;
    QV_LOG_DEBUG << "size:" << size;
    const QByteArray id = take(m_Buffer, CQV2Checksum::cIdLength);
    QV_LOG_DEBUG << "globalID:" << id;
    // Never more than what arrived: the size is the server's word.
    const QByteArray message = take(m_Buffer, qint64(size));
    const QByteArray end = take(m_Buffer, 4);
    if (start != QByteArray::fromRawData(cStartSequence, 4) || end != QByteArray::fromRawData(cEndSequence, 4)
        || id.size() != CQV2Checksum::cIdLength || quint32(message.size()) != size) {
        QV_LOG_WARNING << "Damaged Message, wrong Checksum!";
        return false;
    }
    const quint16 computed = CQV2Checksum::entryChecksum(id, message);
    QV_LOG_DEBUG << "checksum:" << computed << "stored:" << stored;
    if (computed != stored) {
        QV_LOG_WARNING << "Damaged Message, wrong Checksum!";
        return false;
    }
    if (!CTransferObjectFiles::writeFresh(m_PathName, message)) {
        emit doErrorWritingDestination();
        return false;
    }
    // Bytes that arrived behind the entry are dropped here.
    m_Buffer.clear();
    return true;
}

quint32 CQV2Message::hashArray(quint32 seed, const QByteArray &data, int index, int count)
{
    return CQV2Checksum::hashArray(seed, data, index, count);
}
