#include "AProtocol.h"

#include "threading/LogMessageTemplate.h"

AProtocol::AProtocol(QObject *parent)
    : QObject(parent)
{
    registerMetaTypes();
}

AProtocol::~AProtocol() = default;

void AProtocol::download(quint64 seekPos, quint64 maxLength, const CTransferUrl2 &url, bool plainRange)
{
    Q_UNUSED(seekPos)
    Q_UNUSED(maxLength)
    Q_UNUSED(plainRange)
    QV_LOG_DEBUG << "download not available yet:" << url;
}

void AProtocol::login(const CTransferUrl2 &url)
{
    QV_LOG_DEBUG << "login not available yet:" << url;
}

void AProtocol::deleteDirectory(const CTransferUrl2 &url, ITransferData *data)
{
    QV_LOG_DEBUG << "deleteDirectory not available yet:" << url;
    // The request is not sent: the caller's hold on the data ends here.
    IGuardedEmit::deleteEvent(data);
}

void AProtocol::abort()
{
    QV_LOG_DEBUG << "abort: no request running";
}

void AProtocol::registerMetaTypes()
{
    ITransferData::registerMetaTypes();
    static const int id = qRegisterMetaType<AProtocol::TInternalErrorType>("AProtocol::TInternalErrorType");
    static const int urlId = qRegisterMetaType<CTransferUrl2>("CTransferUrl2");
    Q_UNUSED(id)
    Q_UNUSED(urlId)
}
