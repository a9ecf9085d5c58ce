#pragma once

#include <QPalette>
#include <QWidget>

namespace DialogLook {

// White window and base in every colour group, the background filled: the look of the copy and
// space folder dialogs.
inline void whiteBackground(QWidget *widget)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, Qt::white);
        palette.setColor(group, QPalette::Base, Qt::white);
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace DialogLook
