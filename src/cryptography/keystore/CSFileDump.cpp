/*
 * Moves whole files into and out of CSVarbin buffers and reports a failure through the caller's
 * CSErrorBuffer. Reading and plain writing go through C streams, while the atomic write uses a
 * file descriptor, which it syncs before the rename. Once a step has failed, a later failure to
 * close does not replace its error.
 */
#include "CSFileDump.h"

#include "CSErrorBuffer.h"
#include "CSVarbin.h"

#include <QtGlobal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Appends piece by piece, so bytes already in `out` stay in front, and after a failure the pieces
// read so far remain there.
bool CSFileDump::readFile(const char *path, CSVarbin *out, CSErrorBuffer &error)
{
    FILE *file = std::fopen(path, "rb+");
    if (!file) {
        error.setSystemError(errno, path);
        return false;
    }
    char piece[1024];
    bool ok = true;
    forever
    {
        const size_t n = std::fread(piece, 1, sizeof piece, file);
        if (n > 0 && !out->appendData(piece, int(n))) {
            error.setOutOfMemory("readFile");
            ok = false;
            break;
        }
        if (n < sizeof piece) {
            // A short piece means the end or an error, and ferror tells which; a file of 2048
            // bytes ends with a third read of 0.
            if (std::ferror(file)) {
                error.setSystemError(errno ? errno : EIO);
                ok = false;
            }
            break;
        }
    }
    std::fclose(file);
    return ok;
}

bool CSFileDump::writeFile(const char *path, const CSVarbin &bytes, CSErrorBuffer &error)
{
    FILE *file = std::fopen(path, "wb+");
    if (!file) {
        error.setSystemError(errno, path);
        return false;
    }
    const size_t size = size_t(bytes.getSize());
    bool ok = size == 0 || std::fwrite(bytes.getData(), 1, size, file) == size;
    if (!ok)
        error.setSystemError(std::ferror(file) && errno ? errno : EIO);
    // The stream buffers its output, so a failed write may show only when fclose flushes it.
    if (std::fclose(file) != 0 && ok) {
        error.setSystemError(errno);
        ok = false;
    }
    return ok;
}

bool CSFileDump::writeFileAtomic(const char *path, const CSVarbin &bytes, CSErrorBuffer &error)
{
    // rename works only within one file system, hence the same directory; mkstemp replaces the six
    // X in place.
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        error.setSystemError(errno, path);
        return false;
    }
    // mkstemp creates the file mode 0600 already; keep it so whatever the umask.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    const char *data = bytes.getData();
    size_t left = size_t(bytes.getSize());
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error.setSystemError(n < 0 ? errno : EIO, path);
            ok = false;
            break;
        }
        data += n;
        left -= size_t(n);
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (ok && ::fsync(fd) != 0) {
        error.setSystemError(errno, path);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error.setSystemError(errno, path);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path) != 0) {
        error.setSystemError(errno, path);
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}
