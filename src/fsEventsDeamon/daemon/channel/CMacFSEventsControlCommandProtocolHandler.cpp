/*
 * Runs the control channel on top of CXmlProtocolHandler: the base class parses a request and
 * calls the method here that bears its name, and each of those methods passes through handle().
 * That builds a command, checks it, emits it to the daemon object and turns a refusal into the
 * error reply. The channel key ties the steps together: it is bound to the peer's process in
 * initialize(), marks the commands sent from here, and is released in finalize().
 */
#include "fsEventsDeamon/daemon/channel/CMacFSEventsControlCommandProtocolHandler.h"

#include "fsEventsDeamon/daemon/channel/CApiProcessor.h"
#include "fsEventsDeamon/daemon/channel/CChannelServer.h"

#include "EventsAndMessages/CFSEventControlCommand.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "fsEventsDeamon/daemon/CFSEventsDeamon.h"
#include "threading/LogMessageTemplate.h"

namespace Daemon {

// The module name given to the base is the element name that each request on this channel must
// carry below the root. The key is taken once and is const, so adding, refusing and releasing
// roots all refer to the same channel.
CMacFSEventsControlCommandProtocolHandler::CMacFSEventsControlCommandProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, CChannelServer *peer, QObject *parent)
    : CXmlProtocolHandler(QStringLiteral("macfscontrolcommand"), channelConfig, portConfig, peer, parent)
    , m_ChannelKey(CFSEventsDeamon::newChannelKey())
{
}

namespace {
// A command the daemon refused (a root it will not watch for this channel and space).
const int cCodeRefused = 43;
} // namespace

QObject *CMacFSEventsControlCommandProtocolHandler::getIFSEventControlCommandProducer() const
{
    // The handler is its own producer. The interface method is const but hands out a mutable
    // QObject, hence the cast.
    return const_cast<CMacFSEventsControlCommandProtocolHandler *>(this);
}

bool CMacFSEventsControlCommandProtocolHandler::initialize()
{
    QV_LOG_DEBUG << "initialize";
    CFSEventsDeamon *daemon = CSingleton<CFSEventsDeamon>::instance();
    const bool registered = daemon->registerFSEventControlCommandProducer(this);
    // The roots this channel adds are its program's: their notifications go to that program only.
    const auto *processor = qobject_cast<const CApiProcessor *>(parent());
    // Without a CApiProcessor as parent, or without a peer, the process is recorded as -1.
    daemon->setChannelProcess(
        m_ChannelKey, processor && m_Peer ? m_Peer->peerProcess(processor->channelID()) : qint64(-1));
    // The base call stands on the left of && so that it runs even when the registration failed;
    // the result is still false then. finalize() uses the same order.
    return CXmlProtocolHandler::initialize() && registered;
}

bool CMacFSEventsControlCommandProtocolHandler::finalize()
{
    CFSEventsDeamon *daemon = CSingleton<CFSEventsDeamon>::instance();
    // The result is only kept for the return value: a failed unregistration does not stop the
    // channel's roots from being released.
    const bool unregistered = daemon->unregisterFSEventControlCommandProducer(this);
    // The roots this channel added are its own: they go with it.
    daemon->releaseChannel(m_ChannelKey);
    return CXmlProtocolHandler::finalize() && unregistered;
}

void CMacFSEventsControlCommandProtocolHandler::process(const QByteArray &in, QByteArray &out)
{
    // The result is dropped because a failure is already told to the client by the error document
    // in `out`; the `error` signal is not emitted, so a refused command does not end the channel.
    invokeCommandHandler(in, out, 0, true);
}

// Nothing in this handler emits dataAvailable, so there is no packet to hand over and `out` stays
// as it was.
void CMacFSEventsControlCommandProtocolHandler::process(QByteArray &) { }

// Fills the command from the method name and the attributes of the current element, so the reader
// must still stand on the request element. It returns true even for missing attributes; handle()
// judges them.
bool CMacFSEventsControlCommandProtocolHandler::readControlCommand(
    QXmlStreamReader &reader, CFSEventControlCommand &command, const QString *method)
{
    command.type = CFSEventControlCommand::eInvalid;
    if (method) {
        // The type doubles as the index into the string table, so both must keep the same order.
        // The comparison ignores case because `method` keeps the case the client wrote. Without a
        // match the type stays eInvalid.
        for (int type = CFSEventControlCommand::eAddWatcher;
             type < CFSEventControlCommand::cControlCommandTypeCount; ++type) {
            if (method->compare(QLatin1String(CFSEventControlCommand::cControlCommandTypeStrings[type]),
                    Qt::CaseInsensitive)
                == 0) {
                command.type = CFSEventControlCommand::TControlCommandType(type);
                break;
            }
        }
    }
    QVariant spaceId;
    // Read with reporting off: a missing or unparsable id becomes 0 here, and handle() answers
    // that with its own message.
    command.spaceId = assertAttribute(reader, QStringLiteral("spaceId"), QVariant::UInt, spaceId, false)
        ? spaceId.toUInt()
        : 0;
    QVariant value;
    command.value = assertAttribute(reader, QStringLiteral("value"), QVariant::String, value, false)
        ? QVariant(value.toString())
        : QVariant();
    QV_LOG_DEBUG << logPrefix() << "new command rev:" << command.toString();
    return true;
}

// Returning true lets the base finish a reply with an empty body; returning false makes it send
// the error document stored by xmlError(). The command is on the heap and each way out releases it
// through deleteEvent().
bool CMacFSEventsControlCommandProtocolHandler::handle(
    QXmlStreamReader *xmlIn, const QString *method, bool needsPath)
{
    auto *command = new CFSEventControlCommand();
    readControlCommand(*xmlIn, *command, method);
    // 0 stands for "no id", so a client that really sends spaceId="0" is refused as well.
    if (command->spaceId == 0) {
        xmlError(*xmlIn, QStringLiteral("spaceID required"), 42, method ? *method : QString());
        IGuardedEmit::deleteEvent(command);
        return false;
    }
    if (needsPath && command->value.isNull()) {
        xmlError(*xmlIn, QStringLiteral("path required"), 42, method ? *method : QString());
        IGuardedEmit::deleteEvent(command);
        return false;
    }
    // The daemon carries the command out during the emission, in this thread; what it refused
    // is answered as refused, so that the program can scan that space instead.
    CFSEventsDeamon *daemon = CSingleton<CFSEventsDeamon>::instance();
    // The begin and end calls must enclose the emission with no return in between: the first names
    // the channel the command comes from, the second collects the refusal text, which is empty
    // when the command was accepted.
    daemon->beginCommandFrom(m_ChannelKey);
    CGuardedHandOver::emitCopy(this, &CMacFSEventsControlCommandProtocolHandler::controlCommand, command);
    const QString refusal = daemon->endCommandFrom();
    IGuardedEmit::deleteEvent(command);
    if (!refusal.isEmpty()) {
        xmlError(
            *xmlIn, QStringLiteral("watch refused: ") + refusal, cCodeRefused, method ? *method : QString());
        return false;
    }
    return true;
}

// The one command that cannot do without a `value`: with spaceId="7" and no value it is answered
// with "path required", code 42.
bool CMacFSEventsControlCommandProtocolHandler::addwatcher(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *, const QString *method)
{
    return handle(xmlIn, method, true);
}

bool CMacFSEventsControlCommandProtocolHandler::removewatcher(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *, const QString *method)
{
    return handle(xmlIn, method, false);
}

bool CMacFSEventsControlCommandProtocolHandler::startwatching(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *, const QString *method)
{
    return handle(xmlIn, method, false);
}

bool CMacFSEventsControlCommandProtocolHandler::stopwatching(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *, const QString *method)
{
    return handle(xmlIn, method, false);
}

// Like the other commands it passes through handle(), so even this request needs a spaceId other
// than 0.
bool CMacFSEventsControlCommandProtocolHandler::shutdown(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *, const QString *method)
{
    return handle(xmlIn, method, false);
}

} // namespace Daemon
