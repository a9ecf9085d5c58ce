#include "CGuiHelper.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QWidget>

QString CGuiHelper::clipTextToWidgetWidth(
    const QString &text, QWidget *widget, bool setToolTip, const Qt::TextElideMode &mode)
{
    if (!widget)
        return text;
    if (setToolTip)
        widget->setToolTip(text);
    return clipTextToWidgetWidth(text, widget->fontMetrics(), widget->width(), mode);
}

QString CGuiHelper::clipTextToWidgetWidth(
    const QString &text, const QFontMetrics &metrics, int width, const Qt::TextElideMode &mode)
{
    if (metrics.horizontalAdvance(text) < width)
        return text;
    return metrics.elidedText(text, mode, width);
}

QString CGuiHelper::clipTextToColumnWidth(
    const QString &text, const QFontMetrics &metrics, int width, const Qt::TextElideMode &mode)
{
    return clipTextToWidgetWidth(text, metrics, width, mode);
}

QString CGuiHelper::bytesToTextRepresentation(
    qint64 bytes, int fieldWidth, char format, int precision, const QChar &fill)
{
    const char *context = "CGuiHelper";
    if (bytes < 1024)
        return QCoreApplication::translate(context, "%L1 Bytes").arg(bytes, fieldWidth, 10, fill);
    const double value = double(bytes);
    if (bytes < 1024LL * 1024)
        return QCoreApplication::translate(context, "%L1 KB")
            .arg(value / 1024.0, fieldWidth, format, precision, fill);
    if (bytes < 1024LL * 1024 * 1024)
        return QCoreApplication::translate(context, "%L1 MB")
            .arg(value / (1024.0 * 1024.0), fieldWidth, format, precision, fill);
    return QCoreApplication::translate(context, "%L1 GB")
        .arg(value / (1024.0 * 1024.0 * 1024.0), fieldWidth, format, precision, fill);
}

namespace {
QString withoutSecondsGuiHelper(QString format)
{
    static const QRegularExpression seconds(QStringLiteral("(:{0,1}s{1,2})"));
    static const QRegularExpression millis(QStringLiteral("((\\.|:){0,1}z{1,3})"));
    format.remove(seconds);
    format.remove(millis);
    return format;
}
} // namespace

QString CGuiHelper::shortDateTimeText(const QDateTime &localTime, const char *context)
{
    const QLocale locale = QLocale::system();
    if (localTime.date() == QDate::currentDate()) {
        const QString format = withoutSecondsGuiHelper(locale.timeFormat(QLocale::ShortFormat));
        return QCoreApplication::translate(context, "heute %1").arg(localTime.time().toString(format));
    }
    return localTime.toString(withoutSecondsGuiHelper(locale.dateTimeFormat(QLocale::ShortFormat)));
}
