#pragma once

#include <QFlags>
#include <QMetaType>

// A member's rights in a space, held and passed as one 32-bit word. The member
// events and the space records only store, write and read the word; the right map
// itself (names, validation of GUI actions) belongs to the member models.
class CRightMap
{
public:
    enum ERightFlag
    {
        eNone = 0,
        eSeeMembers = 1,
        eInviteMembers = 2,
        eDeleteMembers = 4,
        eChangeRights = 8,
        eRenameSpace = 16,
        eDeleteSpaceFinally = 32,
        ePublishVersion = 64,
        eDeleteFileFinally = 128,
        eRestoreFile = 512,
        eFileChange = 1024
    };
    Q_DECLARE_FLAGS(ERightFlags, ERightFlag)
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CRightMap::ERightFlags)
Q_DECLARE_METATYPE(CRightMap::ERightFlags)
