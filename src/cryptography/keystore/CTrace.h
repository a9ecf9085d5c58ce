#pragma once

#include <QMutex>
#include <QString>
#include <QtGlobal>
#include <cstdio>

// Process-wide trace facility of the key-store library: formatted lines and
// byte dumps collected in one ring buffer, written on flush to the trace file
// "~/tmp/qv-trace.log", to standard output or nowhere.
class CTrace
{
public:
    // Low four bits: 0 or 1 the trace file (opened and closed per flush), 2 the
    // trace file kept open, 3 standard output, 4 to 15 nowhere. 0x20 puts the
    // thread's name into line prefixes; 0x40 flushes after every prefixed line.
    typedef int Mode;
    enum
    {
        cThreadName = 0x20,
        cFlushEachLine = 0x40
    };
    static const int cDefaultLogSize = 49315840;

    static bool initTrace();
    static void exitTrace();
    static void setTraceMode(Mode mode);
    static void tracef(const char *format, ...) __attribute__((format(printf, 1, 2)));
    static void tracef(const char *file, int line, const char *format, ...)
        __attribute__((format(printf, 3, 4)));
    static void traceBinary(int count, const unsigned char *bytes);
    static void flush();
    static FILE *openTraceFile();
    static const char *lastName(const char *path);
    static quint64 clock(quint64 start);
    static QString clockToString(quint64 microseconds);
    static const char *currentThread();
    static QByteArray cStr(const QString &text);

    static Mode trace_mode;
    static char *trace_log_buffer;
    static int trace_log_size;
    static int trace_log_offset;
    static int trace_log_end;
    static FILE *trace_file;
    static QString trace_file_path;
    static QMutex trace_mutex;

private:
    // Starts the ring again at the front when fewer than `length` bytes are left.
    static void makeRoom(long long length);
    static void append(const char *format, va_list arguments);
    static void appendFormatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
    static void writeOut(FILE *target, const char *text, int length);
};

// Starts the trace facility when the program starts and ends it at exit.
class CTraceBooter
{
public:
    CTraceBooter();
    virtual ~CTraceBooter();
};

extern CTraceBooter boot_trace;
