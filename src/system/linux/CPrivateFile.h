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
    // wanted; O_CLOEXEC is added) that follows no link at the name and never waits (a pipe at the
    // name is not waited on), a new file made 0600, and what it names a plain file of ours with one
    // link (examine()). -1 with errno otherwise: ELOOP for a link at the name, EPERM for another
    // user's entry or one that is no plain file, EMLINK for a file with more than one link;
    // `refusal` (when asked for) then holds the verdict (eLink, eNotFile, eOtherOwner, eLinked), also
    // for what cannot be opened at all (a link, a socket, a pipe no one reads, a folder to write).
    static int open(const QString &path, int flags, CFolderTrust::SFinding *refusal = nullptr);

    // open() of a file the program writes anew at its name (a trigger, a pid file, a lock, a log it
    // begins): what stands there and is no plain file of ours with one link is set aside first
    // (setAside(), told in one line), then the file is made (O_CREAT is added). Nothing another user
    // planted there keeps the file from being made. -1 with errno when it cannot be.
    static int openAnew(const QString &path, int flags);

    // A file that is open: eTrusted for a plain file of ours with one link; eNotFile, eOtherOwner
    // or eLinked (about a file); eCannotExamine when it cannot be looked at.
    static CFolderTrust::SFinding examine(int fd, const QString &path);

    // What stands at `path` itself, looked at without following a link and without opening it to
    // read or write (nothing there is waited on): as examine() says, eLink for a link (with its
    // owner), eAbsent when nothing stands there.
    static CFolderTrust::SFinding examineName(const QString &path);

    // The small file at `path` (at most `maxBytes`), believed only as a file the program made: opened
    // as open() opens it, no one's but the owner's to read or write (no group or other bits), in a
    // folder of ours that no other user may write. False, with `why` (the path and the cause), for
    // anything else; `absent` tells a name where nothing stands.
    static bool readOwn(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *why, bool *absent);

    // Writes `bytes` as the whole new content of `path` (the folder must exist): a new file made
    // 0600 beside it, written, handed to the system and checked, then renamed onto the name. What
    // stood at the name (a link, a file of more links, another user's file, a pipe) is replaced,
    // never written through; a folder there is set aside (setAside(), told in one line). A crash or
    // a full disk leaves the old file (or none), never a cut one.
    static TWritten writeWhole(const QString &path, const QByteArray &bytes);

    // Puts what stands at `path` out of the way of a file the program writes anew. It is first
    // renamed, in its own folder, to a name no entry holds yet (setAsideName(), never replacing one),
    // so that nothing planted at any name can keep it in the way. There a plain file or a folder of
    // ours stays, named in `where`, for the person to look at; a link, another user's entry (a
    // folder of another user's only when empty: one that holds something stays, named in `where`)
    // and an entry of ours that holds nothing of the person's (a pipe, a socket, a file another
    // name leads to) are removed. True also when nothing stood there; false with errno. With `seen`
    // (a verdict of examineName(), open() or examine()) only that very entry is set aside: one that
    // took the name since stays (false, EAGAIN).
    static bool setAside(const QString &path, QString *where, const CFolderTrust::SFinding *seen = nullptr);

    // Whether `name` (a file name, no folder) is where setAside() put what stood at `of`: what stands
    // there is nobody's to believe, read or mend, and keeps nothing from starting.
    static bool isSetAsideName(const QString &name, const QString &of);

private:
    CPrivateFile() = delete;
};
