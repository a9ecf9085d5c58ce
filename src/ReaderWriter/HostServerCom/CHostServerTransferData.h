#pragma once

#include "ITransferData.h"

#include <QByteArray>

// The own hosting protocol's reply: the body of a download, or the server's
// next key code after a login, as bytes. The least the program needs until
// the transfer framework is built.
class CHostServerTransferData : public ITransferData
{
public:
    CHostServerTransferData() = default;
    explicit CHostServerTransferData(const QByteArray &data);
    CHostServerTransferData(const CHostServerTransferData &other);
    ~CHostServerTransferData() override;

    TTransferDataType getType() const override { return eHostServer; }
    IGuardedEmit *copyEvent() override;

    const QByteArray &getByteArray() const { return m_ByteArray; }
    QByteArray &byteArray() { return m_ByteArray; }
    void setByteArray(const QByteArray &data) { m_ByteArray = data; }

private:
    CHostServerTransferData &operator=(const CHostServerTransferData &) = delete;

    QByteArray m_ByteArray;
};
