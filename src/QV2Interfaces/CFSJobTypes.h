#pragma once

#include <QString>
#include <QtGlobal>

// The kinds of change in a space folder. The same numbers are the types of the watcher's
// notifications (they travel on the wire between the daemon and the program) and of the archiver's
// jobs, so the values are fixed. Header-only: the daemon, the watcher and the archiver all use it.
class CFSJobTypes
{
public:
    enum _TFSJobType_ : qint32
    {
        eInvalid = 0,
        eCreateDirectory = 1,
        eCreateMovedDirectory = 2,
        eModifyDirectory = 3,
        eDeleteDirectory = 4,
        eRenameDirectory = 5,
        eMoveDirectory = 6,
        eMoveAndRenameDirectory = 7,
        eCreateFile = 8,
        eModifyFile = 9,
        eDeleteFile = 10,
        eRenameFile = 11,
        eMoveFile = 12,
        eMoveAndRenameFile = 13
    };
    typedef _TFSJobType_ TFSJobType;

    // Number of job types; every valid value is below it.
    enum
    {
        cJobTypeCount = 14
    };

    // The name of a type ("Invalid", "CreateDirectory", ..., "MoveAndRenameFile"); an empty string
    // for a value outside 0 to 13.
    static QString toString(int type)
    {
        // Indexed by the type's value.
        static const char *const names[cJobTypeCount]
            = {"Invalid", "CreateDirectory", "CreateMovedDirectory", "ModifyDirectory", "DeleteDirectory",
                "RenameDirectory", "MoveDirectory", "MoveAndRenameDirectory", "CreateFile", "ModifyFile",
                "DeleteFile", "RenameFile", "MoveFile", "MoveAndRenameFile"};
        return isValid(type) ? QString::fromLatin1(names[type]) : QString();
    }
    // Whether the value is one of the types above (0 to 13). A type read from outside (the
    // daemon's wire form) is checked with this before it is cast.
    static bool isValid(int type) { return type >= eInvalid && type < cJobTypeCount; }
    // Types 1 to 7 concern folders.
    static bool isDirectoryType(int type)
    {
        return type >= eCreateDirectory && type <= eMoveAndRenameDirectory;
    }
    // Types 8 to 13 concern files.
    static bool isFileType(int type) { return type >= eCreateFile && type <= eMoveAndRenameFile; }

private:
    CFSJobTypes() = delete;
};
