#pragma once

#include <QString>

// Checks that keep paths from outside (the watcher, the daemon, a scan, another member, a depot, the
// socket API) inside the space they name, and that tell a space whose root is gone from a space whose
// files are gone. Stateless; safe from any thread.
class CSpacePathGuard
{
public:
    // The name of the hidden folder every available space root holds.
    static const char *const C_SPACE_MARKER_FOLDER;

    // A single name: not "", "." or "..", no "/" and no NUL.
    static bool isSafeName(const QString &name);
    // A space-relative folder path ("", "/", "a/b", "/a/b/"): every component a safe name, no NUL.
    static bool isSafeRelativePath(const QString &path);
    // Whether root + relPath + name stays inside the space: the strings are safe (the name may be
    // empty for a folder path alone), and the deepest existing folder on the way, with symbolic
    // links resolved, lies under the resolved root. The item itself is not followed, so a link
    // inside the space may point anywhere without taking its parent out.
    static bool isInsideSpace(const QString &root, const QString &relPath, const QString &name);
    // Whether path is root or lies below it, spelled as written (cleaned) or with the links of its
    // deepest existing folder resolved: a path that reaches into the folder by either way counts.
    // The path need not exist yet.
    static bool liesUnder(const QString &path, const QString &root);
    // A space is available while its root exists, is a folder and holds the hidden folder; an
    // unmounted disk or a removed folder therefore never looks like a space whose files were deleted.
    static bool isSpaceAvailable(const QString &root);
    // A global id that may become part of a file name: ASCII letters, digits, '-' and '_', 1 to 64.
    static bool isSafeGlobalID(const QString &id);
    // The name of a space's folder inside the folder it is made in, from the space's name: letters,
    // digits, blanks and "-_." kept, every other character "_", trimmed, at most 100 characters;
    // "space_<id>" when nothing but dots remains.
    static QString spaceFolderName(const QString &spaceName, unsigned int spaceID);
};
