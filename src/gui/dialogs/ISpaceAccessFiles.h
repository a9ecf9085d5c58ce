#pragma once

#include <QString>

#include <memory>

class CPSSFile;

// What the invitation inbox asks of the space access files: read one, start a new one, write one
// back, and this device's own copy of a file chosen elsewhere. The program hands in its
// implementation; the inbox writes no file itself. GUI thread only.
class ISpaceAccessFiles
{
public:
    virtual ~ISpaceAccessFiles() = default;

    // The access file at `path`; null when it is no file or cannot be read.
    virtual std::unique_ptr<CPSSFile> read(const QString &path) = 0;
    // An empty record to be filled and written to `path`.
    virtual std::unique_ptr<CPSSFile> newRecord(const QString &path) = 0;
    // Writes the record to its file (and the backup copy the settings ask for); false when not written.
    virtual bool save(CPSSFile &file) = 0;
    // Whether the file lies in this device's access folder.
    virtual bool isOwn(const QString &path) const = 0;
    // This device's own copy of an access file chosen elsewhere; empty when it could not be made.
    virtual QString ownCopyOf(const QString &path) = 0;
};
