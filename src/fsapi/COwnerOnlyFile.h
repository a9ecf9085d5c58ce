#pragma once

#include <QFile>

// Files the program keeps for itself (logs, markers, blobs, packages, pid files, its copies of
// templates) are the user's alone whatever the umask: a new one is made 0600 before it is opened,
// so it is never readable by others, not even for a moment. One that is there keeps its mode (the
// start mends those of the user folder). Files of the person's spaces keep the umask's modes and
// do not come here.
class COwnerOnlyFile
{
public:
    // QFile::open with `mode`; when it writes and the file is not there, the file is made first,
    // mode 0600 (a link is not followed to make it: QFile::open then decides as it would).
    static bool open(QFile &file, QIODevice::OpenMode mode);
    // Takes the group's and others' bits off a file that was made with the umask's mode (a copy,
    // an archive another library wrote); false with errno set when that fails.
    static bool restrict(const QString &path);
};
