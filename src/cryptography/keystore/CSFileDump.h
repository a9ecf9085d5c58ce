#pragma once

class CSErrorBuffer;
class CSVarbin;

// Whole-file reading and writing of the key-store library.
class CSFileDump
{
public:
    // Opens for reading and updating ("rb+", so the file must be writable too)
    // and appends the whole content to `out`.
    static bool readFile(const char *path, CSVarbin *out, CSErrorBuffer &error);
    // Creates or truncates the file and writes all bytes.
    static bool writeFile(const char *path, const CSVarbin &bytes, CSErrorBuffer &error);
    // Writes a temporary file beside the target, mode 0600, flushes it to disk
    // and renames it over the target: a crash leaves the old or the new file,
    // never a cut one.
    static bool writeFileAtomic(const char *path, const CSVarbin &bytes, CSErrorBuffer &error);

private:
    CSFileDump() = delete;
};
