#include "CVersionMetaEntry.h"

#include "CRecordText.h"

CVersionMetaEntry::~CVersionMetaEntry() = default;

unsigned int CVersionMetaEntry::getLocID() const
{
    return getID();
}

QString CVersionMetaEntry::toString() const
{
    using namespace CRecordText;
    return QLatin1String("\n\t ID:\t") + number(m_ID) + tabbed("SpaceID", number(m_OwnSpaceID))
        + tabbed("VersionID", number(m_VersionID)) + tabbed("Name", m_Name) + tabbed("Type", m_Type)
        + tabbed("Value", m_Value) + tabbed("GlobalID", m_GlobalID);
}
