#pragma once

#include <QString>

// The combined ids of the socket API: the most specific id first, joined by "-",
// an empty part left out together with its "-".
namespace CCombinedId {

inline QString join(const QString &space, const QString &file, const QString &version)
{
    QString out;
    if (!version.isEmpty())
        out += version + QLatin1Char('-');
    if (!file.isEmpty())
        out += file + QLatin1Char('-');
    out += space;
    return out;
}
inline QString file(const QString &space, const QString &file)
{
    return join(space, file, QString());
}
inline QString version(const QString &space, const QString &file, const QString &version)
{
    return join(space, file, version);
}

} // namespace CCombinedId
