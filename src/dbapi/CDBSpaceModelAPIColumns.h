#pragma once

#include "CQDateTimeConverter.h"

#include <QByteArray>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Column conversions shared by the space-model reads.
namespace CDBSpaceModelAPIColumns {

// Global ids and creator ids are bytes: each byte one Latin-1 character,
// never decoded as UTF-8.
inline QString latin1Text(const QVariant &value)
{
    return QString::fromLatin1(value.toByteArray());
}

// A database time value column as a UTC date-time; NULL gives the null
// date-time rather than 1970.
inline QDateTime databaseTime(const QVariant &value)
{
    if (value.isNull())
        return QDateTime();
    return CQDateTimeConverter::convertDoubleToQDateTime(value.toDouble());
}

} // namespace CDBSpaceModelAPIColumns
