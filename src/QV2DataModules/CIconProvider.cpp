/*
 * Keeps icons in three separate tables, by icon id, by resource group and number, and by
 * background id, filled by the add methods and read by the getters, which return a null icon or
 * pixmap for an unknown key.
 */
#include "CIconProvider.h"

namespace Icons {

CIconProvider::~CIconProvider() = default;

QIcon CIconProvider::getIcon(EIconID id) const
{
    return m_Icons.value(int(id));
}

static qint64 groupIconKey(CIconProvider::EResourceGroup group, int resourceID)
{
    // The group fills the upper 32 bits and the number the lower: group 2 with 124 gives
    // 8589934716. The unsigned cast stops a negative number from overwriting the group.
    return (qint64(group) << 32) | quint32(resourceID);
}

QIcon CIconProvider::getIcon(EResourceGroup group, int resourceID) const
{
    return m_GroupIcons.value(groupIconKey(group, resourceID));
}

void CIconProvider::addGroupIcon(EResourceGroup group, int resourceID, const QString &resourcePath)
{
    m_GroupIcons.insert(groupIconKey(group, resourceID), QIcon(resourcePath));
}

void CIconProvider::addIcon(EIconID id, const QString &resourcePath)
{
    m_Icons.insert(int(id), QIcon(resourcePath));
}

QPixmap CIconProvider::getPixmap(int backgroundID, QIcon::Mode mode, QIcon::State state) const
{
    const auto it = m_Backgrounds.constFind(backgroundID);
    if (it == m_Backgrounds.constEnd())
        return QPixmap();
    const QList<QSize> sizes = it.value().availableSizes(mode, state);
    // Without a size for this mode and state, the default ones serve; value(0) copes with an empty
    // list.
    const QSize size = sizes.isEmpty() ? it.value().availableSizes().value(0) : sizes.first();
    return it.value().pixmap(size, mode, state);
}

void CIconProvider::addBackground(int backgroundID, const QString &resourcePath)
{
    m_Backgrounds.insert(backgroundID, QIcon(resourcePath));
}

} // namespace Icons
