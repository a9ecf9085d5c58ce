#include "CDBVersionEntry.h"

QString CDBVersionEntry::debug() const
{
    QString flags;
    if (isDeleted())
        flags += QLatin1String("Deleted");
    if (isCompressed())
        flags += QLatin1String("Compressed");
    if (isArchived())
        flags += QLatin1String("Archived");
    if (isCorrupted())
        flags += QLatin1String("Corrupted");
    // Concatenated, not filled with arg(): a global id may itself hold "%1".
    return QLatin1String("Version: ID=") + QString::number(getID()) + QLatin1String(" GlobalID=")
        + QString::fromLatin1(getGlobalID()) + QLatin1String(" File=") + QString::number(getFileID())
        + QLatin1String(" Flags=") + flags + QLatin1String(" Size=") + QString::number(getSize())
        + QLatin1String(" Number=") + QString::number(getVersionNo()) + QLatin1String(" Created=")
        + getCreated().toString(Qt::TextDate) + QLatin1String(" Creator=")
        + QString::fromLatin1(getCreatorID()) + QLatin1String(" AddedToSpace=")
        + getAddedToSpace().toString(Qt::TextDate) + QLatin1String(" Hash=")
        + QString::fromLatin1(getFingerprint().toHex());
}
