#include "CDeviceEntry.h"

#include "CRecordText.h"

CDeviceEntry::~CDeviceEntry() = default;

unsigned int CDeviceEntry::getLocID() const
{
    return getID();
}

QString CDeviceEntry::toString() const
{
    using namespace CRecordText;
    const QLatin1String separator("\n\t");
    return QLatin1String("\n\t id: ") + number(m_ID) + separator + QLatin1String("spaceID: ")
        + number(m_OwnSpaceID) + separator + QLatin1String("userID: ") + number(m_UserID) + separator
        + QLatin1String("RegServerDeviceID: ") + number(m_RegServerDeviceID) + separator
        + QLatin1String("GlobalID: ") + m_GlobalID + separator + QLatin1String("DeviceName: ") + m_DeviceName
        + separator + QLatin1String("LastOnline: ") + time(m_LastOnline) + separator
        + QLatin1String("DeviceStatus: ") + number(m_DeviceStatus) + separator;
}
