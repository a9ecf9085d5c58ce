// The filter record: testing a path against the lists.
#include "CFSFilter.h"

#include "misc/CPathOperations.h"

#include <QReadLocker>

namespace {

// Used by the four overloads that take a space path, so that the lists are tested against the
// result instead of the path as given.
QString relativeParentPath(const QString &spacePath, const QString &path)
{
    return CPathOperations::makeSpaceRelativePath(spacePath, path, false, true);
}

} // namespace

QString CFSFilter::completeSuffix(const QString &name)
{
    // As QFileInfo gives it, without asking the file system: the part after the last "/", from
    // its first dot on.
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    // Starting behind the slash keeps a dot in a folder name out: "v1.2/readme" has no suffix.
    // Without a slash lastIndexOf gives -1 and the search starts at 0.
    const int dot = name.indexOf(QLatin1Char('.'), slash + 1);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// ---- The eight overloads -------------------------------------------------------------------------

bool CFSFilter::filter(const TModule &module, const QString &path, const QString &name, TType &type)
{
    TOptions options = CFSFilterTypes::FilterNone;
    {
        // The options are copied under the lock and the lock is released before the lists are
        // walked, so a change made meanwhile counts from the next call on. Without stored options
        // for the module nothing is excluded, and type is left as the caller set it.
        QReadLocker locker(&m_OptionsLock);
        if (!storedOptionsLocked(module, options))
            return false;
    }
    return mainFilter(module, path, name, options, type);
}

bool CFSFilter::filter(
    const TModule &module, const QString &path, const QString &name, bool isDirectory, TType &type)
{
    TOptions options = CFSFilterTypes::FilterNone;
    {
        QReadLocker locker(&m_OptionsLock);
        if (!storedOptionsLocked(module, options))
            return false;
    }
    return mainFilter(module, path, name, options, isDirectory, type);
}

bool CFSFilter::filter(
    const TModule &module, const QString &path, const QString &name, const TOptions &options, TType &type)
{
    // The given options replace the module's stored ones, so neither these nor their lock are
    // touched.
    return mainFilter(module, path, name, options, type);
}

bool CFSFilter::filter(const TModule &module, const QString &path, const QString &name,
    const TOptions &options, bool isDirectory, TType &type)
{
    return mainFilter(module, path, name, options, isDirectory, type);
}

bool CFSFilter::filter(
    const TModule &module, const QString &spacePath, const QString &path, const QString &name, TType &type)
{
    // The options stay read-locked for the whole test; the list tests below take list locks
    // only, never the options lock again.
    QReadLocker locker(&m_OptionsLock);
    TOptions options = CFSFilterTypes::FilterNone;
    if (!storedOptionsLocked(module, options))
        return false;
    return mainFilter(module, relativeParentPath(spacePath, path), name, options, type);
}

bool CFSFilter::filter(const TModule &module, const QString &spacePath, const QString &path,
    const QString &name, bool isDirectory, TType &type)
{
    // Holds the options lock until the return, with the list locks taken inside it. Code that
    // needs both has to take them in this order, or two threads could wait for each other.
    QReadLocker locker(&m_OptionsLock);
    TOptions options = CFSFilterTypes::FilterNone;
    if (!storedOptionsLocked(module, options))
        return false;
    return mainFilter(module, relativeParentPath(spacePath, path), name, options, isDirectory, type);
}

bool CFSFilter::filter(const TModule &module, const QString &spacePath, const QString &path,
    const QString &name, const TOptions &options, TType &type)
{
    return mainFilter(module, relativeParentPath(spacePath, path), name, options, type);
}

bool CFSFilter::filter(const TModule &module, const QString &spacePath, const QString &path,
    const QString &name, const TOptions &options, bool isDirectory, TType &type)
{
    return mainFilter(module, relativeParentPath(spacePath, path), name, options, isDirectory, type);
}

// ---- The main tests ------------------------------------------------------------------------------

bool CFSFilter::mainFilter(
    const TModule &module, const QString &path, const QString &name, const TOptions &options, TType &type)
{
    // Each bit switches on one list. The tests run in a fixed order and the first hit ends them,
    // so a path matched by both a directory entry and a file entry reports the directory entry's
    // type. The bit is checked first, so a list that is switched off is neither locked nor walked.
    const quint32 bits = quint32(options);
    if (bits == 0)
        return false;
    if ((bits & CFSFilterTypes::FilterDirectories) && filterDirectories(module, path, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterFiles) && filterFiles(module, name, type))
        return true;
    // Path and name are joined without a separator, so path has to end with its own: "docs/" and
    // "a.txt" are compared as "docs/a.txt".
    if ((bits & CFSFilterTypes::FilterPaths) && filterPaths(module, path + name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterFileTypes) && filterFileTypes(module, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterNamePrefixes) && filterNamePrefixes(module, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterNameSuffixes) && filterNameSuffixes(module, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterDirRegExpressions) && filterDirRegExpressions(module, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterFileRegExpressions) && filterFileRegExpressions(module, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterPathRegExpressions)
        && filterPathRegExpressions(module, path + name, type))
        return true;
    return false;
}

bool CFSFilter::mainFilter(const TModule &module, const QString &path, const QString &name,
    const TOptions &options, bool isDirectory, TType &type)
{
    const quint32 bits = quint32(options);
    if (bits == 0)
        return false;
    // Knowing that the item is a folder lets its own name be tested against the directory list,
    // besides the parent path.
    if ((bits & CFSFilterTypes::FilterDirectories)
        && filterDirectories(module, path, name, isDirectory, type))
        return true;
    // File names and file types say nothing about folders.
    if (!isDirectory && (bits & CFSFilterTypes::FilterFiles) && filterFiles(module, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterPaths) && filterPaths(module, path + name, type))
        return true;
    if (!isDirectory && (bits & CFSFilterTypes::FilterFileTypes) && filterFileTypes(module, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterNamePrefixes) && filterNamePrefixes(module, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterNameSuffixes) && filterNameSuffixes(module, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterDirRegExpressions) && filterDirRegExpressions(module, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterFileRegExpressions) && filterFileRegExpressions(module, name, type))
        return true;
    if ((bits & CFSFilterTypes::FilterPathRegExpressions)
        && filterPathRegExpressions(module, path + name, type))
        return true;
    return false;
}

// ---- The per-list tests --------------------------------------------------------------------------

template <class Match>
bool CFSFilter::walkList(int list, const TModule &module, TType &type, Match match) const
{
    // The list number picks both the lock and the module map. The lock is held until the return
    // because match reads the entries in place; match must therefore not change this list.
    QReadLocker locker(&m_ListLocks[list]);
    // Reset before the lookup, so a miss never leaves the category of an earlier test behind.
    type = CFSFilterTypes::TypeNone;
    const auto it = m_Lists[list].constFind(module);
    if (it == m_Lists[list].constEnd())
        return false;
    for (const CEntry &entry : it.value()) {
        if (match(entry)) {
            type = entry.setting.getType();
            return true;
        }
    }
    return false;
}

bool CFSFilter::searchParentPath(
    const TModule &module, const QString &path, const QString *folderName, TType &type) const
{
    // Folded once, then searched case-sensitively for each folded entry: the same as a search
    // ignoring case, at a fraction of the cost.
    const QString foldedPath = path.toCaseFolded();
    return walkList(ListDirectories, module, type, [&](const CEntry &entry) {
        // The folder's own name is not part of the parent path, so it is compared separately and
        // as a whole. folderName is null when the item is a file or its kind is unknown.
        if (folderName && entry.setting.getText().compare(*folderName, Qt::CaseInsensitive) == 0)
            return true;
        return foldedPath.contains(entry.folded);
    });
}

bool CFSFilter::matchExpressions(int list, const TModule &module, const QString &subject, TType &type) const
{
    // Folded once, on first need, for the pieces of text the expressions look for first.
    QString folded;
    // A flag of its own, since an empty subject folds to an empty text and could not show that the
    // work is done. Both variables are local to the call, so concurrent tests do not share them.
    bool isFolded = false;
    return walkList(list, module, type, [&](const CEntry &entry) {
        if (!isFolded) {
            folded = subject.toCaseFolded();
            isFolded = true;
        }
        // The folded text must be that of the same subject, or the search for required text could
        // turn away a name that matches.
        return entry.expression.matches(subject, folded);
    });
}

bool CFSFilter::filterDirectories(const TModule &module, const QString &path, const QString &, TType &type)
{
    return searchParentPath(module, path, nullptr, type);
}

bool CFSFilter::filterDirectories(
    const TModule &module, const QString &path, const QString &name, bool isDirectory, TType &type)
{
    if (!isDirectory)
        return searchParentPath(module, path, nullptr, type);
    // The slash is added because entries are compared with it: "Cache" becomes "Cache/" and equals
    // the entry "cache/", while an entry "cache" would not equal it.
    const QString folderName = name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/');
    return searchParentPath(module, path, &folderName, type);
}

bool CFSFilter::filterFiles(const TModule &module, const QString &name, TType &type)
{
    return walkList(ListFiles, module, type,
        [&](const CEntry &entry) { return name.compare(entry.setting.getText(), Qt::CaseInsensitive) == 0; });
}

// Takes path and name already joined and compares them whole, so an entry for a folder's path does
// not cover what lies inside.
bool CFSFilter::filterPaths(const TModule &module, const QString &fullPath, TType &type)
{
    return walkList(ListPaths, module, type, [&](const CEntry &entry) {
        return fullPath.compare(entry.setting.getText(), Qt::CaseInsensitive) == 0;
    });
}

bool CFSFilter::filterFileTypes(const TModule &module, const QString &name, TType &type)
{
    // Taken once, outside the walk. Since it begins after the first dot, an entry "gz" matches
    // "a.gz" but not "a.tar.gz", whose suffix is "tar.gz".
    const QString suffix = completeSuffix(name);
    return walkList(ListFileTypes, module, type, [&](const CEntry &entry) {
        return suffix.compare(entry.setting.getText(), Qt::CaseInsensitive) == 0;
    });
}

// An empty entry text would match ordinary names without exception, as it would in the suffix
// list; CFSFilterFile skips empty texts when it loads.
bool CFSFilter::filterNamePrefixes(const TModule &module, const QString &name, TType &type)
{
    return walkList(ListNamePrefixes, module, type,
        [&](const CEntry &entry) { return name.startsWith(entry.setting.getText(), Qt::CaseInsensitive); });
}

bool CFSFilter::filterNameSuffixes(const TModule &module, const QString &name, TType &type)
{
    return walkList(ListNameSuffixes, module, type,
        [&](const CEntry &entry) { return name.endsWith(entry.setting.getText(), Qt::CaseInsensitive); });
}

bool CFSFilter::filterDirRegExpressions(const TModule &module, const QString &name, TType &type)
{
    return matchExpressions(ListDirRegExpressions, module, name, type);
}

bool CFSFilter::filterFileRegExpressions(const TModule &module, const QString &name, TType &type)
{
    return matchExpressions(ListFileRegExpressions, module, name, type);
}

// The subject includes the parent path, so an expression written for a bare name has to allow for
// the folders before it.
bool CFSFilter::filterPathRegExpressions(const TModule &module, const QString &fullPath, TType &type)
{
    return matchExpressions(ListPathRegExpressions, module, fullPath, type);
}
