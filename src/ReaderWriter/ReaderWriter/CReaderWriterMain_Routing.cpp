// Where the events that reach the reader-writer main go: local ones wake the message builder,
// received ones go by class to the synchroniser or the core, history copies to the supervisor,
// and the stored incoming events are fed again.
#include "CReaderWriterMain.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/EventKinds.h"
#include "QV2Interfaces/IEventConsumer.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBEventInEntry.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

CReaderWriterMain::ERoute CReaderWriterMain::routeForClass(quint32 classTypeID)
{
    // File and folder events, the marker, version events and the local results of downloads,
    // restores and deletes go to the synchroniser, member and space events to the core: each
    // kind's route is its row in EventKindTable.h.
    if (classTypeID > 0xFF)
        return eRouteNone;
    switch (EventKinds::route(static_cast<unsigned char>(classTypeID))) {
    case EventKinds::ERoute::eSynchroniser:
        return eRouteSynchroniser;
    case EventKinds::ERoute::eCore:
        return eRouteCore;
    case EventKinds::ERoute::eNone:
        return eRouteNone;
    }
    return eRouteNone;
}

void CReaderWriterMain::onNewEvent(AEvent *event)
{
    // Served while a shut-down waits for a worker (which holds the state lock): the event is
    // released; what it reports stays stored and leaves with the next start.
    if (m_InWorkerWait) {
        IGuardedEmit::deleteEvent(event);
        return;
    }
    QMutexLocker locker(&m_StateMutex);
    if (!event)
        return;
    int components = 0;
    {
        QMutexLocker componentLocker(&m_ComponentMutex);
        components = m_InitializedComponents.size();
    }
    if (components == 4)
        CGuardedHandOver::emitCopy(this, &CReaderWriterMain::internalEvent, event);
    else
        QV_LOG_DEBUG << "RW not ready" << components;
    IGuardedEmit::deleteEvent(event);
}

void CReaderWriterMain::onLoadedNewEvent(AEvent *event)
{
    if (!event)
        return;
    QMutexLocker locker(&m_ComponentMutex);
    const quint32 classTypeID = event->getClassTypeID();
    switch (routeForClass(classTypeID)) {
    case eRouteSynchroniser:
        CGuardedHandOver::emitCopy(this, &CReaderWriterMain::newEvent, event);
        break;
    case eRouteCore:
        CGuardedHandOver::emitCopy(this, &CReaderWriterMain::newUserEvent, event);
        break;
    case eRouteNone:
        QV_LOG_CRITICAL << "unknown eventtype:" << classTypeID;
        break;
    }
    IGuardedEmit::deleteEvent(event);
}

void CReaderWriterMain::onNewEventForHistory(AEvent *event)
{
    if (!event)
        return;
    CGuardedHandOver::emitCopy(this, &CReaderWriterMain::doNewEventForHistory, event);
    IGuardedEmit::deleteEvent(event);
}

void CReaderWriterMain::onContentTakenIn()
{
    QMutexLocker locker(&m_ComponentMutex);
    emit doContentTakenIn();
}

void CReaderWriterMain::onActivateSpace(quint32 spaceID)
{
    QV_LOG_DEBUG << "from syncronizer sending activation" << spaceID;
    QMutexLocker locker(&m_ComponentMutex);
    emit doActivateSpace(spaceID);
}

AEvent *CReaderWriterMain::eventOfRow(
    const CDBEventInEntry &row, const ASerializeFactory &factory, bool setEventID)
{
    ISerializable *object = nullptr;
    // Bytes that cannot be read are refused for this row alone: the row stays stored, and the
    // rows after it are not held up by it.
    const bool read = qvExceptionGuard(__FUNCTION__, "read incoming event", " Unkown exception.",
        [&] { object = factory.readFromByteArray(row.getEvent()); });
    if (!read) {
        // Each feed of the space meets the row again: its line is told once a while.
        QString heldBack;
        if (m_RepeatedLines.admit(
                QStringLiteral("unreadable row:%1:%2").arg(row.getSpaceID()).arg(row.getID()), &heldBack))
            QV_LOG_WARNING << "incoming row" << row.getID() << "of space" << row.getSpaceID()
                           << "cannot be read; left stored" << heldBack;
        return nullptr;
    }
    if (!object) {
        // A stored null object holds nothing to route.
        dataBase()->deleteEventIn(row.getSpaceID(), row.getID());
        return nullptr;
    }
    AEvent *event = dynamic_cast<AEvent *>(object);
    if (!event) {
        // Stored data of the wrong kind is no event: it is refused, not routed.
        QV_LOG_WARNING << "incoming row" << row.getID() << "of space" << row.getSpaceID() << "holds no event";
        ASerializeFactory::discard(object);
        dataBase()->deleteEventIn(row.getSpaceID(), row.getID());
        return nullptr;
    }
    event->setSpaceID(row.getSpaceID());
    if (setEventID)
        event->setEventID(row.getID());
    return event;
}

void CReaderWriterMain::onProcceedOldEventIns(const quint32 spaceID)
{
    QV_LOG_DEBUG << "feeding the stored incoming events of space" << spaceID << "again";
    QList<CDBEventInEntry> rows;
    // A database that is away fails the read (logged as a warning: the feed is asked for again);
    // nothing of the rows went out then.
    const bool read = qvExceptionGuardLevelled(
        __FUNCTION__, "onProcceedOldEventIns", " Unkown exception.",
        [&] {
            if (spaceID == 0)
                dataBase()->getAllEventsInList(rows);
            else
                dataBase()->getAllEventsInListBySpaceID(spaceID, rows);
        },
        [](const CException *) {}, CDBConnection::isRetryableError);
    if (!read) {
        emit doStoredEventsFeedFailed(spaceID);
        return;
    }
    qvExceptionGuard(__FUNCTION__, "onProcceedOldEventIns", " Unkown exception.", [&] {
        const ASerializeFactory factory;
        for (const CDBEventInEntry &row : qAsConst(rows)) {
            // The row stays in the table; the synchroniser passes over event ids it holds.
            if (AEvent *event = eventOfRow(row, factory, true))
                onLoadedNewEvent(event);
        }
    });
}

bool CReaderWriterMain::registerEventConsumer(IEventConsumer *consumer)
{
    if (!consumer)
        return false;
    const bool result = bool(
        connect(this, SIGNAL(newEvent(AEvent *)), consumer->getIEventConsumer(), SLOT(onNewEvent(AEvent *))));
    if (!result)
        qvThrowAssert("result", __FILE__, __LINE__);
    return true;
}

bool CReaderWriterMain::unregisterEventConsumer(IEventConsumer *consumer)
{
    if (!consumer)
        return false;
    disconnect(this, SIGNAL(newEvent(AEvent *)), consumer->getIEventConsumer(), SLOT(onNewEvent(AEvent *)));
    return true;
}
