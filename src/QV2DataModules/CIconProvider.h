#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace Icons {

// Icons loaded once from the program's resources, handed out by identifier.
// Used in the GUI thread only (QIcon needs the GUI application).
class CIconProvider
{
public:
    enum EIconID
    {
        eSpacesSpace
    };

    // Images of the backgrounds group.
    enum EBackgroundID
    {
        eBackgroundStart = 5
    };

    // The resource groups of the icon set; within a group an icon has a numeric resource id.
    enum EResourceGroup
    {
        eGroupDialogs,
        eGroupFiles,
        eGroupFolders,
        eGroupImages,
        eGroupSpaces,
        eGroupUsers,
        eGroupTray
    };

    virtual ~CIconProvider();

    // A null QIcon for an identifier that was never loaded.
    QIcon getIcon(EIconID id) const;
    // The icon registered under `resourceID` in `group`; a null QIcon when there is none.
    QIcon getIcon(EResourceGroup group, int resourceID) const;
    // The pixmap of a background image; a null pixmap for an identifier that was never loaded.
    QPixmap getPixmap(int backgroundID, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off) const;

protected:
    CIconProvider() = default;
    void addIcon(EIconID id, const QString &resourcePath);
    void addBackground(int backgroundID, const QString &resourcePath);
    void addGroupIcon(EResourceGroup group, int resourceID, const QString &resourcePath);

private:
    QHash<int, QIcon> m_Icons;
    QHash<int, QIcon> m_Backgrounds;
    QHash<qint64, QIcon> m_GroupIcons;
};

} // namespace Icons
