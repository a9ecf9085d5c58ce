#pragma once

#include <QChar>
#include <QColor>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPalette>
#include <QString>

class QWidget;

// Text helpers of the views: sizes, dates and names cut to the room a cell or label has.
class CGuiHelper
{
public:
    // True for a cell whose text its delegate draws across the columns to its right (a version's
    // comment): the column fitter takes such a cell's width from its delegate, not its text.
    static constexpr int cSpansColumnsRole = Qt::UserRole + 981;

    // The text unchanged without a widget; with setToolTip the whole text first becomes the
    // widget's tool tip; then the text elided to the widget's width when it is wider.
    static QString clipTextToWidgetWidth(
        const QString &text, QWidget *widget, bool setToolTip, const Qt::TextElideMode &mode);
    static QString clipTextToWidgetWidth(
        const QString &text, const QFontMetrics &metrics, int width, const Qt::TextElideMode &mode);
    // An unbounded value (a path) shown whole where its label or read-only line has room, else
    // elided with the whole value as tool tip; elided again whenever the field's width changes
    // (a first elision comes before the layout has given the field its width).
    static void showElided(QWidget *field, const QString &text, Qt::TextElideMode mode);
    static QString clipTextToColumnWidth(
        const QString &text, const QFontMetrics &metrics, int width, const Qt::TextElideMode &mode);
    // "%L1 Bytes" (in the count's plural form), "%L1 KB", "%L1 MB" or "%L1 GB".
    static QString bytesToTextRepresentation(
        qint64 bytes, int fieldWidth, char format, int precision, const QChar &fill);
    // A local time as the rows show it: "heute " and the short time for today, else the short
    // date and time; milliseconds left out, seconds too unless asked for (two versions of one
    // minute must be told apart). In the shown locale.
    static QString shortDateTimeText(
        const QDateTime &localTime, const char *context, bool withSeconds = false);
    // A local time in the shown locale's short date, with the full year, and its short time,
    // with the seconds when asked (two versions of one minute must be told apart).
    static QString dateTimeText(const QDateTime &localTime, bool withSeconds);
    // When something happens next (a transfer's next try): the time with its seconds for today,
    // else the date with it. In the shown locale.
    static QString nextTimeText(const QDateTime &time);

    // The locale dates and numbers are shown in for a catalogue language: the system's own when
    // it speaks that language (its region's order and names stay), else the language's own.
    static QLocale shownLocale(const QString &language, const QLocale &system);
    // Makes shownLocale(language, the system's) the process's default locale (QLocale()), which
    // every shown date and %L number follows. Stored and logged texts never use it.
    static void setShownLanguage(const QString &language);

    // The role (for example the background) in one colour for the active and inactive groups.
    static void changeWidgetColor(QWidget *widget, const QColor &color, QPalette::ColorRole role);
    // No-break spaces just as wide as `width` pixels in the widget's font.
    static QString getSpacerSpaces(QWidget *widget, int width);
    // Moves the widget to one edge or the centre of its sibling `reference`; any other alignment
    // (a combination such as left and top) leaves it where it is.
    static void widgetAlignToWidget(QWidget *widget, QWidget *reference, Qt::Alignment alignment);
    // A style block that applies to this widget only ("#objectName{...}"); an empty one clears it.
    static void setStyleSheetToWidget(QWidget *widget, const QString &styleSheet);
};
