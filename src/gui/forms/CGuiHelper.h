#pragma once

#include <QChar>
#include <QColor>
#include <QFontMetrics>
#include <QPalette>
#include <QString>

class QWidget;

// Small static helpers the windows, side pages and dialogs share.
class CGuiHelper
{
public:
    CGuiHelper() = delete;

    // The widget's background role (or any role) in one colour for the active and inactive groups.
    static void changeWidgetColor(QWidget *widget, const QColor &color, QPalette::ColorRole role);
    // No-break spaces just as wide as `width` pixels in the widget's font.
    static QString getSpacerSpaces(QWidget *widget, int width);
    // The text unchanged when it is narrower than `width`, else elided by the mode.
    static QString clipTextToColumnWidth(
        const QString &text, const QFontMetrics &metrics, int width, const Qt::TextElideMode &mode);
    static QString clipTextToWidgetWidth(
        const QString &text, const QFontMetrics &metrics, int width, const Qt::TextElideMode &mode);
    // Clipped to the widget's width in its font; with setToolTip the whole text becomes the tooltip.
    static QString clipTextToWidgetWidth(
        const QString &text, QWidget *widget, bool setToolTip, const Qt::TextElideMode &mode);
    // Moves the widget to one edge or the centre of its sibling `reference`.
    static void widgetAlignToWidget(QWidget *widget, QWidget *reference, Qt::Alignment alignment);
    // A size with its unit (Bytes, KB, MB, GB; 1024 as the step), localized.
    static QString bytesToTextRepresentation(qint64 bytes, int fieldWidth = 0, char format = 'f',
        int precision = 1, const QChar &fillChar = QLatin1Char(' '));
    // A style block that applies to this widget only ("#objectName{...}"); empty clears it.
    static void setStyleSheetToWidget(QWidget *widget, const QString &styleSheet);
};
