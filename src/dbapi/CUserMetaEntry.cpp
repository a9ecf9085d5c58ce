#include "CUserMetaEntry.h"

#include "CRecordText.h"

CUserMetaEntry::~CUserMetaEntry() = default;

unsigned int CUserMetaEntry::getLocID() const
{
    return getID();
}

QString CUserMetaEntry::toString() const
{
    using namespace CRecordText;
    const QLatin1String separator("\n\t");
    return QLatin1String("\n\t ID: ") + number(m_ID) + separator + QLatin1String("Name: ") + m_Name
        + separator + QLatin1String("SpaceID: ") + number(m_OwnSpaceID) + separator + QLatin1String("Type: ")
        + m_Type + separator + QLatin1String("UserID: ") + number(m_UserID) + separator
        + QLatin1String("Value: ") + m_Value + separator;
}
