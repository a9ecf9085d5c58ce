/*
 * Counts the holds on an object handed to several receivers: the creator has the first,
 * onEmitting() adds one per receiver, and deleteEvent() gives one back and deletes the object with
 * the last.
 */
#include "IGuardedEmit.h"

#include "threading/QVAssert.h"

IGuardedEmit::IGuardedEmit()
    : m_connectionCount(1)
{
}

// A copy has its own single hold, whatever the count of its source.
IGuardedEmit::IGuardedEmit(const IGuardedEmit &)
    : m_connectionCount(1)
{
}

IGuardedEmit::~IGuardedEmit()
{
    if (m_connectionCount.loadAcquire() != 0)
        qvCoreDump("!m_connectionCount", __FILE__, __LINE__);
}

IGuardedEmit *IGuardedEmit::onEmitting(int receivers)
{
    m_connectionCount.fetchAndAddOrdered(receivers);
    return this;
}

void IGuardedEmit::deleteEvent(IGuardedEmit *object)
{
    if (!object)
        return;
    // deref() answers false exactly for the release that reaches 0.
    if (!object->m_connectionCount.deref())
        delete object;
}
