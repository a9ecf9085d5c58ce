/*
 * Keeps a digest in a fixed buffer with its length beside it and converts it to and from
 * hexadecimal text.
 */
#include "qvVarCharMD5.h"

#include <QRegularExpression>

#include <cstring>

qvVarCharMD5::qvVarCharMD5()
    : m_Size(0)
{
    std::memset(m_Data, 0, sizeof m_Data);
}

// The delegated constructor zeroes the buffer first, so bytes behind a short digest are defined.
qvVarCharMD5::qvVarCharMD5(const QByteArray &digest)
    : qvVarCharMD5()
{
    m_Size = quint16(qMin(digest.size(), int(cCapacity)));
    std::memcpy(m_Data, digest.constData(), m_Size);
}

qvVarCharMD5 qvVarCharMD5::fromHex(const QString &hex)
{
    // An empty text matches too and gives size 0, the same as a refused one.
    static const QRegularExpression hexDigits(QStringLiteral("^([0-9a-fA-F]{2})*$"));
    if (!hexDigits.match(hex).hasMatch())
        return qvVarCharMD5();
    return qvVarCharMD5(QByteArray::fromHex(hex.toLatin1()));
}

QByteArray qvVarCharMD5::bytes() const
{
    return QByteArray(reinterpret_cast<const char *>(m_Data), m_Size);
}

QString qvVarCharMD5::toHex() const
{
    return QString::fromLatin1(bytes().toHex());
}
