#include "CQDateTimeConverter.h"

#include <cmath>

namespace {

const double cMaxSeconds = 4294967295.0;

// Cuts to an unsigned 32-bit whole number: fraction dropped, below 0 gives 0,
// above the range gives its end (NaN gives 0).
quint32 cutToUInt32(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= cMaxSeconds)
        return quint32(cMaxSeconds);
    return quint32(std::floor(value));
}

QDateTime fromSecondsAndRest(quint32 seconds, quint32 rest)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds) * 1000 + qint64(rest), Qt::UTC);
}

} // namespace

QDateTime CQDateTimeConverter::minDateTime()
{
    return fromSecondsAndRest(0, 0);
}

QDateTime CQDateTimeConverter::maxDateTime()
{
    return fromSecondsAndRest(quint32(cMaxSeconds), 999);
}

double CQDateTimeConverter::convertQDateTimeToDouble(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    const qint64 msecs = dateTime.toMSecsSinceEpoch();
    if (msecs < 0)
        return 0.0;
    const qint64 maximum = qint64(cMaxSeconds) * 1000 + 999;
    return double(qMin(msecs, maximum));
}

QDateTime CQDateTimeConverter::convertDoubleToQDateTime(const double &milliseconds)
{
    const quint32 seconds = cutToUInt32(milliseconds / 1000.0);
    const quint32 rest = cutToUInt32(milliseconds - double(seconds) * 1000.0);
    return fromSecondsAndRest(seconds, qMin<quint32>(rest, 999));
}

QDateTime CQDateTimeConverter::convertDoubleToWholeSeconds(const double &milliseconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(cutToUInt32(milliseconds / 1000.0)), Qt::UTC);
}

QDateTime CQDateTimeConverter::convertInt64ToQDateTime(const quint64 &milliseconds)
{
    const quint32 seconds = quint32(milliseconds / 1000);
    const quint32 rest = quint32(milliseconds % 1000);
    return fromSecondsAndRest(seconds, rest);
}

QDateTime CQDateTimeConverter::fromDataBaseDateTime(const QVariant &value)
{
    if (value.isNull())
        return QDateTime();
    QDateTime dateTime = value.toDateTime();
    if (!dateTime.isValid())
        return QDateTime();
    dateTime.setTimeSpec(Qt::UTC);
    return dateTime;
}

QVariant CQDateTimeConverter::toDataBaseDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QVariant(QVariant::DateTime);
    return QVariant(dateTime.toUTC());
}
