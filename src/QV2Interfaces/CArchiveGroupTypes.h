#pragma once

#include <QtGlobal>

// The archive folder kinds that the archive-cache progress signals carry in their type argument.
class CArchiveGroupTypes
{
public:
    enum _ArchiveGroupType_ : qint32
    {
        eUndefined = 0,
        eArchive = 1,
        ePreArchive = 2,
        eTempCompare = 3,
        eRestoredVersions = 4,
        eToDelete = 5,
        ePublish = 6
    };
    typedef _ArchiveGroupType_ TArchiveGroupType;
};
