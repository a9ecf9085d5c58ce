#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file anew in one step: the bytes go to a temporary file beside the target, are
// handed to the system and checked, and only then take the target's name. A crash or a full disk
// leaves the old file whole (or no file), never a cut one in its place. QSaveFile alone does not
// do it: its commit does not see a failure of the flush it makes on closing, so a small file held
// in its buffer until then was renamed over the old one cut short by a full disk.
class CWholeFile
{
public:
    enum EMode
    {
        // Read and written by the owner only (key, access and start-up files, the daemon's job):
        // the temporary is made as every file the program keeps to itself is (COwnerOnlyFile), and
        // a link at the name is replaced, never written through.
        eOwnerOnly,
        // The mode a new file gets from the umask; a file written anew keeps its own.
        eDefaultMode
    };

    struct TResult
    {
        bool written = false;
        // The errno of the step that failed; 0 when the system named none.
        int error = 0;
        // Why it failed in words, for a log line (the system's text for `error`).
        QString reason;

        explicit operator bool() const { return written; }
    };

    // Writes `bytes` as the whole new content of `path` (the folder must exist). On failure
    // nothing of the new content is left and the old file is as it was.
    static TResult write(const QString &path, const QByteArray &bytes, EMode mode = eOwnerOnly);
};
