#include "QVAssert.h"

#include "CException.h"

#include <QtGlobal>
#include <cstdlib>

const char *const C_ASSERT_TEMPLATE = "ASSERT: \"%1\" in file %2, line %3";
const char *const C_ASSERT_MSG_TEMPLATE = "ASSERT: \"%1\" in file %2, line %3, msg %4";
const char *const C_ASSERT_TEMPLATE_PRINTF = "ASSERT: \"%s\" in file %s, line %d";
const char *const C_ASSERT_RETURN_TEMPLATE_PRINTF = "ASSERT: \"%s\" in file %s, line %d. will return \"%s\"";

void qvThrowAssert(const char *expression, const char *file, int line)
{
    const QByteArray text = QString::fromLatin1(C_ASSERT_TEMPLATE)
                                .arg(QString::fromLatin1(expression), QString::fromLatin1(file))
                                .arg(line)
                                .toLatin1();
    CCallStack stack;
    throw new CException(
        "qvThrowAssert", __FILE__, __LINE__, text.constData(), stack, nullptr, -1, -1, nullptr);
}

void qvThrowAssertMsg(const char *expression, const char *file, int line, const QString &message)
{
    const QByteArray text = QString::fromLatin1(C_ASSERT_MSG_TEMPLATE)
                                .arg(QString::fromLatin1(expression), QString::fromLatin1(file))
                                .arg(line)
                                .arg(message)
                                .toLatin1();
    CCallStack stack;
    throw new CException(
        "qvThrowAssertMsg", __FILE__, __LINE__, text.constData(), stack, nullptr, -1, -1, nullptr);
}

void qvPrintAssert(const char *expression, const char *file, int line)
{
    qCritical(C_ASSERT_TEMPLATE_PRINTF, expression, file, line);
}

void qvReturnAssertMsg(const char *expression, const char *file, int line, const char *returnText)
{
    qCritical(C_ASSERT_RETURN_TEMPLATE_PRINTF, expression, file, line, returnText);
}

void qvCoreDump(const char *expression, const char *file, int line)
{
    qFatal(C_ASSERT_TEMPLATE_PRINTF, expression, file, line);
    std::abort(); // qFatal never returns; keeps [[noreturn]] honest
}
