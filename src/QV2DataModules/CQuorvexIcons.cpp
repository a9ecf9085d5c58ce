#include "CQuorvexIcons.h"

#include <QLatin1String>

static void initDataModuleResources()
{
    // The resources live in a static library: referencing their initialiser
    // keeps the linker from dropping them.
    Q_INIT_RESOURCE(QV2DataModules);
}

CQuorvexIcons::CQuorvexIcons()
{
    initDataModuleResources();
    addIcon(eSpacesSpace, QStringLiteral(":/spaces/icons/spaces/space.png"));
    // The history rows' icons by resource group: plain placeholder pictures for now.
    addGroupIcon(eGroupFiles, 48, QStringLiteral(":/files/icons/files/quorvex/download_default.png"));
    addGroupIcon(eGroupFiles, 97, QStringLiteral(":/files/icons/files/quorvex/upload_default.png"));
    addGroupIcon(eGroupFiles, 47, QStringLiteral(":/files/icons/files/quorvex/delete_default.png"));
    addGroupIcon(eGroupFiles, 26, QStringLiteral(":/files/icons/files/quorvex/default_default.png"));
    addGroupIcon(eGroupImages, 147, QStringLiteral(":/images/icons/images/text_write.png"));
    addGroupIcon(eGroupImages, 136, QStringLiteral(":/images/icons/images/error.png"));
    addGroupIcon(eGroupFolders, 128, QStringLiteral(":/folders/icons/folders/trash_undelete.png"));
    addGroupIcon(eGroupFolders, 123, QStringLiteral(":/folders/icons/folders/add.png"));
    addGroupIcon(eGroupFolders, 125, QStringLiteral(":/folders/icons/folders/delete.png"));
    addGroupIcon(eGroupFolders, 124, QStringLiteral(":/folders/icons/folders/default.png"));
    addGroupIcon(eGroupSpaces, 176, QStringLiteral(":/spaces/icons/spaces/delete.png"));
    addGroupIcon(eGroupDialogs, 14, QStringLiteral(":/dialogs/icons/images/dialogs/rights.png"));
    addGroupIcon(eGroupUsers, 219, QStringLiteral(":/users/icons/users/join.png"));
    addGroupIcon(eGroupUsers, 216, QStringLiteral(":/users/icons/users/deleted.png"));
    addGroupIcon(eGroupUsers, 220, QStringLiteral(":/users/icons/users/left.png"));
    addGroupIcon(eGroupUsers, 218, QStringLiteral(":/users/icons/users/invited.png"));
    addGroupIcon(eGroupUsers, 215, QStringLiteral(":/users/icons/users/default.png"));
    // The tray's pictures by state.
    addGroupIcon(eGroupTray, 208, QStringLiteral(":/tray/icons/images/tray/error.png"));
    addGroupIcon(eGroupTray, 209, QStringLiteral(":/tray/icons/images/tray/error_data_to_be_sent.png"));
    addGroupIcon(eGroupTray, 210, QStringLiteral(":/tray/icons/images/tray/sync_online.png"));
    addGroupIcon(eGroupTray, 211, QStringLiteral(":/tray/icons/images/tray/sync_online_data_to_be_sent.png"));
    addGroupIcon(eGroupTray, 212, QStringLiteral(":/tray/icons/images/tray/sync_offline.png"));
    addGroupIcon(eGroupTray, 213, QStringLiteral(":/tray/icons/images/tray/sync_offline_data_to_be_sent.png"));
    addBackground(eBackgroundStart, QStringLiteral(":/backgrounds/backgrounds/quorvex_start.png"));
}
