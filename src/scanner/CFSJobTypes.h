#pragma once

#include <QString>
#include <QtGlobal>

// The kinds of change in a space folder. The same numbers are the types of the watcher's
// notifications (they travel on the wire between the daemon and the program) and of the archiver's
// jobs, so the values are fixed.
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
    enum { cJobTypeCount = 14 };

    // The name of a type ("Invalid", "CreateDirectory", ..., "MoveAndRenameFile"); an empty string
    // for a value outside 0 to 13.
    static QString toString(int type);
    // Whether the value is one of the types above (0 to 13). A type read from outside (the
    // daemon's wire form) is checked with this before it is cast.
    static bool isValid(int type);
    // Types 1 to 7 concern folders.
    static bool isDirectoryType(int type);
    // Types 8 to 13 concern files.
    static bool isFileType(int type);

private:
    CFSJobTypes() = delete;
};
