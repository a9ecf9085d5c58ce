#pragma once

#include <QString>

// The value forms of the records' debug texts, so that every record prints
// numbers, times and flags the same way.
namespace CRecordText {

inline QString number(unsigned int value)
{
    return QString::number(value);
}
inline QString number(int value)
{
    return QString::number(value);
}
inline QString number(unsigned long long value)
{
    return QString::number(value);
}
// A database time value in the general form with six significant digits.
inline QString time(double milliseconds)
{
    return QString::number(milliseconds, 'g', 6);
}
inline QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
// "\n\t <label>:\t<value>": the entries of the file, version and version
// metadata texts.
inline QString tabbed(const char *label, const QString &value)
{
    return QLatin1String("\n\t ") + QLatin1String(label) + QLatin1String(":\t") + value;
}

} // namespace CRecordText
