#pragma once

#include <QByteArray>
#include <QString>

// Values bound to a LIKE: a path, a name or a global id taken as it is, with
// the wildcards "%" and "_" and the escape character "\" escaped, so that they
// match only themselves. The statements keep "\" as the escape character
// (the server's default).
class CDBLikePattern
{
public:
    CDBLikePattern() = delete;

    static QString escape(const QString &value);
    static QByteArray escape(const QByteArray &value);

    // The escaped value followed by "%": everything that begins with it.
    static QString prefix(const QString &value);
    static QByteArray prefix(const QByteArray &value);
};
