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

// Whether the program's own folder and what is in it are the user's: CFolderTrust::keepOwnTree.

} // namespace CPrivatePath
