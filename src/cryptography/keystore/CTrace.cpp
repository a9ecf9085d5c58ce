/*
 * Collects trace text in a memory ring and writes it out on flush, to a file or to standard output
 * as the mode says. The tracing calls lock the shared mutex, make room, and append at
 * trace_log_offset; the private helpers that touch the ring rely on that lock being held. When the
 * end is near, writing restarts at the front and trace_log_end remembers where the older text
 * stopped, so flush can put both parts in order. The ring exists from the construction of a static
 * object until its destruction.
 */
#include "CTrace.h"

#include "threading/CBasicThread.h"

#include <QDir>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>

CTrace::Mode CTrace::trace_mode = 0;
char *CTrace::trace_log_buffer = nullptr;
int CTrace::trace_log_size = 0;
int CTrace::trace_log_offset = 0;
int CTrace::trace_log_end = 0;
FILE *CTrace::trace_file = nullptr;
QString CTrace::trace_file_path;
QMutex CTrace::trace_mutex;

// Must stay below the static members: objects of one source file are constructed in order and
// destroyed in reverse, so the mutex and the path exist whenever this one uses them.
CTraceBooter boot_trace;

CTraceBooter::CTraceBooter()
{
    CTrace::initTrace();
}

CTraceBooter::~CTraceBooter()
{
    CTrace::exitTrace();
}

bool CTrace::initTrace()
{
    QMutexLocker locker(&trace_mutex);
    if (trace_log_buffer)
        return true;
    // Reserved, not touched: pages cost memory only once traces are written.
    trace_log_buffer = static_cast<char *>(std::malloc(size_t(cDefaultLogSize) + 1));
    if (!trace_log_buffer) {
        trace_log_size = 0;
        return false;
    }
    trace_log_size = cDefaultLogSize;
    trace_log_offset = 0;
    trace_log_end = 0;
    trace_mode = 1;
    return true;
}

void CTrace::exitTrace()
{
    // flush locks the same mutex, which is not recursive, so it has to run before the lock is
    // taken here.
    flush();
    QMutexLocker locker(&trace_mutex);
    if (trace_file) {
        std::fclose(trace_file);
        trace_file = nullptr;
    }
    std::free(trace_log_buffer);
    trace_log_buffer = nullptr;
    trace_log_size = 0;
    trace_log_offset = 0;
    trace_log_end = 0;
}

// Text still in the ring is not written here; the next flush sends it where the new mode points.
// The file held open for the old mode is closed.
void CTrace::setTraceMode(Mode mode)
{
    QMutexLocker locker(&trace_mutex);
    if (mode == trace_mode)
        return;
    if (trace_file) {
        std::fclose(trace_file);
        trace_file = nullptr;
    }
    trace_mode = mode;
}

// With a ring of 10000 bytes and the offset at 9000, a request for 2000 sets trace_log_end to 9000
// and the offset to 0.
void CTrace::makeRoom(long long length)
{
    // Too little room left: the ring starts again at the front.
    if (trace_log_offset + length > trace_log_size) {
        trace_log_end = trace_log_offset;
        trace_log_offset = 0;
    }
}

void CTrace::append(const char *format, va_list arguments)
{
    const int room = trace_log_size - trace_log_offset;
    if (room <= 0)
        return;
    const int wanted = std::vsnprintf(trace_log_buffer + trace_log_offset, size_t(room), format, arguments);
    // vsnprintf returns the length the full text would have had. When that does not fit, room - 1
    // characters were stored, and the offset moves to the NUL behind them.
    if (wanted > 0)
        trace_log_offset += wanted < room ? wanted : room - 1;
}

void CTrace::tracef(const char *format, ...)
{
    QMutexLocker locker(&trace_mutex);
    if (!trace_log_buffer || !format)
        return;
    makeRoom(2000);
    va_list arguments;
    va_start(arguments, format);
    append(format, arguments);
    va_end(arguments);
}

void CTrace::tracef(const char *file, int line, const char *format, ...)
{
    bool flushNow = false;
    {
        QMutexLocker locker(&trace_mutex);
        if (!trace_log_buffer || !format)
            return;
        // Room is made once for prefix and message together, so the ring cannot restart between
        // them.
        makeRoom(2000);
        if (trace_mode & cThreadName)
            appendFormatted("%s: %s (%d) ", currentThread(), lastName(file), line);
        else
            appendFormatted("%s (%d) ", lastName(file), line);
        va_list arguments;
        va_start(arguments, format);
        append(format, arguments);
        va_end(arguments);
        flushNow = (trace_mode & cFlushEachLine) != 0;
    }
    // Done after the block has released the mutex, because flush locks it again.
    if (flushNow)
        flush();
}

void CTrace::appendFormatted(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    append(format, arguments);
    va_end(arguments);
}

void CTrace::traceBinary(int count, const unsigned char *bytes)
{
    if (count <= 0 || !bytes)
        return;
    QMutexLocker locker(&trace_mutex);
    if (!trace_log_buffer)
        return;
    // Two characters for each byte and a newline for each started row of 60: 61 bytes need 122 + 2
    // = 124.
    makeRoom(2LL * count + (count + 59) / 60);
    static const char hex[] = "0123456789ABCDEF";
    char *out = trace_log_buffer + trace_log_offset;
    char *const limit = trace_log_buffer + trace_log_size;
    // A pass writes at most two characters and a newline, hence the 3. The NUL after the loop may
    // land on `limit`, which is the extra byte initTrace allocates. A dump longer than the ring is
    // cut.
    for (int i = 0; i < count && out + 3 <= limit; ++i) {
        const unsigned char c = bytes[i];
        // Both forms are two columns wide, so rows line up: the letter A becomes "A " and the byte
        // 10 becomes "0A".
        if (std::isprint(c)) {
            *out++ = char(c);
            *out++ = ' ';
        } else {
            *out++ = hex[c >> 4];
            *out++ = hex[c & 15];
        }
        if ((i + 1) % 60 == 0 || i + 1 == count)
            *out++ = '\n';
    }
    *out = '\0';
    trace_log_offset = int(out - trace_log_buffer);
}

FILE *CTrace::openTraceFile()
{
    if (trace_file_path.isEmpty()) {
        trace_file_path = QDir::homePath() + QDir::separator() + QStringLiteral("tmp") + QDir::separator()
            + QStringLiteral("qv-trace.log");
    }
    // Appends to the file and creates it if needed, but not its directory; without that the result
    // is null and flush has no target.
    return std::fopen(QFile::encodeName(trace_file_path).constData(), "ab+");
}

void CTrace::writeOut(FILE *target, const char *text, int length)
{
    if (target && length > 0)
        std::fwrite(text, 1, size_t(length), target);
}

void CTrace::flush()
{
    QMutexLocker locker(&trace_mutex);
    if (!trace_log_buffer || trace_log_offset == 0)
        return;
    // The low four bits choose the target: 0 and 1 open and close the file around each flush, 2
    // keeps it open, 3 is standard output. Without a target the collected text is dropped.
    const int destination = trace_mode & 0x0f;
    FILE *target = nullptr;
    if (destination <= 1) {
        target = openTraceFile();
    } else if (destination == 2) {
        if (!trace_file)
            trace_file = openTraceFile();
        target = trace_file;
    } else if (destination == 3) {
        target = stdout;
    }
    if (target) {
        // After a wrap the older text, which begins behind the newer one, comes first.
        if (trace_log_end > trace_log_offset + 1) {
            trace_log_buffer[trace_log_end] = '\0';
            writeOut(target, trace_log_buffer + trace_log_offset + 1, trace_log_end - trace_log_offset - 1);
        }
        trace_log_buffer[trace_log_offset] = '\0';
        writeOut(target, trace_log_buffer, trace_log_offset);
        if (destination <= 1)
            std::fclose(target);
        else
            std::fflush(target);
    }
    trace_log_offset = 0;
    trace_log_end = 0;
}

// Accepts both separators and cuts behind the later one. The result points into `path` and lives
// no longer than it.
const char *CTrace::lastName(const char *path)
{
    if (!path)
        return "";
    const char *slash = std::strrchr(path, '/');
    const char *backslash = std::strrchr(path, '\\');
    const char *last = slash > backslash ? slash : backslash;
    return last ? last + 1 : path;
}

// Without a start value it gives the time of day in microseconds; passing that back later gives
// the time elapsed.
quint64 CTrace::clock(quint64 start)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    const quint64 micro = quint64(now.tv_sec) * 1000000u + quint64(now.tv_usec);
    return start ? micro - start : micro;
}

QString CTrace::clockToString(quint64 microseconds)
{
    char buffer[48];
    // The remainder is padded to six digits, so 2000042 becomes "2.000042".
    std::snprintf(
        buffer, sizeof buffer, "%d.%06d", int(microseconds / 1000000u), int(microseconds % 1000000u));
    return QString::fromLatin1(buffer);
}

const char *CTrace::currentThread()
{
    return CBasicThread::getCurrentThreadName();
}

// The bytes belong to the returned object, so a pointer taken from a temporary is good only within
// the same full expression.
QByteArray CTrace::cStr(const QString &text)
{
    return text.toUtf8();
}
