#include "CUserModelEntry.h"

CUserModelEntry::~CUserModelEntry() = default;

QString CUserModelEntry::toString() const
{
    if (!m_User)
        return QString();
    const QLatin1Char lineFeed('\n');
    QString text = m_User->toString() + lineFeed;
    for (const CDeviceEntry *device : m_DeviceList)
        text += device->toString() + lineFeed;
    for (const CUserMetaEntry *meta : m_UserMetaList)
        text += meta->toString() + lineFeed;
    return text;
}

unsigned int CUserModelEntry::getLocID() const
{
    return m_User ? m_User->getLocID() : 0;
}

void CUserModelEntry::deleteRecords()
{
    delete m_User;
    m_User = nullptr;
    qDeleteAll(m_DeviceList);
    m_DeviceList.clear();
    qDeleteAll(m_UserMetaList);
    m_UserMetaList.clear();
}
