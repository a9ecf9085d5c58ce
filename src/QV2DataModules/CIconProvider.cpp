#include "CIconProvider.h"

namespace Icons {

CIconProvider::~CIconProvider() = default;

QIcon CIconProvider::getIcon(EIconID id) const
{
    return m_Icons.value(int(id));
}

void CIconProvider::addIcon(EIconID id, const QString &resourcePath)
{
    m_Icons.insert(int(id), QIcon(resourcePath));
}

} // namespace Icons
