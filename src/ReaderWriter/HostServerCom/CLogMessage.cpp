/*
 * Collects one message in memory and writes it out only once it is whole. init names the target
 * file, addToBuffer splits the header off the first block and appends later blocks as they are,
 * and isComplete compares the sizes and does the writing; flush has nothing to do. An empty
 * m_Buffer is what marks a block as the first. Refused blocks and failed writes are reported by
 * signals as well as by the false result.
 */
#include "CLogMessage.h"

#include "CTransferObjectFiles.h"
#include "threading/LogMessageTemplate.h"

#include <QFileInfo>
#include <QList>

namespace {

// "1.0," and the like: a version followed by a field separator.
bool startsLikeVersion(const QByteArray &header)
{
    // The size test comes first because at(3) needs four bytes; the quint8 cast keeps bytes above
    // 0x7F from becoming negative and then huge code points.
    return header.size() > 3 && QChar::isDigit(uint(quint8(header.at(0)))) && header.at(1) == '.'
        && QChar::isDigit(uint(quint8(header.at(2)))) && header.at(3) == ',';
}

} // namespace

CLogMessage::CLogMessage() = default;

CLogMessage::CLogMessage(const CLogMessage &other)
    : CPrototype<CLogMessage, 2, ATransferObject, ATransferObject>(other)
{
}

CLogMessage::~CLogMessage() = default;

bool CLogMessage::init(quint64 seekPos, QString pathName, quint64 size)
{
    if (QFileInfo(pathName).isDir())
        return false;
    if (seekPos != 0)
        QV_LOG_WARNING << "SeekPos != 0";
    m_SeekPos = seekPos;
    if (pathName.isEmpty())
        QV_LOG_WARNING << "Empty Pathname!";
    m_PathName = pathName;
    m_Size = size;
    return true;
}

void CLogMessage::reset() { }

void CLogMessage::rollBack() { }

void CLogMessage::getBuffer(quint64 length, QByteArray &buffer)
{
    Q_UNUSED(length)
    buffer = m_Header;
}

bool CLogMessage::addToBuffer(QByteArray &data)
{
    if (!CTransferObjectFiles::mayBuffer(m_PathName, m_Buffer.size(), data.size())) {
        emit doErrorWritingDestination();
        return false;
    }
    if (!m_Buffer.isEmpty()) {
        m_Buffer.append(data);
        m_SeekPos += quint64(data.size());
        m_Size += quint64(data.size());
        return true;
    }
    const int separator = data.indexOf(';');
    const QByteArray header = separator < 0 ? data : data.left(separator);
    const QList<QByteArray> fields = header.split(',');
    if (fields.size() == 3) {
        // Nothing of this block is kept, so the next one is parsed as a first block again.
        if (fields.at(1) == "FS") {
            emit doWaitForSlot();
            return false;
        }
        const QByteArray content = separator < 0 ? data : data.mid(separator + 1);
        m_Buffer.append(content);
        m_Size = quint64(content.size());
        m_Header = separator < 0 ? QByteArray() : header;
        // Counts the header too, unlike m_Size: "1.0,OK,id;abcde" gives a position of 15 and a
        // size of 5.
        m_SeekPos = quint64(data.size());
        return true;
    }
    // "1.0,OK;" has two fields but starts like a version, so it counts as damaged; "<html>" is a
    // parse error.
    if (startsLikeVersion(header)) {
        QV_LOG_WARNING << "Damaged Message!";
        emit doDamaged();
    } else {
        QV_LOG_WARNING << "Could not parse Header!";
        emit doParseError();
    }
    return false;
}

bool CLogMessage::flush()
{
    return true;
}

bool CLogMessage::isComplete(bool &damaged)
{
    damaged = false;
    // Taken before the clear below, so an oversized message still compares unequal and returns
    // false: 12 bytes against 10 is damaged and never written.
    const quint64 received = quint64(m_Buffer.size());
    if (received > m_Size) {
        damaged = true;
        m_SeekPos = 0;
        m_Buffer.clear();
    }
    if (received != m_Size)
        return false;
    if (!CTransferObjectFiles::writeFresh(m_PathName, m_Buffer)) {
        emit doErrorWritingDestination();
        return false;
    }
    // Reached only after a successful write; a failed one keeps the package for another call.
    m_Buffer.clear();
    return true;
}

QByteArray CLogMessage::getHash() const
{
    return QByteArray();
}
