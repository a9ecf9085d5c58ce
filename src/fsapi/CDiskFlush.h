#pragma once

#include <QString>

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

    // Tests watch every flush in order (and can fail one): the hook is asked before it with the
    // path and whether it is a folder; false makes the flush fail with EIO. Empty: none.
    using THook = std::function<bool(const QString &path, bool isFolder)>;
    static void setHookForTests(const THook &hook);

private:
    static bool flush(const QString &path, bool isFolder);
};
