#include "CPathEntry.h"

#include "CRecordText.h"

CPathEntry::~CPathEntry() = default;

void CPathEntry::updateEntry(const CPathEntry &other)
{
    m_Name = other.m_Name;
    m_Size = other.m_Size;
    m_Path = other.m_Path;
    m_CreatorName = other.m_CreatorName;
    m_ModificationDate = other.m_ModificationDate;
    m_Conflicted = other.m_Conflicted;
    m_LocID = other.getLocID();
    m_IsFile = other.m_IsFile;
    m_VersionNr = other.m_VersionNr;
    m_Archived = other.m_Archived;
    m_CurrentVID = other.m_CurrentVID;
    m_CurrentInFSVID = other.m_CurrentInFSVID;
}

QString CPathEntry::toString() const
{
    using namespace CRecordText;
    const QLatin1String separator("\n\t");
    return QLatin1String("\n\t name: ") + m_Name + separator + QLatin1String(" size: ") + number(m_Size)
        + separator + QLatin1String(" path: ") + m_Path + separator + QLatin1String(" creator: ")
        + m_CreatorName + separator + QLatin1String(" modifyTime: ")
        + m_ModificationDate.toString(Qt::TextDate) + separator + QLatin1String(" conflicted: ")
        + flag(m_Conflicted) + separator + QLatin1String(" locID: ") + number(getLocID()) + separator
        + QLatin1String(" isFile: ") + flag(m_IsFile) + separator + QLatin1String(" versionNr: ")
        + number(m_VersionNr) + separator + QLatin1String(" currentVID: ") + number(m_CurrentVID) + separator
        + QLatin1String(" currentInFSVID: ") + number(m_CurrentInFSVID);
}
