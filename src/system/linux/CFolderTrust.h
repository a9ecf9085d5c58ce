#pragma once

#include <QString>
#include <QtGlobal>

// Whether a folder is the user's own on a machine with other users. One check for the folders the
// program keeps to itself (runtime folders, exactly 0700, never through a link) and for the space
// roots it fills with what the members share (the user's, writable by no one else, and below
// folders no other user can rename or replace).
namespace CFolderTrust {

enum EVerdict
{
    eTrusted,
    eNotAbsolute,
    eCannotExamine,
    eLink,
    eNotFolder,
    eOtherOwner,
    // Other users may read or enter a folder that must be private.
    eNotPrivate,
    eWritableByOthers,
    // A file of the program's that is no plain file (a device, a pipe, a folder).
    eNotFile,
};

struct SFinding
{
    EVerdict verdict = eTrusted;
    // The folder the verdict is about: the one examined, or a folder above it.
    QString folder;
    quint64 owner = 0;
    quint32 mode = 0;
    // errno of a failed examination.
    int error = 0;
    // The verdict is about a file, not a folder.
    bool file = false;

    bool trusted() const { return verdict == eTrusted; }
};

// A private folder, itself and not what a link there points at: absolute (trailing separators
// do not count), a real folder, owned by our effective user, mode exactly 0700.
SFinding examinePrivate(const QString &folder);

// A space root: an absolute path; every link on the way to it belongs to us or to root; every
// folder above it (links followed) belongs to us or to root, and one that other users may write
// carries the sticky bit (as /tmp does), so that no other user can rename what lies in it; the
// root itself, when it is there, is a folder of ours that no other user may write. A root that is
// not there yet passes when what stands above it does: the program makes it.
SFinding examineSpaceRoot(const QString &root);

// The folder a space root is to be made in, by the rule for the folders above a root: it and
// every folder above it.
SFinding examineSpaceParent(const QString &parent);

// Makes a folder and the missing folders above it, each of mode 0700 from its start whatever the
// umask; folders that are there keep their modes. False, with the errno in `error`, when one
// cannot be made.
bool makeFolders(const QString &folder, int *error = nullptr);

// Whether `mode` with group `group` lets a user other than us write: others' write bit, or the
// group's unless the group is our own effective group and holds us alone.
bool writableByOthers(quint32 mode, quint64 group);

// Whether no user but us belongs to `group`: none other listed as its member, none other with it
// as the primary group (a system where every user shares the group "users" has many).
bool groupHoldsUsAlone(quint64 group);

// A folder that holds a program the program runs, or the link through which it runs one: no one
// but its owners can have put anything there. The folder (which must be there) and every folder
// above it up to and with `top`, links followed, belong to root, or with `ours` also to us, and no
// other user may write them, sticky bit or not; the folders above `top` follow the rule for the
// folders above a space root. Every link on the way belongs to root, or with `ours` also to us.
// An empty `top`, or one that is not above the folder, holds every folder to the first rule.
SFinding examineProgramFolder(const QString &folder, const QString &top, bool ours);

// A file the program opened to keep to itself (a lock, a pid file): a plain file of ours. Another
// user's file at the name is refused as every foreign entry is, even inside a private folder.
SFinding examineOpenFile(int fd, const QString &path);

// What a folder holds, told by what it is and not by its name (a folder that stood open to others
// may have been renamed). The database server's data folder: its own control files are there.
bool holdsDatabase(const QString &folder);
// Log files alone: plain files named as logs are ("*.log", "*.txt", "*.err", each also with a
// rotation number), and folders of such files one level down (the daemon's logs). An empty folder
// holds logs alone.
bool holdsOnlyLogs(const QString &folder);
// Archives alone: plain files named "*.zip" (the backups of earlier logs).
bool holdsOnlyArchives(const QString &folder);

// The verdict in words for the log (English); empty when trusted.
QString describe(const SFinding &finding);

// The verdict in words for a window, in the catalogue's language; empty when trusted.
QString explain(const SFinding &finding);

} // namespace CFolderTrust
