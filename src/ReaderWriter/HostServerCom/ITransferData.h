#pragma once

#include "ReaderWriter/EventsAndMessages/IGuardedEmit.h"

#include <QMetaType>

// A reply of a hosting-server protocol, handed to its consumer by pointer
// under the guarded-emit count. The least the program needs until the
// transfer framework is built.
class ITransferData : public IGuardedEmit
{
public:
    enum _TransferDataType_
    {
        eUnknown = -1,
        eHostServer = 0,
        eDAV = 1
    };
    typedef _TransferDataType_ TTransferDataType;

    ITransferData() = default;
    ITransferData(const ITransferData &other) = default;
    ~ITransferData() override;

    virtual TTransferDataType getType() const = 0;

    // Registers ITransferData* for queued connections; any thread, any number of times.
    static void registerMetaTypes();
};

Q_DECLARE_METATYPE(ITransferData *)
