/*
 * Keeps the shown parents of a version as two lists that are only appended to or cleared together,
 * so one index names the same edge in both.
 */
#include "CDBApiVersionEntry.h"

CDBApiVersionEntry::CDBApiVersionEntry()
{
    // Not known until a look-up fills them.
    m_GlobalSpaceID = QVariant();
    m_GlobalFileID = QVariant();
}

void CDBApiVersionEntry::appendDisplayParent(const QByteArray &globalID, int versionNo)
{
    m_DisplayParentGlobalIDs.append(QVariant(globalID));
    m_DisplayParentNumbers.append(QVariant(versionNo));
}

void CDBApiVersionEntry::appendDisplayParent(const QVariant &globalID, const QVariant &versionNo)
{
    // Null stays a typed null instead of turning into an empty array or 0.
    m_DisplayParentGlobalIDs.append(
        globalID.isNull() ? QVariant(QVariant::ByteArray) : QVariant(globalID.toByteArray()));
    m_DisplayParentNumbers.append(versionNo.isNull() ? QVariant(QVariant::Int) : QVariant(versionNo.toInt()));
}

void CDBApiVersionEntry::clearDisplayParents()
{
    m_DisplayParentGlobalIDs.clear();
    m_DisplayParentNumbers.clear();
}
