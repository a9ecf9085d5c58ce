#pragma once

#include "system/linux/CFolderTrust.h"

#include <QFile>

// Files the program keeps for itself (logs, markers, blobs, packages, pid files, its copies of
// templates) are the user's alone whatever the umask: a new one is made 0600 before it is opened,
// so it is never readable by others, not even for a moment. One that is there keeps its mode (the
// start mends those of the user folder). Files of the person's spaces keep the umask's modes and
// do not come here.
class COwnerOnlyFile
{
public:
    // QFile::open with `mode`; when it writes, the file is made or found first through
    // openDescriptor() (0600 when new, no link followed, a plain file of ours), and QFile opens
    // that very file.
    static bool open(QFile &file, QIODevice::OpenMode mode);
    // A file the program keeps to itself made or opened to write (open() above, the conversion
    // targets) through the platform's one primitive (CPrivateFile::open): a descriptor that follows
    // no link at the name, a new file made 0600, and what it names a plain file of ours with one
    // link. -1 with errno otherwise (EPERM for another user's file or one that is no plain file,
    // EMLINK for one another name leads to).
    static int openDescriptor(const QString &path, int flags);
    // Takes the group's and others' bits off a file that was made with the umask's mode (a copy,
    // an archive another library wrote), on the file opened without following a link; a file
    // another name leads to is left as it is. False with errno set when that fails.
    static bool restrict(const QString &path);

    // A private folder of ours: made 0700 when missing (the missing folders above it too, whatever
    // the umask, CFolderTrust::makeFolders), the group's and others' bits taken off when there
    // (CFolderTrust::keepPrivate, whose verdicts it gives; eNotMended with the errno also when it
    // cannot be made).
    static CFolderTrust::SFinding makeFolder(const QString &folder);
};
