/*
 * Carries the body and size text of a WebDAV download, turning the size into a number only on
 * demand.
 */
#include "CWebDAVServerTransferData.h"

#include "CHostServerTransferData.h"

#include <new>

CWebDAVServerTransferData::CWebDAVServerTransferData(const QByteArray &content, const QByteArray &size)
    : m_Content(content)
    , m_Size(size)
{
}

CWebDAVServerTransferData::~CWebDAVServerTransferData() = default;

IGuardedEmit *CWebDAVServerTransferData::copyEvent()
{
    // Gives null when memory runs out, instead of throwing.
    return new (std::nothrow) CWebDAVServerTransferData(*this);
}

bool CWebDAVServerTransferData::getSizeValue(quint64 &value) const
{
    return CHostServerTransferData::parseLength(m_Size, value);
}
