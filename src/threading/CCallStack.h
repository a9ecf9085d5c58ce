#pragma once

#include <QStringList>
#include <ostream>

class QDebug;

// A captured call stack: at most 63 return addresses, innermost first.
class CCallStack
{
public:
    enum
    {
        cMaxFrames = 63
    };

    CCallStack();

    QStringList getStack() const;
    // "Callstack for "<thread name>"(<thread number>):\n[bt] ..." of the calling thread.
    QString toString() const;
    int getCount() const { return m_Count; }

private:
    void *m_Frames[cMaxFrames];
    qint32 m_Count;
};

std::ostream &operator<<(std::ostream &os, const CCallStack &stack);
QDebug operator<<(QDebug dbg, const CCallStack &stack);
