#include "CQuorvexIcons.h"

#include <QFileInfo>
#include <QLatin1String>
#include <QPainter>
#include <QPixmap>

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
    addGroupIcon(eGroupFolders, 127, QStringLiteral(":/folders/icons/folders/trash.png"));
    addGroupIcon(eGroupSpaces, 176, QStringLiteral(":/spaces/icons/spaces/delete.png"));
    addGroupIcon(eGroupSpaces, 177, QStringLiteral(":/spaces/icons/spaces/error.png"));
    addGroupIcon(eGroupSpaces, 178, QStringLiteral(":/spaces/icons/spaces/read_only.png"));
    addGroupIcon(eGroupSpaces, 179, QStringLiteral(":/spaces/icons/spaces/space.png"));
    addGroupIcon(eGroupSpaces, 180, QStringLiteral(":/spaces/icons/spaces/sync_off.png"));
    addGroupIcon(eGroupSpaces, 181, QStringLiteral(":/spaces/icons/spaces/disable.png"));
    addGroupIcon(eGroupSpaces, 182, QStringLiteral(":/spaces/icons/spaces/meta.png"));
    addGroupIcon(eGroupDialogs, 14, QStringLiteral(":/dialogs/icons/images/dialogs/rights.png"));
    addGroupIcon(eGroupUsers, 219, QStringLiteral(":/users/icons/users/join.png"));
    addGroupIcon(eGroupUsers, 216, QStringLiteral(":/users/icons/users/deleted.png"));
    addGroupIcon(eGroupUsers, 220, QStringLiteral(":/users/icons/users/left.png"));
    addGroupIcon(eGroupUsers, 218, QStringLiteral(":/users/icons/users/invited.png"));
    addGroupIcon(eGroupUsers, 215, QStringLiteral(":/users/icons/users/default.png"));
    addBackground(eBackgroundStart, QStringLiteral(":/backgrounds/backgrounds/quorvex_start.png"));
}

QIcon CQuorvexIcons::getFileIconByName(const QString &fileName, int state) const
{
    // Drawn pictures stand in for the file-type sets until their artwork is in the resources:
    // one sheet per state, with the suffix written on it.
    const QString suffix = QFileInfo(fileName).suffix().toUpper().left(4);
    const QString key = QString::number(state) + QLatin1Char('|') + suffix;
    const auto it = m_FileIcons.constFind(key);
    if (it != m_FileIcons.constEnd())
        return it.value();
    static const QColor colours[] = {QColor(70, 120, 200), QColor(150, 150, 150), QColor(220, 50, 50),
        QColor(230, 190, 40), QColor(90, 90, 90)};
    const QColor colour = colours[qBound(0, state, 4)];
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setPen(colour.darker(140));
        painter.setBrush(Qt::white);
        painter.drawRect(2, 0, 11, 15);
        painter.fillRect(3, 9, 10, 6, colour);
        if (state == eFileDeleted)
            painter.drawLine(2, 0, 13, 15);
    }
    const QIcon icon(pixmap);
    m_FileIcons.insert(key, icon);
    return icon;
}
