#pragma once

#include "CFSFilter.h"

#include <QString>

// Reads and writes a filter as an INI file (UTF-8): a section "options" with one key per module,
// and nine list sections each holding an array "excludes" of entries (text, modules, type).
// Reading adds to the held filter, which starts with the built-in defaults; nothing is removed.
class CFSFilterFile
{
public:
    CFSFilterFile();
    explicit CFSFilterFile(const QString &fileName);
    virtual ~CFSFilterFile();

    CFSFilterFile(const CFSFilterFile &) = delete;
    CFSFilterFile &operator=(const CFSFilterFile &) = delete;

    // Makes the held filter: a platform filter with the built-in defaults.
    bool initialize();
    void finalize();

    // A new copy of the held filter, owned by the caller; null when none is held.
    CFSFilter *getFilter() const;
    // Holds a copy of the given filter; the caller keeps its own. Null changes nothing.
    void setFilter(const CFSFilter *filter);

    bool load(const QString &fileName);
    bool load();
    bool save(const QString &fileName, bool overwrite);
    bool save(bool overwrite);

    QString getFileName() const { return m_FileName; }

    // A strict unsigned decimal of at most 32 bits; anything else (a sign, blanks, other
    // characters, an overflow) reads as 0.
    static quint32 parseUnsigned(const QString &text);

private:
    QString m_FileName;
    CFSFilter *m_Filter;
};
