#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QVector>

class QWidget;

// The desktop's icon theme in place of the program's own pictures. One table names, for each
// shipped picture that has a counterpart, the freedesktop icon that shows the same thing; every
// place that loads a shipped picture asks it, and the picture stays the fallback, so a desktop
// without the theme (or without that icon) shows what it showed before. GUI thread only.
namespace Icons {

struct SThemeIcon
{
    const char *resource; // the shipped picture's resource path
    const char *theme; // the freedesktop icon name
};

// The whole table, for the tests and the tools.
QVector<SThemeIcon> themeIconTable();
// The theme icon name for a shipped picture, empty when it has none.
QString themeIconName(const QString &resource);
// The theme's icon for the picture when the current theme has one, else the shipped icon.
QIcon themedIcon(const QString &resource, const QIcon &shipped);
QIcon themedIcon(const QString &resource);
// The same for a single pixmap: the theme's icon drawn at the shipped picture's size.
QPixmap themedPixmap(const QString &resource, const QPixmap &shipped, QIcon::Mode mode = QIcon::Normal,
    QIcon::State state = QIcon::Off);

// Names an installed theme when the platform names none (offscreen, a bare X server); a theme
// the desktop or the program already chose is kept. Called by the look-ups above; runs once.
void ensureIconTheme();

// Replaces the shipped pictures a form gave the widget (its icon, its pixmap, its actions' and
// tabs' and items' icons) by their theme icons. Every widget runs through it when it is first
// shown: the program installs that on its application at start.
void themeWidgetIcons(QWidget *widget);

} // namespace Icons
