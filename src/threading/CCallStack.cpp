/*
 * Records the raw return addresses when constructed and resolves them to symbol names only when
 * the text is asked for, which keeps the capture cheap.
 */
#include "CCallStack.h"

#include "CBasicThread.h"

#include <QDebug>
#include <cstdlib>
#include <execinfo.h>

CCallStack::CCallStack()
{
    m_Count = ::backtrace(m_Frames, cMaxFrames);
    if (m_Count < 0)
        m_Count = 0;
}

QStringList CCallStack::getStack() const
{
    QStringList lines;
    if (m_Count <= 0)
        return lines;
    char **symbols = ::backtrace_symbols(const_cast<void *const *>(m_Frames), m_Count);
    for (int i = 0; i < m_Count; ++i) {
        // backtrace_symbols returns null when it cannot allocate; the frames are then still listed
        // by number, with an empty description.
        const QString description = symbols ? QString::fromLatin1(symbols[i]) : QString();
        lines << QStringLiteral("[bt] %1 %2").arg(i, 3, 10, QLatin1Char(' ')).arg(description);
    }
    // The pointer array and its strings are one block, so this single free releases both, after
    // the strings were copied into the lines.
    std::free(symbols);
    return lines;
}

QString CCallStack::toString() const
{
    return QStringLiteral("Callstack for \"%1\"(%2):\n%3")
        .arg(QString::fromLatin1(CBasicThread::getCurrentThreadName()))
        .arg(CBasicThread::getCurrentThreadId())
        .arg(getStack().join(QLatin1Char('\n')));
}

std::ostream &operator<<(std::ostream &os, const CCallStack &stack)
{
    os << stack.toString().toLocal8Bit().constData();
    return os;
}

QDebug operator<<(QDebug dbg, const CCallStack &stack)
{
    dbg.quote() << stack.toString();
    // space() would write another blank; only switch separation back on.
    dbg.setAutoInsertSpaces(true);
    return dbg;
}
