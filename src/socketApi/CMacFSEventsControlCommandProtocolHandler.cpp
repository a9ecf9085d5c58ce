/*
 * Carries the watchers' control commands to the events daemon as XML requests and reads its
 * answers. onControlCommand builds a request and queues it, the queue's signal is passed on as
 * dataAvailable, and process(out) takes one packet and notes it in m_Sent; process(in) then pairs
 * an answer with the oldest note. A full queue or a refused watch leads through askForRescan to a
 * rescan notification. In the other direction, process(in, out) and receive turn requests back
 * into commands. The queue's signals must be connected before the handler attaches, and it must
 * detach before the queue and m_Sent are emptied.
 */
#include "socketApi/CMacFSEventsControlCommandProtocolHandler.h"

#include "CByteArrayScheduler.h"
#include "EventsAndMessages/CFSEventControlCommand.h"
#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/CWatchReleases.h"
#include "QV2Interfaces/IApiHandlerRegistry.h"
#include "QV2Interfaces/IWatcherControl.h"
#include "ipcChannel/CApiConfig.h"
#include "ipcChannel/CXmlEnvelope.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

namespace {

// Requests are written, read back in noteSent, dispatched and their answers recognised under this
// one name, so both ends of the channel depend on it.
const char cControlModule[] = "macfscontrolcommand";
// Both refusals in receive carry this code; the message text tells a missing space from a missing
// path.
const int cCodeRequired = 42;

bool attachToWatchDog(CMacFSEventsControlCommandProtocolHandler *handler)
{
    IApiHandlerRegistry *registry = IApiHandlerRegistry::current();
    if (!registry)
        return false;
    // The two results are kept apart and joined at the end, so a failed first registration does
    // not skip the second.
    const bool consumer = registry->registerFSEventControlCommandConsumer(handler);
    // A new producer makes the watchers announce every watched folder again.
    const bool producer = registry->registerNotificationProducer(handler);
    return consumer && producer;
}

bool detachFromWatchDog(CMacFSEventsControlCommandProtocolHandler *handler)
{
    IApiHandlerRegistry *registry = IApiHandlerRegistry::current();
    if (!registry)
        return false;
    // Both registrations are undone even if the first call fails; joining the calls themselves
    // with && would skip the second.
    const bool consumer = registry->unregisterFSEventControlCommandConsumer(handler);
    const bool producer = registry->unregisterNotificationProducer(handler);
    return consumer && producer;
}

void resendFromWatcher()
{
    if (IWatcherControl *control = IWatcherControl::current())
        control->resendWatchList();
}

const CMacFSEventsControlCommandProtocolHandler::TSupervisorLink cWatchDogLink {
    &attachToWatchDog, &detachFromWatchDog, &resendFromWatcher};
// Shared by every handler in the process and read anew at each attach, detach and resend. Changing
// it while a handler is registered would send the detach through another link than the attach.
const CMacFSEventsControlCommandProtocolHandler::TSupervisorLink *s_Link = &cWatchDogLink;

// Has to stay in lower case: noteSent lowers the names it is compared with.
const char cRemoveWatcher[] = "removewatcher";

// The type is used as an index without a check, so the caller must pass a known one, as requestFor
// does. The type string also must not be empty. A string "AddWatcher", for example, gives
// "addWatcher-request".
QString requestName(int type)
{
    QString name = QString::fromLatin1(CFSEventControlCommand::cControlCommandTypeStrings[type]);
    name[0] = name.at(0).toLower();
    return name + QStringLiteral("-request");
}

} // namespace

// Null brings the default link back. The pointer itself is kept, so the struct must live as long
// as it is set.
void CMacFSEventsControlCommandProtocolHandler::setSupervisorLink(const TSupervisorLink *link)
{
    s_Link = link ? link : &cWatchDogLink;
}

CMacFSEventsControlCommandProtocolHandler::CMacFSEventsControlCommandProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer, QObject *parent)
    : CProtocolHandler(channelConfig, portConfig, peer, parent)
    , m_SendQueue(new CByteArrayScheduler(cQueueLimit, this))
    , m_Registered(false)
    , m_ResendPending(false)
    , m_DroppedSpace(0)
    , m_DroppedRelease(false)
{
    registerInterfacePayloadMetaTypes();
}

CMacFSEventsControlCommandProtocolHandler::CMacFSEventsControlCommandProtocolHandler(
    const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer)
    : CMacFSEventsControlCommandProtocolHandler(channelConfig, portConfig, peer, nullptr)
{
}

CMacFSEventsControlCommandProtocolHandler::~CMacFSEventsControlCommandProtocolHandler()
{
    // finalize clears the flag, so this runs just for a handler that was attached and never
    // finalized, and nothing is detached twice.
    if (m_Registered) {
        s_Link->detach(this);
        // Ended without its finalize: what it was asked to send is never answered.
        CWatchReleases::shared().releaseAll();
    }
}

// The handler plays all three interface roles itself; the cast in these getters merely removes the
// const that the getter adds.
QObject *CMacFSEventsControlCommandProtocolHandler::getIFSEventControlCommandConsumer() const
{
    return const_cast<CMacFSEventsControlCommandProtocolHandler *>(this);
}

QObject *CMacFSEventsControlCommandProtocolHandler::getIFSEventControlCommandProducer() const
{
    return const_cast<CMacFSEventsControlCommandProtocolHandler *>(this);
}

QObject *CMacFSEventsControlCommandProtocolHandler::getIFSNotificationProducer() const
{
    return const_cast<CMacFSEventsControlCommandProtocolHandler *>(this);
}

int CMacFSEventsControlCommandProtocolHandler::queuedPackets() const
{
    return m_SendQueue->queueSize();
}

bool CMacFSEventsControlCommandProtocolHandler::initialize()
{
    QV_HANDLER_LOG(QtDebugMsg) << "initialize";
    // Queued, so the announcement reaches the channel from the event loop and not from within the
    // call that fills the queue.
    bool result = bool(connect(m_SendQueue, &CByteArrayScheduler::dataAvailable, this,
        &CMacFSEventsControlCommandProtocolHandler::onSendSchedulerDataAvailable, Qt::QueuedConnection));
    QV_THROW_ASSERT(result);
    // Direct, because onOverflow reads m_DroppedSpace and m_DroppedRelease, which onControlCommand
    // sets just around its shedule call. A queued slot would find them already reset to 0 and
    // false.
    result = bool(connect(m_SendQueue, &CByteArrayScheduler::overflow, this,
        &CMacFSEventsControlCommandProtocolHandler::onOverflow, Qt::DirectConnection));
    QV_THROW_ASSERT(result);
    // Comes after the connects: registering makes the watchers announce their folders, and those
    // commands may already need the queue's signals. If it fails, the base is not initialized and
    // the result is false.
    m_Registered = s_Link->attach(this);
    return m_Registered && CProtocolHandler::initialize();
}

bool CMacFSEventsControlCommandProtocolHandler::finalize()
{
    // A handler that was never attached counts as detached, so finalizing it is no error.
    const bool detached = !m_Registered || s_Link->detach(this);
    m_Registered = false;
    // With the overflow signal cut, a command that is still delivered below and finds the queue
    // full starts no rescan and no resend.
    disconnect(m_SendQueue, nullptr, this, nullptr);
    // A command the watcher posted before the detach (its last ones at a stop) is still on its
    // way: taken here it gives its share back, and its request goes with the queue below. Left
    // queued it would be dropped with the handler and never released.
    if (QThread::currentThread() == thread())
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_SendQueue->clear();
    // An answer that comes in after this finds no request and is just logged.
    m_Sent.clear();
    // The daemon drops the watches of a channel that ends: no removal need wait any more.
    CWatchReleases::shared().releaseAll();
    return detached && CProtocolHandler::finalize();
}

// Builds the document from the command alone, without touching the queue. An unknown type falls
// back to index 0, which keeps the lookup in requestName within the table.
QByteArray CMacFSEventsControlCommandProtocolHandler::requestFor(const CFSEventControlCommand &command)
{
    const int type = CFSEventControlCommand::isKnownType(command.type) ? int(command.type) : 0;
    const QString element = requestName(type);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    CXmlEnvelope::writeBeginning(writer, QString::fromLatin1(cControlModule), QString());
    writer.writeStartElement(element);
    writer.writeAttribute(QStringLiteral("spaceId"), QString::number(command.spaceId));
    // The attribute is written even for an unset value, then as an empty text; receive counts an
    // empty path as missing.
    writer.writeAttribute(
        QStringLiteral("value"), command.value.isValid() ? command.value.toString() : QString());
    writer.writeEndElement();
    CXmlEnvelope::writeEnd(writer, QString());
    return out;
}

// Takes over one share of the command and has to give it back on the way out, whether the request
// was queued or dropped.
void CMacFSEventsControlCommandProtocolHandler::onControlCommand(CFSEventControlCommand *command)
{
    if (!command) {
        QV_HANDLER_LOG(QtCriticalMsg) << "got 0";
        return;
    }
    // The overflow signal does not say which command was dropped, so these two members tell
    // onOverflow. They are valid during the shedule call and reset right after it.
    m_DroppedSpace = command->spaceId;
    m_DroppedRelease = command->type == CFSEventControlCommand::eRemoveWatcher;
    m_SendQueue->shedule(requestFor(*command));
    m_DroppedSpace = 0;
    m_DroppedRelease = false;
    QV_HANDLER_LOG(QtDebugMsg) << "new command send:" << CFSEventControlCommand::typeName(command->type)
                               << QString::number(command->spaceId) << command->value.toString();
    // Last step on purpose: the log above still reads the command, and it must not be touched once
    // the share is returned.
    IGuardedEmit::deleteEvent(command);
}

// Reports the root of the space as a rescan record, so that a scan finds what live notifications
// may have missed. The record built here is released after the hand-over, not before.
void CMacFSEventsControlCommandProtocolHandler::askForRescan(quint32 spaceId)
{
    auto *rescan = new CFSNotification();
    rescan->type = CFSJobTypes::_TFSJobType_(CFSNotification::cRescanType);
    rescan->spaceId = spaceId;
    rescan->path = QStringLiteral("/");
    rescan->name = QStringLiteral("");
    rescan->time = QDateTime::currentDateTimeUtc();
    CGuardedHandOver::emitCopy(this, &CMacFSEventsControlCommandProtocolHandler::newFSNotification, rescan);
    IGuardedEmit::deleteEvent(rescan);
}

// Runs inside onControlCommand's shedule call. A dropped removal for space 7 asks for a rescan of
// 7, ends the wait for its release and marks the resend; a dropped shut-down with space 0 just
// marks the resend.
void CMacFSEventsControlCommandProtocolHandler::onOverflow()
{
    QV_HANDLER_LOG(QtWarningMsg) << "overflow. Ignoring new Data";
    // The daemon may miss changes of that space: it is scanned, and the whole watch list goes
    // out again once the queue has room.
    if (m_DroppedSpace != 0)
        askForRescan(m_DroppedSpace);
    // A dropped request to drop a watch is never answered; the watch list sent again no longer
    // names the space.
    if (m_DroppedRelease)
        CWatchReleases::shared().released(m_DroppedSpace);
    // Sending the list at once would meet the same full queue, so process(out) does it after the
    // last packet is taken.
    m_ResendPending = true;
}

void CMacFSEventsControlCommandProtocolHandler::onSendSchedulerDataAvailable(qint64 bytes)
{
    if (bytes == 0)
        QV_HANDLER_LOG(QtDebugMsg) << "0 bytes scheduled";
    emit dataAvailable(bytes);
}

// Sends one packet per call, and the unique_ptr frees what the queue hands out. With nothing
// queued, out stays as it was.
void CMacFSEventsControlCommandProtocolHandler::process(QByteArray &out)
{
    std::unique_ptr<QByteArray> packet(m_SendQueue->getFirstData());
    if (!packet) {
        QV_HANDLER_LOG(QtWarningMsg) << "no data sheduled";
        return;
    }
    if (packet->isEmpty())
        QV_HANDLER_LOG(QtWarningMsg) << "empty packet sheduled";
    out = *packet;
    // Noted when the packet leaves and not when it is queued, so a request that was dropped or
    // cleared from the queue never waits for an answer.
    noteSent(out);
    QV_HANDLER_LOG(QtDebugMsg) << "packets to go..." << m_SendQueue->queueSize();
    // Waits for an empty queue and not just one free place, as the list can bring many commands.
    if (m_ResendPending && m_SendQueue->isEmpty()) {
        // Cleared before the call: the resent list may overflow the queue again and set the flag
        // anew, and clearing it afterwards would lose that second resend.
        m_ResendPending = false;
        s_Link->resendWatchList();
    }
}

void CMacFSEventsControlCommandProtocolHandler::noteSent(const QByteArray &request)
{
    // The daemon answers every request, in the order they came: the answers are matched to this
    // list. Our own requests, so they read back.
    QXmlStreamReader reader(request);
    QString element;
    if (!CXmlEnvelope::readBeginning(reader, QString::fromLatin1(cControlModule), element, nullptr))
        return;
    SSent sent;
    // Brings the element name to the form the answers are compared in: "addWatcher-request"
    // becomes "addwatcher".
    sent.command = element.toLower().remove(QStringLiteral("-request"));
    sent.spaceId = CXmlEnvelope::attribute(reader, QStringLiteral("spaceId")).toUInt();
    sent.value = CXmlEnvelope::attribute(reader, QStringLiteral("value"));
    m_Sent.append(sent);
    // A daemon that stopped answering must not make the list grow without end.
    while (m_Sent.size() > int(cQueueLimit)) {
        // Noting request 501 gives up request 1. If that was a removal its space is released here,
        // since otherwise its folder would go on waiting for an answer.
        const SSent lost = m_Sent.takeFirst();
        if (lost.command == QLatin1String(cRemoveWatcher))
            CWatchReleases::shared().released(lost.spaceId);
    }
}

void CMacFSEventsControlCommandProtocolHandler::process(const QByteArray &in)
{
    if (m_Sent.isEmpty()) {
        QV_HANDLER_LOG(QtWarningMsg) << "answer from the daemon to no request";
        return;
    }
    // Taken before the answer is read, so that an unreadable answer also uses up its request and
    // the later answers still meet their own.
    const SSent sent = m_Sent.takeFirst();
    // The daemon carries out a command before it answers, a refusal included: the watch is gone.
    if (sent.command == QLatin1String(cRemoveWatcher))
        CWatchReleases::shared().released(sent.spaceId);
    // An answer is the reply element in our module, or the error document: its module element
    // is "error" and carries the method, the message and the code.
    QXmlStreamReader reader(in);
    QString element;
    QString reason;
    // A readable reply element means the daemon accepted the request, and nothing more is to be
    // done.
    if (CXmlEnvelope::readBeginning(reader, QString::fromLatin1(cControlModule), element, &reason))
        return;
    // The failed read leaves the reader at the module element, whose name tells an error document
    // from anything else.
    if (reader.name().compare(QLatin1String("error"), Qt::CaseInsensitive) != 0 || reader.hasError()) {
        QV_HANDLER_LOG(QtWarningMsg) << "unreadable answer from the daemon to" << sent.command << ":"
                                     << reason;
        return;
    }
    const QString method = CXmlEnvelope::attribute(reader, QStringLiteral("method"));
    const QString message = CXmlEnvelope::attribute(reader, QStringLiteral("message"));
    const QString code = CXmlEnvelope::attribute(reader, QStringLiteral("code"));
    // The refusal names another method than the request it was paired with, so the noted space may
    // not be the one meant: it is logged and no scan is asked for. Texts from the daemon are cut
    // to a fixed length in the log.
    if (method.compare(sent.command, Qt::CaseInsensitive) != 0) {
        QV_HANDLER_LOG(QtWarningMsg) << "the daemon refused" << method.left(64) << ":" << message.left(200)
                                     << "code" << code.left(16);
        return;
    }
    // Just a refused watch on a real space costs live changes. A refused "stopwatching" for space
    // 7 ends here with a log line, while a refused "addwatcher" for 7 goes on to the rescan.
    if (sent.command != QLatin1String("addwatcher") || sent.spaceId == 0) {
        QV_HANDLER_LOG(QtWarningMsg) << "the daemon refused" << sent.command << "of space" << sent.spaceId
                                     << ":" << message.left(200) << "code" << code.left(16);
        return;
    }
    // No live changes come for that space (the system's watch limit, a folder it cannot watch):
    // what changes there is found by scans.
    QV_HANDLER_LOG(QtWarningMsg) << "the daemon refused to watch" << sent.value << "for space" << sent.spaceId
                                 << ":" << message.left(200) << "code" << code.left(16)
                                 << "- the space is scanned instead";
    askForRescan(sent.spaceId);
}

// Leaves the error document in m_ErrorBuffer, the buffer that process(in, out) passes to dispatch.
// Without a channel configuration the channel name is empty.
void CMacFSEventsControlCommandProtocolHandler::raise(
    QXmlStreamReader *reader, const QString &method, const QString &message, int code)
{
    m_ErrorBuffer = CXmlEnvelope::raise(*reader, QString::fromLatin1(cControlModule), method,
        m_ChannelConfig ? m_ChannelConfig->m_Name : QString(), message, code);
}

void CMacFSEventsControlCommandProtocolHandler::process(const QByteArray &in, QByteArray &out)
{
    out = CXmlEnvelope::dispatch(this, QString::fromLatin1(cControlModule),
        m_ChannelConfig ? m_ChannelConfig->m_Name : QString(), in, true, m_ErrorBuffer);
}

// Fills the command as far as the request allows and leaves judging it to receive, so the result
// is true even for an unknown method or a missing space.
bool CMacFSEventsControlCommandProtocolHandler::readControlCommand(
    QXmlStreamReader *reader, CFSEventControlCommand &command, const QString *method)
{
    command.type = CFSEventControlCommand::eInvalid;
    if (method) {
        // Starts at 1, so the name at index 0 is never matched; a method that fits no name leaves
        // the type eInvalid. Case is ignored, since the methods arrive in lower case here and the
        // type names need not be.
        for (int t = 1; t < CFSEventControlCommand::cControlCommandTypeCount; ++t)
            if (method->compare(
                    QLatin1String(CFSEventControlCommand::cControlCommandTypeStrings[t]), Qt::CaseInsensitive)
                == 0)
                command.type = CFSEventControlCommand::TControlCommandType(t);
    }
    bool ok = false;
    const uint space = CXmlEnvelope::attribute(*reader, QStringLiteral("spaceId")).toUInt(&ok);
    // A missing, negative or non-numeric id, such as "-1" or "abc", becomes 0, which receive takes
    // as no space.
    command.spaceId = ok ? space : 0;
    const QString value = CXmlEnvelope::attribute(*reader, QStringLiteral("value"));
    if (!value.isNull())
        command.value = value;
    QV_HANDLER_LOG(QtDebugMsg) << "new command rev:" << CFSEventControlCommand::typeName(command.type)
                               << command.spaceId;
    return true;
}

// Common path of the request methods below: read, check, then hand on or refuse. The space is
// checked first, so a request lacking both space and path is told about the space alone. An add
// request with spaceId 7 and an empty value raises "path required", emits nothing and returns
// false.
bool CMacFSEventsControlCommandProtocolHandler::receive(
    QXmlStreamReader *xmlIn, const QString *method, bool needsSpace, bool needsPath)
{
    auto *command = new CFSEventControlCommand();
    readControlCommand(xmlIn, *command, method);
    const QString name = method ? *method : QString();
    bool accepted = true;
    if (needsSpace && command->spaceId == 0) {
        raise(xmlIn, name, QStringLiteral("spaceID required"), cCodeRequired);
        accepted = false;
    } else if (needsPath && (!command->value.isValid() || command->value.toString().isEmpty())) {
        raise(xmlIn, name, QStringLiteral("path required"), cCodeRequired);
        accepted = false;
    }
    if (accepted)
        CGuardedHandOver::emitCopy(this, &CMacFSEventsControlCommandProtocolHandler::controlCommand, command);
    // Reached by accepted and refused requests alike, so the command made above is given back in
    // both cases.
    IGuardedEmit::deleteEvent(command);
    return accepted;
}

// The one request that needs a path as well as a space.
bool CMacFSEventsControlCommandProtocolHandler::addwatcher(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *, const QString *method)
{
    return receive(xmlIn, method, true, true);
}

// The space alone identifies the watch here, as in the start and stop requests below; a missing
// path is accepted.
bool CMacFSEventsControlCommandProtocolHandler::removewatcher(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *, const QString *method)
{
    return receive(xmlIn, method, true, false);
}

bool CMacFSEventsControlCommandProtocolHandler::startwatching(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *, const QString *method)
{
    return receive(xmlIn, method, true, false);
}

bool CMacFSEventsControlCommandProtocolHandler::stopwatching(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *, const QString *method)
{
    return receive(xmlIn, method, true, false);
}

bool CMacFSEventsControlCommandProtocolHandler::shutdown(
    QXmlStreamReader *xmlIn, QXmlStreamWriter *, const QString *method)
{
    // The watchers' shut-down carries space 0: it needs none.
    return receive(xmlIn, method, false, false);
}
