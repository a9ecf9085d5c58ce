#pragma once

#include <QDateTime>
#include <QVariant>
#include <QtGlobal>

// Points in time as the database keeps them: a double of milliseconds since
// 1970-01-01T00:00:00 UTC ("millisecond date"), or a DATETIME column holding
// UTC. Every conversion answers UTC date-times.
class CQDateTimeConverter
{
public:
    static const quint32 cMillisecendsPerSecond = 1000;
    static const quint32 cMillisecendsPerMinute = 60000;
    static const quint32 cMillisecendsPerHour = 3600000;
    static const quint32 cMillisecendsPerDay = 86400000;

    // The earliest and latest instants a millisecond date can hold.
    static QDateTime minDateTime();
    static QDateTime maxDateTime();

    // Milliseconds since the epoch of a date-time, limited to the range of a
    // millisecond date (0 .. 4294967295999); an invalid date-time gives 0.
    static double convertQDateTimeToDouble(const QDateTime &dateTime);
    // The UTC date-time of a millisecond date: fractions of a millisecond are
    // dropped, negative values give the epoch, values beyond the range its end.
    static QDateTime convertDoubleToQDateTime(const double &milliseconds);
    // The same instant cut to whole seconds (UTC), as listings compare times.
    static QDateTime convertDoubleToWholeSeconds(const double &milliseconds);
    // The same for an unsigned 64-bit count (its seconds taken modulo 2^32).
    static QDateTime convertInt64ToQDateTime(const quint64 &milliseconds);

    // A DATETIME column's value as read from the driver: the driver gives it
    // without a zone, the column holds UTC. A null value gives a null date-time.
    static QDateTime fromDataBaseDateTime(const QVariant &value);
    // A date-time as it is bound to a DATETIME column: converted to UTC; a null
    // or invalid date-time binds NULL.
    static QVariant toDataBaseDateTime(const QDateTime &dateTime);
};
