#include "CThemeIcons.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVector>

namespace Icons {

namespace {

// The shipped pictures that stand for something the freedesktop naming has an icon for. States
// the theme cannot tell apart (a space in error, a member invited, a file's colour family) keep
// the program's own pictures.
const SThemeIcon cThemeIcons[] = {
    // the main and the settings tool bars
    {":/toolbar/icons/buttons/toolbar/create_space.png", "folder-new"},
    {":/toolbar/icons/buttons/toolbar/details.png", "document-properties"},
    {":/toolbar/icons/buttons/toolbar/invitations.png", "mail-read"},
    {":/toolbar/icons/buttons/toolbar/invitations_star.png", "mail-unread"},
    {":/toolbar/icons/buttons/toolbar/invite.png", "mail-send"},
    {":/toolbar/icons/buttons/toolbar/profile.png", "avatar-default"},
    {":/toolbar/icons/buttons/toolbar/proxy_server.png", "preferences-system-network"},
    {":/toolbar/icons/buttons/toolbar/registration.png", "dialog-password"},
    {":/toolbar/icons/buttons/toolbar/rights.png", "system-users"},
    {":/toolbar/icons/buttons/toolbar/server.png", "network-server"},
    {":/toolbar/icons/buttons/toolbar/settings.png", "preferences-system"},
    {":/toolbar/icons/buttons/toolbar/sync.png", "view-refresh"},
    // the dialogs' head pictures
    {":/dialogs/icons/images/dialogs/profile.png", "avatar-default"},
    {":/dialogs/icons/images/dialogs/proxy_server.png", "preferences-system-network"},
    {":/dialogs/icons/images/dialogs/registration.png", "dialog-password"},
    {":/dialogs/icons/images/dialogs/rights.png", "system-users"},
    {":/dialogs/icons/images/dialogs/server.png", "network-server"},
    {":/dialogs/icons/images/dialogs/settings.png", "preferences-system"},
    // the menu
    {":/menu/icons/buttons/menu/settings.png", "preferences-system"},
    {":/menu/icons/buttons/menu/update.png", "system-software-update"},
    // the status bar's buttons, each in its four looks; the messages' light tells new ones
    {":/statusbar/icons/buttons/statusBar/details_active_on.png", "document-properties"},
    {":/statusbar/icons/buttons/statusBar/details_disabled_on.png", "document-properties"},
    {":/statusbar/icons/buttons/statusBar/details_normal_on.png", "document-properties"},
    {":/statusbar/icons/buttons/statusBar/details_selected.png", "document-properties"},
    {":/statusbar/icons/buttons/statusBar/downloads.png", "go-down"},
    {":/statusbar/icons/buttons/statusBar/uploads.png", "go-up"},
    {":/statusbar/icons/buttons/statusBar/filelock_active_on.png", "changes-prevent"},
    {":/statusbar/icons/buttons/statusBar/filelock_disabled_on.png", "changes-prevent"},
    {":/statusbar/icons/buttons/statusBar/filelock_normal_on.png", "changes-prevent"},
    {":/statusbar/icons/buttons/statusBar/filelock_selected_on.png", "changes-prevent"},
    {":/statusbar/icons/buttons/statusBar/messages_active_off.png", "mail-read"},
    {":/statusbar/icons/buttons/statusBar/messages_active_on.png", "mail-unread"},
    {":/statusbar/icons/buttons/statusBar/messages_disabled_off.png", "mail-read"},
    {":/statusbar/icons/buttons/statusBar/messages_disabled_on.png", "mail-unread"},
    {":/statusbar/icons/buttons/statusBar/messages_normal_off.png", "mail-read"},
    {":/statusbar/icons/buttons/statusBar/messages_normal_on.png", "mail-unread"},
    {":/statusbar/icons/buttons/statusBar/messages_selected_off.png", "mail-read"},
    {":/statusbar/icons/buttons/statusBar/messages_selected_on.png", "mail-unread"},
    {":/statusbar/icons/buttons/statusBar/spaces_active_on.png", "folder-remote"},
    {":/statusbar/icons/buttons/statusBar/spaces_disabled_on.png", "folder-remote"},
    {":/statusbar/icons/buttons/statusBar/spaces_normal_on.png", "folder-remote"},
    {":/statusbar/icons/buttons/statusBar/spaces_selected_on.png", "folder-remote"},
    {":/statusbar/icons/buttons/statusBar/users_active_on.png", "system-users"},
    {":/statusbar/icons/buttons/statusBar/users_disabled_on.png", "system-users"},
    {":/statusbar/icons/buttons/statusBar/users_normal_on.png", "system-users"},
    {":/statusbar/icons/buttons/statusBar/users_selected_on.png", "system-users"},
    // the search field and its filters
    {":/searchfilter/icons/buttons/searchfilter/search.png", "edit-find"},
    {":/searchfilter/icons/buttons/searchfilter/search_default.png", "edit-find"},
    // the search of a view whose filters a menu chooses
    {":/searchfilter/icons/buttons/searchfilter/search_default_menu.png", "system-search"},
    {":/searchfilter/icons/buttons/searchfilter/cross_filled.png", "edit-clear"},
    {":/searchfilter/icons/buttons/searchfilter/cross_normal.png", "edit-clear"},
    {":/searchfilter/icons/buttons/searchfilter/search_download.png", "go-down"},
    {":/searchfilter/icons/buttons/searchfilter/search_upload.png", "go-up"},
    {":/searchfilter/icons/buttons/searchfilter/search_error.png", "dialog-error"},
    {":/searchfilter/icons/buttons/searchfilter/search_message.png", "accessories-text-editor"},
    {":/searchfilter/icons/buttons/searchfilter/search_space.png", "folder-remote"},
    {":/searchfilter/icons/buttons/searchfilter/search_user.png", "avatar-default"},
    // small buttons
    {":/misc/icons/buttons/misc/cross.png", "window-close"},
    {":/misc/icons/buttons/misc/arrow_left.png", "go-previous"},
    {":/misc/icons/buttons/misc/arrow_right.png", "go-next"},
    {":/misc/icons/buttons/misc/plus.png", "list-add"},
    {":/misc/icons/buttons/misc/lock.png", "changes-prevent"},
    // pictures of the dialogs and the messages
    {":/images/icons/images/add.png", "list-add"},
    {":/images/icons/images/delete.png", "edit-delete"},
    {":/images/icons/images/error.png", "dialog-error"},
    {":/images/icons/images/information.png", "dialog-information"},
    {":/images/icons/images/ok.png", "emblem-default"},
    {":/images/icons/images/search.png", "edit-find"},
    {":/images/icons/images/email_write.png", "mail-message-new"},
    {":/images/icons/images/message.png", "mail-unread"},
    {":/images/icons/images/update.png", "system-software-update"},
    {":/images/icons/images/paste.png", "edit-paste"},
    {":/images/icons/images/arrow_copy.png", "edit-copy"},
    {":/images/icons/images/text_write.png", "accessories-text-editor"},
    {":/images/icons/images/support.png", "help-browser"},
    {":/images/icons/images/zip.png", "package-x-generic"},
    // folders, the space, the transfers, a member, a device
    {":/folders/icons/folders/default.png", "folder"},
    {":/folders/icons/folders/add.png", "folder-new"},
    {":/folders/icons/folders/trash.png", "user-trash"},
    {":/spaces/icons/spaces/space.png", "folder-remote"},
    {":/files/icons/files/quorvex/download_default.png", "go-down"},
    {":/files/icons/files/quorvex/upload_default.png", "go-up"},
    {":/users/icons/users/default.png", "avatar-default"},
    {":/devices/icons/devices/default.png", "computer"},
    // the tray's two trouble states; its normal picture is the program's own
    {":/tray/icons/images/tray/error.png", "dialog-error"},
    {":/tray/icons/images/tray/sync_offline.png", "network-offline"},
};

// The theme the program installs (scripts/install-deps.sh) and where Debian puts it.
const char *const cInstalledTheme = "Adwaita";
const char *const cSystemIconDir = "/usr/share/icons";

const QHash<QString, QString> &namesByResource()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> n;
        for (const SThemeIcon &entry : cThemeIcons)
            n.insert(QString::fromLatin1(entry.resource), QString::fromLatin1(entry.theme));
        return n;
    }();
    return names;
}

// A form's icon (uic adds its files to it) keeps the files' names only in its stream form; the
// answer is kept per icon, so a form shown again costs a look-up.
QString shippedResourceOf(const QIcon &icon)
{
    if (icon.isNull() || !icon.name().isEmpty() || icon.availableSizes().isEmpty())
        return QString();
    static QHash<qint64, QString> known;
    const auto it = known.constFind(icon.cacheKey());
    if (it != known.constEnd())
        return it.value();
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << icon;
    }
    QDataStream in(bytes);
    QString engine;
    in >> engine;
    QString resource;
    if (engine == QLatin1String("QPixmapIconEngine")) {
        int count = 0;
        in >> count;
        for (int i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QPixmap pixmap;
            QString file;
            QSize size;
            uint mode = 0;
            uint state = 0;
            in >> pixmap >> file >> size >> mode >> state;
            if (!themeIconName(file).isEmpty()) {
                resource = file;
                break;
            }
        }
    }
    known.insert(icon.cacheKey(), resource);
    return resource;
}

// A form's picture is loaded through the pixmap cache, so it shares the cached pixmap of its file:
// the cache key tells the file exactly (pictures alike in pixels stay apart). The cache drops
// pictures while the program runs, and a form made later loads its file anew under another key:
// such a picture is told by its pixels, once per key.
QString shippedResourceOf(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return QString();
    struct SShipped
    {
        QString resource;
        QImage image;
    };
    static const QVector<SShipped> shipped = [] {
        QVector<SShipped> all;
        for (const SThemeIcon &entry : cThemeIcons) {
            const QImage image(QString::fromLatin1(entry.resource));
            if (!image.isNull())
                all.append({QString::fromLatin1(entry.resource),
                    image.convertToFormat(QImage::Format_ARGB32_Premultiplied)});
        }
        return all;
    }();
    static QHash<qint64, QString> byKey = [] {
        QHash<qint64, QString> keys;
        for (const SShipped &entry : shipped) {
            const QPixmap cached(entry.resource);
            if (!cached.isNull())
                keys.insert(cached.cacheKey(), entry.resource);
        }
        return keys;
    }();
    const auto known = byKey.constFind(pixmap.cacheKey());
    if (known != byKey.constEnd())
        return known.value();
    QString resource;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const SShipped &entry : shipped) {
        if (entry.image.size() == image.size() && entry.image == image) {
            resource = entry.resource;
            break;
        }
    }
    // Bounded: a program that makes many pictures of its own keeps no list of them all.
    if (byKey.size() > 4096)
        byKey.clear();
    byKey.insert(pixmap.cacheKey(), resource);
    return resource;
}

// Replaces a shipped icon by its theme icon; false when it stays.
bool themeIcon(QIcon &icon)
{
    const QString resource = shippedResourceOf(icon);
    if (resource.isEmpty())
        return false;
    const QIcon themed = themedIcon(resource, icon);
    if (themed.name().isEmpty())
        return false;
    icon = themed;
    return true;
}

void themeAction(QAction *action)
{
    QIcon icon = action->icon();
    if (themeIcon(icon))
        action->setIcon(icon);
}

class CThemeIconFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            themeWidgetIcons(static_cast<QWidget *>(watched));
        return false;
    }
};

void installThemeIconFilter()
{
    // Only a widget program has forms; a core or a tool process gets nothing.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->installEventFilter(new CThemeIconFilter(app));
}

} // namespace

QVector<SThemeIcon> themeIconTable()
{
    return QVector<SThemeIcon>(std::begin(cThemeIcons), std::end(cThemeIcons));
}

QString themeIconName(const QString &resource)
{
    return namesByResource().value(resource);
}

void ensureIconTheme()
{
    static bool done = false;
    if (done || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    done = true;
    const QString current = QIcon::themeName();
    // "hicolor" is the bare fallback every theme inherits, no theme of the desktop's.
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    QStringList paths = QIcon::themeSearchPaths();
    auto hasTheme = [](const QString &dir) {
        return QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(cInstalledTheme) + "/index.theme");
    };
    bool found = false;
    for (const QString &dir : qAsConst(paths))
        found = found || hasTheme(dir);
    if (!found && hasTheme(QLatin1String(cSystemIconDir))) {
        paths << QLatin1String(cSystemIconDir);
        QIcon::setThemeSearchPaths(paths);
        found = true;
    }
    if (found)
        QIcon::setThemeName(QLatin1String(cInstalledTheme));
}

QIcon themedIcon(const QString &resource, const QIcon &shipped)
{
    const QString name = themeIconName(resource);
    if (name.isEmpty())
        return shipped;
    ensureIconTheme();
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name, shipped) : shipped;
}

QIcon themedIcon(const QString &resource)
{
    return themedIcon(resource, QIcon(resource));
}

QPixmap themedPixmap(const QString &resource, const QPixmap &shipped, QIcon::Mode mode, QIcon::State state)
{
    const QString name = themeIconName(resource);
    if (name.isEmpty() || shipped.isNull())
        return shipped;
    ensureIconTheme();
    if (!QIcon::hasThemeIcon(name))
        return shipped;
    // The picture keeps its size, so that no layout moves: drawn from the theme's nearest size at
    // or above it (a theme icon is never drawn larger than it is).
    const QIcon icon = QIcon::fromTheme(name);
    const QSize size = shipped.size() / shipped.devicePixelRatio();
    QSize from = size;
    for (const QSize &available : icon.availableSizes(mode, state))
        if (available.width() >= size.width() && (from == size || available.width() < from.width()))
            from = available;
    QPixmap themed = icon.pixmap(from, mode, state);
    if (themed.isNull())
        return shipped;
    if (themed.size() != size)
        themed = themed.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return themed;
}

void themeWidgetIcons(QWidget *widget)
{
    if (!widget)
        return;
    ensureIconTheme();
    // A window's actions reach the person through menus the code builds later and tool buttons
    // not shown yet: all of them are themed with the window.
    const QList<QAction *> actions
        = widget->isWindow() ? widget->findChildren<QAction *>() + widget->actions() : widget->actions();
    for (QAction *action : actions)
        themeAction(action);
    if (auto *tool = qobject_cast<QToolButton *>(widget)) {
        if (QAction *action = tool->defaultAction()) {
            themeAction(action);
            return;
        }
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        QIcon icon = button->icon();
        if (themeIcon(icon))
            button->setIcon(icon);
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
        const QString resource = shippedResourceOf(pixmap);
        if (!resource.isEmpty()) {
            const QPixmap themed = themedPixmap(resource, pixmap);
            if (themed.cacheKey() != pixmap.cacheKey())
                label->setPixmap(themed);
        }
    } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            QIcon icon = tabs->tabIcon(i);
            if (themeIcon(icon))
                tabs->setTabIcon(i, icon);
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            QIcon icon = combo->itemIcon(i);
            if (themeIcon(icon))
                combo->setItemIcon(i, icon);
        }
    } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
        for (int i = 0; i < list->count(); ++i) {
            QIcon icon = list->item(i)->icon();
            if (themeIcon(icon))
                list->item(i)->setIcon(icon);
        }
    }
}

} // namespace Icons

// Every widget program of the project links the icons: its forms get the theme's icons without
// each form asking.
static void qvInstallThemeIconFilter()
{
    Icons::installThemeIconFilter();
}
Q_COREAPP_STARTUP_FUNCTION(qvInstallThemeIconFilter)
