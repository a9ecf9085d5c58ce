#pragma once

#include <QHash>
#include <QIcon>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QVector>

// The resource IDs of the program's images, one numbering across all sixteen groups (the value
// after each group's run names no image), and the provider that loads every image once.
namespace Icons {

#include "TQRCIDEnums.inc"

// Every image of the resource bundle, decoded once at construction, handed out by ID as an icon
// or as the pixmap of one mode and state; a picture the desktop's icon theme has a counterpart
// for is handed out as the theme's icon, the picture itself where the theme lacks it. An ID (or an
// ID in a mode and state) that is not stored is a programming error and throws through the program's
// assertion. GUI thread only.
class CIconProvider
{
public:
    // The numbering groups some tables hold their icon numbers in; the number alone is the key.
    enum EResourceGroup
    {
        eGroupDialogs,
        eGroupFiles,
        eGroupFolders,
        eGroupImages,
        eGroupSpaces,
        eGroupUsers
    };
    static constexpr Spaces::_QRCIDSpaces_ eSpacesSpace = Spaces::SPACE;
    static constexpr Backgrounds::_QRCIDBackgrounds_ eBackgroundStart = Backgrounds::QUORVEX_START;

    CIconProvider();
    virtual ~CIconProvider();

#define QV_ICON_GROUP_LOOKUPS(Group)                                                                         \
    QIcon getIcon(Group::_QRCID##Group##_ id) const                                                          \
    {                                                                                                        \
        return iconByID(quint32(id));                                                                        \
    }                                                                                                        \
    QPixmap getPixmap(                                                                                       \
        Group::_QRCID##Group##_ id, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off) const \
    {                                                                                                        \
        return pixmapByID(quint32(id), mode, state);                                                         \
    }
    QV_ICON_GROUP_LOOKUPS(Backgrounds)
    QV_ICON_GROUP_LOOKUPS(Devices)
    QV_ICON_GROUP_LOOKUPS(Dialogs)
    QV_ICON_GROUP_LOOKUPS(Files)
    QV_ICON_GROUP_LOOKUPS(Folders)
    QV_ICON_GROUP_LOOKUPS(Images)
    QV_ICON_GROUP_LOOKUPS(Menu)
    QV_ICON_GROUP_LOOKUPS(Misc)
    QV_ICON_GROUP_LOOKUPS(Searchfilter)
    QV_ICON_GROUP_LOOKUPS(Spaces)
    QV_ICON_GROUP_LOOKUPS(Spacewizard)
    QV_ICON_GROUP_LOOKUPS(Statusbar)
    QV_ICON_GROUP_LOOKUPS(Toolbar)
    QV_ICON_GROUP_LOOKUPS(Tray)
    QV_ICON_GROUP_LOOKUPS(Users)
    QV_ICON_GROUP_LOOKUPS(Scripts)
#undef QV_ICON_GROUP_LOOKUPS

    // By group and number, for tables that keep the number as a plain int.
    QIcon getIcon(EResourceGroup group, int resourceID) const;

    int iconCount() const
    {
        return m_Icons.size();
    }
    int pixmapCount() const
    {
        return m_Pixmaps.size();
    }

private:
    QIcon iconByID(quint32 id) const;
    QPixmap pixmapByID(quint32 id, QIcon::Mode mode, QIcon::State state) const;

    struct SLoaded
    {
        QString path;
        QIcon::Mode mode;
        QIcon::State state;
    };

    QHash<unsigned int, QIcon> m_Icons;
    QHash<QPair<unsigned int, unsigned int>, QPixmap> m_Pixmaps;
    // Each ID's pictures by path, for the desktop theme's counterparts (CThemeIcons.h).
    QHash<unsigned int, QVector<SLoaded>> m_Images;
};

} // namespace Icons
