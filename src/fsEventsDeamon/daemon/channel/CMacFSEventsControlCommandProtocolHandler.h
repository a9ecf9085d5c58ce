#pragma once

#include "QV2Interfaces/IFSEventControlCommandProducer.h"
#include "fsEventsDeamon/daemon/channel/CXmlProtocolHandler.h"

class CFSEventControlCommand;

namespace Daemon {

// The daemon's side of "macfscontrolcommand": each request becomes a control command that the
// daemon object carries out before the reply is written; a request that is not well formed, or a
// command the daemon refused, is answered with the error document. The roots a channel adds are
// bound to it and go when it ends.
class CMacFSEventsControlCommandProtocolHandler : public CXmlProtocolHandler,
                                                  public IFSEventControlCommandProducer
{
    Q_OBJECT

public:
    Q_INVOKABLE CMacFSEventsControlCommandProtocolHandler(const CChannelConfig *channelConfig,
        const CApiConfig *portConfig, CChannelServer *peer, QObject *parent);

    QObject *getIFSEventControlCommandProducer() const override;
    bool initialize() override;
    bool finalize() override;
    void process(const QByteArray &in, QByteArray &out) override;
    void process(QByteArray &out) override;

    Q_INVOKABLE bool addwatcher(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool removewatcher(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool startwatching(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool stopwatching(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool shutdown(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);

    bool readControlCommand(QXmlStreamReader &reader, CFSEventControlCommand &command, const QString *method);

signals:
    void controlCommand(CFSEventControlCommand *command);

private:
    bool handle(QXmlStreamReader *xmlIn, const QString *method, bool needsPath);

    const quint64 m_ChannelKey;
};

} // namespace Daemon
