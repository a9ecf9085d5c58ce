#include "CUserEntry.h"

#include "CRecordText.h"

CUserEntry::~CUserEntry() = default;

unsigned int CUserEntry::getLocID() const
{
    return getID();
}

QString CUserEntry::toString() const
{
    using namespace CRecordText;
    const QLatin1String separator("\n\t");
    return QLatin1String("\n\t id: ") + number(int(m_ID)) + separator + QLatin1String("\t spaceID: ")
        + number(getSpaceID()) + separator + QLatin1String("\t RegServerID: ") + number(m_RegServUserID)
        + separator + QLatin1String("\t Rechte: ") + number(int(m_UserRights)) + separator
        + QLatin1String("\t Status: ") + number(m_UserStatus) + separator + QLatin1String("\t GlobalID: ")
        + m_GlobalID + separator + QLatin1String("\t RegServName: ") + m_RegServName + separator
        + QLatin1String("\t UserName: ") + m_UserName + separator + QLatin1String("\t isLocal: ")
        + (m_IsLocalUser ? QLatin1String("true") : QLatin1String("false"));
}
