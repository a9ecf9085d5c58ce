#pragma once

#include "ITransferData.h"

#include <QByteArray>

// The reply data of a WebDAV download: the content and the complete size of the
// remote resource as decimal text. Copies share the byte arrays.
class CWebDAVServerTransferData : public ITransferData
{
public:
    CWebDAVServerTransferData() = default;
    CWebDAVServerTransferData(const QByteArray &content, const QByteArray &size);
    CWebDAVServerTransferData(const CWebDAVServerTransferData &other) = default;
    ~CWebDAVServerTransferData() override;

    EDataType getType() const override { return eWebDAVServer; }
    IGuardedEmit *copyEvent() override;

    QByteArray getReplyBody() const override { return m_Content; }
    QByteArray getReplyLength() const override { return m_Size; }

    const QByteArray &getContent() const { return m_Content; }
    const QByteArray &getSize() const { return m_Size; }
    // The size as a number; false when it is empty or not a plain decimal number.
    bool getSizeValue(quint64 &value) const;

private:
    CWebDAVServerTransferData &operator=(const CWebDAVServerTransferData &) = delete;

    QByteArray m_Content;
    QByteArray m_Size;
};
