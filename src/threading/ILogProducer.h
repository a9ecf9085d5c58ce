#pragma once

class QObject;

// A source of log messages that the socket API can offer to its clients.
// The implementer names the object whose log-message signal a consumer
// connects to; the base has none.
class ILogProducer
{
public:
    virtual ~ILogProducer() { }

    virtual QObject *getILogProducer() const { return nullptr; }
};
