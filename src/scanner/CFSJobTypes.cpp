/*
 * Maps job types to names and sorts them into folder and file kinds by range tests, which rely on
 * each kind's values being contiguous.
 */
#include "CFSJobTypes.h"

namespace {
// Indexed by the type's value.
const char *const cJobTypeNames[CFSJobTypes::cJobTypeCount] = {"Invalid", "CreateDirectory",
    "CreateMovedDirectory", "ModifyDirectory", "DeleteDirectory", "RenameDirectory", "MoveDirectory",
    "MoveAndRenameDirectory", "CreateFile", "ModifyFile", "DeleteFile", "RenameFile", "MoveFile",
    "MoveAndRenameFile"};
} // namespace

QString CFSJobTypes::toString(int type)
{
    if (!isValid(type))
        return QString();
    return QString::fromLatin1(cJobTypeNames[type]);
}

bool CFSJobTypes::isValid(int type)
{
    // 0 passes here although it is neither a folder nor a file type; -1 and 14 do not.
    return type >= eInvalid && type < cJobTypeCount;
}

bool CFSJobTypes::isDirectoryType(int type)
{
    return type >= eCreateDirectory && type <= eMoveAndRenameDirectory;
}

bool CFSJobTypes::isFileType(int type)
{
    return type >= eCreateFile && type <= eMoveAndRenameFile;
}
