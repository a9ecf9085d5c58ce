#include "CLog.h"

#include "LogMessageTemplate.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char *const CLog::cDateTimeFormat = "dd.MM.yy hh:mm:ss:zzz";
const char *const CLog::cFileTimeStampFormat = "yyyyMMddhhmmsszzz";
const char *const CLog::cStartHeader = "\nStart logging: %1\n";
const char *const CLog::cStopHeader = "\nStop logging: %1\n";
const char *const CLog::cDefaultLogFileName = "log.txt";

QAtomicPointer<CLog> CLog::s_Logger(nullptr);
QMutex CLog::s_LoggerMutex;
bool CLog::s_HandlerInstalled = false;

namespace {

bool isOwnPlainFile(const struct stat &info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

// The log file at the name, opened to write without following a link or waiting on a pipe: -1 for
// anything that is not a plain file of ours with one link (`fresh`: made now, nothing stood there).
int openPlainLog(const QByteArray &native, bool fresh)
{
    const int fd = ::open(native.constData(),
        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (fresh ? O_EXCL : 0), S_IRUSR | S_IWUSR);
    if (fd < 0)
        return -1;
    struct stat made;
    if (::fstat(fd, &made) != 0 || !isOwnPlainFile(made)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What stands at a log file's name and is no plain file of ours with one link (an entry another user
// put there while the folder stood open, a link, a pipe, a folder) goes out of the way of the log: in
// one step to a name nothing holds yet, "<name>.set-aside-<when>-<random>" like every file the program
// begins anew, and there it is removed unless it is a folder of ours (kept for the person to look
// at; another user's folder that holds something stays too). False when nothing had to go or it
// could not.
bool setAsideLogName(const QByteArray &native)
{
    struct stat seen;
    if (::lstat(native.constData(), &seen) != 0 || isOwnPlainFile(seen))
        return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray aside = native + ".set-aside-"
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1() + '-'
            + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        if (::renameat2(AT_FDCWD, native.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // What was moved is what was looked at; one that took the name meanwhile goes back.
        struct stat went;
        if (::lstat(aside.constData(), &went) != 0)
            return true;
        if (went.st_dev != seen.st_dev || went.st_ino != seen.st_ino) {
            ::renameat2(AT_FDCWD, aside.constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE);
            return false;
        }
        const bool folder = S_ISDIR(went.st_mode);
        if (!folder || went.st_uid != ::geteuid())
            folder ? ::rmdir(aside.constData()) : ::unlink(aside.constData());
        return true;
    }
    return false;
}

// A log file is the user's alone whatever the umask: made 0600 before it is opened (one that is
// there keeps its mode; the start mends the user folder's). Plain system calls: Qt's file classes
// may warn, and a warning would come back to the logger. Not COwnerOnlyFile's routine, which every
// other file the program keeps to itself is made through: the logger lies in the bottom layer, below
// the platform's file code, and that code logs.
// What stands at the name is looked at before it gets a line: never through a link, never waited
// on (a pipe another user put there while the folder stood open would hold the program for good),
// and only a plain file of ours with one link gets the log (what else stands there goes aside first,
// and the log is made anew); the file opened by name must be that one.
bool openOwnerOnly(QFile &file, QIODevice::OpenMode mode)
{
    const QByteArray native = QFile::encodeName(file.fileName());
    int fd = openPlainLog(native, false);
    if (fd < 0 && setAsideLogName(native))
        fd = openPlainLog(native, true);
    if (fd < 0)
        return false;
    struct stat made;
    bool opened = ::fstat(fd, &made) == 0 && file.open(mode);
    struct stat got;
    if (opened
        && (::fstat(file.handle(), &got) != 0 || got.st_dev != made.st_dev || got.st_ino != made.st_ino)) {
        file.close();
        opened = false;
    }
    ::close(fd);
    return opened;
}

const char *const cFullTags[]
    = {" [None]     ", " [Fatal]    ", " [Critical] ", " [Warning]  ", " [Debug]    "};
const char *const cMinimalTags[] = {" [N] ", " [F] ", " [C] ", " [W] ", " [D] "};

const QByteArray &headerSeparator()
{
    static const QByteArray separator(80, '-');
    return separator;
}

QByteArray headerBlock(const QString &header)
{
    QByteArray block = headerSeparator();
    block += header.toLocal8Bit();
    block += headerSeparator();
    block += '\n';
    return block;
}

bool isOwnPlainFileAt(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && isOwnPlainFile(info);
}

// The first bracket of the common prefix: "[ <number> : <name> ]", where a name may carry one
// "::<word>" part that is not part of the file's name; at the very start of the message only,
// since a message only names its thread in its prefix. Read by hand, as the pattern
// \A\[\s*-?\d+\s*:\s*(\w*)(?:::\w*)?\s\] would read it (ASCII classes): every line of a
// log with a file per thread passes here.
inline bool isPatternSpace(ushort c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool isPatternDigit(ushort c)
{
    return c >= '0' && c <= '9';
}
inline bool isPatternWord(ushort c)
{
    return isPatternDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

QString threadNameOfPrefix(const QString &message)
{
    const QChar *const text = message.constData();
    const int size = message.size();
    int at = 0;
    const auto charAt = [&](int i) -> ushort { return i < size ? text[i].unicode() : 0; };
    if (charAt(at) != '[')
        return QString();
    ++at;
    while (isPatternSpace(charAt(at)))
        ++at;
    if (charAt(at) == '-')
        ++at;
    if (!isPatternDigit(charAt(at)))
        return QString();
    while (isPatternDigit(charAt(at)))
        ++at;
    while (isPatternSpace(charAt(at)))
        ++at;
    if (charAt(at) != ':')
        return QString();
    ++at;
    while (isPatternSpace(charAt(at)))
        ++at;
    const int nameStart = at;
    while (isPatternWord(charAt(at)))
        ++at;
    const int nameEnd = at;
    if (charAt(at) == ':' && charAt(at + 1) == ':') {
        at += 2;
        while (isPatternWord(charAt(at)))
            ++at;
    }
    // An empty name reads as no thread name, whether the pattern would match or not.
    if (nameEnd > nameStart && isPatternSpace(charAt(at)) && charAt(at + 1) == ']')
        return message.mid(nameStart, nameEnd - nameStart);
    return QString();
}

inline char *putTwoDigits(char *out, int value)
{
    *out++ = char('0' + (value / 10) % 10);
    *out++ = char('0' + value % 10);
    return out;
}

void writeToStdStream(FILE *stream, const QByteArray &line)
{
    fwrite(line.constData(), 1, size_t(line.size()), stream);
    fflush(stream);
}

} // namespace

CLog::CLog(const QString &logFileName)
    : QObject(nullptr)
    , m_LogLevel(eLogWarning)
    , m_LogChannel(eChannelDefault)
    , m_FileLoggingStrategy(eStrategyTimeStamped)
    , m_LogFileName(logFileName.isEmpty() ? QString::fromLatin1(cDefaultLogFileName) : logFileName)
    , m_PerThreadLogging(false)
    , m_MinimalOutput(false)
    , m_MaxFileBytes(cDefaultMaxFileBytes)
    , m_KeptFiles(cDefaultKeptFiles)
{
}

CLog::~CLog()
{
    finalize();
    QMutexLocker lock(&s_LoggerMutex);
    s_Logger.testAndSetOrdered(this, nullptr);
}

QObject *CLog::getILogProducer() const
{
    return const_cast<CLog *>(this);
}

void CLog::initialize() { }

void CLog::finalize()
{
    stopLogging();
}

bool CLog::initLogging(const QString &logDir, TLogLevel level, TLogChannel channel,
    TFileLoggingStrategy strategy, bool perThreadLogging)
{
    QMutexLocker lock(&m_Mutex);
    m_LogDir = logDir;
    m_LogLevel.storeRelaxed(level);
    m_LogChannel = channel;
    m_FileLoggingStrategy = strategy;
    m_PerThreadLogging = perThreadLogging;
    updateGate();
    if (channel == eChannelFile || channel == eChannelFileAndStdOut)
        return initLogFile(QString());
    return true;
}

bool CLog::startLogging(const QString &logDir, TLogLevel level, TLogChannel channel,
    TFileLoggingStrategy strategy, bool perThreadLogging)
{
    if (!initLogging(logDir, level, channel, strategy, perThreadLogging))
        return false;
    start();
    return true;
}

void CLog::start()
{
    QMutexLocker lock(&s_LoggerMutex);
    qInstallMessageHandler(nullptr);
    s_Logger.storeRelease(this);
    qInstallMessageHandler(&CLog::globalMessageHandler);
    s_HandlerInstalled = true;
    QVLogGate::setLevel(m_LogLevel.loadRelaxed());
}

void CLog::stop()
{
    stopLogging();
}

void CLog::stopLogging()
{
    QMutexLocker lock(&m_Mutex);
    {
        QMutexLocker loggerLock(&s_LoggerMutex);
        // Another logger that was started later keeps its handler.
        if (s_HandlerInstalled && s_Logger.loadRelaxed() == this) {
            qInstallMessageHandler(nullptr);
            s_HandlerInstalled = false;
            // Qt's own output prints every message again.
            QVLogGate::setLevel(eLogDebug);
        }
    }
    closeAllFiles();
}

void CLog::closeAllFiles()
{
    const QString stopHeader
        = QString::fromLatin1(cStopHeader).arg(QString::fromLatin1(currentDateTimeText()));
    if (m_LogFile.isOpen()) {
        logHeaderToStream(stopHeader, &m_LogFile);
        m_LogFile.close();
    }
    for (QFile *file : qAsConst(m_PerThreadLogFiles)) {
        if (file->isOpen()) {
            logHeaderToStream(stopHeader, file);
            file->close();
        }
        delete file;
    }
    m_PerThreadLogFiles.clear();
    m_PerThreadLogFileNames.clear();
    m_FileSizes.clear();
}

void CLog::changeLogLevel(quint32 level)
{
    QMutexLocker lock(&m_Mutex);
    if (level > quint32(eLogDebug) || level == quint32(m_LogLevel.loadRelaxed()))
        return;
    m_LogLevel.storeRelaxed(int(level));
    updateGate();
    emit logLevelChanged(level);
}

void CLog::updateGate()
{
    QMutexLocker lock(&s_LoggerMutex);
    if (s_HandlerInstalled && s_Logger.loadRelaxed() == this)
        QVLogGate::setLevel(m_LogLevel.loadRelaxed());
}

void CLog::globalMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    CLog *logger = s_Logger.loadAcquire();
    if (logger) {
        logger->messageHandler(type, message);
    } else {
        writeToStdStream(stderr, message.toLocal8Bit() + '\n');
    }
}

bool CLog::checklogLevel(QtMsgType type) const
{
    const int level = m_LogLevel.loadRelaxed();
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        return level > 3;
    case QtWarningMsg:
        return level > 2;
    case QtCriticalMsg:
        return level > 1;
    case QtFatalMsg:
        return level > 0;
    }
    return false;
}

void CLog::messageHandler(QtMsgType type, const QString &message)
{
    QMutexLocker lock(&m_Mutex);
    const int current = m_LogLevel.loadRelaxed();
    TLogLevel level;
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        if (current <= 3)
            return;
        level = eLogDebug;
        break;
    case QtWarningMsg:
        if (current <= 2)
            return;
        level = eLogWarning;
        break;
    case QtCriticalMsg:
        if (current <= 1)
            return;
        level = eLogCritical;
        break;
    case QtFatalMsg:
        if (current <= 0)
            return;
        level = eLogFatal;
        break;
    default:
        return;
    }
    logMessage(level, message);
}

void CLog::logMessage(TLogLevel level, const QString &message)
{
    emit newLogMessage(message);
    const QByteArray now = currentDateTimeText();
    switch (m_LogChannel) {
    case eChannelStdOut:
    case eChannelDefault:
        writeToStdStream(stdout, buildLine(level, now, message));
        break;
    case eChannelStdErr:
        writeToStdStream(stderr, buildLine(level, now, message));
        break;
    case eChannelFile:
        logMessageToFile(level, now, message);
        break;
    case eChannelFileAndStdOut:
        logMessageToFile(level, now, message);
        writeToStdStream(stdout, buildLine(level, now, message));
        break;
    }
}

void CLog::logMessageToFile(TLogLevel level, const QByteArray &dateTime, const QString &message)
{
    QFile *file = getThreadLogFileByMsg(message);
    if (!file)
        file = &m_LogFile;
    if (!file->isOpen())
        return;
    logMessageToStream(level, dateTime, message, file);
}

QByteArray CLog::buildLine(TLogLevel level, const QByteArray &dateTime, const QString &message) const
{
    QByteArray text = message.toLocal8Bit();
    if (text.size() > cMaxLineBytes) {
        const int rest = text.size() - cMaxLineBytes;
        text.truncate(cMaxLineBytes);
        text += " [cut: " + QByteArray::number(rest) + " bytes more]";
    }
    QByteArray line;
    line.reserve(dateTime.size() + 14 + text.size());
    line += dateTime;
    line += ' ';
    if (int(level) >= 0 && int(level) <= 4)
        line += m_MinimalOutput ? cMinimalTags[level] : cFullTags[level];
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

bool CLog::logMessageToStream(
    TLogLevel level, const QByteArray &dateTime, const QString &message, QFile *stream)
{
    // A device that is not open would make Qt warn, and the warning would
    // come back here while the mutex is held.
    if (!stream || !stream->isOpen())
        return false;
    // One unbuffered write per line: nothing is lost when the process dies
    // right after it, and appends of the same file never interleave.
    return writeBounded(stream, buildLine(level, dateTime, message));
}

bool CLog::logHeaderToStream(const QString &header, QFile *stream)
{
    if (!stream || !stream->isOpen())
        return false;
    const QByteArray block = headerBlock(header);
    const qint64 written = stream->write(block);
    if (written > 0)
        m_FileSizes[stream] += written;
    return written == block.size();
}

bool CLog::writeBounded(QFile *file, const QByteArray &bytes)
{
    qint64 &size = m_FileSizes[file];
    if (m_MaxFileBytes > 0 && size > 0 && size + bytes.size() > m_MaxFileBytes) {
        // Full: kept as the newest earlier file, and a new one is begun like every other.
        const QString path = file->fileName();
        file->close();
        rotateFile(path, m_KeptFiles);
        file->setFileName(path);
        size = 0;
        if (!openOwnerOnly(
                *file, QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered | QIODevice::Truncate))
            return false;
        const QByteArray header
            = headerBlock(QString::fromLatin1(cStartHeader).arg(QString::fromLatin1(currentDateTimeText())));
        const qint64 written = file->write(header);
        size = qMax<qint64>(0, written);
    }
    const qint64 written = file->write(bytes);
    if (written > 0)
        size += written;
    return written == bytes.size();
}

void CLog::rotateFile(const QString &path, int kept)
{
    // Plain system calls: Qt's file classes may warn, and a warning would come back to the
    // logger that is rotating.
    const QByteArray native = QFile::encodeName(path);
    const auto numbered = [&native](int i) { return native + '.' + QByteArray::number(i); };
    if (kept <= 0) {
        ::unlink(native.constData());
        return;
    }
    // What stands at a kept log's name and is no log of ours (another user's entry from a time the
    // folder stood open, a link, a pipe, a folder) goes aside first, as at the log's own name: never
    // carried along, and a folder there stops no rotation. A rename onto a name that is no folder
    // replaces the entry itself, never what a link there leads to.
    for (int i = 1; i <= kept; ++i)
        setAsideLogName(numbered(i));
    ::unlink(numbered(kept).constData());
    for (int i = kept - 1; i >= 1; --i) {
        const QByteArray from = numbered(i);
        if (isOwnPlainFileAt(from))
            ::rename(from.constData(), numbered(i + 1).constData());
    }
    if (isOwnPlainFileAt(native))
        ::rename(native.constData(), numbered(1).constData());
}

QString CLog::getLogLevelString(TLogLevel level) const
{
    return levelTag(level, m_MinimalOutput);
}

CLog::TLogLevel CLog::levelFromMarkers(const QString &folder, TLogLevel level)
{
    struct SMarker
    {
        const char *fileName;
        TLogLevel level;
    };
    static const SMarker markers[] = {
        {"loglevel_debug", eLogDebug},
        {"loglevel_warning", eLogWarning},
        {"loglevel_critical", eLogCritical},
        {"loglevel_fatal", eLogFatal},
        {"loglevel_none", eLogNone},
    };
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // Only a marker of the user's own counts: what another user put at its name is set aside where
    // the marker is written, and chooses nothing.
    for (const SMarker &marker : markers) {
        if (isOwnPlainFileAt(QFile::encodeName(base + QLatin1String(marker.fileName))))
            return marker.level;
    }
    return level;
}

QString CLog::levelTag(int level, bool minimal)
{
    if (level < 0 || level > 4)
        return QString();
    return QString::fromLatin1(minimal ? cMinimalTags[level] : cFullTags[level]);
}

QByteArray CLog::formatDateTime(const QDateTime &dateTime)
{
    // Hand-made "dd.MM.yy hh:mm:ss:zzz": every line pays for it.
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    char buffer[21];
    char *out = buffer;
    out = putTwoDigits(out, date.day());
    *out++ = '.';
    out = putTwoDigits(out, date.month());
    *out++ = '.';
    int year = date.year() % 100;
    if (year < 0)
        year = -year;
    out = putTwoDigits(out, year);
    *out++ = ' ';
    out = putTwoDigits(out, time.hour());
    *out++ = ':';
    out = putTwoDigits(out, time.minute());
    *out++ = ':';
    out = putTwoDigits(out, time.second());
    *out++ = ':';
    const int msec = time.msec();
    *out++ = char('0' + msec / 100);
    out = putTwoDigits(out, msec % 100);
    return QByteArray(buffer, int(out - buffer));
}

QByteArray CLog::currentDateTimeText()
{
    // Every line needs the local time. QDateTime re-reads the zone file for
    // each conversion (a stat call and more per line); the C library keeps
    // the zone once loaded, and the broken-down time is kept per second.
    struct Cache
    {
        time_t second = -1;
        char text[18]; // "dd.MM.yy hh:mm:ss"
    };
    static thread_local Cache cache;

    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != cache.second) {
        tm local;
        localtime_r(&now.tv_sec, &local);
        char *out = cache.text;
        out = putTwoDigits(out, local.tm_mday);
        *out++ = '.';
        out = putTwoDigits(out, local.tm_mon + 1);
        *out++ = '.';
        out = putTwoDigits(out, local.tm_year % 100);
        *out++ = ' ';
        out = putTwoDigits(out, local.tm_hour);
        *out++ = ':';
        out = putTwoDigits(out, local.tm_min);
        *out++ = ':';
        out = putTwoDigits(out, local.tm_sec);
        cache.second = now.tv_sec;
    }
    const int msec = int(now.tv_nsec / 1000000);
    char text[21];
    memcpy(text, cache.text, 17);
    text[17] = ':';
    text[18] = char('0' + msec / 100);
    putTwoDigits(text + 19, msec % 100);
    return QByteArray(text, 21);
}

QString CLog::sanitizeThreadName(const QString &threadName)
{
    // Only letters, digits, '_' and '-' may reach a file name: no separator
    // and no dot can lead out of the logs folder.
    QString safe = threadName;
    for (QChar &c : safe) {
        const ushort u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '_' || u == '-';
        if (!allowed)
            c = QLatin1Char('_');
    }
    return safe;
}

QString CLog::threadNameOfMessage(const QString &message)
{
    return threadNameOfPrefix(message);
}

QString CLog::chooseFileName(const QString &threadName) const
{
    const QString safeName = sanitizeThreadName(threadName);
    switch (m_FileLoggingStrategy) {
    case eStrategyAppend:
    case eStrategyOverwrite:
    case eStrategyRotate:
        return safeName.isEmpty() ? m_LogFileName : safeName + QLatin1Char('_') + m_LogFileName;
    case eStrategyTimeStamped:
        for (;;) {
            const QString stamp
                = QDateTime::currentDateTime().toString(QString::fromLatin1(cFileTimeStampFormat));
            const QString name = safeName.isEmpty()
                ? QStringLiteral("%1_%2").arg(stamp, m_LogFileName)
                : QStringLiteral("%1_%2_%3").arg(stamp, safeName, m_LogFileName);
            // Two files of the same millisecond: wait for the next one.
            if (!QFileInfo::exists(m_LogDir + name))
                return name;
        }
    }
    return QString();
}

QIODevice::OpenMode CLog::openMode() const
{
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered;
    const bool fresh
        = m_FileLoggingStrategy == eStrategyOverwrite || m_FileLoggingStrategy == eStrategyRotate;
    return mode | (fresh ? QIODevice::Truncate : QIODevice::Append);
}

bool CLog::initLogFile(const QString &threadName)
{
    const QString name = chooseFileName(threadName);
    if (name.isEmpty())
        return false;
    const QIODevice::OpenMode mode = openMode();
    // An earlier run's file is kept, not emptied.
    if (m_FileLoggingStrategy == eStrategyRotate) {
        struct stat info;
        // Only a log of ours: what else stands there is set aside where the log is opened.
        if (::lstat(QFile::encodeName(m_LogDir + name).constData(), &info) == 0 && isOwnPlainFile(info)
            && info.st_size > 0)
            rotateFile(m_LogDir + name, m_KeptFiles);
    }

    QFile *file = nullptr;
    if (!threadName.isEmpty()) {
        file = new QFile(m_LogDir + name);
        if (!openOwnerOnly(*file, mode)) {
            delete file;
            return false;
        }
        const uint key = qHash(threadName);
        if (QFile *old = m_PerThreadLogFiles.value(key, nullptr)) {
            m_FileSizes.remove(old);
            delete old;
        }
        m_PerThreadLogFiles.insert(key, file);
        m_PerThreadLogFileNames.append(name);
    } else {
        // Re-initialising points the main file elsewhere: let go of the old one.
        if (m_LogFile.isOpen())
            m_LogFile.close();
        m_LogFile.setFileName(m_LogDir + name);
        if (!openOwnerOnly(m_LogFile, mode))
            return false;
        file = &m_LogFile;
    }
    m_FileSizes.insert(file, file->size());
    logHeaderToStream(
        QString::fromLatin1(cStartHeader).arg(QString::fromLatin1(currentDateTimeText())), file);
    return true;
}

QFile *CLog::getThreadLogFileByMsg(const QString &message)
{
    if (!m_PerThreadLogging)
        return nullptr;
    // An empty name is no thread of ours; opening it would re-open (and with
    // the overwrite strategy empty) the main log file.
    const QString threadName = threadNameOfMessage(message);
    if (threadName.isEmpty())
        return nullptr;
    const uint key = qHash(threadName);
    QFile *file = m_PerThreadLogFiles.value(key, nullptr);
    if (!file) {
        if (!initLogFile(threadName))
            return nullptr;
        file = m_PerThreadLogFiles.value(key, nullptr);
    }
    return file;
}

CLog::TLogLevel CLog::getLogLevel() const
{
    QMutexLocker lock(&m_Mutex);
    return TLogLevel(m_LogLevel.loadRelaxed());
}

void CLog::setLogLevel(TLogLevel level)
{
    QMutexLocker lock(&m_Mutex);
    m_LogLevel.storeRelaxed(level);
    updateGate();
}

CLog::TLogChannel CLog::getLogChannel() const
{
    QMutexLocker lock(&m_Mutex);
    return m_LogChannel;
}

void CLog::setLogChannel(TLogChannel channel)
{
    QMutexLocker lock(&m_Mutex);
    m_LogChannel = channel;
}

CLog::TFileLoggingStrategy CLog::getFileLoggingStrategy() const
{
    QMutexLocker lock(&m_Mutex);
    return m_FileLoggingStrategy;
}

void CLog::setFileLoggingStrategy(TFileLoggingStrategy strategy)
{
    QMutexLocker lock(&m_Mutex);
    m_FileLoggingStrategy = strategy;
}

bool CLog::getPerThreadLogging() const
{
    QMutexLocker lock(&m_Mutex);
    return m_PerThreadLogging;
}

void CLog::setPerThreadLogging(bool perThreadLogging)
{
    QMutexLocker lock(&m_Mutex);
    m_PerThreadLogging = perThreadLogging;
}

void CLog::setMinimalOutput(bool minimal)
{
    QMutexLocker lock(&m_Mutex);
    m_MinimalOutput = minimal;
}

void CLog::setFileBounds(qint64 maxBytes, int keptFiles)
{
    QMutexLocker lock(&m_Mutex);
    m_MaxFileBytes = qMax<qint64>(0, maxBytes);
    m_KeptFiles = qBound(0, keptFiles, 99);
}

qint64 CLog::getMaxFileBytes() const
{
    QMutexLocker lock(&m_Mutex);
    return m_MaxFileBytes;
}

int CLog::getKeptFiles() const
{
    QMutexLocker lock(&m_Mutex);
    return m_KeptFiles;
}

QString CLog::getLogFileName() const
{
    QMutexLocker lock(&m_Mutex);
    return m_LogFileName;
}

QStringList CLog::getPerThreadLogFileNames() const
{
    QMutexLocker lock(&m_Mutex);
    return m_PerThreadLogFileNames;
}
