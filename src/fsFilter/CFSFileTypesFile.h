#pragma once

#include "CFSFileTypes.h"

#include <QString>

// Reads and writes the file-types registry as an INI file (UTF-8): one section per application
// group whose keys are the group's applications, or, without any section, one key per
// application without a group. A key's value is the application's list of file types.
class CFSFileTypesFile
{
public:
    CFSFileTypesFile();
    explicit CFSFileTypesFile(const QString &fileName);
    virtual ~CFSFileTypesFile();

    CFSFileTypesFile(const CFSFileTypesFile &) = delete;
    CFSFileTypesFile &operator=(const CFSFileTypesFile &) = delete;

    bool initialize();
    void finalize();

    // A new copy of the held registry, owned by the caller; null when none is held.
    CFSFileTypes *getFileTypes() const;
    // Holds a copy of the given registry; the caller keeps its own. Null changes nothing.
    void setFileTypes(const CFSFileTypes *fileTypes);

    bool load(const QString &fileName);
    bool load();
    bool save(const QString &fileName, bool overwrite);
    bool save(bool overwrite);

    QString getFileName() const { return m_FileName; }

private:
    QString m_FileName;
    CFSFileTypes *m_FileTypes;
};
