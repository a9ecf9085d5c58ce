#pragma once

#include <QByteArray>

// One byte transformation of a channel's filter chain: `filter` on the way out, `defilter`
// on the way back. Filters hold no state, so one object serves every chain of the process.
class IChannelFilterInterface
{
public:
    enum _ChannelFilterType_
    {
        eNullFilter = 0,
        eBase64Filter = 2
    };
    typedef int TChannelFilterType;

    virtual ~IChannelFilterInterface() { }
    virtual TChannelFilterType getType() const { return eNullFilter; }
    virtual QByteArray filter(const QByteArray &data) const = 0;
    virtual QByteArray defilter(const QByteArray &data) const = 0;
    virtual const IChannelFilterInterface *getIChannelFilter() const { return nullptr; }
};
