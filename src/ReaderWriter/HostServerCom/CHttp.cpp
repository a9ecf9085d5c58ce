#include "CHttp.h"

#include "CHostServerTransferData.h"
#include "threading/LogMessageTemplate.h"

#include <new>

CHttp::CHttp(QObject *parent)
    : AProtocol(parent)
{
}

CHttp::~CHttp() = default;

void CHttp::reportLoginSuccessful(const QByteArray &nextCodeHex)
{
    auto *data = new (std::nothrow) CHostServerTransferData(QByteArray::fromHex(nextCodeHex));
    if (!data) {
        QV_LOG_CRITICAL << "out of memory for the login reply";
        return;
    }
    const int receivers = this->receivers(SIGNAL(doLoginSuccessful(ITransferData *)));
    data->onEmitting(receivers);
    emit doLoginSuccessful(data);
    IGuardedEmit::deleteEvent(data);
}
