/*
 * Checks the text that exceptions, assertions, call stacks and log messages produce, by comparing
 * whole strings or their fixed parts. Exceptions come from makeException, whose function, file and
 * line are constants that the expected texts can spell out, or from the generated throw functions
 * and the assertion helpers. Message output is tested by installing captureHandler around a few
 * statements, putting the former handler back and then reading s_Captured, which is emptied before
 * every test run. Exceptions are thrown as pointers, so the catching code has to delete them.
 */
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QtTest>
#include <sstream>

namespace Exceptions {
// A family member without a description: its head line has the other layout.
QV_DECLARE_EXCEPTION(UndescribedTestException, CException)
QV_DEFINE_EXCEPTION(UndescribedTestException, CException, "")
} // namespace Exceptions

namespace {

// A message as the handler received it. Qt hands a handler the raw text without applying the
// message pattern, so the comparisons do not depend on QT_MESSAGE_PATTERN.
struct CapturedMessage
{
    QtMsgType type;
    QString text;
};
// Written by the handler and read by the tests without a lock, so messages must come from the
// test's own thread while the handler is installed.
QList<CapturedMessage> s_Captured;

// While this is installed, messages are recorded here and do not reach Qt Test's own handler, so
// they are missing from the test log.
void captureHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    s_Captured.append({type, text});
}

// The caller owns the result, and the new exception takes over a cause passed in here. A code of
// -1 leaves its line out of the text. The 42 is a constant, not the real source line, so edits to
// this file do not shift the expected texts.
CException *makeException(
    const char *message, int primary, int secondary, const char *sub, const CException *cause = nullptr)
{
    CCallStack stack;
    return new CException(
        "makeException", "tst_exceptions.cpp", 42, message, stack, cause, primary, secondary, sub);
}

// Every level must stay a frame of its own in optimised builds too: not
// inlined, and not turned into a loop or a sibling call (the store to a
// volatile after the call keeps the call from being the last thing done).
__attribute__((noinline)) int recurseAndCount(int depth)
{
    // The innermost level takes the stack; the levels above hand its size up unchanged. Depth 200
    // therefore means 201 frames of this function plus those of the test runner.
    if (depth == 0)
        return CCallStack().getStack().size();
    volatile int count = recurseAndCount(depth - 1);
    return count;
}

} // namespace

class TestExceptions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so that tests may
    // index s_Captured from 0 and compare its exact size.
    void init() { s_Captured.clear(); }

    void whatLayout_data();
    void whatLayout();
    void emptyMessageAndClone();
    void causeChain();
    void whatIsCachedAndSetCauseClears();
    void familyThrowFunctions_data();
    void familyThrowFunctions();
    void undescribedClassLayout();
    void throwingAssertions();
    void printingAssertions();
    void callStackText();
    void callStackIsCutAt63Frames();
    void streamOperators();
    void logPrefix_data();
    void logPrefix();
    void logGate();
};

// Expected texts follow one order: head, subException, Details, primary code, secondary code, each
// present only if it was given. Code 0 counts as given, -1 does not.
void TestExceptions::whatLayout_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("primary");
    QTest::addColumn<int>("secondary");
    QTest::addColumn<QByteArray>("sub");
    QTest::addColumn<QByteArray>("expectedBeforeStack");

    const QByteArray head
        = "CException:\tThis is a CxException\n\tthrown at [tst_exceptions.cpp:42]\tmakeException\n";
    QTest::newRow("message only") << QByteArray("disk on fire") << -1 << -1 << QByteArray()
                                  << head + "Details:\ndisk on fire\n";
    // The constData() of a null QByteArray is a pointer to an empty string, so this row tests an
    // empty message and not a null pointer.
    QTest::newRow("no message, no codes") << QByteArray() << -1 << -1 << QByteArray() << head;
    QTest::newRow("code zero is printed")
        << QByteArray("m") << 0 << -1 << QByteArray() << head + "Details:\nm\nPrimaryErrorCode:\t0\n";
    QTest::newRow("both codes") << QByteArray("m") << 13 << -7 << QByteArray()
                                << head + "Details:\nm\nPrimaryErrorCode:\t13\nSecondaryErrorCode:\t-7\n";
    QTest::newRow("sub-exception text")
        << QByteArray("m") << -1 << 2 << QByteArray("Invalid parameter")
        << head + "subException: Invalid parameter\nDetails:\nm\nSecondaryErrorCode:\t2\n";
}

void TestExceptions::whatLayout()
{
    QFETCH(QByteArray, message);
    QFETCH(int, primary);
    QFETCH(int, secondary);
    QFETCH(QByteArray, sub);
    QFETCH(QByteArray, expectedBeforeStack);

    // For the sub text the difference matters: constData() never answers nullptr, so a null array
    // has to be turned into one here.
    QScopedPointer<CException> e(
        makeException(message.constData(), primary, secondary, sub.isNull() ? nullptr : sub.constData()));
    const QByteArray text(e->what());
    // The comparison stops at the number of the first frame, because what follows depends on
    // compiler, build options and platform.
    QVERIFY2(text.startsWith(expectedBeforeStack + "Callstack for \"MainThread\"(-1):\n[bt]   0 "),
        text.constData());
    QVERIFY(text.endsWith('\n'));
    QVERIFY(!text.contains("caused by"));
}

// An empty message leaves out the Details block in the original, yet getExceptionMessage() answers
// the placeholder. The clone prints that placeholder as its Details, so the two texts differ in
// this case.
void TestExceptions::emptyMessageAndClone()
{
    QScopedPointer<CException> e(makeException("", -1, -1, nullptr));
    QVERIFY(!QByteArray(e->what()).contains("Details:"));
    QCOMPARE(e->getExceptionMessage(), QByteArray(CException::cNoExceptionMessage));

    QScopedPointer<CException> copy(e->clone());
    QVERIFY(copy);
    QVERIFY(QByteArray(copy->what()).contains("Details:\nNo Additional Exception Information Available !\n"));
    QCOMPARE(QByteArray(copy->getClassName()), QByteArray("CException"));
    QCOMPARE(copy->getLine(), 42u);
}

// The text runs from the outermost exception to the root cause. Three exceptions give three heads
// and three call stacks, but only two "caused by" between them. Only top is held by a scoped
// pointer, since it owns middle, which owns root; deleting those here too would free them twice.
void TestExceptions::causeChain()
{
    CException *root = makeException("root", -1, -1, nullptr);
    CException *middle = makeException("middle", -1, -1, nullptr, root); // takes root over
    QScopedPointer<CException> top(makeException("top", -1, -1, nullptr, middle));

    const QString text = QString::fromLatin1(top->what());
    QCOMPARE(text.count(QStringLiteral("CException:\tThis is a CxException")), 3);
    QCOMPARE(text.count(QStringLiteral("Callstack for \"MainThread\"(-1):")), 3);
    QCOMPARE(text.count(QStringLiteral("caused by\t")), 2);
    QVERIFY(text.indexOf(QLatin1String("Details:\ntop")) < text.indexOf(QLatin1String("Details:\nmiddle")));
    QVERIFY(text.indexOf(QLatin1String("Details:\nmiddle")) < text.indexOf(QLatin1String("Details:\nroot")));
    QVERIFY(top->getCause() && top->getCause()->getCause() && !top->getCause()->getCause()->getCause());
}

// The pointer from what() stays the same until setCause() drops the cached text. After that call,
// first must not be read again, so the new text is copied into after.
void TestExceptions::whatIsCachedAndSetCauseClears()
{
    QScopedPointer<CException> e(makeException("m", -1, -1, nullptr));
    const char *first = e->what();
    QCOMPARE(e->what(), first); // same cached buffer
    QVERIFY(!QByteArray(first).contains("caused by"));

    // Held by its own scoped pointer even after setCause(), which takes a reference and, unlike
    // the constructor, does not take the cause over.
    QScopedPointer<CException> cause(makeException("the cause", -1, -1, nullptr));
    e->setCause(*cause);
    const QByteArray after(e->what());
    QVERIFY(after.contains("caused by\tCException:\tThis is a CxException"));
    QVERIFY(after.contains("Details:\nthe cause\n"));
    QVERIFY(after.endsWith("\n\n")); // the cause's text ends in "\n", then the chain's own "\n"
    QVERIFY(cause->getCause() == nullptr); // argument stays the caller's, unchanged
}

// The number selects the case in familyThrowFunctions. Rows 0 and 1 expect the same head, because
// a sub text adds a line further down and leaves the class description alone.
void TestExceptions::familyThrowFunctions_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("FileSystemException") << 0 << QByteArray("FileSystemException:\tFileSystem Exception\n");
    QTest::newRow("FileSystemException with sub")
        << 1 << QByteArray("FileSystemException:\tFileSystem Exception\n");
    QTest::newRow("FileExists") << 2 << QByteArray("FileExists:\tSpecified file already exists\n");
    QTest::newRow("DoesNotExist") << 3
                                  << QByteArray("DoesNotExist:\tSpecified file/directory doesn't exist\n");
}

// All rows are caught as FileSystemException pointers, which also shows that FileExists and
// DoesNotExist derive from it. The cases need no break, since each call leaves the switch by
// throwing.
void TestExceptions::familyThrowFunctions()
{
    QFETCH(int, which);
    QFETCH(QByteArray, head);
    try {
        switch (which) {
        case 0:
            Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_FileSystemException(
                "f", "a/b.cpp", 7, "Errno: 2", -1, -1, nullptr);
        case 1:
            Exceptions::THROW_EXCEPTION_WITH_CAUSE_FROM_SUB_FileSystemException(
                "f", "a/b.cpp", 7, "Errno: 2", -1, -1, nullptr, "Specified path is not a file");
        case 2:
            Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_FileExists(
                "f", "a/b.cpp", 7, "Errno: 2", -1, -1, nullptr);
        default:
            Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_DoesNotExist(
                "f", "a/b.cpp", 7, "Errno: 2", -1, -1, nullptr);
        }
    } catch (Exceptions::FileSystemException *e) {
        const QByteArray text(e->what());
        QVERIFY2(
            text.startsWith(head.left(head.size() - 1) + "\n\tthrown at [a/b.cpp:7]\tf\n"), text.constData());
        // Checks both directions: row 1 must contain the sub line and the other rows must not.
        QCOMPARE(text.contains("subException: Specified path is not a file\n"), which == 1);
        QScopedPointer<CException> copy(e->clone());
        QCOMPARE(QByteArray(copy->what()).left(head.size()), head); // clone keeps its dynamic class
        delete e;
        return;
    }
    QFAIL("nothing thrown");
}

// With an empty description the head is the bare class name without colon, and two tabs instead of
// a blank follow "thrown at".
void TestExceptions::undescribedClassLayout()
{
    CCallStack stack;
    Exceptions::UndescribedTestException e("fn", "x.cpp", 3, "m", stack, nullptr, -1, -1, nullptr);
    QVERIFY(QByteArray(e.what()).startsWith("UndescribedTestException\n\tthrown at\t\t[x.cpp:3]\tfn\n"));
}

// Expression, file and line come from the call's arguments, while getFunction() names the
// assertion helper itself. A message is appended after ", msg ".
void TestExceptions::throwingAssertions()
{
    try {
        qvThrowAssert("connect_result", "caller.cpp", 12);
    } catch (CException *e) {
        QCOMPARE(
            e->getExceptionMessage(), QByteArray("ASSERT: \"connect_result\" in file caller.cpp, line 12"));
        QCOMPARE(QByteArray(e->getFunction()), QByteArray("qvThrowAssert"));
        QCOMPARE(e->getPrimaryErrorCode(), -1);
        QVERIFY(!e->getCause());
        delete e;
    }
    try {
        qvThrowAssertMsg("ok", "caller.cpp", 13, QStringLiteral("no space"));
    } catch (CException *e) {
        QCOMPARE(
            e->getExceptionMessage(), QByteArray("ASSERT: \"ok\" in file caller.cpp, line 13, msg no space"));
        QCOMPARE(QByteArray(e->getFunction()), QByteArray("qvThrowAssertMsg"));
        delete e;
        return;
    }
    QFAIL("nothing thrown");
}

void TestExceptions::printingAssertions()
{
    QtMessageHandler old = qInstallMessageHandler(captureHandler);
    qvPrintAssert("connRes", "w.cpp", 5);
    qvReturnAssertMsg("p != 0", "w.cpp", 6, "false");
    // Restored before the first check, because a failing QCOMPARE returns from the function at
    // once and would leave the capturing handler installed for later tests.
    qInstallMessageHandler(old);

    QCOMPARE(s_Captured.size(), 2);
    QCOMPARE(s_Captured[0].type, QtCriticalMsg);
    QCOMPARE(s_Captured[0].text, QStringLiteral("ASSERT: \"connRes\" in file w.cpp, line 5"));
    QCOMPARE(s_Captured[1].text,
        QStringLiteral("ASSERT: \"p != 0\" in file w.cpp, line 6. will return \"false\""));
}

void TestExceptions::callStackText()
{
    CCallStack stack;
    const QStringList lines = stack.getStack();
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.size(), stack.getCount());
    QVERIFY(lines[0].startsWith(QLatin1String("[bt]   0 ")));
    // The number of frames depends on build and platform, so the second line is checked only if
    // there is one.
    if (lines.size() > 1)
        QVERIFY(lines[1].startsWith(QLatin1String("[bt]   1 ")));
    QVERIFY(stack.toString().startsWith(QLatin1String("Callstack for \"MainThread\"(-1):\n[bt]   0 ")));
    QVERIFY(!stack.toString().endsWith(QLatin1Char('\n')));
}

void TestExceptions::callStackIsCutAt63Frames()
{
    // 200 levels lie well above the limit, so the result is 63 however many frames the test runner
    // adds.
    QCOMPARE(recurseAndCount(200), 63);
    CCallStack deep;
    Q_UNUSED(deep);
}

void TestExceptions::streamOperators()
{
    QScopedPointer<CException> e(makeException("streamed", -1, -1, nullptr));
    std::ostringstream os;
    os << *e;
    QCOMPARE(QByteArray(os.str().c_str()), QByteArray(e->what()));

    CCallStack stack;
    std::ostringstream ss;
    ss << stack;
    QCOMPARE(QString::fromLocal8Bit(ss.str().c_str()), stack.toString());

    QString out;
    // The temporary QDebug is destroyed at the end of the statement, so out is complete when it is
    // read below. Writing to a string keeps the blank after the last item, which the final check
    // expects.
    QDebug(&out) << stack << "after";
    // Both forms are accepted: the quotes inside the stack text with or without escaping.
    QVERIFY(out.startsWith(QLatin1String("\"Callstack for \\\"MainThread\\\"(-1):"))
        || out.startsWith(QLatin1String("\"Callstack for \"MainThread\"(-1):")));
    QVERIFY2(out.endsWith(QLatin1String("\" after ")), qPrintable(out.right(40)));
}

// The expected name is what follows the last slash, so "dir/" leaves it empty.
void TestExceptions::logPrefix_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expectedFile");
    QTest::newRow("path") << QByteArray("/src/log/CLogBackup.cpp") << QStringLiteral("CLogBackup.cpp");
    QTest::newRow("no separator") << QByteArray("plain.cpp") << QStringLiteral("plain.cpp");
    QTest::newRow("ends in separator") << QByteArray("dir/") << QString();
}

void TestExceptions::logPrefix()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expectedFile);

    QtMessageHandler old = qInstallMessageHandler(captureHandler);
    // Each message is sent when the returned stream is destroyed at the end of its statement, so
    // the third call gives a message though nothing is streamed. 4000000000 does not fit a signed
    // int and shows that line numbers stay unsigned.
    getLogMessageTemplate(file.constData(), "processBackup", 71, QtCriticalMsg) << "aborting ...";
    getLogMessageTemplate(file.constData(), "f", 4000000000u, QtWarningMsg) << QStringLiteral("quoted");
    getLogMessageTemplate(file.constData(), "g", 1, QtDebugMsg);
    qInstallMessageHandler(old);

    QCOMPARE(s_Captured.size(), 3);
    const QString prefix
        = QStringLiteral("[ -1 : MainThread ] [ %1 : 71 : processBackup ]").arg(expectedFile);
    QCOMPARE(s_Captured[0].type, QtCriticalMsg);
    // Qt 5's debug stream drops the trailing separator blank.
    QCOMPARE(s_Captured[0].text, prefix + QStringLiteral(" aborting ..."));
    QCOMPARE(s_Captured[1].type, QtWarningMsg);
    QCOMPARE(s_Captured[1].text,
        QStringLiteral("[ -1 : MainThread ] [ %1 : 4000000000 : f ] \"quoted\"").arg(expectedFile));
    QCOMPARE(s_Captured[2].text, QStringLiteral("[ -1 : MainThread ] [ %1 : 1 : g ]").arg(expectedFile));
}

// The level is global, so it is saved and then restored before any check can leave the function.
// Level 3 passes the warning and the critical message but not the debug one; level 0 stops even
// critical ones, which leaves two.
void TestExceptions::logGate()
{
    const int saved = QVLogGate::level();
    QtMessageHandler old = qInstallMessageHandler(captureHandler);
    QVLogGate::setLevel(3); // Warning
    QV_LOG_DEBUG << "filtered";
    QV_LOG_WARNING << "kept";
    QV_LOG_CRITICAL << "kept too";
    QVLogGate::setLevel(0); // None
    QV_LOG_CRITICAL << "filtered";
    QVLogGate::setLevel(saved);
    qInstallMessageHandler(old);

    QCOMPARE(s_Captured.size(), 2);
    QVERIFY(s_Captured[0].text.endsWith(QLatin1String("\"kept\""))
        || s_Captured[0].text.endsWith(QLatin1String("kept")));
    QVERIFY(s_Captured[0].text.startsWith(QLatin1String("[ -1 : MainThread ] [ tst_exceptions.cpp : ")));
}

QTEST_GUILESS_MAIN(TestExceptions)
#include "tst_exceptions.moc"
