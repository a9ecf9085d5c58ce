#pragma once

#include <QtGlobal>

// The pause before something that ended on its own (a listener, a channel to the daemon) is
// started again: it doubles from cFirstPauseMs while it keeps failing, up to cLastPauseMs, so that
// a broken interface never turns into a busy loop; after a run of at least cHealthyRunMs the pauses
// start afresh.
class CRestartBackOff
{
public:
    static constexpr int cFirstPauseMs = 100;
    static constexpr int cLastPauseMs = 30000;
    static constexpr qint64 cHealthyRunMs = 10000;

    // The pause after a run of `ranForMs` (negative when its length is unknown) ended.
    int pauseAfterRun(qint64 ranForMs)
    {
        if (ranForMs >= cHealthyRunMs)
            m_NextPauseMs = cFirstPauseMs;
        const int pause = m_NextPauseMs;
        m_NextPauseMs = qMin(m_NextPauseMs * 2, cLastPauseMs);
        return pause;
    }

private:
    int m_NextPauseMs = cFirstPauseMs;
};
