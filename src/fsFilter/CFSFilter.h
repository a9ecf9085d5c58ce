#pragma once

#include "CFSFilterExpression.h"
#include "CFSFilterSetting.h"
#include "IniFile/IDirEntryFilter.h"
#include "QV2Interfaces/CFSFilterTypes.h"

#include <QAtomicInt>
#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QString>
#include <QVector>

// Which files and folders each module leaves alone: per module a set of option bits choosing
// among nine exclude lists, the lists themselves (per module an ordered list of entries), and
// the space the filter belongs to.
//
// A filter is shared between threads: each list, the options and the space identity have a
// read-write lock of their own. The locks are not recursive, so nothing that holds one may take
// it again; the only operations holding two locks at once take the options lock before a list
// lock.
class CFSFilter : public IDirEntryFilter
{
public:
    typedef CFSFilterTypes::_FSFilterModule_ TModule;
    typedef CFSFilterTypes::_FSFilterOptions_ TOptions;
    typedef CFSFilterTypes::_FSFilterType_ TType;
    typedef QList<CFSFilterSetting> TSettingList;
    typedef QHash<TModule, TSettingList> TSettingHash;
    typedef QHash<TModule, TOptions> TOptionsHash;

    // The nine lists, in the order of their option bits.
    enum _ListIndex_
    {
        ListDirectories = 0,
        ListFiles,
        ListPaths,
        ListFileTypes,
        ListNamePrefixes,
        ListNameSuffixes,
        ListDirRegExpressions,
        ListFileRegExpressions,
        ListPathRegExpressions,
        ListCount
    };

    // With the built-in defaults the options argument has no effect: the filter starts with the
    // built-in options and excludes. An empty filter holds no entries, and every module gets the
    // given options (none for FilterNone).
    explicit CFSFilter(const TOptions &options = CFSFilterTypes::FilterNone,
        CFSFilterTypes::_FSFilterContent_ content = CFSFilterTypes::ContentBuiltInDefaults);
    // Copies lists, options, space ID and root path, each read under the source's lock for it.
    CFSFilter(const CFSFilter &other);
    // Replaces the whole content by the source's; the source is copied before any lock of this
    // filter is taken. Filters in use stay usable throughout: no list is ever seen empty.
    CFSFilter &operator=(const CFSFilter &other);
    ~CFSFilter() override;

    // ---- Tests: true when the item is excluded; type receives the matching entry's category ----
    // The parent path ends with "/" and is joined to the name as it is.
    virtual bool filter(const TModule &module, const QString &path, const QString &name, TType &type);
    virtual bool filter(
        const TModule &module, const QString &path, const QString &name, bool isDirectory, TType &type);
    virtual bool filter(const TModule &module, const QString &path, const QString &name,
        const TOptions &options, TType &type);
    virtual bool filter(const TModule &module, const QString &path, const QString &name,
        const TOptions &options, bool isDirectory, TType &type);
    // The parent path is absolute and made relative to the space root first.
    virtual bool filter(const TModule &module, const QString &spacePath, const QString &path,
        const QString &name, TType &type);
    bool filter(const TModule &module, const QString &spacePath, const QString &path, const QString &name,
        bool isDirectory, TType &type) override;
    virtual bool filter(const TModule &module, const QString &spacePath, const QString &path,
        const QString &name, const TOptions &options, TType &type);
    virtual bool filter(const TModule &module, const QString &spacePath, const QString &path,
        const QString &name, const TOptions &options, bool isDirectory, TType &type);

    // A string literal or a plain number where isDirectory stands would convert to bool and
    // silently choose a test the caller did not mean: such calls do not compile.
    template <class T> bool filter(const TModule &, const QString &, const QString &, T, TType &) = delete;
    template <class T>
    bool filter(const TModule &, const QString &, const QString &, const QString &, T, TType &) = delete;

    // ---- Options ----
    // ORs the given bits into the module's options; returns the previous options (0 for none).
    virtual TOptions setFilterOptions(const TModule &module, const TOptions &options);
    // The module's options become exactly the given ones; returns the previous options.
    virtual TOptions replaceFilterOptions(const TModule &module, const TOptions &options);
    virtual TOptions getFilterOptions(const TModule &module) const;

    // ---- One module's entries of a list (copies) ----
    virtual TSettingList getExcludeDirectories(const TModule &module) const;
    virtual TSettingList getExcludeFiles(const TModule &module) const;
    virtual TSettingList getExcludePaths(const TModule &module) const;
    virtual TSettingList getExcludeFileTypes(const TModule &module) const;
    virtual TSettingList getExcludeNamePrefixes(const TModule &module) const;
    virtual TSettingList getExcludeNameSuffixes(const TModule &module) const;
    virtual TSettingList getExcludeDirRegExpressions(const TModule &module) const;
    virtual TSettingList getExcludeFileRegExpressions(const TModule &module) const;
    virtual TSettingList getExcludePathRegExpressions(const TModule &module) const;

    // ---- Whether the module's options select a list ----
    virtual bool filtersDirectories(const TModule &module) const;
    virtual bool filtersFiles(const TModule &module) const;
    virtual bool filtersPaths(const TModule &module) const;
    virtual bool filtersFileTypes(const TModule &module) const;
    virtual bool filtersNamePrefixes(const TModule &module) const;
    virtual bool filtersNameSuffixes(const TModule &module) const;
    virtual bool filtersDirRegExpressions(const TModule &module) const;
    virtual bool filtersFileRegExpressions(const TModule &module) const;
    virtual bool filtersPathRegExpressions(const TModule &module) const;

    // ---- Adding: false when the module already holds an entry equal ignoring case ----
    virtual bool addDirectoriesFilter(const TModule &module, const TType &type, const QString &text);
    virtual bool addFilesFilter(const TModule &module, const TType &type, const QString &text);
    virtual bool addPathsFilter(const TModule &module, const TType &type, const QString &text);
    virtual bool addFileTypesFilter(const TModule &module, const TType &type, const QString &text);
    virtual bool addNamePrefixesFilter(const TModule &module, const TType &type, const QString &text);
    virtual bool addNameSuffixesFilter(const TModule &module, const TType &type, const QString &text);
    virtual bool addDirRegExpressionsFilter(const TModule &module, const TType &type, const QString &text);
    virtual bool addFileRegExpressionsFilter(const TModule &module, const TType &type, const QString &text);
    virtual bool addPathRegExpressionsFilter(const TModule &module, const TType &type, const QString &text);

    // ---- Removing: the first entry equal ignoring case; false when there is none ----
    virtual bool removeDirectoriesFilter(const TModule &module, const QString &text);
    virtual bool removeFilesFilter(const TModule &module, const QString &text);
    virtual bool removePathsFilter(const TModule &module, const QString &text);
    virtual bool removeTypesFilter(const TModule &module, const QString &text);
    virtual bool removeNamePrefixesFilter(const TModule &module, const QString &text);
    virtual bool removeNameSuffixesFilter(const TModule &module, const QString &text);
    virtual bool removeDirRegExpressionsFilter(const TModule &module, const QString &text);
    virtual bool removeFileRegExpressionsFilter(const TModule &module, const QString &text);
    virtual bool removePathRegExpressionsFilter(const TModule &module, const QString &text);

    // A copy of every module's options.
    virtual TOptionsHash getFilterOptions() const;

    // ---- Whole lists (copies) ----
    virtual TSettingHash getExcludeDirectories() const;
    virtual TSettingHash getExcludeFiles() const;
    virtual TSettingHash getExcludePaths() const;
    virtual TSettingHash getExcludeFileTypes() const;
    virtual TSettingHash getExcludeNamePrefixes() const;
    virtual TSettingHash getExcludeNameSuffixes() const;
    virtual TSettingHash getExcludeDirRegExpressions() const;
    virtual TSettingHash getExcludeFileRegExpressions() const;
    virtual TSettingHash getExcludePathRegExpressions() const;

    // ---- Per-list tests ----
    // An entry matches when it occurs anywhere in the parent path, ignoring case.
    virtual bool filterDirectories(
        const TModule &module, const QString &path, const QString &name, TType &type);
    // For a folder, also when it equals the folder's name followed by "/".
    virtual bool filterDirectories(
        const TModule &module, const QString &path, const QString &name, bool isDirectory, TType &type);
    virtual bool filterFiles(const TModule &module, const QString &name, TType &type);
    virtual bool filterPaths(const TModule &module, const QString &fullPath, TType &type);
    virtual bool filterFileTypes(const TModule &module, const QString &name, TType &type);
    virtual bool filterNamePrefixes(const TModule &module, const QString &name, TType &type);
    virtual bool filterNameSuffixes(const TModule &module, const QString &name, TType &type);
    virtual bool filterDirRegExpressions(const TModule &module, const QString &name, TType &type);
    virtual bool filterFileRegExpressions(const TModule &module, const QString &name, TType &type);
    virtual bool filterPathRegExpressions(const TModule &module, const QString &fullPath, TType &type);

    template <class T>
    bool filterDirectories(const TModule &, const QString &, const QString &, T, TType &) = delete;

    // ---- Not virtual ----
    // Writes the built-in options and excludes (through this filter's own add operations).
    void initialize();
    // Empties the lists and the options and clears the space identity.
    void reset();
    void resetDirectoriesFilter();
    void resetFilesFilter();
    void resetPathsFilter();
    void resetFileTypesFilter();
    void resetNamePrefixesFilter();
    void resetNameSuffixesFilter();
    void resetDirRegExpressionsFilter();
    void resetFileRegExpressionsFilter();
    void resetPathRegExpressionsFilter();
    void resetFilterOptions();

    void setSpaceID(quint32 spaceID);
    quint32 getSpaceID() const;
    void setSpacePath(const QString &spacePath);
    QString getSpacePath() const;

    // A filter shared by every space without a filter of its own must keep belonging to no
    // space: once frozen, the space ID and root path setters refuse (with a log line) and
    // assignment keeps them. Copies are not frozen.
    void freezeSpaceIdentity();
    bool isSpaceIdentityFrozen() const;

    // The complete suffix of a name: everything after its first dot (empty without a dot).
    static QString completeSuffix(const QString &name);

protected:
    // The tests proper, with the options given; not virtual, so that a subclass overriding the
    // eight overloads is entered once per test.
    bool mainFilter(const TModule &module, const QString &path, const QString &name, const TOptions &options,
        TType &type);
    bool mainFilter(const TModule &module, const QString &path, const QString &name, const TOptions &options,
        bool isDirectory, TType &type);

private:
    // An entry as held: the setting, its case-folded text for substring searches, and for the
    // expression lists the compiled expression (compiled once when added, matched from any
    // thread).
    struct CEntry
    {
        CFSFilterSetting setting;
        QString folded;
        CFSFilterExpression expression;
    };
    typedef QVector<CEntry> TEntryList;
    typedef QHash<TModule, TEntryList> TEntryHash;

    static bool isExpressionList(int list);
    static CEntry makeEntry(int list, const CFSFilterSetting &setting);
    static TSettingList settingsOf(const TEntryList &entries);
    static TEntryHash entriesOf(int list, const TSettingHash &settings);

    bool addEntry(int list, const TModule &module, const TType &type, const QString &text);
    bool removeEntry(int list, const TModule &module, const QString &text);
    void resetList(int list);
    TSettingList getList(int list, const TModule &module) const;
    TSettingHash getList(int list) const;
    void replaceList(int list, const TSettingHash &settings);
    bool optionSelects(const TModule &module, TOptions bit) const;
    // Options of a module; false when it has none. The caller holds the options lock.
    bool storedOptionsLocked(const TModule &module, TOptions &options) const;

    // Walks the module's entries of a list; match tells whether an entry matches.
    template <class Match> bool walkList(int list, const TModule &module, TType &type, Match match) const;
    bool matchExpressions(int list, const TModule &module, const QString &subject, TType &type) const;
    bool searchParentPath(
        const TModule &module, const QString &path, const QString *folderName, TType &type) const;

    TEntryHash m_Lists[ListCount];
    mutable QReadWriteLock m_ListLocks[ListCount];

    TOptionsHash m_Options;
    mutable QReadWriteLock m_OptionsLock;

    quint32 m_SpaceID;
    QString m_SpacePath;
    mutable QReadWriteLock m_SpaceLock;

    QAtomicInt m_SpaceIdentityFrozen;
};
