#pragma once

#include <QHash>
#include <QString>

// A folder that a scan found moved or renamed: its full path as the database knows it and its
// full path on disk now (both space-relative, beginning and ending with "/"). The folder pass of
// a scan collects them; the file pass uses them to recognise files that only went along with
// their folder. A plain value, kept in a QSet.
class CPathChanges
{
public:
    CPathChanges() = default;
    CPathChanges(const QString &oldFullPath, const QString &newFullPath)
        : oldPath(oldFullPath)
        , newPath(newFullPath)
    {
    }

    // Exact, case-sensitive: a change of letter case alone is a change.
    bool operator==(const CPathChanges &other) const
    {
        return oldPath == other.oldPath && newPath == other.newPath;
    }
    bool operator!=(const CPathChanges &other) const { return !(*this == other); }

    QString oldPath;
    QString newPath;
};

// Values that differ only in letter case share a hash but stay different members.
inline uint qHash(const CPathChanges &change, uint seed = 0)
{
    return qHash(change.oldPath.toLower(), seed) ^ qHash(change.newPath.toLower(), seed);
}
