#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Forces what was written to the disk before the database records it as done. Without it a power
// cut can leave a row saying "in place" over a file the disk holds short or zeroed, which the next
// scan would take for the user's edit and send to every member. The order is: the file's data,
// the rename into its place, then the folder that holds the new name; the commit comes last.
class CDiskFlush
{
public:
    // The data of the file at `path` (a link is not followed). False with errno on failure.
    static bool file(const QString &path);
    // The folder at `path`, so that names made or changed in it survive.
    static bool folder(const QString &path);
    // The folder that holds `path`.
    static bool folderOf(const QString &path);
    // The data of several files (links not followed): the disk's writing of all of them is started
    // before the first is waited for, so that a journaling file system commits them together
    // instead of once per file. False with errno at the first that fails.
    static bool files(const QStringList &paths);
    // The data of the file open at `fd`, known by `path` (for the test hook).
    static bool descriptor(int fd, const QString &path);
    // Makes the folder at `path` with its missing parents, each the user's alone (0700) whatever the
    // umask (the archive's, the transfers' and the held blobs' folders); the parent of each folder made is
    // forced, so that the new folder's name survives as well as the names later forced inside it. True when
    // the folder stands there afterwards.
    static bool makeFolder(const QString &path);

    // Tests watch every flush in order (and can fail one): the hook is asked before it with the
    // path and whether it is a folder; false makes the flush fail with EIO. Empty: none.
    using THook = std::function<bool(const QString &path, bool isFolder)>;
    static void setHookForTests(const THook &hook);

private:
    static bool flush(const QString &path, bool isFolder);
    static bool askHook(const QString &path, bool isFolder);
    static bool forceOpen(int fd, const QString &path);
};
