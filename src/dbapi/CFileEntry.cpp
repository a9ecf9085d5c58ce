#include "CFileEntry.h"

#include "CRecordText.h"

CFileEntry::~CFileEntry() = default;

unsigned int CFileEntry::getLocID() const
{
    return getID();
}

QString CFileEntry::toString() const
{
    using namespace CRecordText;
    return QLatin1String("\n\t ID:\t") + number(m_ID) + tabbed("SpaceID", number(m_OwnSpaceID))
        + tabbed("CreatorID", m_CreatorID) + tabbed("CurrentVersionID", number(m_CurrentVersionID))
        + tabbed("Name", m_Name) + tabbed("Path", m_Path) + tabbed("GlobalID", m_GlobalID)
        + tabbed("Created", time(m_Created)) + tabbed("TrashTime", time(m_TrashTime))
        + tabbed("Flags", number(m_Flags));
}
