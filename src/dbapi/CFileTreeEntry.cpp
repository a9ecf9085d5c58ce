#include "CFileTreeEntry.h"

CFileTreeEntry::~CFileTreeEntry() = default;

QString CFileTreeEntry::toString() const
{
    return QStringLiteral("root");
}

unsigned int CFileTreeEntry::getLocID() const
{
    return 0;
}
