#include "CRoomWatch.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QMetaObject>

CRoomWatch::CRoomWatch(CDiskFull::ERoad road, QObject *parent)
    : QObject(parent)
    , m_Road(road)
    , m_Timer(this)
{
    m_Timer.setSingleShot(true);
    const bool connected = connect(&m_Timer, &QTimer::timeout, this, &CRoomWatch::onLook)
        && connect(CDiskFull::instance(), &CDiskFull::doRoomNoticed, this, &CRoomWatch::onRoomNoticed);
    QV_THROW_ASSERT(connected);
}

void CRoomWatch::setLookSteps(int firstMs, int lastMs, int longestMs)
{
    m_FirstMs = qMax(1, firstMs);
    m_LastMs = qMax(m_FirstMs, lastMs);
    m_LongestMs = qMax(m_LastMs, longestMs);
    m_CapMs = m_LastMs;
    m_StepMs = m_FirstMs;
    m_RoomSeen = false;
}

void CRoomWatch::watch()
{
    if (m_Watching)
        return;
    m_Watching = true;
    if (m_RoomSeen) {
        // The room the last look saw did not hold (what the look cannot see, or another writer
        // took it): each such try waits longer, up to a bound, until the road writes again.
        m_RoomSeen = false;
        m_CapMs = int(qMin<qint64>(m_LongestMs, qint64(m_CapMs) * 2));
        m_StepMs = qMax(m_StepMs, m_CapMs);
    }
    if (!CDiskFull::instance()->isFull(m_Road)) {
        // Room came between the failure and this call: no look needed, but never a try in the
        // caller's own call.
        QMetaObject::invokeMethod(this, &CRoomWatch::roomIsThere, Qt::QueuedConnection);
        return;
    }
    arm();
}

void CRoomWatch::stop()
{
    m_Watching = false;
    m_Timer.stop();
    m_StepMs = m_FirstMs;
    m_CapMs = m_LastMs;
    m_RoomSeen = false;
}

void CRoomWatch::arm()
{
    m_Timer.start(m_StepMs);
    m_StepMs = int(qMin<qint64>(m_CapMs, qint64(m_StepMs) * 2));
}

bool CRoomWatch::look(bool &full)
{
    CDiskFull *disk = CDiskFull::instance();
    const QList<CDiskFull::SPlace> places = disk->fullPlaces(m_Road);
    // Not full any more: another caller of the road wrote.
    full = !places.isEmpty();
    bool waiting = false;
    bool room = false;
    for (const CDiskFull::SPlace &place : places) {
        // Room seen there already: its held work went on, and what still fails there says anew
        // what it wants. Only the places still waiting are looked at.
        if (place.roomSeen)
            continue;
        waiting = true;
        // Room as the cause that failed counts it: blocks, inodes, or a write the file system
        // refuses although its counts show room (a quota). Each file system for itself.
        const bool here = place.path.isEmpty() || CDiskFull::hasRoomAgain(place.path, place.needed);
        disk->noteLooked(m_Road, place.device, here);
        QV_LOG_DEBUG << (here ? "room again for the" : "no room yet for the") << CDiskFull::roadName(m_Road)
                     << "at" << place.path << "for" << place.needed << "bytes";
        room = room || here;
    }
    return room || !waiting;
}

void CRoomWatch::onLook()
{
    if (!m_Watching)
        return;
    bool full = false;
    const bool room = look(full);
    emit doLooked(room);
    if (room) {
        // Before doRoom: its receiver may try, fail and watch again at once.
        m_RoomSeen = full;
        roomIsThere();
        return;
    }
    arm();
}

void CRoomWatch::keepWatching()
{
    if (m_Watching)
        return;
    m_RoomSeen = false;
    m_Watching = true;
    arm();
}

void CRoomWatch::onRoomNoticed()
{
    if (!m_Watching)
        return;
    // A road wrote: a change a timed look did not have to wait for. Only room where this road
    // waits ends the wait: a write into another file system is none.
    bool full = false;
    if (!look(full))
        return;
    m_RoomSeen = false;
    roomIsThere();
}

void CRoomWatch::roomIsThere()
{
    if (!m_Watching)
        return;
    m_Watching = false;
    m_Timer.stop();
    emit doRoom();
}
