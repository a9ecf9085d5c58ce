#pragma once

#include "threading/ILogProducer.h"

#include <QAtomicInt>
#include <QAtomicPointer>
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdio>

// The logging facility of both programs. Installed as Qt's message handler it
// receives every message of the process, filters it by level, stamps it with
// date and level tag and writes it to standard output, standard error, a log
// file, or a file and standard output. In file mode every thread can have its
// own file, found from the thread name in the common prefix that opens each
// log statement.
//
// The object's mutex is held while a message is filtered, announced and
// written: a receiver connected directly to newLogMessage or logLevelChanged
// must not log from the same thread while the signal is delivered.
class CLog : public QObject, public ILogProducer
{
    Q_OBJECT

public:
    // Fixed underlying types: settings may hold any number, and a value outside
    // the list must stay a defined value (it selects no output or no tag).
    enum _Log_Level_ : int
    {
        eLogNone = 0,
        eLogFatal = 1,
        eLogCritical = 2,
        eLogWarning = 3,
        eLogDebug = 4
    };
    typedef _Log_Level_ TLogLevel;

    enum _Log_Channel_ : int
    {
        eChannelStdOut = 0,
        eChannelStdErr = 1,
        eChannelDefault = 2, // standard output as well
        eChannelFile = 3,
        eChannelFileAndStdOut = 4
    };
    typedef _Log_Channel_ TLogChannel;

    enum _File_Logging_Strategy_ : int
    {
        eStrategyTimeStamped = 0, // a new file per start, named after the time
        eStrategyAppend = 1,
        eStrategyOverwrite = 2,
        // The fixed name; an earlier run's file is kept as "<name>.1" (older ones move on by one).
        eStrategyRotate = 3
    };
    typedef _File_Logging_Strategy_ TFileLoggingStrategy;

    // Date and time layout of a log line.
    static const char *const cDateTimeFormat;
    // Layout of the time stamp in the names of time-stamped log files.
    static const char *const cFileTimeStampFormat;
    static const char *const cStartHeader;
    static const char *const cStopHeader;
    static const char *const cDefaultLogFileName;
    // Every log file is bounded: past this size it is kept as "<name>.1" (the older ones move on
    // by one, the oldest kept goes) and a new one is begun. Lines longer than the line bound are cut.
    static const qint64 cDefaultMaxFileBytes = 5 * 1024 * 1024;
    static const int cDefaultKeptFiles = 3;
    static const int cMaxLineBytes = 64 * 1024;

    explicit CLog(const QString &logFileName);
    ~CLog() override;

    QObject *getILogProducer() const override;
    // Receives one message of Qt's message output (any thread).
    virtual void messageHandler(QtMsgType type, const QString &message);

    void initialize();
    void finalize();

    bool initLogging(const QString &logDir, TLogLevel level, TLogChannel channel,
        TFileLoggingStrategy strategy, bool perThreadLogging);
    bool startLogging(const QString &logDir, TLogLevel level, TLogChannel channel,
        TFileLoggingStrategy strategy, bool perThreadLogging);
    void stopLogging();

    // Whether a message of this type passes the current level (no locking).
    bool checklogLevel(QtMsgType type) const;

    TLogLevel getLogLevel() const;
    void setLogLevel(TLogLevel level);
    TLogChannel getLogChannel() const;
    void setLogChannel(TLogChannel channel);
    TFileLoggingStrategy getFileLoggingStrategy() const;
    void setFileLoggingStrategy(TFileLoggingStrategy strategy);
    bool getPerThreadLogging() const;
    void setPerThreadLogging(bool perThreadLogging);
    void setMinimalOutput(bool minimal);
    // The bound of each log file and how many earlier files of a name are kept (0: none).
    void setFileBounds(qint64 maxBytes, int keptFiles);
    qint64 getMaxFileBytes() const;
    int getKeptFiles() const;
    // Moves `path` to "<path>.1", "<path>.1" to "<path>.2" and so on; the one past `kept` goes.
    // With `kept` 0 the file is removed.
    static void rotateFile(const QString &path, int kept);
    QString getLogFileName() const;
    QStringList getPerThreadLogFileNames() const;

    // The level tag of a line: " [Debug]    " or, minimal, " [D] "; empty for
    // a value outside the levels.
    static QString levelTag(int level, bool minimal);
    // The level a marker file in `folder` chooses ("loglevel_debug" first ... "loglevel_none"
    // last: the first that exists wins), else `level`. Both programs read their start level so.
    static TLogLevel levelFromMarkers(const QString &folder, TLogLevel level);
    // The date and time of a line as "dd.MM.yy hh:mm:ss:zzz".
    static QByteArray formatDateTime(const QDateTime &dateTime);
    // The current local date and time in the same form.
    static QByteArray currentDateTimeText();
    // A thread name made safe to be part of a file name in the logs folder.
    static QString sanitizeThreadName(const QString &threadName);
    // The thread name that a message's leading prefix names; empty when the
    // message does not start with a prefix of the common form.
    static QString threadNameOfMessage(const QString &message);

    static void globalMessageHandler(
        QtMsgType type, const QMessageLogContext &context, const QString &message);

public slots:
    void start();
    void stop();
    void changeLogLevel(quint32 level);

signals:
    void newLogMessage(QString message);
    void logLevelChanged(quint32 level);

protected:
    // The helpers below run with m_Mutex held.
    void logMessage(TLogLevel level, const QString &message);
    // `dateTime` is the line's date and time, already in the line's form.
    void logMessageToFile(TLogLevel level, const QByteArray &dateTime, const QString &message);
    bool logMessageToStream(
        TLogLevel level, const QByteArray &dateTime, const QString &message, QFile *stream);
    bool logHeaderToStream(const QString &header, QFile *stream);
    QString getLogLevelString(TLogLevel level) const;
    bool initLogFile(const QString &threadName);
    QFile *getThreadLogFileByMsg(const QString &message);

private:
    QByteArray buildLine(TLogLevel level, const QByteArray &dateTime, const QString &message) const;
    QString chooseFileName(const QString &threadName) const;
    QIODevice::OpenMode openMode() const;
    // Writes the bytes to an open file, beginning a new one first when they would pass the bound.
    bool writeBounded(QFile *file, const QByteArray &bytes);
    void closeAllFiles();
    // Keeps the statement gate of the log macros in step with the level of
    // the installed logger, so filtered statements cost no formatting.
    void updateGate();

    QAtomicInt m_LogLevel;
    TLogChannel m_LogChannel;
    TFileLoggingStrategy m_FileLoggingStrategy;
    mutable QMutex m_Mutex;
    QString m_LogFileName;
    QStringList m_PerThreadLogFileNames;
    QFile m_LogFile;
    QHash<uint, QFile *> m_PerThreadLogFiles;
    bool m_PerThreadLogging;
    QString m_LogDir;
    bool m_MinimalOutput;
    qint64 m_MaxFileBytes;
    int m_KeptFiles;
    // What each open file holds, in bytes.
    QHash<const QFile *, qint64> m_FileSizes;

    static QAtomicPointer<CLog> s_Logger;
    static QMutex s_LoggerMutex;
    // Whether globalMessageHandler is Qt's handler right now.
    static bool s_HandlerInstalled;
};
