#pragma once

#include "CFolderTrust.h"

#include <QByteArray>
#include <QString>

// The one primitive for the files the program keeps to itself (logs, locks, pid files, markers,
// kept secrets, the whole files and conversion targets above it): open or make one, and examine one
// that is open. A file is the user's own only as a plain file of ours with one link, opened without
// following a link at its name: a hard link another user planted while a folder stood open leads to
// a file of the person's outside the program's tree (or one the stranger may write), and neither a
// write nor a mend may go through it. The folders are CFolderTrust's.
class CPrivateFile
{
public:
    struct TWritten
    {
        bool written = false;
        // The errno of the step that failed; 0 when the system named none.
        int error = 0;
        // Why it failed in words, for a log line (the system's text for `error`).
        QString reason;

        explicit operator bool() const { return written; }
    };

    // A descriptor with `flags` (O_RDONLY, O_WRONLY or O_RDWR, and O_CREAT, O_EXCL, O_APPEND as
    // wanted; O_CLOEXEC is added) that follows no link at the name, a new file made 0600, and what
    // it names a plain file of ours with one link (examine()). -1 with errno otherwise: ELOOP for a
    // link at the name, EPERM for another user's file or one that is no plain file, EMLINK for a
    // file with more than one link; `refusal` (when asked for) then holds examine()'s verdict.
    static int open(const QString &path, int flags, CFolderTrust::SFinding *refusal = nullptr);

    // A file that is open: eTrusted for a plain file of ours with one link; eNotFile, eOtherOwner
    // or eLinked (about a file); eCannotExamine when it cannot be looked at.
    static CFolderTrust::SFinding examine(int fd, const QString &path);

    // The small file at `path` (at most `maxBytes`), believed only as a file the program made: opened
    // as open() opens it, no one's but the owner's to read or write (no group or other bits), in a
    // folder of ours that no other user may write. False, with `why` (the path and the cause), for
    // anything else; `absent` tells a name where nothing stands.
    static bool readOwn(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *why, bool *absent);

    // Writes `bytes` as the whole new content of `path` (the folder must exist): a new file made
    // 0600 beside it, written, handed to the system and checked, then renamed onto the name. What
    // stood at the name (a link, a file of more links, another user's file) is replaced, never
    // written through; a crash or a full disk leaves the old file (or none), never a cut one.
    static TWritten writeWhole(const QString &path, const QByteArray &bytes);

    // Puts what stands at `path` out of the way of a file the program writes anew: a file or folder of
    // ours is renamed to `path` + `suffix` (an earlier one there replaced), named in `where`, so the
    // person can look at it; a link, or another user's entry, is removed (`where` empty), as no one
    // else's entry is kept in a folder of ours. True also when nothing stood there; false with errno.
    static bool setAside(const QString &path, const QString &suffix, QString *where);

private:
    CPrivateFile() = delete;
};
