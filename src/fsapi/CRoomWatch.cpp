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

void CRoomWatch::setLookSteps(int firstMs, int lastMs)
{
    m_FirstMs = qMax(1, firstMs);
    m_LastMs = qMax(m_FirstMs, lastMs);
    m_StepMs = m_FirstMs;
}

void CRoomWatch::watch()
{
    if (m_Watching)
        return;
    m_Watching = true;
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
}

void CRoomWatch::arm()
{
    m_Timer.start(m_StepMs);
    m_StepMs = qMin(m_LastMs, m_StepMs * 2);
}

void CRoomWatch::onLook()
{
    if (!m_Watching)
        return;
    QString path;
    qint64 needed = 1;
    // Not full any more: another caller of the road wrote.
    const bool full = CDiskFull::instance()->fullAt(m_Road, path, needed);
    const bool room = !full || path.isEmpty() || !CDiskFull::lacksRoomFor(path, needed);
    emit doLooked(room);
    if (room) {
        QV_LOG_DEBUG << "room again for the" << CDiskFull::roadName(m_Road) << "at" << path;
        roomIsThere();
        return;
    }
    arm();
}

void CRoomWatch::onRoomNoticed()
{
    if (m_Watching)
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
