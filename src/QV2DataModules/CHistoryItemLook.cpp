/*
 * Gives history rows their icon and font from outside the item class. install hands the function
 * look to CHistoryItem; look then answers the decoration role from the item's type and the font
 * role from its flags. It keeps no state of its own, and the constructor of CHistoryModel calls
 * install before the model makes an item.
 */
#include "CHistoryItemLook.h"

#include "CQuorvexIcons.h"
#include "dbapi/CHistoryItem.h"

#include <QFont>
#include <QIcon>

namespace {

struct SHistoryIcon
{
    Icons::CIconProvider::EResourceGroup group;
    int resourceID;
};

// The icon of a history type; false for the types that show none.
bool historyIconFor(quint32 historyType, SHistoryIcon &icon)
{
    using P = Icons::CIconProvider;
    switch (historyType) {
    case 0:
        icon = {P::eGroupFiles, 48};
        return true;
    case 1:
        icon = {P::eGroupFiles, 97};
        return true;
    case 41:
        icon = {P::eGroupImages, 147};
        return true;
    case 42:
    case 45:
    case 51:
        icon = {P::eGroupFiles, 47};
        return true;
    case 43:
    case 44:
    case 46:
    case 47:
    case 48:
    case 49:
    case 52:
    case 53:
        icon = {P::eGroupFiles, 26};
        return true;
    case 50:
    case 69:
        icon = {P::eGroupFolders, 128};
        return true;
    case 54:
    case 56:
    case 57:
        icon = {P::eGroupImages, 136};
        return true;
    case 55:
        icon = {P::eGroupSpaces, 176};
        return true;
    // The one case given by a named constant. Its value must differ from the other case numbers,
    // or the switch doesn't compile.
    case CHistoryItem::cArrivedAfterAllType:
        icon = {P::eGroupImages, 142};
        return true;
    case 71:
        icon = {P::eGroupFolders, 123};
        return true;
    case 72:
        icon = {P::eGroupFolders, 125};
        return true;
    case 73:
    case 74:
    case 75:
        icon = {P::eGroupFolders, 124};
        return true;
    case 96:
        icon = {P::eGroupDialogs, 14};
        return true;
    case 97:
        icon = {P::eGroupUsers, 219};
        return true;
    case 98:
        icon = {P::eGroupUsers, 216};
        return true;
    case 99:
        icon = {P::eGroupUsers, 220};
        return true;
    case 100:
        icon = {P::eGroupUsers, 218};
        return true;
    case 120:
    case 121:
        icon = {P::eGroupUsers, 215};
        return true;
    default:
        // The caller's icon stays unfilled, so look tests this result before it reads the icon.
        return false;
    }
}

} // namespace

void CHistoryItemLook::install()
{
    // A static function is handed over, so no object has to be kept alive, and each further model
    // that calls this passes the same function again.
    CHistoryItem::setLookSource(&CHistoryItemLook::look);
}

QVariant CHistoryItemLook::look(const CHistoryItem &item, int column, int role)
{
    if (role == Qt::DecorationRole) {
        SHistoryIcon icon;
        if (column == 0 && historyIconFor(item.m_HistoryType, icon))
            return CQuorvexIcons::instance()->getIcon(icon.group, icon.resourceID);
        // An empty icon answers for the other columns and for types without a picture.
        return QIcon();
    }
    if (role == Qt::FontRole) {
        QFont font;
        // The weight depends on the read flag alone and is the same in each column of the row.
        font.setWeight((item.m_Flags & CHistoryItem::eFlagRead) ? QFont::Normal : QFont::Bold);
        return font;
    }
    // Other roles get an invalid value, since text and raw fields aren't answered here.
    return QVariant();
}
