#include "CDBLikePattern.h"

namespace {

bool needsEscape(char c)
{
    return c == '\\' || c == '%' || c == '_';
}

} // namespace

QString CDBLikePattern::escape(const QString &value)
{
    QString result;
    result.reserve(value.size() + 8);
    for (const QChar c : value) {
        if (c.unicode() < 0x80 && needsEscape(char(c.unicode())))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

QByteArray CDBLikePattern::escape(const QByteArray &value)
{
    QByteArray result;
    result.reserve(value.size() + 8);
    for (const char c : value) {
        if (needsEscape(c))
            result += '\\';
        result += c;
    }
    return result;
}

QString CDBLikePattern::prefix(const QString &value)
{
    return escape(value) + QLatin1Char('%');
}

QByteArray CDBLikePattern::prefix(const QByteArray &value)
{
    return escape(value) + '%';
}
