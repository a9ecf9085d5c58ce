#pragma once

#include <QObject>
#include <QTimer>

class CGUIFileEventBuffer;
class CGUIFileEventBufferThread;

// The GUI's refresh rhythm over the GUI event buffer. Every interval the buffer is asked for one
// batch (doBufferRefresh); the next batch is asked for only once the buffer has reported the
// previous one finished, so batches never pile up in the GUI thread's queue and two flushes never
// overlap. Should a report never come (the buffer's thread stalled or was ended), the rhythm does
// not stop for good: after cMaxMissedTicks intervals without it the next batch is asked for
// anyway. Nothing here blocks: the buffer runs in its own thread and every connection is queued.
class CGUIRefreshCycle : public QObject
{
    Q_OBJECT

public:
    static constexpr int cIntervalMs = 1500;
    static constexpr int cMaxMissedTicks = 10;

    explicit CGUIRefreshCycle(CGUIFileEventBuffer *buffer, QObject *parent = nullptr);
    ~CGUIRefreshCycle() override;

    // Runs the buffer in its own thread and starts the timer; false when the thread did not start.
    bool start();
    // Stops the timer and the thread (the buffer comes back to this thread).
    void stop();
    // The rhythm without the timer: the caller drives it through onTick (tests, a fake clock).
    // The buffer then stays in the caller's thread unless start() is called.
    void connectBuffer();

    bool isWaitingForReport() const { return m_Waiting; }
    int missedTicks() const { return m_Missed; }
    QTimer &timer() { return m_Timer; }

public slots:
    // One interval has passed.
    void onTick();
    // The buffer reported its flush finished.
    void onGuiBufferFinished();

signals:
    void doBufferRefresh();

private:
    CGUIFileEventBuffer *m_Buffer;
    CGUIFileEventBufferThread *m_Thread;
    QTimer m_Timer;
    bool m_Connected = false;
    bool m_Waiting = false;
    int m_Missed = 0;
};
