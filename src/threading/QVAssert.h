#pragma once

#include <QString>

// Assertion texts; the program's own constants.
extern const char *const C_ASSERT_TEMPLATE;
extern const char *const C_ASSERT_MSG_TEMPLATE;
extern const char *const C_ASSERT_TEMPLATE_PRINTF;
extern const char *const C_ASSERT_RETURN_TEMPLATE_PRINTF;

// Throw a heap CException (by pointer) carrying the assertion text.
[[noreturn]] void qvThrowAssert(const char *expression, const char *file, int line);
[[noreturn]] void qvThrowAssertMsg(
    const char *expression, const char *file, int line, const QString &message);
// Log a critical "ASSERT: ..." line and return.
void qvPrintAssert(const char *expression, const char *file, int line);
void qvReturnAssertMsg(const char *expression, const char *file, int line, const char *returnText);
// Send a fatal "ASSERT: ..." message: the process aborts.
[[noreturn]] void qvCoreDump(const char *expression, const char *file, int line);

#define QV_THROW_ASSERT(cond)                                                                                \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            qvThrowAssert(#cond, __FILE__, __LINE__);                                                        \
    } while (0)
#define QV_THROW_ASSERT_MSG(cond, msg)                                                                       \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            qvThrowAssertMsg(#cond, __FILE__, __LINE__, (msg));                                              \
    } while (0)
#define QV_PRINT_ASSERT(cond)                                                                                \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            qvPrintAssert(#cond, __FILE__, __LINE__);                                                        \
    } while (0)
// Makes a connection (QObject::connect's arguments); one that cannot be made ends the caller
// with the fatal assertion named `text`.
#define QV_CHECKED_CONNECT(text, ...)                                                                        \
    do {                                                                                                     \
        if (!bool(QObject::connect(__VA_ARGS__)))                                                            \
            qvThrowAssert((text), __FILE__, __LINE__);                                                       \
    } while (0)
// Logs and returns `ret` from the calling function when `cond` fails.
#define QV_RETURN_ASSERT_MSG(cond, ret)                                                                      \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            qvReturnAssertMsg(#cond, __FILE__, __LINE__, #ret);                                              \
            return ret;                                                                                      \
        }                                                                                                    \
    } while (0)
#define QV_RETURN_ASSERT_VOID(cond)                                                                          \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            qvReturnAssertMsg(#cond, __FILE__, __LINE__, "");                                                \
            return;                                                                                          \
        }                                                                                                    \
    } while (0)
#define QV_CORE_DUMP(cond)                                                                                   \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            qvCoreDump(#cond, __FILE__, __LINE__);                                                           \
    } while (0)
