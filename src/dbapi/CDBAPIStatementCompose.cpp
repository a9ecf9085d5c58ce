#include "CDBAPIStatementCompose.h"

#include "threading/LogMessageTemplate.h"

namespace CDBAPIStatementCompose {

QString numbered(const char *templ, quint64 first)
{
    return QString::fromLatin1(templ).arg(first, 0, 10, QLatin1Char(' '));
}

QString numbered(const char *templ, quint64 first, quint64 second)
{
    return QString::fromLatin1(templ)
        .arg(first, 0, 10, QLatin1Char(' '))
        .arg(second, 0, 10, QLatin1Char(' '));
}

QString loggedText(const char *getter, const QString &text)
{
    if (QVLogGate::admits(QtDebugMsg))
        getLogMessageTemplate(__FILE__, getter, __LINE__, QtDebugMsg) << text;
    return text;
}

} // namespace CDBAPIStatementCompose
