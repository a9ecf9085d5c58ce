#include "IGuardedEmit.h"

#include "threading/QVAssert.h"

namespace {

// Objects alive in the whole program (tests check that every hand-over was released).
QAtomicInt s_LiveObjects(0);

} // namespace

IGuardedEmit::IGuardedEmit()
    : m_connectionCount(1)
{
    s_LiveObjects.ref();
}

IGuardedEmit::IGuardedEmit(const IGuardedEmit &)
    : m_connectionCount(1)
{
    s_LiveObjects.ref();
}

IGuardedEmit::~IGuardedEmit()
{
    if (m_connectionCount.loadAcquire() != 0)
        qvCoreDump("!m_connectionCount", __FILE__, __LINE__);
    s_LiveObjects.deref();
}

int IGuardedEmit::liveObjects()
{
    return s_LiveObjects.loadAcquire();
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
