#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The program's fixed-size password-hash value: a 16-bit byte count followed by
// the raw digest bytes. Requests carry it as lower-case hexadecimal text.
class qvVarCharMD5
{
public:
    enum
    {
        cCapacity = 16
    };

    qvVarCharMD5();
    // The digest bytes; more than cCapacity bytes are cut.
    explicit qvVarCharMD5(const QByteArray &digest);
    // From the hexadecimal text of a digest; an odd or non-hex text gives an empty value.
    static qvVarCharMD5 fromHex(const QString &hex);

    quint16 size() const { return m_Size; }
    QByteArray bytes() const;
    QString toHex() const;

private:
    quint16 m_Size;
    unsigned char m_Data[cCapacity];
};
