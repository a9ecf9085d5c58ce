#include "CVersionEntry.h"

#include "CRecordText.h"

CVersionEntry::~CVersionEntry() = default;

unsigned int CVersionEntry::getLocID() const
{
    return getID();
}

QString CVersionEntry::toString() const
{
    using namespace CRecordText;
    return QLatin1String("\n\t ID:\t") + number(m_ID) + tabbed("SpaceID", number(m_OwnSpaceID))
        + tabbed("FileID", number(m_FileID)) + tabbed("CreatorID", m_CreatorID)
        + tabbed("GlobalID", m_GlobalID) + tabbed("Created", time(m_Created)) + tabbed("Size", number(m_Size))
        + tabbed("VersionNumber", number(m_VersionNumber)) + tabbed("Flags", number(m_Flags))
        + tabbed("AddedToSpace", time(m_AddedToSpace)) + tabbed("UserName", m_UserName);
}
