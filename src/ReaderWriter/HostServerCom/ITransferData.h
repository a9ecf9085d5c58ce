#pragma once

#include "EventsAndMessages/IGuardedEmit.h"

#include <QByteArray>
#include <QMetaType>

// A reply of a hosting-server protocol, handed to its consumers by pointer
// under the guarded-emit count: every receiving slot releases its hold with
// IGuardedEmit::deleteEvent on every path.
class ITransferData : public IGuardedEmit
{
public:
    enum _DataType_
    {
        eHostServer = 0,
        eWebDAVServer = 1
    };
    typedef _DataType_ EDataType;

    ITransferData() = default;
    ITransferData(const ITransferData &other) = default;
    ~ITransferData() override;

    virtual EDataType getType() const = 0;

    // What a download reads of a reply, whichever protocol gave it: the body, and the
    // object's total length as decimal text (empty when the reply names none). Both are
    // the server's word and are checked by whoever reads them.
    virtual QByteArray getReplyBody() const { return QByteArray(); }
    virtual QByteArray getReplyLength() const { return QByteArray(); }

    // Registers ITransferData* for queued connections; any thread, any number of times.
    static void registerMetaTypes();
};

Q_DECLARE_METATYPE(ITransferData *)
