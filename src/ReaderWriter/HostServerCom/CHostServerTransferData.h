#pragma once

#include "ITransferData.h"

#include <QByteArray>

// The own hosting protocol's request and reply data: the login's session, the
// key-code chain, the digest an upload is checked against, the reply body and
// the object's total length. Copies share the byte arrays.
class CHostServerTransferData : public ITransferData
{
public:
    CHostServerTransferData() = default;
    CHostServerTransferData(const CHostServerTransferData &other);
    ~CHostServerTransferData() override;

    EDataType getType() const override { return eHostServer; }
    IGuardedEmit *copyEvent() override;
    QByteArray getReplyBody() const override { return m_Data; }
    QByteArray getReplyLength() const override { return m_Length; }

    const QByteArray &getSession() const { return m_Session; }
    void setSession(const QByteArray &session) { m_Session = session; }
    const QByteArray &getKeyCode() const { return m_KeyCode; }
    void setKeyCode(const QByteArray &keyCode) { m_KeyCode = keyCode; }
    const QByteArray &getMD5Check() const { return m_MD5Check; }
    void setMD5Check(const QByteArray &md5) { m_MD5Check = md5; }
    const QByteArray &getData() const { return m_Data; }
    QByteArray &data() { return m_Data; }
    void setData(const QByteArray &data) { m_Data = data; }
    const QByteArray &getLength() const { return m_Length; }
    void setLength(const QByteArray &length) { m_Length = length; }

    // The total length from the reply's headers: "K1Length"; when missing or zero the part
    // after "/" of "Content-Range"; when that is zero too, "Content-Length". Each must be a
    // plain decimal number when present: anything else gives false (a damaged reply) and
    // leaves the length empty.
    bool setLengthFromHeaders(
        const QByteArray &k1Length, const QByteArray &contentRange, const QByteArray &contentLength);
    // The length as a number; false when it is empty or not a plain decimal number.
    bool getLengthValue(quint64 &value) const;

    // A plain decimal number (digits only, no sign, no blanks, within 64 bits).
    static bool parseLength(const QByteArray &text, quint64 &value);

private:
    CHostServerTransferData &operator=(const CHostServerTransferData &) = delete;

    QByteArray m_Session;
    QByteArray m_KeyCode;
    QByteArray m_MD5Check;
    QByteArray m_Data;
    QByteArray m_Length;
};
