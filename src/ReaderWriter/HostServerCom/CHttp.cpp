#include "CHttp.h"

#include "CHostServerTransferData.h"
#include "threading/LogMessageTemplate.h"

#include <new>

CHttp::CHttp(const CHttp &other)
    : CPrototype<CHttp, 0, AProtocol, AProtocol>(other)
{
}

CHttp::~CHttp() = default;

void CHttp::reportLoginSuccessful(const QByteArray &nextCodeHex)
{
    auto *data = new (std::nothrow) CHostServerTransferData;
    if (!data) {
        QV_LOG_CRITICAL << "out of memory for the login reply";
        return;
    }
    data->setKeyCode(QByteArray::fromHex(nextCodeHex));
    emitTransferData(data, SIGNAL(doLoginSuccessful(ITransferData *)),
        [this](ITransferData *copy) { emit doLoginSuccessful(copy); });
}
