#pragma once

#include <QString>

// Files that hold secrets, or what opens them, and their folders are the user's alone: nobody but
// the owner may read, write or enter them. An earlier version left some readable by every local
// user; they are mended where they are met.
namespace CPrivatePath {

enum EResult
{
    // Ours, and no one else may read, write or enter it.
    ePrivate,
    // Ours, and the bits of group and others were taken off just now.
    eMended,
    eMissing,
    // Another user's: left as it is.
    eNotOurs,
    // Ours, but its mode could not be changed (the errno is in `error`).
    eFailed
};

// Takes the group's and others' bits off a file or folder of ours (links followed), keeping the
// owner's own bits.
EResult makeOwnerOnly(const QString &path, int *error = nullptr);

// A folder of ours, made with mode 0700 when missing (its missing parents too, whatever the
// umask), the group's and others' bits taken off when there.
EResult makeOwnerOnlyFolder(const QString &folder, int *error = nullptr);

// The result in a few words for a log line.
QString describe(EResult result, int error);

// ---- The program's own folder ---------------------------------------------------------------
// What the program keeps for itself (the user folder and all in it) is the user's alone: a folder or
// file there that another user owns, or a link where the program expects its own, could hand a
// stranger's start-up file, keys, query-server file or database server to the program, or send its
// writes where the stranger chose. Such an entry is refused as a whole: nothing of it is read,
// written or run. The user's own entries that others may reach are mended, inside too.

enum EOwnVerdict
{
    // Ours, and not a link.
    eOwn,
    // Not there (the program makes it when it needs it).
    eAbsent,
    // A symbolic link where the program expects its own folder or file.
    eOwnLink,
    // Another user's.
    eOwnOtherUser,
    // It cannot be looked at (the errno is in `error`): what it is stays unknown, so it is refused.
    eOwnCannotExamine,
    // In a folder that stood open to other users' writes, an entry whose kind or content does not
    // match its name (the database under another name, a logs folder holding other things): another
    // user may have renamed it, and the program cannot tell what was changed.
    eOwnMoved
};

struct SOwnFinding
{
    EOwnVerdict verdict = eOwn;
    QString path;
    // What it is, when it is there (a link is not followed).
    bool folder = false;
    quint64 owner = 0;
    quint32 mode = 0;
    int error = 0;
    // With eOwnMoved: the folder that stood open.
    QString openFolder;

    bool refused() const
    {
        return verdict == eOwnLink || verdict == eOwnOtherUser || verdict == eOwnCannotExamine
            || verdict == eOwnMoved;
    }
};

// One of the program's own folders or files, itself and not what a link there points at. Changes
// nothing. The database server's control asks it of the folders it runs the server from.
SOwnFinding examineOwn(const QString &path);

struct SOwnTree
{
    // The first entry refused; its verdict is eOwn when none was.
    SOwnFinding refusal;
    // Folders and files of ours whose group's and others' bits were taken off, the first of them,
    // and those whose mode could not be changed (the first errno).
    int mended = 0;
    QString firstMended;
    int unmended = 0;
    int error = 0;
};

// The program's own folder: it and every entry in it, all the way down, are examined (examineOwn)
// and refused as said above (links further down are not followed); a folder or file of ours that
// others may read or enter is made the user's alone. A folder that stood open to other users'
// writes is not believed by its content: an entry there whose kind does not match its name, a logs
// folder that holds more than logs, or the database's files (found by what they are) anywhere but
// in `databaseFolder`, are refused as eOwnMoved. Nothing is mended once an entry is refused; after
// the mend the closed tree is examined once more. A folder that is not there passes.
SOwnTree keepOwnTree(const QString &folder, const QString &databaseFolder = QString());

// A refusal in words for the log (English), and for a window in the catalogue's language at the
// time of the call; empty when not refused.
QString describe(const SOwnFinding &finding);
QString explain(const SOwnFinding &finding);

} // namespace CPrivatePath
