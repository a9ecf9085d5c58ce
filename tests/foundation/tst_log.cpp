/*
 * Drives the CLog logger and compares what it writes, routes, rotates and announces with exact
 * expectations. Most cases start a logger in a temporary folder, send messages through Qt's
 * logging calls or the QV_LOG macros, stop it and read the files back through the helpers at the
 * top. The Qt message handler and the level in QVLogGate belong to the whole process, so init()
 * and cleanup() save and restore them around each case. The binary also plays a second role:
 * started with --log-child it logs one line and exits, which lets channels() look at real standard
 * streams.
 */
#include "TestSupport.h"

#include "threading/CBasicThread.h"
#include "threading/CLog.h"
#include "threading/LogMessageTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name of the main file is also the ending of the per-thread names: the tests expect
// "Worker_log.txt" for a thread called Worker.
const QString cMainName = QStringLiteral("log.txt");
// Fits the shape of "02.01.11 03:04:05:006" and not the ranges, so it tells a stamped line from
// other text but does not prove that a date is valid; dateTimeFormat() checks the values.
const char *const cDateRegex = "\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d";

// Gives the tests the file helpers that the handler normally calls with the
// mutex held; the tests call them from one thread.
class CTestLog : public CLog
{
public:
    using CLog::CLog;
    using CLog::initLogFile;
};

// Every logs folder passed to the logger in these tests ends in a slash, and this helper supplies
// it for a bare temporary folder.
QString dirOf(const TestSupport::TempDir &dir)
{
    return dir.path() + QLatin1Char('/');
}

// Puts `kind` at `path` as another user leaves it where a logs folder stood open: a pipe, a folder
// that holds a file, a link to `target` or a second name of it.
bool plantAt(const QString &kind, const QString &path, const QString &target)
{
    // The POSIX calls below take bytes, so the name is turned into the encoding Qt uses for file
    // names.
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("pipe"))
        return ::mkfifo(native.constData(), 0666) == 0;
    // Nothing here makes the folder itself: the case counts on writeFile() creating the missing
    // parent of kept.txt. That file later proves that the folder was moved with its contents.
    if (kind == QLatin1String("folder"))
        return TestSupport::writeFile(path + QStringLiteral("/kept.txt"), "in the folder");
    // The order of arguments is target first, new name second, here and for link() below.
    if (kind == QLatin1String("link"))
        return ::symlink(QFile::encodeName(target).constData(), native.constData()) == 0;
    // Any kind not named above ends up as a hard link. That needs `target` and `path` on one file
    // system; otherwise link() fails, false is returned and the caller's QVERIFY stops the case.
    return ::link(QFile::encodeName(target).constData(), native.constData()) == 0;
}

// The logs folder holds the logs and, when a folder stood at `name`, that folder alone set aside beside
// it with what it held.
void keepsOnly(const QString &folder, const QString &name, const QString &kind, QStringList expected)
{
    // QDir::System is what makes pipes and dangling links show up in the listing. Without it a
    // pipe left among the logs would go unnoticed.
    const QStringList aside = QDir(folder).entryList(QStringList() << name + QStringLiteral(".set-aside-*"),
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // Pipes, links and second names are expected to be gone after being moved aside, a folder to
    // remain. A failing comparison returns from this helper alone, so the callers run it as their
    // last step.
    QCOMPARE(aside.size(), kind == QLatin1String("folder") ? 1 : 0);
    // The end of a set-aside name cannot be foretold, so the names found are added to the expected
    // ones after their number has been checked.
    expected += aside;
    // Both lists go through the same sort, because entryList() ignores case by default while
    // QStringList::sort() does not: here "Planted_log.txt" comes before "log.txt".
    expected.sort();
    QStringList there = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    there.sort();
    QCOMPARE(there, expected);
    if (!aside.isEmpty())
        QCOMPARE(
            TestSupport::readFile(folder + QLatin1Char('/') + aside.first() + QStringLiteral("/kept.txt")),
            QByteArray("in the folder"));
}

// Text after the last newline would be an empty piece, and blank lines are too; both are dropped,
// so the size of the result is the number of lines with content.
QStringList fileLines(const QString &path)
{
    return QString::fromLocal8Bit(TestSupport::readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Works by the anchor: a message line begins with its time stamp, while in a header block the
// stamp follows "Start logging: " or "Stop logging: " and the other two lines are dashes. A
// message with a line break in it would count by its first line.
QStringList logLines(const QString &path)
{
    // The lines of logged messages, without the header blocks.
    const QRegularExpression line(QStringLiteral("^%1 ").arg(QLatin1String(cDateRegex)));
    QStringList result;
    for (const QString &l : fileLines(path))
        if (line.match(l).hasMatch())
            result << l;
    return result;
}

// Builds the pattern of one block: eighty dashes, the word with a time stamp, eighty dashes. It
// carries no anchors, so callers add \A or \z themselves where the place in the file matters.
QString headerRegex(const char *word)
{
    return QStringLiteral("-{80}\\n%1 logging: %2\\n-{80}\\n")
        .arg(QLatin1String(word), QLatin1String(cDateRegex));
}

QStringList filesIn(const QString &dir)
{
    // Hidden files are listed as well, so that an unexpected dot file fails the comparisons of
    // folder contents. The sort below gives the case-sensitive order which the expected lists are
    // sorted into.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// Runs in a child process of this test binary: logs through the channel given
// on the command line, so the parent sees what lands on stdout and stderr.
int runChild(int argc, char **argv)
{
    // Expects the switch, the channel number and the folder. The exit code tells the parent how
    // far the child came: 2 for missing arguments, 3 when logging did not start, 0 when the line
    // was sent.
    if (argc < 4)
        return 2;
    // The number is cast to a channel unchecked, on purpose of the "9 nowhere" row, which needs a
    // value that leads to no output. Text that is no number would become 0, the stdout channel.
    const int channel = QByteArray(argv[2]).toInt();
    const QString dir = QString::fromLocal8Bit(argv[3]);
    CLog log(cMainName);
    if (!log.startLogging(dir, CLog::eLogDebug, CLog::TLogChannel(channel), CLog::eStrategyOverwrite, false))
        return 3;
    // No location and no thread prefix are added by a plain qWarning(), so the text arrives just
    // as channels() expects it after the tag.
    qWarning("child says hello");
    log.stopLogging();
    return 0;
}

// Counts how often sideEffect() ran, which shows whether a filtered QV_LOG statement evaluated its
// operands. gateFollowsInstalledLevel() sets it back to 0 before it counts.
int s_SideEffects = 0;
int sideEffect()
{
    return ++s_SideEffects;
}

// A thread of the program's own kind that logs one line. The name given to the base turns up in
// the line's prefix and in the file name "LogTestWorker_log.txt", both of which
// workerAndPlainThreads() looks for, so the three must change together.
class CLoggingWorker : public CBasicThread
{
public:
    CLoggingWorker()
        : CBasicThread(false, nullptr, "LogTestWorker")
    {
    }

protected:
    int runMethod() override
    {
        // The prefix names this source file, and the test uses that to tell this line from those
        // the thread base logs.
        QV_LOG_WARNING << "from the worker";
        return 0;
    }
};

} // namespace

// QtTest calls the private slots in the order of declaration, takes the rows from the slot with
// the same name plus "_data", and wraps each row in init() and cleanup(). A new case has to be
// declared under private slots, or it is never run.
class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void levelTags_data();
    void levelTags();
    void dateTimeFormat_data();
    void dateTimeFormat();
    void currentDateTimeText();
    void lineFormat_data();
    void lineFormat();
    void levelFiltering_data();
    void levelFiltering();
    void gateFollowsInstalledLevel();
    void changeLogLevel_data();
    void changeLogLevel();
    void channels_data();
    void channels();
    void otherChannelOnlyAnnounces();
    void perThreadRouting_data();
    void perThreadRouting();
    void threadNameReadAsThePrefixPattern_data();
    void threadNameReadAsThePrefixPattern();
    void unopenableThreadFileFallsBackToMain();
    void whatStandsAtTheNameGoesAside_data();
    void whatStandsAtTheNameGoesAside();
    void whatStandsAtARotatedNameGoesAside_data();
    void whatStandsAtARotatedNameGoesAside();
    void workerAndPlainThreads();
    void concurrentLinesStayWhole();
    void threadNameStaysInLogsFolder_data();
    void threadNameStaysInLogsFolder();
    void strategiesAndHeaders_data();
    void strategiesAndHeaders();
    void timeStampedNames();
    void restartReopensThreadFiles();
    void unopenableFileInstallsNothing();
    void destructionStopsLogging();
    void defaultBoundHoldsEachFile_data();
    void defaultBoundHoldsEachFile();
    void boundRotatesAndKeepsAFew_data();
    void boundRotatesAndKeepsAFew();
    void startRotatesTheLastRun_data();
    void startRotatesTheLastRun();
    void longLineIsCut();

private:
    // Handler that was in place before the case, held between init() and cleanup(). The object
    // does not own anything through it.
    QtMessageHandler m_Previous = nullptr;
};

void TestLog::init()
{
    // Qt offers no call that just reads the current handler. Installing null returns it but also
    // puts Qt's default in place, so the next line has to install it again at once.
    m_Previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(m_Previous);
}

void TestLog::cleanup()
{
    // Hand the test framework its own handler back after every case.
    qInstallMessageHandler(m_Previous);
    // The gate outlives a case. Left at a stricter level, it would keep QV_LOG statements of the
    // following cases from being built, and those would fail for a reason outside themselves.
    QVLogGate::setLevel(CLog::eLogDebug);
}

void TestLog::levelTags_data()
{
    // Levels travel as plain int so that the rows can hold values outside the range 0 to 4.
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("minimal");
    QTest::newRow("none") << 0 << " [None]     "
                          << " [N] ";
    QTest::newRow("fatal") << 1 << " [Fatal]    "
                           << " [F] ";
    QTest::newRow("critical") << 2 << " [Critical] "
                              << " [C] ";
    QTest::newRow("warning") << 3 << " [Warning]  "
                             << " [W] ";
    QTest::newRow("debug") << 4 << " [Debug]    "
                           << " [D] ";
    // One past each end of the range gives an empty tag in both forms, rather than a neighbour's
    // tag.
    QTest::newRow("above") << 5 << ""
                           << "";
    QTest::newRow("below") << -1 << ""
                           << "";
}

void TestLog::levelTags()
{
    QFETCH(int, level);
    QFETCH(QString, full);
    QFETCH(QString, minimal);
    QCOMPARE(CLog::levelTag(level, false), full);
    QCOMPARE(CLog::levelTag(level, true), minimal);
    // Full tags are padded to one width so that message texts line up: " [Fatal]" has 8 characters
    // and gets 4 blanks, " [Critical]" has 11 and gets 1. The empty tags of levels out of range
    // are exempt.
    if (!full.isEmpty())
        QCOMPARE(full.size(), 12);
}

void TestLog::dateTimeFormat_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("expected");
    // Day 2, month 1, year 11, then 3, 4, 5 and 6: each field has a different value, so two
    // swapped fields show, and each needs zero padding.
    QTest::newRow("worked example") << QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5, 6))
                                    << "02.01.11 03:04:05:006";
    QTest::newRow("end of century") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999))
                                    << "31.12.99 23:59:59:999";
    QTest::newRow("millennium") << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 0)) << "01.01.00 00:00:00:000";
    // The trailing zero has to stay: 120 ms is "120", not "12".
    QTest::newRow("hundred ms") << QDateTime(QDate(2026, 7, 15), QTime(12, 30, 9, 120))
                                << "15.07.26 12:30:09:120";
}

void TestLog::dateTimeFormat()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromLatin1(CLog::formatDateTime(dateTime)), expected);
    // Formatting the same time through Qt with the published format string keeps cDateTimeFormat
    // and formatDateTime() in step. If one were changed alone, one of the two comparisons would
    // fail.
    QCOMPARE(dateTime.toString(QString::fromLatin1(CLog::cDateTimeFormat)), expected);
}

void TestLog::currentDateTimeText()
{
    // The fast clock of the lines agrees with Qt's local time.
    const QString before = QDateTime::currentDateTime().toString(QString::fromLatin1(CLog::cDateTimeFormat));
    // Taken between two readings of Qt's clock, so it must lie between them as text too.
    const QString now = QString::fromLatin1(CLog::currentDateTimeText());
    const QString after = QDateTime::currentDateTime().toString(QString::fromLatin1(CLog::cDateTimeFormat));
    // Text order equals time order within one day only, as the day of the month comes first:
    // "31.01.26" sorts after "01.02.26". The first 8 characters are the date, and when they differ
    // the case is skipped.
    if (before.left(8) != after.left(8))
        QSKIP("midnight passed during the test");
    QVERIFY2(before <= now && now <= after,
        qPrintable(before + QLatin1Char('|') + now + QLatin1Char('|') + after));
}

void TestLog::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("minimal");
    QTest::addColumn<QString>("tag");
    QTest::newRow("critical") << int(QtCriticalMsg) << false << " [Critical] ";
    QTest::newRow("critical minimal") << int(QtCriticalMsg) << true << " [C] ";
    QTest::newRow("warning") << int(QtWarningMsg) << false << " [Warning]  ";
    QTest::newRow("debug") << int(QtDebugMsg) << false << " [Debug]    ";
    // Info messages have no tag of their own and share the one for debug, in the full and in the
    // minimal form.
    QTest::newRow("info as debug") << int(QtInfoMsg) << false << " [Debug]    ";
    QTest::newRow("info minimal") << int(QtInfoMsg) << true << " [D] ";
}

void TestLog::lineFormat()
{
    QFETCH(int, type);
    QFETCH(bool, minimal);
    QFETCH(QString, tag);
    TestSupport::TempDir dir;
    CLog log(cMainName);
    // Attached before logging starts, so that the two messages sent below are its entries 0 and 1.
    QSignalSpy spy(&log, &CLog::newLogMessage);
    QVERIFY(
        log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, false));
    log.setMinimalOutput(minimal);
    // Carries a file, line and function, yet the first line is expected without them: the handler
    // writes the text as it comes, and a prefix appears when the QV_LOG macro has put it into the
    // message.
    const QMessageLogger logger(__FILE__, __LINE__, Q_FUNC_INFO);
    // Fatal is no row here, since qFatal() ends the process; levelFiltering() covers that type by
    // calling the handler directly.
    switch (QtMsgType(type)) {
    case QtCriticalMsg:
        logger.critical("plain text");
        break;
    case QtWarningMsg:
        logger.warning("plain text");
        break;
    case QtInfoMsg:
        logger.info("plain text");
        break;
    default:
        logger.debug("plain text");
        break;
    }
    // A prefixed statement: the message arrives whole, prefix included.
    QV_LOG_CRITICAL << "prefixed" << 42;
    log.stopLogging();

    const QStringList lines = logLines(dir.filePath(cMainName));
    QCOMPARE(lines.size(), 2);
    // Splits off the time stamp, which cannot be known beforehand. The stamp captured from a line
    // is then used to build the whole expected line, so everything else in it is compared exactly.
    const QRegularExpression form(QStringLiteral("^(%1) (.*)$").arg(QLatin1String(cDateRegex)));
    QRegularExpressionMatch m = form.match(lines.at(0));
    QVERIFY(m.hasMatch());
    // One blank stands on each side of the tag, in addition to the tag's own. With " [Warning]  "
    // this gives two blanks before the bracket and three after it.
    QCOMPARE(lines.at(0),
        m.captured(1) + QLatin1Char(' ') + tag + QLatin1Char(' ') + QStringLiteral("plain text"));

    QCOMPARE(spy.count(), 2);
    const QString prefixed = spy.at(1).at(0).toString();
    // The main thread reports itself as number -1 with the name MainThread. The check stops before
    // the source line number, which moves with each edit of this file.
    QVERIFY2(
        prefixed.startsWith(QStringLiteral("[ -1 : MainThread ] [ tst_log.cpp : ")), qPrintable(prefixed));
    // Matched anew, as the second line may carry a later time stamp than the first.
    m = form.match(lines.at(1));
    QVERIFY(m.hasMatch());
    QCOMPARE(lines.at(1),
        m.captured(1) + QLatin1Char(' ') + CLog::levelTag(CLog::eLogCritical, minimal) + QLatin1Char(' ')
            + prefixed);
}

void TestLog::levelFiltering_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("written");
    // `needed` is the lowest level at which a type is written. It has to be listed because Qt's
    // own numbers do not follow severity: QtInfoMsg is the highest of them although info is among
    // the least severe.
    const struct
    {
        QtMsgType type;
        const char *name;
        int needed;
    } types[] = {{QtDebugMsg, "debug", 4}, {QtInfoMsg, "info", 4}, {QtWarningMsg, "warning", 3},
        {QtCriticalMsg, "critical", 2}, {QtFatalMsg, "fatal", 1}};
    // Five levels times five types make 25 rows. At level 3 a warning needs 3 and is written,
    // while debug needs 4 and is not.
    for (int level = 0; level <= 4; ++level)
        for (const auto &t : types)
            QTest::addRow("level %d, %s", level, t.name) << level << int(t.type) << (level >= t.needed);
}

void TestLog::levelFiltering()
{
    QFETCH(int, level);
    QFETCH(int, type);
    QFETCH(bool, written);
    TestSupport::TempDir dir;
    CLog log(cMainName);
    QSignalSpy spy(&log, &CLog::newLogMessage);
    // Opens the file without start(), so Qt's handler stays as it was and the one message comes
    // from the direct call below.
    QVERIFY(log.initLogging(
        dirOf(dir), CLog::TLogLevel(level), CLog::eChannelFile, CLog::eStrategyOverwrite, false));
    // The query and the handler have to agree: the same `written` is expected here, in the file
    // and from the signal.
    QCOMPARE(log.checklogLevel(QtMsgType(type)), written);
    // Called directly: a fatal message sent through Qt would end the test.
    log.messageHandler(QtMsgType(type), QStringLiteral("filtered?"));
    log.stopLogging();
    QCOMPARE(logLines(dir.filePath(cMainName)).size(), written ? 1 : 0);
    QCOMPARE(spy.count(), written ? 1 : 0);
}

void TestLog::gateFollowsInstalledLevel()
{
    TestSupport::TempDir dir;
    CLog log(cMainName);
    QVERIFY(
        log.startLogging(dirOf(dir), CLog::eLogWarning, CLog::eChannelFile, CLog::eStrategyOverwrite, false));
    // Starting copies the logger's level into the gate, which the QV_LOG macros ask before they
    // build a message.
    QCOMPARE(QVLogGate::level(), int(CLog::eLogWarning));

    // A filtered statement builds nothing: its operands are not evaluated.
    s_SideEffects = 0;
    QV_LOG_DEBUG << "never" << sideEffect();
    QCOMPARE(s_SideEffects, 0);
    QV_LOG_WARNING << "always" << sideEffect();
    QCOMPARE(s_SideEffects, 1);

    // While the logger is installed the gate follows both ways of changing the level,
    // changeLogLevel() here and setLogLevel() below.
    log.changeLogLevel(CLog::eLogCritical);
    QCOMPARE(QVLogGate::level(), int(CLog::eLogCritical));
    log.setLogLevel(CLog::eLogDebug);
    QCOMPARE(QVLogGate::level(), int(CLog::eLogDebug));

    // A logger that is not installed leaves the gate alone.
    CLog other(cMainName);
    other.setLogLevel(CLog::eLogNone);
    other.changeLogLevel(CLog::eLogFatal);
    QCOMPARE(QVLogGate::level(), int(CLog::eLogDebug));

    log.setLogLevel(CLog::eLogNone);
    QCOMPARE(QVLogGate::level(), int(CLog::eLogNone));
    // With the handler gone Qt prints everything again.
    log.stopLogging();
    QCOMPARE(QVLogGate::level(), int(CLog::eLogDebug));
    // The single line is "always"; the debug statement left no trace, and nothing later in the
    // case logs.
    QCOMPARE(logLines(dir.filePath(cMainName)).size(), 1);
}

void TestLog::changeLogLevel_data()
{
    QTest::addColumn<int>("initial");
    // Unsigned and 32 bits wide, as the argument of changeLogLevel() in this test, so the rows can
    // ask for values far beyond the levels. Those are ignored instead of being cut down to the
    // nearest level.
    QTest::addColumn<quint32>("requested");
    QTest::addColumn<bool>("changes");
    QTest::newRow("warning to debug") << 3 << 4u << true;
    QTest::newRow("debug to none") << 4 << 0u << true;
    // Asking for the level already set counts as no change, so no signal is sent.
    QTest::newRow("same level") << 3 << 3u << false;
    QTest::newRow("five") << 3 << 5u << false;
    // The largest value would turn into -1 if it were made an int before the range check; the row
    // expects it to be refused like 5.
    QTest::newRow("huge") << 2 << 0xFFFFFFFFu << false;
}

void TestLog::changeLogLevel()
{
    QFETCH(int, initial);
    QFETCH(quint32, requested);
    QFETCH(bool, changes);
    CLog log(cMainName);
    log.setLogLevel(CLog::TLogLevel(initial));
    // Attached after the initial level is set, so that the count covers changeLogLevel() alone.
    QSignalSpy spy(&log, &CLog::logLevelChanged);
    log.changeLogLevel(requested);
    QCOMPARE(int(log.getLogLevel()), changes ? int(requested) : initial);
    QCOMPARE(spy.count(), changes ? 1 : 0);
    if (changes)
        QCOMPARE(spy.at(0).at(0).value<quint32>(), requested);
}

void TestLog::channels_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("toStdOut");
    QTest::addColumn<bool>("toStdErr");
    QTest::addColumn<bool>("toFile");
    QTest::newRow("0 stdout") << 0 << true << false << false;
    QTest::newRow("1 stderr") << 1 << false << true << false;
    // Channels 0 and 2 both lead to stdout, 4 to the file and stdout. Each row checks all three
    // places, so output in a wrong place fails as well as missing output.
    QTest::newRow("2 stdout") << 2 << true << false << false;
    QTest::newRow("3 file") << 3 << false << false << true;
    QTest::newRow("4 file and stdout") << 4 << true << false << true;
    // An unknown number is no error: the child still has to exit with 0, having written nothing to
    // the three places.
    QTest::newRow("9 nowhere") << 9 << false << false << false;
}

void TestLog::channels()
{
    QFETCH(int, channel);
    QFETCH(bool, toStdOut);
    QFETCH(bool, toStdErr);
    QFETCH(bool, toFile);
    TestSupport::TempDir dir;
    QProcess child;
    // The child is this same binary. Its streams are real pipes, and no output of the test
    // framework mixes with them because main() returns before the framework is started.
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--log-child"), QString::number(channel), dirOf(dir)});
    QVERIFY(child.waitForFinished(20000));
    // Checked before the exit code, which has no meaning after a crash.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    // What follows the time stamp: a blank, the tag " [Warning]  ", a blank and the text, hence
    // two blanks in front of the bracket and three behind it.
    const QString expected = QStringLiteral("  [Warning]   child says hello");
    const QStringList out
        = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList err
        = QString::fromLocal8Bit(child.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList file = logLines(dir.filePath(cMainName));
    QCOMPARE(out.size(), toStdOut ? 1 : 0);
    QCOMPARE(err.size(), toStdErr ? 1 : 0);
    QCOMPARE(file.size(), toFile ? 1 : 0);
    // A channel without a file must not even create an empty one.
    QCOMPARE(QFileInfo::exists(dir.filePath(cMainName)), toFile);
    for (const QStringList *lines : {&out, &err, &file}) {
        if (lines->isEmpty())
            continue;
        // The brackets of the tag are special in a pattern, so the expected text is escaped; the
        // end anchor rules out anything added to the line.
        QVERIFY2(QRegularExpression(QStringLiteral("^%1%2$").arg(
                                        QLatin1String(cDateRegex), QRegularExpression::escape(expected)))
                     .match(lines->first())
                     .hasMatch(),
            qPrintable(lines->first()));
    }
    // File and stdout carry the same line: one time stamp per message.
    if (toFile && toStdOut)
        QCOMPARE(out.first(), file.first());
}

void TestLog::otherChannelOnlyAnnounces()
{
    TestSupport::TempDir dir;
    CLog log(cMainName);
    QSignalSpy spy(&log, &CLog::newLogMessage);
    // Per-thread files are asked for too, and still no file appears. The signal does not depend on
    // the channel writing anything.
    QVERIFY(
        log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::TLogChannel(7), CLog::eStrategyOverwrite, true));
    qWarning("announced only");
    log.stopLogging();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("announced only"));
    QVERIFY(filesIn(dir.path()).isEmpty());
}

void TestLog::perThreadRouting_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("file");
    // Comes after the first bracket, which alone decides on the file; this second bracket holds
    // the place in the source and has no influence.
    const QString rest = QStringLiteral(" [ a.cpp : 12 : run ] hello");
    QTest::newRow("worker") << "[ 5 : Worker ]" + rest << "Worker_log.txt";
    QTest::newRow("main thread") << "[ -1 : MainThread ]" + rest << "MainThread_log.txt";
    // For a scoped name the part before "::" names the file.
    QTest::newRow("scoped name uses first word") << "[ 7 : Outer::Inner ]" + rest << "Outer_log.txt";
    // Blanks after the opening bracket and around the colon may be missing, the one before the
    // closing bracket may not.
    QTest::newRow("tight brackets") << "[5:Tight ]" + rest << "Tight_log.txt";
    QTest::newRow("no prefix") << QStringLiteral("ASSERT: \"x\" in file a.cpp, line 3") << cMainName;
    // From here on the message does not start with a valid prefix, so it belongs in the main file.
    // Text that merely contains a prefix, like this row, must not choose a file.
    QTest::newRow("prefix inside outside text") << "said: [ 5 : Evil ]" + rest << cMainName;
    QTest::newRow("leading blank") << " [ 5 : Evil ]" + rest << cMainName;
    QTest::newRow("name with blank") << "[ 5 : two words ]" + rest << cMainName;
    QTest::newRow("empty name") << "[ 5 : ]" + rest << cMainName;
    // Dots and slashes are no word characters, so the prefix is not recognised and the path never
    // becomes part of a file name.
    QTest::newRow("path as name") << "[ 5 : ../../etc ]" + rest << cMainName;
    QTest::newRow("no number") << "[ x : Worker ]" + rest << cMainName;
}

// The prefix is read by hand; it reads every message as the prefix pattern does (ASCII classes,
// anchored, one "::<word>" part, one blank before the bracket), an empty name being none. Every
// message over a small alphabet, and every one- and two-character change of a full prefix.
void TestLog::threadNameReadAsThePrefixPattern_data()
{
    QTest::addColumn<QString>("alphabet");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("skeleton");
    // Seven characters and up to seven places give 7 + 49 + ... + 823543 = 960799 messages. The
    // shortest prefix with a name, "[5:a ]", takes six, so the set includes valid ones.
    QTest::newRow("all short messages") << QStringLiteral("[] :-5a") << 7 << QString();
    // A tab in place of the blank checks that other white space counts as the pattern's \s. Six
    // characters give 335922 messages.
    QTest::newRow("short messages with a tab") << QStringLiteral("[]\t:5a") << 7 << QString();
    // The alphabet adds white space of several kinds, a no-break space and a letter outside ASCII,
    // which the pattern's default classes do not accept. The null character is joined on
    // separately, since a C string would end at it.
    QTest::newRow("changes of a scoped prefix")
        << QString::fromUtf8("[] :-5a_\t\n\v\f\r\xc2\xa0\xc3\x84.\x01") + QChar(0) << 2
        << QStringLiteral("[ -15 : Ab_1::x ] rest");
    QTest::newRow("changes of a tight prefix")
        << QString::fromUtf8("[] :-5a\t\v\xc3\x84") + QChar(0) << 2 << QStringLiteral("[5:W ]");
}

void TestLog::threadNameReadAsThePrefixPattern()
{
    QFETCH(QString, alphabet);
    QFETCH(int, length);
    QFETCH(QString, skeleton);
    // The reference reading. Group 3 is the name: the word after the colon, with at most one "::"
    // part left out of it. \A ties it to the very start of the message.
    const QRegularExpression pattern(
        QStringLiteral("\\A(\\[\\s*(\\-\\d+|\\d+)\\s*\\:\\s*(?:(\\w*)(?:\\:\\:\\w*){0,1})\\s\\])"));
    QVERIFY(pattern.isValid());
    // Both counters guard against an empty success: `compared` counts the messages read alike,
    // `named` those among them that gave a name.
    int compared = 0;
    int named = 0;
    // Returns a bool instead of using QVERIFY itself, because that macro leaves the function it
    // stands in and would not end the test from inside a lambda. The callers report the message
    // that differed.
    const auto compare = [&](const QString &message) {
        // Without a match captured(3) is a null string, which compares equal to an empty one, so
        // "no prefix" and "empty name" are the same result.
        const QString expected = pattern.match(message).captured(3);
        const QString read = CLog::threadNameOfMessage(message);
        if (read != expected)
            return false;
        ++compared;
        named += read.isEmpty() ? 0 : 1;
        return true;
    };
    if (skeleton.isEmpty()) {
        // Every message of up to `length` characters of the alphabet.
        QList<QString> level {QString()};
        // Each round appends every character to all messages of the previous length, compares them
        // and keeps them as stems for the next round. Only one length is held at a time.
        for (int size = 1; size <= length; ++size) {
            QList<QString> next;
            for (const QString &stem : qAsConst(level)) {
                for (const QChar c : alphabet) {
                    const QString message = stem + c;
                    QVERIFY2(compare(message), qPrintable(message));
                    next << message;
                }
            }
            level.swap(next);
        }
    } else {
        // The skeleton with up to `length` of its characters replaced or taken out.
        QVERIFY(compare(skeleton));
        // Tries each position with each character of the alphabet. The added 0xFFFF is in none of
        // the alphabets and stands for taking the character out.
        for (int i = 0; i < skeleton.size(); ++i) {
            for (const QChar a : alphabet + QChar(0xFFFF)) {
                QString one = skeleton;
                if (a == QChar(0xFFFF))
                    one.remove(i, 1);
                else
                    one[i] = a;
                QVERIFY2(compare(one), qPrintable(one));
                if (length < 2)
                    continue;
                // Starts behind the first change, so a pair of places is visited once, and runs to
                // the size of `one`, which is one shorter after a removal. The second change is a
                // replacement, never a removal.
                for (int j = i + 1; j < one.size(); ++j) {
                    for (const QChar b : alphabet) {
                        QString two = one;
                        two[j] = b;
                        QVERIFY2(compare(two), qPrintable(two));
                    }
                }
            }
        }
    }
    // Even the smallest row, the tight prefix, makes 1998 comparisons, so a lower count means the
    // loops did not run as intended.
    QVERIFY(compared > 1000);
    QVERIFY(named > 0);
}

void TestLog::perThreadRouting()
{
    QFETCH(QString, message);
    QFETCH(QString, file);
    TestSupport::TempDir dir;
    CLog log(cMainName);
    QVERIFY(
        log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, true));
    // Passed as an argument and not as the format, so a percent sign in a row would stay text.
    qWarning("%s", qPrintable(message));
    const QStringList perThread = log.getPerThreadLogFileNames();
    log.stopLogging();

    // The list holds bare names without the folder, and the main file is not part of it.
    QCOMPARE(perThread, file == cMainName ? QStringList() : QStringList {file});
    QStringList expectedFiles {cMainName};
    if (file != cMainName)
        expectedFiles << file;
    // The main file is expected in every row, since it is opened at the start even if all messages
    // go elsewhere.
    expectedFiles.sort();
    QCOMPARE(filesIn(dir.path()), expectedFiles);
    const QStringList lines = logLines(dir.filePath(file));
    QCOMPARE(lines.size(), 1);
    // The message keeps its prefix in the thread's own file too. The three blanks are two from the
    // tag and one separator.
    QVERIFY(lines.first().endsWith(QStringLiteral(" [Warning]   ") + message));
    if (file != cMainName)
        QVERIFY(logLines(dir.filePath(cMainName)).isEmpty());
    // Every file opened got its start and stop blocks.
    for (const QString &name : expectedFiles)
        QVERIFY(
            QRegularExpression(QStringLiteral("\\A%1.*%2\\z").arg(headerRegex("Start"), headerRegex("Stop")),
                QRegularExpression::DotMatchesEverythingOption)
                .match(QString::fromLocal8Bit(TestSupport::readFile(dir.filePath(name))))
                .hasMatch());
}

void TestLog::unopenableThreadFileFallsBackToMain()
{
    TestSupport::TempDir dir;
    // A name longer than a file name may be cannot be opened, even by root.
    const QByteArray blocked(300, 'B');
    CLog log(cMainName);
    QVERIFY(
        log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, true));
    qWarning("[ 4 : %s ] [ a.cpp : 1 : f ] first", blocked.constData());
    // The second message shows that a failed open does not stop later ones: both lines reach the
    // main file in order, and the list of thread files stays empty.
    qWarning("[ 4 : %s ] [ a.cpp : 1 : f ] second", blocked.constData());
    QVERIFY(log.getPerThreadLogFileNames().isEmpty());
    log.stopLogging();
    const QStringList lines = logLines(dir.filePath(cMainName));
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("] first")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("] second")));
}

void TestLog::whatStandsAtTheNameGoesAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("threadFile");
    // Two places times four kinds make eight rows. The main file is opened at the start and the
    // thread's file with its first message, so both ways of opening are covered.
    for (const bool threadFile : {false, true}) {
        for (const char *kind : {"pipe", "folder", "link", "hard link"})
            QTest::newRow(qPrintable(
                QStringLiteral("a %1 at the %2")
                    .arg(QLatin1String(kind),
                        threadFile ? QStringLiteral("thread's file") : QStringLiteral("main file"))))
                << QString::fromLatin1(kind) << threadFile;
    }
}

// What stands at a log file's name and is no plain file of the logger's with one link (a pipe, a
// folder, a link, a second name of another file, as another user leaves them where the folder stood
// open) neither holds the logger up nor gets a line: it goes aside under a fresh name, removed there
// unless it is a folder, and the log is begun as a file of its own. Rotating, as the program logs.
void TestLog::whatStandsAtTheNameGoesAside()
{
    QFETCH(QString, kind);
    QFETCH(bool, threadFile);
    TestSupport::TempDir dir;
    // The target lies in a folder of its own, so the listing of the logs folder at the end is not
    // disturbed by it.
    TestSupport::TempDir outside;
    const QString name = threadFile ? QStringLiteral("Planted_log.txt") : cMainName;
    const QString path = dir.filePath(name);
    const QString target = outside.filePath(QStringLiteral("notes.txt"));
    QVERIFY(TestSupport::writeFile(target, "the person's own"));
    const QByteArray native = QFile::encodeName(path);
    // Has to happen before the logger starts, so that the opening meets what stands there.
    QVERIFY(plantAt(kind, path, target));

    // A pipe with no reader would hold a waiting open for good: the test then never ends, which its
    // time-out tells; no bound of its own here, which a loaded machine could miss.
    CLog log(cMainName);
    QVERIFY(log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyRotate, true));
    qWarning("main line");
    qWarning("[ 4 : Planted ] [ a.cpp : 1 : f ] thread line");
    log.stopLogging();

    struct stat info;
    // lstat() looks at the entry itself. With stat() a link left in place would pass as the plain
    // file it points to.
    QVERIFY(::lstat(native.constData(), &info) == 0);
    QVERIFY(S_ISREG(info.st_mode));
    // One link means that no other name leads to the log, and mode 0600 that its owner alone may
    // read or write it.
    QCOMPARE(info.st_nlink, nlink_t(1));
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    const QStringList lines = logLines(path);
    // Each of the two messages goes to a file of its own, so one line is expected whichever file
    // the row is about.
    QCOMPARE(lines.size(), 1);
    QVERIFY(
        lines.first().endsWith(threadFile ? QStringLiteral("] thread line") : QStringLiteral("main line")));
    // Nothing went through the link or the second name.
    QCOMPARE(TestSupport::readFile(target), QByteArray("the person's own"));
    // Only a folder is kept, under a name beside that no entry held; nor is anything else kept among
    // the logs (a second name as the last run's rotated log).
    keepsOnly(dir.path(), name, kind, QStringList {cMainName, QStringLiteral("Planted_log.txt")});
}

void TestLog::whatStandsAtARotatedNameGoesAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("age");
    for (const int age : {1, 2}) {
        for (const char *kind : {"pipe", "folder", "link", "hard link"})
            QTest::newRow(
                qPrintable(QStringLiteral("a %1 at rotated log %2").arg(QLatin1String(kind)).arg(age)))
                << QString::fromLatin1(kind) << age;
    }
}

// What stands at a name the rotation keeps an earlier log under and is no log of the logger's (a
// pipe, a folder, a link, a second name of another file) is neither carried along nor written
// through, and stops no rotation: it goes aside under a fresh name, removed there unless it is a
// folder, and every earlier run's log is kept in its place.
void TestLog::whatStandsAtARotatedNameGoesAside()
{
    QFETCH(QString, kind);
    QFETCH(int, age);
    TestSupport::TempDir dir;
    TestSupport::TempDir outside;
    // "log.txt.1" is the most recent earlier log, "log.txt.2" the one before it.
    const QString rotated = cMainName + QStringLiteral(".%1").arg(age);
    const QString target = outside.filePath(QStringLiteral("notes.txt"));
    QVERIFY(TestSupport::writeFile(target, "the person's own"));
    QVERIFY(plantAt(kind, dir.filePath(rotated), target));

    // Two runs: the second rotates the first's log while three earlier ones may be kept.
    const int runs = 2;
    // Each round is a run of its own: the logger is made, logs one line, is stopped and destroyed.
    // The second start moves the first run's log.txt to log.txt.1.
    for (int run = 1; run <= runs; ++run) {
        CLog log(cMainName);
        log.setFileBounds(1024 * 1024, 3);
        QVERIFY(
            log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyRotate, false));
        qWarning("main of run %d", run);
        log.stopLogging();
    }

    // Walks from the newest log to the oldest: log.txt must hold run 2 and log.txt.1 run 1, which
    // is `runs - older`.
    for (int older = 0; older < runs; ++older) {
        const QString path
            = dir.filePath(older == 0 ? cMainName : cMainName + QStringLiteral(".%1").arg(older));
        struct stat info;
        QVERIFY2(::lstat(QFile::encodeName(path).constData(), &info) == 0, qPrintable(path));
        QVERIFY(S_ISREG(info.st_mode));
        QCOMPARE(info.st_nlink, nlink_t(1));
        const QStringList lines = logLines(path);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            lines.first().endsWith(QStringLiteral("of run %1").arg(runs - older)), qPrintable(lines.first()));
    }
    QCOMPARE(TestSupport::readFile(target), QByteArray("the person's own"));
    // With the obstacle at log.txt.2, two runs bring no log that far, yet the name is expected to
    // be cleared there as well; a folder then remains under its set-aside name.
    keepsOnly(dir.path(), rotated, kind, QStringList {cMainName, cMainName + QStringLiteral(".1")});
}

void TestLog::workerAndPlainThreads()
{
    TestSupport::TempDir dir;
    CLog log(cMainName);
    QVERIFY(
        log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, true));

    QScopedPointer<CLoggingWorker> worker(new CLoggingWorker);
    QVERIFY(worker->startThread());
    // The thread must have ended before its id is read and the object destroyed. The id is fetched
    // ahead of reset() because the expected prefix needs it afterwards.
    QVERIFY(worker->wait(10000));
    const unsigned int workerId = worker->getId();
    worker.reset();
    // A thread that is not built on CBasicThread has no name to give, so its line carries the main
    // thread's prefix and lands in "MainThread_log.txt".
    QThread *plain = QThread::create([] { QV_LOG_WARNING << "from a plain thread"; });
    plain->start();
    QVERIFY(plain->wait(10000));
    delete plain;
    // Carries no prefix at all and therefore belongs in the main file, unlike the QV_LOG line from
    // the plain thread.
    qWarning("Qt's own warning");
    log.stopLogging();

    // The thread base logs its own steps too: look for ours and check that
    // every line of the worker's file names the worker.
    const QStringList workerLines = logLines(dir.filePath(QStringLiteral("LogTestWorker_log.txt")));
    const QString workerPrefix = QStringLiteral("[ %1 : LogTestWorker ] [ ").arg(workerId);
    for (const QString &line : workerLines)
        QVERIFY2(line.contains(workerPrefix), qPrintable(line));
    const QStringList ours = workerLines.filter(QStringLiteral("[ tst_log.cpp : "));
    QCOMPARE(ours.size(), 1);
    QVERIFY(ours.first().endsWith(QStringLiteral(" from the worker")));
    const QStringList mainThreadLines = logLines(dir.filePath(QStringLiteral("MainThread_log.txt")));
    QCOMPARE(mainThreadLines.filter(QStringLiteral(" from a plain thread")).size(), 1);
    QCOMPARE(logLines(dir.filePath(cMainName)).filter(QStringLiteral(" Qt's own warning")).size(), 1);
    // The same message must not be written twice, once by routing and once by falling back.
    QVERIFY(mainThreadLines.filter(QStringLiteral("Qt's own warning")).isEmpty());
}

void TestLog::concurrentLinesStayWhole()
{
    TestSupport::TempDir dir;
    CLog log(cMainName);
    QVERIFY(
        log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, false));
    // Four threads with 250 lines each make 1000 lines in one file, as per-thread files are
    // switched off here.
    const int threads = 4;
    const int perThread = 250;
    QList<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        // `t` is captured by value because the loop changes it while the thread runs. `perThread`
        // is a constant and needs no capture.
        workers << QThread::create([t] {
            for (int i = 0; i < perThread; ++i)
                qWarning("thread %d line %d of a line long enough to be torn if writes interleaved", t, i);
        });
        workers.last()->start();
    }
    for (QThread *w : workers) {
        // Joined before it is deleted, and all of them before the logger stops, so that no line is
        // still on its way when the file is read.
        QVERIFY(w->wait(20000));
        delete w;
    }
    log.stopLogging();
    const QStringList lines = logLines(dir.filePath(cMainName));
    QCOMPARE(lines.size(), threads * perThread);
    // The thread number is a single digit in the pattern, so more than ten threads would need it
    // widened. Both anchors make a torn or merged line fail.
    const QRegularExpression whole(
        QStringLiteral("^%1  \\[Warning\\]   thread (\\d) line (\\d+) of a line long "
                       "enough to be torn if writes interleaved$")
            .arg(QLatin1String(cDateRegex)));
    // Holds for each thread the line number expected next. Together with the total of 1000, the
    // check in the loop rules out a lost, doubled or reordered line.
    QVector<int> next(threads, 0);
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = whole.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        // Each thread's lines keep their order.
        const int t = m.captured(1).toInt();
        QCOMPARE(m.captured(2).toInt(), next[t]++);
    }
}

void TestLog::threadNameStaysInLogsFolder_data()
{
    QTest::addColumn<QString>("threadName");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "Worker"
                           << "Worker_log.txt";
    // Each dot and slash becomes one underscore: "../evil" turns into "___evil", then "_log.txt"
    // is added. For ".." two underscores and that ending give "___log.txt".
    QTest::newRow("parent folder") << "../evil"
                                   << "___evil_log.txt";
    QTest::newRow("dots only") << ".."
                               << "___log.txt";
    QTest::newRow("separator") << "a/b"
                               << "a_b_log.txt";
    QTest::newRow("absolute") << "/tmp/x"
                              << "_tmp_x_log.txt";
    QTest::newRow("dash kept") << "job-1"
                               << "job-1_log.txt";
}

void TestLog::threadNameStaysInLogsFolder()
{
    QFETCH(QString, threadName);
    QFETCH(QString, file);
    TestSupport::TempDir parent;
    // The logs folder is nested so that a name leading one step up would leave its file in
    // `parent`, where the last check would see it.
    const QString logs = parent.filePath(QStringLiteral("logs/"));
    QVERIFY(QDir().mkpath(logs));
    CTestLog log(cMainName);
    QVERIFY(log.initLogging(logs, CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, true));
    // Called directly since such names cannot arrive through a message: perThreadRouting() shows
    // that a prefix with dots and slashes is not recognised.
    QVERIFY(log.initLogFile(threadName));
    QCOMPARE(log.getPerThreadLogFileNames(), QStringList {file});
    log.stopLogging();
    // The main file is there as well, opened by initLogging().
    QStringList expected {file, cMainName};
    expected.sort();
    QCOMPARE(filesIn(logs), expected);
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {"logs"});
}

void TestLog::strategiesAndHeaders_data()
{
    QTest::addColumn<int>("strategy");
    QTest::addColumn<bool>("keepsOld");
    QTest::newRow("append") << int(CLog::eStrategyAppend) << true;
    QTest::newRow("overwrite") << int(CLog::eStrategyOverwrite) << false;
}

void TestLog::strategiesAndHeaders()
{
    QFETCH(int, strategy);
    QFETCH(bool, keepsOld);
    TestSupport::TempDir dir;
    const QByteArray old = "old content\n";
    // Old content stands in both files, because the strategy has to apply to the main file at the
    // start and to the thread's file when its first line opens it.
    QVERIFY(TestSupport::writeFile(dir.filePath(cMainName), old));
    QVERIFY(TestSupport::writeFile(dir.filePath(QStringLiteral("Worker_log.txt")), old));
    CLog log(cMainName);
    QVERIFY(log.startLogging(
        dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::TFileLoggingStrategy(strategy), true));
    qWarning("main line");
    qWarning("[ 3 : Worker ] [ a.cpp : 1 : f ] worker line");
    log.stopLogging();

    // A template filled in two steps. All five places are replaced in one pass, so the "%1" put in
    // for the message survives and is filled per file below. The anchors make the pattern cover
    // the whole file, old content included.
    const QRegularExpression whole(
        QStringLiteral("\\A%1%2%3  \\[Warning\\]   %4\\n%5\\z")
            .arg(keepsOld ? QStringLiteral("old content\\n") : QString(), headerRegex("Start"),
                QLatin1String(cDateRegex), QStringLiteral("%1"), headerRegex("Stop")));
    const QString mainText = QString::fromLocal8Bit(TestSupport::readFile(dir.filePath(cMainName)));
    QVERIFY2(QRegularExpression(whole.pattern().arg(QStringLiteral("main line"))).match(mainText).hasMatch(),
        qPrintable(mainText));
    const QString workerText
        = QString::fromLocal8Bit(TestSupport::readFile(dir.filePath(QStringLiteral("Worker_log.txt"))));
    // The prefix is full of brackets and dots, so it is escaped before it goes into the pattern.
    QVERIFY2(QRegularExpression(whole.pattern().arg(QRegularExpression::escape(
                                    QStringLiteral("[ 3 : Worker ] [ a.cpp : 1 : f ] "
                                                   "worker line"))))
                 .match(workerText)
                 .hasMatch(),
        qPrintable(workerText));
}

void TestLog::timeStampedNames()
{
    TestSupport::TempDir dir;
    {
        // Both loggers live in this inner block, so they are destroyed and their files closed
        // before the folder is listed.
        CLog first(cMainName);
        CLog second(cMainName);
        QVERIFY(first.initLogging(
            dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyTimeStamped, true));
        // Same millisecond or not, the second file gets a name of its own.
        QVERIFY(second.initLogging(
            dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyTimeStamped, true));
        // One of the two is installed, so the message opens one thread file; the stamp comes
        // before the thread's name.
        first.start();
        qWarning("[ 2 : Worker ] [ a.cpp : 1 : f ] stamped");
        QCOMPARE(first.getPerThreadLogFileNames().size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{17}_Worker_log\\.txt$"))
                    .match(first.getPerThreadLogFileNames().first())
                    .hasMatch());
    }
    const QStringList names = filesIn(dir.path());
    // Two main files and one of the Worker thread. The pattern below is anchored, so the thread's
    // file is not counted as a main one.
    QCOMPARE(names.size(), 3);
    int mainFiles = 0;
    for (const QString &name : names)
        if (QRegularExpression(QStringLiteral("^\\d{17}_log\\.txt$")).match(name).hasMatch())
            ++mainFiles;
    QCOMPARE(mainFiles, 2);
}

void TestLog::restartReopensThreadFiles()
{
    TestSupport::TempDir dir;
    const QString workerFile = dir.filePath(QStringLiteral("Worker_log.txt"));
    {
        // Ends without stopLogging(); leaving the block destroys the logger and thereby finishes
        // the first run.
        CLog run(cMainName);
        QVERIFY(run.startLogging(
            dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, true));
        qWarning("[ 1 : Worker ] [ a.cpp : 1 : f ] first run");
    }
    CLog log(cMainName);
    QVERIFY(
        log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, true));
    qWarning("[ 1 : Worker ] [ a.cpp : 1 : f ] second run");
    QStringList lines = logLines(workerFile);
    // The first run's line is gone: overwriting empties a thread's file when the new logger first
    // opens it.
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QStringLiteral("second run")));

    // Stop and start again: the main file stays closed, thread files reopen
    // on demand and the overwrite strategy empties them once more.
    log.stopLogging();
    // start() alone puts the handler back in place but does not open the main file, which is why
    // the next message is lost while the Worker line is kept.
    log.start();
    qWarning("dropped: main file is closed");
    qWarning("[ 1 : Worker ] [ a.cpp : 1 : f ] after restart");
    log.stopLogging();
    lines = logLines(workerFile);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QStringLiteral("after restart")));
    QVERIFY(!QString::fromLocal8Bit(TestSupport::readFile(dir.filePath(cMainName)))
                 .contains(QStringLiteral("dropped")));
}

void TestLog::unopenableFileInstallsNothing()
{
    TestSupport::TempDir dir;
    // Static because a lambda used as a message handler is turned into a plain function pointer
    // and cannot capture. It outlives the call, hence the clear().
    static QStringList captured;
    captured.clear();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { captured << m; });
    CLog log(cMainName);
    // The folder "missing" does not exist and the logger is not expected to create it, so the
    // start fails and returns false.
    QVERIFY(!log.startLogging(dir.filePath(QStringLiteral("missing/")), CLog::eLogDebug, CLog::eChannelFile,
        CLog::eStrategyOverwrite, false));
    qWarning("still mine");
    // The handler set above still receives messages, so the failed start did not replace it.
    QCOMPARE(captured, QStringList {QStringLiteral("still mine")});
    QCOMPARE(QVLogGate::level(), int(CLog::eLogDebug));
}

void TestLog::destructionStopsLogging()
{
    TestSupport::TempDir dir;
    auto *log = new CLog(QString());
    // Made without a name, the logger falls back to log.txt.
    QCOMPARE(log->getLogFileName(), QStringLiteral("log.txt"));
    QVERIFY(log->startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyAppend, false));
    QCOMPARE(log->getILogProducer(), static_cast<QObject *>(log));
    qWarning("before");
    // Destroyed while logging and without stopLogging(): the destructor has to detach the handler
    // and write the stop block, as the checks below show.
    delete log;
    static QStringList captured;
    captured.clear();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { captured << m; });
    qWarning("after");
    QCOMPARE(captured, QStringList {QStringLiteral("after")});
    const QString text
        = QString::fromLocal8Bit(TestSupport::readFile(dir.filePath(QStringLiteral("log.txt"))));
    // The stop block is the very end of the file, so nothing was written after the destruction.
    QVERIFY(QRegularExpression(headerRegex("Stop") + QStringLiteral("\\z")).match(text).hasMatch());
    QCOMPARE(logLines(dir.filePath(QStringLiteral("log.txt"))).size(), 1);
}

void TestLog::defaultBoundHoldsEachFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("main file") << cMainName << QString();
    QTest::newRow("a thread's file") << QStringLiteral("Flood_log.txt")
                                     << QStringLiteral("[ 4 : Flood ] [ a.cpp : 1 : f ] ");
}

// A peer that makes the program log without end: six MiB of lines leave no file past 5 MiB.
void TestLog::defaultBoundHoldsEachFile()
{
    QFETCH(QString, file);
    QFETCH(QString, prefix);
    TestSupport::TempDir dir;
    // No setFileBounds() call here: the value repeats the logger's default and has to change with
    // it.
    const qint64 bound = 5 * 1024 * 1024;
    CLog log(cMainName);
    QVERIFY(log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyAppend, true));
    const QString line
        = prefix + QStringLiteral("refused a login of a stranger ") + QString(70, QLatin1Char('x'));
    // 49153 messages. The text has 100 characters, and stamp, tag and separators add 35, so each
    // line is longer than the 128 bytes the count is based on and the sum passes 6 MiB.
    for (int i = 0; i < 6 * 1024 * 1024 / 128 + 1; ++i)
        qWarning("%s %d", qPrintable(line), i);
    qWarning("%s last", qPrintable(line));
    log.stopLogging();
    qint64 total = 0;
    for (const QString &name : filesIn(dir.path())) {
        const qint64 size = QFileInfo(dir.filePath(name)).size();
        QVERIFY2(size <= bound, qPrintable(name + QStringLiteral(": ") + QString::number(size)));
        total += size;
    }
    // The files together still hold the whole flood, so the bound is kept by rotating and not by
    // dropping lines.
    QVERIFY(total > 6 * 1024 * 1024);
    // The newest lines are in the file of the name, the ones before in the one kept beside it.
    QVERIFY(logLines(dir.filePath(file)).last().endsWith(QStringLiteral(" last")));
    QVERIFY(QFileInfo::exists(dir.filePath(file + QStringLiteral(".1"))));
}

void TestLog::boundRotatesAndKeepsAFew_data()
{
    QTest::addColumn<int>("strategy");
    QTest::addColumn<int>("kept");
    QTest::newRow("append, three kept") << int(CLog::eStrategyAppend) << 3;
    QTest::newRow("rotate, one kept") << int(CLog::eStrategyRotate) << 1;
    // With none kept, the full file is simply begun anew and no ".1" may appear.
    QTest::newRow("overwrite, none kept") << int(CLog::eStrategyOverwrite) << 0;
}

void TestLog::boundRotatesAndKeepsAFew()
{
    QFETCH(int, strategy);
    QFETCH(int, kept);
    TestSupport::TempDir dir;
    const qint64 bound = 4096;
    CLog log(cMainName);
    // Set before the start, so that it holds for the files from their first byte.
    log.setFileBounds(bound, kept);
    QCOMPARE(log.getMaxFileBytes(), bound);
    QCOMPARE(log.getKeptFiles(), kept);
    QVERIFY(log.startLogging(
        dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::TFileLoggingStrategy(strategy), true));
    // About 100 bytes a line: some 40 lines a file, 400 lines in all.
    for (int i = 0; i < 400; ++i)
        qWarning(
            "[ 2 : Worker ] [ a.cpp : 1 : f ] line %03d %s", i, qPrintable(QString(40, QLatin1Char('y'))));
    log.stopLogging();
    const QString worker = dir.filePath(QStringLiteral("Worker_log.txt"));
    QStringList names {QStringLiteral("Worker_log.txt"), cMainName};
    // For three kept logs the names run from ".1" to ".3". The main file is in the list once, as
    // it never gets near the bound.
    for (int i = 1; i <= kept; ++i)
        names << QStringLiteral("Worker_log.txt.%1").arg(i);
    names.sort();
    QCOMPARE(filesIn(dir.path()), names);
    // Newest first: each file ends where the newer one begins, and every file begins with a
    // start block, as a file of a new run does.
    int next = 400;
    for (int i = 0; i <= kept; ++i) {
        const QString path = i == 0 ? worker : worker + QStringLiteral(".%1").arg(i);
        QVERIFY(QFileInfo(path).size() <= bound);
        QVERIFY(QRegularExpression(QStringLiteral("\\A") + headerRegex("Start"))
                    .match(QString::fromLocal8Bit(TestSupport::readFile(path)))
                    .hasMatch());
        const QStringList lines = logLines(path);
        QVERIFY(!lines.isEmpty());
        const int last = lines.last().section(QStringLiteral("line "), 1).left(3).toInt();
        // No line may be lost between two files. The newest must end with 399; if it begins with
        // 370, say, the next older one must end with 369.
        QCOMPARE(last, next - 1);
        next = lines.first().section(QStringLiteral("line "), 1).left(3).toInt();
    }
    // Shows that old lines were really discarded: 400 lines of some 100 bytes are about 40000
    // bytes, while four files of 4096 hold 16384.
    QVERIFY(next > 0);
}

void TestLog::startRotatesTheLastRun_data()
{
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("kept");
    QTest::newRow("one run before") << 2 << 3;
    QTest::newRow("more runs than are kept") << 6 << 3;
}

// A start keeps what the runs before wrote: the last one as ".1", the one before as ".2", ...
void TestLog::startRotatesTheLastRun()
{
    QFETCH(int, runs);
    QFETCH(int, kept);
    TestSupport::TempDir dir;
    for (int run = 1; run <= runs; ++run) {
        CLog log(cMainName);
        log.setFileBounds(1024 * 1024, kept);
        QVERIFY(
            log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyRotate, true));
        qWarning("main of run %d", run);
        qWarning("[ 2 : Worker ] [ a.cpp : 1 : f ] worker of run %d", run);
        log.stopLogging();
    }
    for (const QString &name : {cMainName, QStringLiteral("Worker_log.txt")}) {
        for (int age = 0; age <= kept; ++age) {
            const QString path = dir.filePath(age == 0 ? name : name + QStringLiteral(".%1").arg(age));
            // With 6 runs and 3 kept, log.txt holds run 6 and ".1" to ".3" hold runs 5, 4 and 3.
            // With 2 runs, age 2 gives run 0, which never took place, so that file must not exist.
            const int run = runs - age;
            if (run < 1) {
                QVERIFY(!QFileInfo::exists(path));
                continue;
            }
            const QStringList lines = logLines(path);
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().endsWith(QStringLiteral("of run %1").arg(run)), qPrintable(lines.first()));
        }
        // One place beyond the kept ones has to stay empty, or the folder would grow with each
        // start.
        QVERIFY(!QFileInfo::exists(dir.filePath(name + QStringLiteral(".%1").arg(kept + 1))));
    }
}

void TestLog::longLineIsCut()
{
    TestSupport::TempDir dir;
    CLog log(cMainName);
    QVERIFY(
        log.startLogging(dirOf(dir), CLog::eLogDebug, CLog::eChannelFile, CLog::eStrategyOverwrite, false));
    // One message far beyond the limit. The text in front, "frame: ", adds 7 bytes, so it exceeds
    // cMaxLineBytes by 1007, the number named in the note at the end of the line.
    const QByteArray frame(CLog::cMaxLineBytes + 1000, 'z');
    qWarning("frame: %s", frame.constData());
    log.stopLogging();
    const QStringList lines = logLines(dir.filePath(cMainName));
    QCOMPARE(lines.size(), 1);
    // The limit applies to the message text. The extra 100 leave room for the stamp and tag, 35
    // characters with their blanks, and for the note about the cut.
    QVERIFY(lines.first().size() < CLog::cMaxLineBytes + 100);
    QVERIFY2(lines.first().endsWith(QStringLiteral("[cut: 1007 bytes more]")),
        qPrintable(lines.first().right(60)));
}

int main(int argc, char **argv)
{
    // Decided before the application object and the test framework exist, so the child runs
    // nothing but its one message and the framework never sees the switch.
    if (argc > 1 && qstrcmp(argv[1], "--log-child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestLog test;
    // The result is the number of failed checks as QtTest reports it, so 0 means that all cases
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_log.moc"
