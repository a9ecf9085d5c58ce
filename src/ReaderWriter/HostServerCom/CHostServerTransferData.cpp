#include "CHostServerTransferData.h"

#include <new>

CHostServerTransferData::CHostServerTransferData(const QByteArray &data)
    : m_ByteArray(data)
{
}

CHostServerTransferData::CHostServerTransferData(const CHostServerTransferData &other)
    : ITransferData(other)
    , m_ByteArray(other.m_ByteArray)
{
}

CHostServerTransferData::~CHostServerTransferData() = default;

IGuardedEmit *CHostServerTransferData::copyEvent()
{
    return new (std::nothrow) CHostServerTransferData(*this);
}
