#pragma once

#include <QDebug>
#include <QtGlobal>

// Opens a debug stream of `type` that already holds the common prefix
// "[ <thread number> : <thread name> ] [ <file> : <line> : <function> ]".
QDebug getLogMessageTemplate(const char *file, const char *function, unsigned int line, QtMsgType type);

// Sends one fatal message with the common prefix; the process ends.
[[noreturn]] void printFatalMessage(
    const char *file, const char *function, unsigned int line, const char *message);

// The prefix text alone (what getLogMessageTemplate writes first).
QString buildLogMessagePrefix(const char *file, const char *function, unsigned int line);

namespace QVLogGate {
// Level numbers of the logging facility: None 0, Fatal 1, Critical 2, Warning 3, Debug 4.
int level();
void setLevel(int level);
// Whether a message of this type would be logged at the current level. Lets a
// filtered-out log statement cost no prefix and no formatting.
bool admits(QtMsgType type);

// While one lives in a thread (and is active), that thread's debug lines and warnings are not
// written: work for a peer nobody knows yet (a local channel before its login) must not fill the
// log; whoever opens the scope tells its refusals itself, once per interval (inside a CQuietLift).
// Critical lines, the program's own faults, still pass.
class CQuietScope
{
public:
    explicit CQuietScope(bool active = true);
    ~CQuietScope();
    CQuietScope(const CQuietScope &) = delete;
    CQuietScope &operator=(const CQuietScope &) = delete;

private:
    bool m_Active;
};

// Lifts the quiet scopes of this thread while it lives.
class CQuietLift
{
public:
    CQuietLift();
    ~CQuietLift();
    CQuietLift(const CQuietLift &) = delete;
    CQuietLift &operator=(const CQuietLift &) = delete;

private:
    int m_Depth;
};

// One log statement's level, worked out once (a level may come from a call), and whether it is
// written.
struct TStatement
{
    explicit TStatement(QtMsgType statementLevel)
        : messageType(statementLevel)
        , pending(admits(statementLevel))
    {
    }
    QtMsgType messageType;
    bool pending;
};
} // namespace QVLogGate

// A loop of at most one pass rather than if/else: safe inside an unbraced if. The level is
// evaluated once.
// QV_LOG_IN names the function itself (for helpers logging on a caller's behalf).
#define QV_LOG_IN(function, type)                                                                            \
    for (QVLogGate::TStatement qvLogOnce_(type); qvLogOnce_.pending; qvLogOnce_.pending = false)             \
    getLogMessageTemplate(__FILE__, (function), __LINE__, qvLogOnce_.messageType)
#define QV_LOG(type) QV_LOG_IN(__FUNCTION__, type)

#define QV_LOG_DEBUG QV_LOG(QtDebugMsg)
#define QV_LOG_WARNING QV_LOG(QtWarningMsg)
#define QV_LOG_CRITICAL QV_LOG(QtCriticalMsg)
#define QV_FATAL(message) printFatalMessage(__FILE__, __FUNCTION__, __LINE__, (message))
