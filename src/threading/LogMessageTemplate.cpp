#include "LogMessageTemplate.h"

#include "CBasicThread.h"

#include <QAtomicInt>
#include <cstdlib>

namespace {

QAtomicInt s_GateLevel(4);
// Quiet scopes alive in this thread.
thread_local int t_QuietDepth = 0;

QString lastComponent(const char *file)
{
    const QString path = QString::fromLocal8Bit(file ? file : "");
    const int pos = path.lastIndexOf(QLatin1Char('/'));
    return pos < 0 ? path : path.mid(pos + 1);
}

} // namespace

namespace QVLogGate {

int level()
{
    return s_GateLevel.loadRelaxed();
}

void setLevel(int level)
{
    s_GateLevel.storeRelaxed(level);
}

bool admits(QtMsgType type)
{
    int needed = 4;
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        if (t_QuietDepth > 0)
            return false;
        needed = 4;
        break;
    case QtWarningMsg:
        if (t_QuietDepth > 0)
            return false;
        needed = 3;
        break;
    case QtCriticalMsg:
        needed = 2;
        break;
    case QtFatalMsg:
        return true; // a fatal message always ends the process
    }
    return s_GateLevel.loadRelaxed() >= needed;
}

CQuietScope::CQuietScope(bool active)
    : m_Active(active)
{
    if (m_Active)
        ++t_QuietDepth;
}

CQuietScope::~CQuietScope()
{
    if (m_Active)
        --t_QuietDepth;
}

CQuietLift::CQuietLift()
    : m_Depth(t_QuietDepth)
{
    t_QuietDepth = 0;
}

CQuietLift::~CQuietLift()
{
    t_QuietDepth = m_Depth;
}

} // namespace QVLogGate

QString buildLogMessagePrefix(const char *file, const char *function, unsigned int line)
{
    // Built by appending: this runs for every admitted log statement.
    QString prefix;
    prefix.reserve(96);
    prefix += QLatin1String("[ ");
    prefix += QString::number(CBasicThread::getCurrentThreadId());
    prefix += QLatin1String(" : ");
    prefix += QString::fromUtf8(CBasicThread::getCurrentThreadName());
    prefix += QLatin1String(" ] [ ");
    prefix += lastComponent(file);
    prefix += QLatin1String(" : ");
    prefix += QString::number(line);
    prefix += QLatin1String(" : ");
    prefix += QLatin1String(function ? function : "");
    prefix += QLatin1String(" ]");
    // Reduced to Latin-1: anything outside becomes '?'.
    for (QChar &c : prefix) {
        if (c.unicode() > 0xFF)
            c = QLatin1Char('?');
    }
    return prefix;
}

QDebug getLogMessageTemplate(const char *file, const char *function, unsigned int line, QtMsgType type)
{
    QDebug dbg(type);
    dbg.noquote() << buildLogMessagePrefix(file, function, line);
    dbg.quote();
    return dbg;
}

void printFatalMessage(const char *file, const char *function, unsigned int line, const char *message)
{
    const QByteArray fileName = lastComponent(file).toLatin1();
    qFatal("[ %i : %s ] [ %s : %i : %s ] %s", CBasicThread::getCurrentThreadId(),
        CBasicThread::getCurrentThreadName(), fileName.constData(), int(line), function ? function : "",
        message ? message : "");
    std::abort();
}
