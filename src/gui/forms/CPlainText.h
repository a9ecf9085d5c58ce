#pragma once

#include "QV2DataModules/CGuiHelper.h"

#include <QString>
#include <QWidget>

// Names, paths and server texts come from outside: a label shows them as plain text, elided to
// its width, and its tool tip holds the whole text escaped (tool tips would read markup).
inline QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? QString() : QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped());
}

inline QString clipPlain(QWidget *widget, const QString &text, Qt::TextElideMode mode)
{
    const QString shown = CGuiHelper::clipTextToWidgetWidth(text, widget, false, mode);
    if (widget)
        widget->setToolTip(plainToolTip(text));
    return shown;
}
