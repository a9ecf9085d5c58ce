#include "CGUIRefreshCycle.h"

#include "core/CGUIFileEventBuffer.h"
#include "threading/QVAssert.h"

CGUIRefreshCycle::CGUIRefreshCycle(CGUIFileEventBuffer *buffer, QObject *parent)
    : QObject(parent)
    , m_Buffer(buffer)
    , m_Thread(new CGUIFileEventBufferThread(this))
{
    m_Timer.setInterval(cIntervalMs);
    if (!connect(&m_Timer, &QTimer::timeout, this, &CGUIRefreshCycle::onTick))
        qvThrowAssert("connectResult", __FILE__, __LINE__);
}

CGUIRefreshCycle::~CGUIRefreshCycle()
{
    stop();
}

void CGUIRefreshCycle::connectBuffer()
{
    if (m_Connected || !m_Buffer)
        return;
    // Queued both ways: the flush runs in the buffer's thread, its report in ours.
    const bool ok = connect(this, &CGUIRefreshCycle::doBufferRefresh, m_Buffer,
                        &CGUIFileEventBuffer::onProceedeUpdate, Qt::QueuedConnection)
        && connect(m_Buffer, &CGUIFileEventBuffer::doUpdateFinished, this,
            &CGUIRefreshCycle::onGuiBufferFinished, Qt::QueuedConnection);
    if (!ok)
        qvThrowAssert("connectResult", __FILE__, __LINE__);
    m_Connected = true;
}

bool CGUIRefreshCycle::start()
{
    connectBuffer();
    if (!m_Buffer || m_Buffer->parent())
        return false;
    if (!m_Thread->isRunning() && !m_Thread->startThread(m_Buffer))
        return false;
    m_Timer.start();
    return true;
}

void CGUIRefreshCycle::stop()
{
    m_Timer.stop();
    if (m_Thread->isRunning() || m_Thread->isStartingUp())
        m_Thread->exitThread(0, 1000, true);
}

void CGUIRefreshCycle::onTick()
{
    if (m_Waiting && ++m_Missed < cMaxMissedTicks)
        return;
    m_Waiting = true;
    m_Missed = 0;
    emit doBufferRefresh();
}

void CGUIRefreshCycle::onGuiBufferFinished()
{
    m_Waiting = false;
    m_Missed = 0;
}
