/*
 * Prepares text for widgets: cuts it to a width, writes byte counts and times in the shown locale,
 * and makes small changes to a widget's look or place. showElided keeps the full value in
 * properties of the field, and an event filter cuts it anew on each resize. The time functions
 * take the locale's short format, strip the seconds and put them back where wanted. They create
 * their QLocale on each call, so setShownLanguage takes effect from the next text on.
 */
#include "CGuiHelper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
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
    // A text exactly as wide as the room goes on to elidedText, which returns it whole because it
    // fits.
    if (metrics.horizontalAdvance(text) < width)
        return text;
    return metrics.elidedText(text, mode, width);
}

namespace {
const char *const cFullTextProperty = "qvFullText";
const char *const cElideModeProperty = "qvElideMode";

// Cuts from the stored full text, not from what the field shows, since that may be cut already. A
// widget that is neither a line edit nor a label is left as it is.
void elideInto(QWidget *field)
{
    const QString text = field->property(cFullTextProperty).toString();
    const auto mode = Qt::TextElideMode(field->property(cElideModeProperty).toInt());
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        // The line's own margins around its text.
        line->setText(CGuiHelper::clipTextToWidgetWidth(text, line->fontMetrics(), line->width() - 6, mode));
        // setText leaves the cursor at the end, which could scroll the start of a long value out
        // of view.
        line->setCursorPosition(0);
    } else if (auto *label = qobject_cast<QLabel *>(field)) {
        label->setText(CGuiHelper::clipTextToWidgetWidth(text, label->fontMetrics(), label->width(), mode));
    }
}

// Elides a field's value again to its new width.
class CElideAgain : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched->isWidgetType())
            elideInto(static_cast<QWidget *>(watched));
        // False hands the event on, so the field still handles its own resize.
        return false;
    }
};
} // namespace

void CGuiHelper::showElided(QWidget *field, const QString &text, Qt::TextElideMode mode)
{
    if (!field)
        return;
    // Has to come before the property is set: its absence marks the first call, so a field gets
    // one filter however often its value changes. The filter is the field's child and is deleted
    // with it.
    if (!field->property(cFullTextProperty).isValid())
        field->installEventFilter(new CElideAgain(field));
    field->setProperty(cFullTextProperty, text);
    field->setProperty(cElideModeProperty, int(mode));
    field->setToolTip(text);
    elideInto(field);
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
    // The count picks the plural form ("1 byte"); the number itself goes in through %L1, so that
    // it keeps the locale's digits, the field width and the fill.
    if (bytes < 1024)
        return QCoreApplication::translate(context, "%L1 Bytes", nullptr, int(bytes))
            .arg(bytes, fieldWidth, 10, fill);
    const double value = double(bytes);
    // With format 'f' and precision 1, 1536 bytes give "1.5 KB" in an English locale. The unit is
    // chosen before rounding, so 1048575 bytes give "1,024.0 KB" and not "1.0 MB".
    if (bytes < 1024LL * 1024)
        return QCoreApplication::translate(context, "%L1 KB")
            .arg(value / 1024.0, fieldWidth, format, precision, fill);
    if (bytes < 1024LL * 1024 * 1024)
        return QCoreApplication::translate(context, "%L1 MB")
            .arg(value / (1024.0 * 1024.0), fieldWidth, format, precision, fill);
    // GB is the largest unit; bigger counts only raise the number.
    return QCoreApplication::translate(context, "%L1 GB")
        .arg(value / (1024.0 * 1024.0 * 1024.0), fieldWidth, format, precision, fill);
}

namespace {
// Removes each part with the separator before it: "HH:mm:ss.zzz" becomes "HH:mm.zzz" and then
// "HH:mm".
QString withoutSecondsGuiHelper(QString format)
{
    static const QRegularExpression seconds(QStringLiteral("(:{0,1}s{1,2})"));
    static const QRegularExpression millis(QStringLiteral("((\\.|:){0,1}z{1,3})"));
    format.remove(seconds);
    format.remove(millis);
    return format;
}
} // namespace

QString CGuiHelper::shortDateTimeText(const QDateTime &localTime, const char *context, bool withSeconds)
{
    // Seconds go in right after the minutes and not at the end, so that "h:mm AP" becomes "h:mm:ss
    // AP". Months are written "MM" and do not match.
    static const QRegularExpression minutes(QStringLiteral("mm(?!:ss)"));
    const QLocale locale;
    QString time = withoutSecondsGuiHelper(locale.timeFormat(QLocale::ShortFormat));
    if (withSeconds)
        time.replace(minutes, QStringLiteral("mm:ss"));
    // The time is not converted here, so the caller must pass local time for the comparison with
    // today to hold.
    if (localTime.date() == QDate::currentDate())
        return QCoreApplication::translate(context, "heute %1").arg(locale.toString(localTime.time(), time));
    if (!withSeconds)
        return locale.toString(
            localTime, withoutSecondsGuiHelper(locale.dateTimeFormat(QLocale::ShortFormat)));
    return locale.toString(localTime, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + time);
}

QString CGuiHelper::dateTimeText(const QDateTime &localTime, bool withSeconds)
{
    // Matches a year of exactly two letters: "dd.MM.yy" becomes "dd.MM.yyyy", while "yyyy" stays
    // as it is.
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    static const QRegularExpression minutes(QStringLiteral("mm(?!:ss)"));
    const QLocale locale;
    QString date = locale.dateFormat(QLocale::ShortFormat);
    date.replace(shortYear, QStringLiteral("yyyy"));
    QString time = withoutSecondsGuiHelper(locale.timeFormat(QLocale::ShortFormat));
    if (withSeconds)
        time.replace(minutes, QStringLiteral("mm:ss"));
    return locale.toString(localTime, date + QLatin1Char(' ') + time);
}

QString CGuiHelper::nextTimeText(const QDateTime &time)
{
    static const QRegularExpression minutes(QStringLiteral("mm(?!:ss)"));
    // Converted before the test below, because the day has to be the local one to compare with
    // today.
    const QDateTime local = time.toLocalTime();
    if (local.date() != QDate::currentDate())
        return dateTimeText(local, true);
    const QLocale locale;
    QString format = withoutSecondsGuiHelper(locale.timeFormat(QLocale::ShortFormat));
    format.replace(minutes, QStringLiteral("mm:ss"));
    return locale.toString(local.time(), format);
}

QLocale CGuiHelper::shownLocale(const QString &language, const QLocale &system)
{
    const QLocale wanted(language);
    // A name Qt does not know gives the C locale and so falls back to the system's too. On a de_AT
    // system "de" returns de_AT, while "en" returns Qt's own English locale.
    if (wanted.language() == QLocale::C || wanted.language() == system.language())
        return system;
    return wanted;
}

void CGuiHelper::setShownLanguage(const QString &language)
{
    // Asks for the system's locale and not for QLocale(), which would return the default set by an
    // earlier call.
    QLocale::setDefault(shownLocale(language, QLocale::system()));
}

void CGuiHelper::changeWidgetColor(QWidget *widget, const QColor &color, QPalette::ColorRole role)
{
    if (!widget)
        return;
    // Starts from a new palette and not from the widget's, so a second call for another role drops
    // the colour set by the first.
    QPalette palette;
    const QBrush brush(color, Qt::SolidPattern);
    palette.setBrush(QPalette::Active, role, brush);
    palette.setBrush(QPalette::Inactive, role, brush);
    widget->setPalette(palette);
    // Without this a plain child widget would not paint its background role.
    widget->setAutoFillBackground(true);
}

// Adds spaces until the run is at least as wide as asked: at 4 pixels each, a width of 10 takes
// three. Without a widget or a positive width the result is empty.
QString CGuiHelper::getSpacerSpaces(QWidget *widget, int width)
{
    QString spaces;
    if (!widget || width <= 0)
        return spaces;
    const QFontMetrics metrics(widget->font());
    // Bounded: a font in which the space has no width would never reach the goal.
    while (metrics.boundingRect(spaces).width() < width && spaces.size() < width)
        spaces.append(QChar(0x00A0));
    return spaces;
}

// Positions are relative to the parent, so both widgets need the same one. An edge changes one
// axis and keeps the other. Centred on a reference at x 100 that is 200 wide, a widget 50 wide
// moves to 100 + 100 - 25 = 175.
void CGuiHelper::widgetAlignToWidget(QWidget *widget, QWidget *reference, Qt::Alignment alignment)
{
    if (!widget || !reference)
        return;
    int x = widget->x();
    int y = widget->y();
    const int centreX = reference->x() + reference->width() / 2 - widget->width() / 2;
    const int centreY = reference->y() + reference->height() / 2 - widget->height() / 2;
    if (alignment == Qt::AlignLeft)
        x = reference->x();
    else if (alignment == Qt::AlignRight)
        x = reference->x() + reference->width() - widget->width();
    else if (alignment == Qt::AlignHCenter)
        x = centreX;
    else if (alignment == Qt::AlignTop)
        y = reference->y();
    else if (alignment == Qt::AlignBottom)
        y = reference->y() + reference->height() - widget->height();
    else if (alignment == Qt::AlignVCenter)
        y = centreY;
    else if (alignment == Qt::AlignCenter) {
        x = centreX;
        y = centreY;
    } else
        return;
    widget->move(x, y);
}

void CGuiHelper::setStyleSheetToWidget(QWidget *widget, const QString &styleSheet)
{
    if (!widget)
        return;
    if (styleSheet.isEmpty()) {
        widget->setStyleSheet(QString());
        return;
    }
    // The style sheet brings its own braces: the object name "bar" and "{color: red}" give
    // "#bar{color: red}". The name is read now, so it has to be set before this call.
    widget->setStyleSheet(QStringLiteral("#%1%2").arg(widget->objectName(), styleSheet));
}
