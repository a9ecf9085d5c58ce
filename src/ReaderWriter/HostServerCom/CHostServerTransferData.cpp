#include "CHostServerTransferData.h"

#include <limits>
#include <new>

CHostServerTransferData::CHostServerTransferData(const CHostServerTransferData &other)
    : ITransferData(other)
    , m_Session(other.m_Session)
    , m_KeyCode(other.m_KeyCode)
    , m_MD5Check(other.m_MD5Check)
    , m_Data(other.m_Data)
    , m_Length(other.m_Length)
{
}

CHostServerTransferData::~CHostServerTransferData() = default;

IGuardedEmit *CHostServerTransferData::copyEvent()
{
    return new (std::nothrow) CHostServerTransferData(*this);
}

bool CHostServerTransferData::parseLength(const QByteArray &text, quint64 &value)
{
    if (text.isEmpty() || text.size() > 20)
        return false;
    quint64 result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const quint64 digit = quint64(c - '0');
        if (result > (std::numeric_limits<quint64>::max() - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

bool CHostServerTransferData::getLengthValue(quint64 &value) const
{
    return parseLength(m_Length, value);
}

bool CHostServerTransferData::setLengthFromHeaders(
    const QByteArray &k1Length, const QByteArray &contentRange, const QByteArray &contentLength)
{
    m_Length.clear();
    quint64 value = 0;
    const QByteArray k1 = k1Length.trimmed();
    if (!k1.isEmpty()) {
        if (!parseLength(k1, value))
            return false;
        if (value != 0) {
            m_Length = k1;
            return true;
        }
    }
    const QByteArray range = contentRange.trimmed();
    if (!range.isEmpty()) {
        const int slash = range.lastIndexOf('/');
        const QByteArray total = slash < 0 ? QByteArray() : range.mid(slash + 1).trimmed();
        // "*" is a range reply's way of saying the total is not known.
        if (total != "*") {
            if (!parseLength(total, value))
                return false;
            if (value != 0) {
                m_Length = total;
                return true;
            }
        }
    }
    const QByteArray plain = contentLength.trimmed();
    if (plain.isEmpty())
        return true;
    if (!parseLength(plain, value))
        return false;
    m_Length = plain;
    return true;
}
