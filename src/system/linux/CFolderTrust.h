#pragma once

#include <QString>
#include <QtGlobal>

// Whether a folder or file is the user's own on a machine with other users: the one place that
// answers it (CONTRIBUTING.md, "What is the user's"). One check for the folders the program keeps
// to itself (runtime folders, exactly 0700, never through a link), for its own folder and all in it
// (~/.qv2), for the files it keeps to itself, for its settings folder and file, for the programs it
// runs and their folders, and for the space roots it fills with what the members share (the user's,
// writable by no one else, and below folders no other user can rename or replace). Every answer is
// one SFinding, put into words for the log and for a window from one table (CFolderTrustTexts.cpp).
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
    // Not there (the program makes it when it needs it): no refusal.
    eAbsent,
    // In a folder that stood open to other users' writes, an entry whose kind or content does not
    // match its name (the database under another name, a logs folder holding other things): another
    // user may have renamed it, and the program cannot tell what was changed.
    eMoved,
    // Ours, but others may reach it and its mode could not be changed (the errno is in `error`).
    eNotMended,
    // A file of ours that another name leads to as well (a hard link, `links` of them): it may be a
    // file of the person's outside the program's tree, linked in by another user. Not believed, and
    // never mended through.
    eLinked,
};

// What a finding is about, for the words of its refusal: a folder or file of the program's, or its
// settings (CIniFileSettings: their folder and the file in it).
enum ESubject
{
    eOwnEntry,
    eSettings,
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
    // With eMoved: the folder that stood open.
    QString openFolder;
    ESubject subject = eOwnEntry;
    // Trusted after the group's and others' bits were taken off just now (keepPrivate).
    bool mended = false;
    // The names that lead to the file (its link count), where it was looked at.
    quint64 links = 0;
    // Which entry it was, where it was looked at (CPrivateFile): what is set aside for the verdict
    // must be that very entry, not one that took the name since.
    quint64 device = 0;
    quint64 inode = 0;

    bool trusted() const { return verdict == eTrusted; }
    // Whether what was examined must not be used: anything but trusted or not there.
    bool refused() const { return verdict != eTrusted && verdict != eAbsent; }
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

// Whether it is known that no user but us belongs to `group`: only for the user's private group
// (named as the user, the user's primary group, no other member listed, and no other user listed
// with it as primary group). A list of users may be incomplete (a directory service lists no one),
// so any other group counts as one that may hold others.
bool groupHoldsUsAlone(quint64 group);

// A folder that holds a program the program runs, or the link through which it runs one: no one
// but its owners can have put anything there. The folder (which must be there) and every folder
// above it up to and with `top`, links followed, belong to root, or with `ours` also to us, and no
// other user may write them, sticky bit or not; the folders above `top` follow the rule for the
// folders above a space root. Every link on the way belongs to root, or with `ours` also to us.
// An empty `top`, or one that is not above the folder, holds every folder to the first rule.
SFinding examineProgramFolder(const QString &folder, const QString &top, bool ours);

// The settings folder and the file in it (either may be missing): one another user made, or a link
// where either should be, would give a stranger's values (a master pass phrase among them) to the
// program, or send its writes to a file of the stranger's choice. The folder, then the file: a
// link is eLink, one not of its kind eNotFolder or eNotFile, another user's eOtherOwner (subject
// eSettings). The folders above must be out of other users' reach too (the rule for the folders
// above a space root), or the folder could be swapped behind the check: an own folder directly
// above that others may write (~/.config made under a umask of 000) is mended first. A portable
// installation's stick often keeps no owners or modes: there only a link or an entry not of its
// kind is refused, and the folders above are not looked at.
SFinding examineSettings(const QString &folder, const QString &file, bool portable);

// Takes the group's and others' bits off a folder or file of ours, itself and never what a link at
// the name leads to, keeping the owner's own: eTrusted (`mended` when bits were taken off just now),
// eAbsent (also for an empty path), eLink or eOtherOwner (left as they are), eLinked (a file another
// name leads to, never mended through) or eNotMended.
SFinding keepPrivate(const QString &path);

// A program the program runs, itself and not what a link there points at (following a link is the
// caller's, hop by hop): a plain file of root's, or with `ours` also of ours, that no other user
// may write. eTrusted, or eCannotExamine, eLink (with its owner), eNotFile, eOtherOwner or
// eWritableByOthers, about a file.
SFinding examineProgramFile(const QString &path, bool ours);

// What a folder holds, told by what it is and not by its name (a folder that stood open to others
// may have been renamed). The database server's data folder: its own control files are there.
bool holdsDatabase(const QString &folder);
// Log files alone: plain files named as logs are ("*.log", "*.txt", "*.err", each also with a
// rotation number), and folders of such files one level down (the daemon's logs). An empty folder
// holds logs alone.
bool holdsOnlyLogs(const QString &folder);
// Archives alone: plain files named "*.zip" (the backups of earlier logs).
bool holdsOnlyArchives(const QString &folder);

// ---- The program's own folder ---------------------------------------------------------------
// What the program keeps for itself (the user folder and all in it) is the user's alone: a folder or
// file there that another user owns, or a link where the program expects its own, could hand a
// stranger's start-up file, keys, query-server file or database server to the program, or send its
// writes where the stranger chose. Such an entry is refused as a whole: nothing of it is read,
// written or run. The user's own entries that others may reach are mended, inside too.

// One of the program's own folders or files, itself and not what a link there points at: eTrusted
// (ours, no link), eAbsent, eLink, eOtherOwner or eCannotExamine. Changes nothing.
SFinding examineOwn(const QString &path);

struct SOwnTree
{
    // The first entry refused; its verdict is eTrusted when none was.
    SFinding refusal;
    // Folders and files of ours whose group's and others' bits were taken off, the first of them,
    // and those whose mode could not be changed (the first errno).
    int mended = 0;
    QString firstMended;
    int unmended = 0;
    int error = 0;
    // Files with more than one link (another name, maybe outside the tree, leads to them), the first
    // of them: neither mended nor believed (CPrivateFile refuses them), left as they are.
    int linked = 0;
    QString firstLinked;
};

// The program's own folder: it and every entry in it, all the way down, are examined (examineOwn)
// and refused as said above (links further down are not followed); a folder or file of ours that
// others may read or enter is made the user's alone. A folder that stood open to other users'
// writes is not believed by its content: an entry there whose kind does not match its name, a logs
// folder that holds more than logs, or the database's files (found by what they are) anywhere but
// in `databaseFolder`, are refused as eMoved. Nothing is mended once an entry is refused; the mend
// works on descriptors that follow no link, and the closed tree is examined once more after it. A
// folder that is not there passes.
SOwnTree keepOwnTree(const QString &folder, const QString &databaseFolder = QString());

// The form every refusal of a check that gives its reason takes: sets `why` (when asked for) to
// `text` and answers false.
bool refuse(QString *why, const QString &text);

// The verdict in words for the log (English); empty when trusted or absent. One table holds these
// words and those of explain(), for every verdict and subject.
QString describe(const SFinding &finding);
// What keepPrivate found or did, in words for the log: describe(), and for a trusted finding
// whether it was mended.
QString describeKept(const SFinding &finding);
// The same, led by the path it is about.
QString describeWithPath(const SFinding &finding);

// The verdict in words for a window, in the catalogue's language; empty when trusted.
QString explain(const SFinding &finding);

// A path as the log and the windows show it: as it is, unless it holds a control character (a
// newline, a tab, an escape), then quoted as a shell reads it back ($'...\n...'), so that the name
// shown is the name to remove.
QString shownPath(const QString &path);

} // namespace CFolderTrust
