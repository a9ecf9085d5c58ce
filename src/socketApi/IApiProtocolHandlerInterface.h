#pragma once

#include <QByteArray>

// How a channel processor drives the protocol handler of its channel: a request that wants a
// reply (server side), the next packet to send, and a packet that arrived on its own (client side).
class IApiProtocolHandlerInterface
{
public:
    virtual ~IApiProtocolHandlerInterface() { }
    virtual void process(const QByteArray &in, QByteArray &out) = 0;
    virtual void process(QByteArray &out) = 0;
    virtual void process(const QByteArray &in) = 0;
    virtual bool initialize() = 0;
    virtual bool finalize() = 0;
    virtual void connectedToServer() = 0;
    virtual IApiProtocolHandlerInterface *getIApiProtocolHandler() const { return nullptr; }
};
