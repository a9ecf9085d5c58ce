// The filter record: construction, copying, options, list maintenance and space identity.
#include "CFSFilter.h"

#include "threading/LogMessageTemplate.h"

#include <QReadLocker>
#include <QWriteLocker>

namespace {

// The modules that receive the options given to an empty filter. A module left out of this table
// gets no entry there and reads as FilterNone.
const CFSFilterTypes::_FSFilterModule_ cAllModules[]
    = {CFSFilterTypes::ModuleWatcher, CFSFilterTypes::ModuleScanner, CFSFilterTypes::ModuleArchiver,
        CFSFilterTypes::ModuleSynchronizer, CFSFilterTypes::ModuleRuleEngine,
        CFSFilterTypes::ModuleMessageBuilder, CFSFilterTypes::ModuleCopyController};

} // namespace

// ContentEmpty leaves the lists empty and the space identity at zero and an empty path; other
// content is left to initialize. Calls made from here run this class's versions even when a
// subclass object is being built, because the subclass part does not exist yet.
CFSFilter::CFSFilter(const TOptions &options, CFSFilterTypes::_FSFilterContent_ content)
    : m_SpaceID(0)
    , m_SpaceIdentityFrozen(0)
{
    if (content == CFSFilterTypes::ContentEmpty) {
        // FilterNone stores nothing, so the modules stay without an entry. storedOptionsLocked
        // tells that state apart from a stored FilterNone.
        if (options != CFSFilterTypes::FilterNone) {
            for (TModule module : cAllModules)
                setFilterOptions(module, options);
        }
        return;
    }
    initialize();
}

// The new object takes none of its own locks, as no other thread can know it yet; the source's
// data comes through its getters. The frozen flag is not taken over, so a copy of a frozen filter
// can be given its own space ID and path.
CFSFilter::CFSFilter(const CFSFilter &other)
    : IDirEntryFilter()
    , m_SpaceID(0)
    , m_SpaceIdentityFrozen(0)
{
    // getList returns plain settings, so entriesOf builds the folded texts and compiles the
    // expressions anew for this object.
    for (int list = 0; list < ListCount; ++list)
        m_Lists[list] = entriesOf(list, other.getList(list));
    m_Options = other.getFilterOptions();
    m_SpaceID = other.getSpaceID();
    m_SpacePath = other.getSpacePath();
}

CFSFilter &CFSFilter::operator=(const CFSFilter &other)
{
    if (this == &other)
        return *this;

    // Everything is read from the source first, each piece under the source's own lock, so that
    // no lock of the source is ever held together with one of ours.
    TSettingHash lists[ListCount];
    // getList calls virtual getters that lock for themselves. The copies are complete before the
    // first of our own locks is taken, so two filters assigned to each other from two threads
    // cannot block one another.
    for (int list = 0; list < ListCount; ++list)
        lists[list] = other.getList(list);
    const TOptionsHash options = other.getFilterOptions();
    const quint32 spaceID = other.getSpaceID();
    const QString spacePath = other.getSpacePath();

    // Each piece is swapped in whole: workers filtering meanwhile see the old list or the new
    // one, never an emptied one.
    for (int list = 0; list < ListCount; ++list)
        replaceList(list, lists[list]);
    {
        // Lists, options and space identity have separate locks, so the exchange is whole for one
        // piece at a time and not for the record: a reader may meet new lists while the old
        // options still stand.
        QWriteLocker locker(&m_OptionsLock);
        m_Options = options;
    }
    // A frozen filter still takes the lists and options of the source but keeps its own space ID
    // and path.
    if (!isSpaceIdentityFrozen()) {
        QWriteLocker locker(&m_SpaceLock);
        m_SpaceID = spaceID;
        m_SpacePath = spacePath;
    }
    return *this;
}

CFSFilter::~CFSFilter() { }

// ---- Options -------------------------------------------------------------------------------------

CFSFilter::TOptions CFSFilter::setFilterOptions(const TModule &module, const TOptions &options)
{
    // Adds bits and never clears one: with FilterFiles stored, passing FilterPaths leaves both set
    // and returns FilterFiles. Use replaceFilterOptions to switch an option off. Lookup and change
    // share one write lock, so two threads adding bits cannot lose each other's.
    QWriteLocker locker(&m_OptionsLock);
    const auto it = m_Options.find(module);
    if (it == m_Options.end()) {
        m_Options.insert(module, options);
        return CFSFilterTypes::FilterNone;
    }
    const TOptions previous = it.value();
    it.value() = previous | options;
    return previous;
}

CFSFilter::TOptions CFSFilter::replaceFilterOptions(const TModule &module, const TOptions &options)
{
    QWriteLocker locker(&m_OptionsLock);
    // The old value is read under the same lock as the write, so the caller can later put back
    // exactly what was replaced. A module without an entry reports FilterNone.
    const TOptions previous = m_Options.value(module, CFSFilterTypes::FilterNone);
    m_Options.insert(module, options);
    return previous;
}

CFSFilter::TOptions CFSFilter::getFilterOptions(const TModule &module) const
{
    QReadLocker locker(&m_OptionsLock);
    // A module without an entry and one stored with FilterNone look the same to the caller.
    return m_Options.value(module, CFSFilterTypes::FilterNone);
}

CFSFilter::TOptionsHash CFSFilter::getFilterOptions() const
{
    QReadLocker locker(&m_OptionsLock);
    // The returned hash shares its data with the member until one of them changes, so the copy is
    // cheap and later changes here do not reach the caller.
    return m_Options;
}

void CFSFilter::resetFilterOptions()
{
    QWriteLocker locker(&m_OptionsLock);
    m_Options = TOptionsHash();
}

bool CFSFilter::optionSelects(const TModule &module, TOptions bit) const
{
    QReadLocker locker(&m_OptionsLock);
    // Masks the stored value with the bit and tests for non-zero; if several bits are passed, one
    // match is enough. A module without an entry selects nothing.
    return (quint32(m_Options.value(module, CFSFilterTypes::FilterNone)) & quint32(bit)) != 0;
}

// Takes no lock itself: the caller must hold m_OptionsLock for the whole call. On false, options
// is left untouched, which lets the caller tell a module without an entry from one stored with
// FilterNone.
bool CFSFilter::storedOptionsLocked(const TModule &module, TOptions &options) const
{
    const auto it = m_Options.constFind(module);
    if (it == m_Options.constEnd())
        return false;
    options = it.value();
    return true;
}

// Like the similar queries that follow, this tells whether the option bit is on for the module,
// not whether the matching list has entries. Each call locks for itself, so two calls in a row may
// see different options if another thread changes them in between.
bool CFSFilter::filtersDirectories(const TModule &module) const
{
    return optionSelects(module, CFSFilterTypes::FilterDirectories);
}

bool CFSFilter::filtersFiles(const TModule &module) const
{
    return optionSelects(module, CFSFilterTypes::FilterFiles);
}

bool CFSFilter::filtersPaths(const TModule &module) const
{
    return optionSelects(module, CFSFilterTypes::FilterPaths);
}

bool CFSFilter::filtersFileTypes(const TModule &module) const
{
    return optionSelects(module, CFSFilterTypes::FilterFileTypes);
}

bool CFSFilter::filtersNamePrefixes(const TModule &module) const
{
    return optionSelects(module, CFSFilterTypes::FilterNamePrefixes);
}

bool CFSFilter::filtersNameSuffixes(const TModule &module) const
{
    return optionSelects(module, CFSFilterTypes::FilterNameSuffixes);
}

bool CFSFilter::filtersDirRegExpressions(const TModule &module) const
{
    return optionSelects(module, CFSFilterTypes::FilterDirRegExpressions);
}

bool CFSFilter::filtersFileRegExpressions(const TModule &module) const
{
    return optionSelects(module, CFSFilterTypes::FilterFileRegExpressions);
}

bool CFSFilter::filtersPathRegExpressions(const TModule &module) const
{
    return optionSelects(module, CFSFilterTypes::FilterPathRegExpressions);
}

// ---- Entries -------------------------------------------------------------------------------------

bool CFSFilter::isExpressionList(int list)
{
    // Only these three lists have their text compiled as an expression; in the others an entry's
    // expression stays default-constructed. A new expression list must be named here, or its
    // entries would never be compiled.
    return list == ListDirRegExpressions || list == ListFileRegExpressions || list == ListPathRegExpressions;
}

// Derives once what would otherwise be worked out at each test: the case-folded text, where "Temp"
// becomes "temp", and for expression lists the compiled form. The setting itself keeps the text as
// it was given.
CFSFilter::CEntry CFSFilter::makeEntry(int list, const CFSFilterSetting &setting)
{
    CEntry entry;
    entry.setting = setting;
    entry.folded = setting.getText().toCaseFolded();
    if (isExpressionList(list)) {
        entry.expression = CFSFilterExpression(setting.getText());
        // A bad expression is logged but still becomes an entry, so it stays visible in the
        // getters and can be removed by its text.
        if (!entry.expression.isValid()) {
            QV_LOG_WARNING << "filter expression does not compile, it never matches:" << setting.getText()
                           << entry.expression.errorString();
        }
    }
    return entry;
}

// The way back from makeEntry: the derived parts are dropped and the settings come out in list
// order. It takes no lock, so entries belonging to a member list must be read under that list's
// lock.
CFSFilter::TSettingList CFSFilter::settingsOf(const TEntryList &entries)
{
    TSettingList settings;
    settings.reserve(entries.size());
    for (const CEntry &entry : entries)
        settings.append(entry.setting);
    return settings;
}

// Keeps the modules and the order within each list as they are. Duplicates are not looked for
// here, unlike in addEntry, so a list is carried over entry by entry.
CFSFilter::TEntryHash CFSFilter::entriesOf(int list, const TSettingHash &settings)
{
    TEntryHash entries;
    entries.reserve(settings.size());
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        TEntryList moduleEntries;
        moduleEntries.reserve(it.value().size());
        for (const CFSFilterSetting &setting : it.value())
            moduleEntries.append(makeEntry(list, setting));
        entries.insert(it.key(), moduleEntries);
    }
    return entries;
}

bool CFSFilter::addEntry(int list, const TModule &module, const TType &type, const QString &text)
{
    // Compiled before the lock: tests of the list need not wait for it.
    const CEntry entry = makeEntry(list, CFSFilterSetting(text, type));

    // The search for a duplicate and the append need the same write lock; otherwise two threads
    // could both miss the setting and add it twice.
    QWriteLocker locker(&m_ListLocks[list]);
    TEntryHash &hash = m_Lists[list];
    const auto it = hash.find(module);
    if (it == hash.end()) {
        hash.insert(module, TEntryList() << entry);
        return true;
    }
    for (const CEntry &held : it.value()) {
        // The whole setting is compared, not the text alone. An equal one makes the call return
        // false and leaves the list unchanged.
        if (held.setting == entry.setting)
            return false;
    }
    it.value().append(entry);
    return true;
}

// Matches by text alone, ignoring case and the entry's type: with "Temp" held, removing "TEMP"
// succeeds. One call takes out at most one entry, the first match, so a second entry with the same
// text needs a second call.
bool CFSFilter::removeEntry(int list, const TModule &module, const QString &text)
{
    QWriteLocker locker(&m_ListLocks[list]);
    TEntryHash &hash = m_Lists[list];
    const auto it = hash.find(module);
    if (it == hash.end())
        return false;
    TEntryList &entries = it.value();
    bool removed = false;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).setting.getText().compare(text, Qt::CaseInsensitive) == 0) {
            entries.remove(i);
            removed = true;
            break;
        }
    }
    // A module whose last entry went loses its key too, so the hash does not collect empty lists.
    // The iterator is still valid because only its value was changed, but entries refers into that
    // value and must not be used after the erase.
    if (entries.isEmpty())
        hash.erase(it);
    return removed;
}

void CFSFilter::resetList(int list)
{
    QWriteLocker locker(&m_ListLocks[list]);
    m_Lists[list] = TEntryHash();
}

CFSFilter::TSettingList CFSFilter::getList(int list, const TModule &module) const
{
    QReadLocker locker(&m_ListLocks[list]);
    // An unknown module gives an empty list. The settings are copied while the lock is held, so
    // the caller can walk the result without one.
    return settingsOf(m_Lists[list].value(module));
}

// Takes no lock, since the getter it picks does so. Construction, copying and assignment reach the
// source's lists through this switch, so a new list needs a case here or it would be copied as
// empty.
CFSFilter::TSettingHash CFSFilter::getList(int list) const
{
    // Through the virtual whole-list getters, so that a subclass's view of its lists is copied.
    switch (list) {
    case ListDirectories:
        return getExcludeDirectories();
    case ListFiles:
        return getExcludeFiles();
    case ListPaths:
        return getExcludePaths();
    case ListFileTypes:
        return getExcludeFileTypes();
    case ListNamePrefixes:
        return getExcludeNamePrefixes();
    case ListNameSuffixes:
        return getExcludeNameSuffixes();
    case ListDirRegExpressions:
        return getExcludeDirRegExpressions();
    case ListFileRegExpressions:
        return getExcludeFileRegExpressions();
    case ListPathRegExpressions:
        return getExcludePathRegExpressions();
    // A number outside the known lists gives an empty hash, not an error.
    default:
        return TSettingHash();
    }
}

void CFSFilter::replaceList(int list, const TSettingHash &settings)
{
    // Expressions are compiled before the lock is taken, so readers wait only for the swap. The
    // locker is declared after entries and therefore destroyed first: the old entries, now held in
    // entries, are freed once the lock is released.
    TEntryHash entries = entriesOf(list, settings);
    QWriteLocker locker(&m_ListLocks[list]);
    m_Lists[list].swap(entries);
}

// The whole-list getters proper (a plain copy under the list's read lock).
#define QV_FSFILTER_WHOLE_LIST_GETTER(getter, list)                                                          \
    CFSFilter::TSettingHash CFSFilter::getter() const                                                        \
    {                                                                                                        \
        QReadLocker locker(&m_ListLocks[list]);                                                              \
        TSettingHash settings;                                                                               \
        settings.reserve(m_Lists[list].size());                                                              \
        for (auto it = m_Lists[list].constBegin(); it != m_Lists[list].constEnd(); ++it)                     \
            settings.insert(it.key(), settingsOf(it.value()));                                               \
        return settings;                                                                                     \
    }

// One module's entries, add, remove and reset of each list.
#define QV_FSFILTER_LIST_OPERATIONS(getter, add, remove, reset, list)                                        \
    QV_FSFILTER_WHOLE_LIST_GETTER(getter, list)                                                              \
    CFSFilter::TSettingList CFSFilter::getter(const TModule &module) const                                   \
    {                                                                                                        \
        return getList(list, module);                                                                        \
    }                                                                                                        \
    bool CFSFilter::add(const TModule &module, const TType &type, const QString &text)                       \
    {                                                                                                        \
        return addEntry(list, module, type, text);                                                           \
    }                                                                                                        \
    bool CFSFilter::remove(const TModule &module, const QString &text)                                       \
    {                                                                                                        \
        return removeEntry(list, module, text);                                                              \
    }                                                                                                        \
    void CFSFilter::reset()                                                                                  \
    {                                                                                                        \
        resetList(list);                                                                                     \
    }

// Each use ties five method names to one list number, which selects both the storage and its lock.
// The number must fit the getter, because getList(int) maps the same number back to that getter
// when a filter is copied.
QV_FSFILTER_LIST_OPERATIONS(getExcludeDirectories, addDirectoriesFilter, removeDirectoriesFilter,
    resetDirectoriesFilter, ListDirectories)
QV_FSFILTER_LIST_OPERATIONS(getExcludeFiles, addFilesFilter, removeFilesFilter, resetFilesFilter, ListFiles)
QV_FSFILTER_LIST_OPERATIONS(getExcludePaths, addPathsFilter, removePathsFilter, resetPathsFilter, ListPaths)
QV_FSFILTER_LIST_OPERATIONS(
    getExcludeFileTypes, addFileTypesFilter, removeTypesFilter, resetFileTypesFilter, ListFileTypes)
QV_FSFILTER_LIST_OPERATIONS(getExcludeNamePrefixes, addNamePrefixesFilter, removeNamePrefixesFilter,
    resetNamePrefixesFilter, ListNamePrefixes)
QV_FSFILTER_LIST_OPERATIONS(getExcludeNameSuffixes, addNameSuffixesFilter, removeNameSuffixesFilter,
    resetNameSuffixesFilter, ListNameSuffixes)
QV_FSFILTER_LIST_OPERATIONS(getExcludeDirRegExpressions, addDirRegExpressionsFilter,
    removeDirRegExpressionsFilter, resetDirRegExpressionsFilter, ListDirRegExpressions)
QV_FSFILTER_LIST_OPERATIONS(getExcludeFileRegExpressions, addFileRegExpressionsFilter,
    removeFileRegExpressionsFilter, resetFileRegExpressionsFilter, ListFileRegExpressions)
QV_FSFILTER_LIST_OPERATIONS(getExcludePathRegExpressions, addPathRegExpressionsFilter,
    removePathRegExpressionsFilter, resetPathRegExpressionsFilter, ListPathRegExpressions)

#undef QV_FSFILTER_LIST_OPERATIONS
#undef QV_FSFILTER_WHOLE_LIST_GETTER

void CFSFilter::reset()
{
    // Each call takes and releases its own lock, so no two are held together. A thread filtering
    // meanwhile may find some lists already empty and others still full.
    resetDirectoriesFilter();
    resetFilesFilter();
    resetPathsFilter();
    resetFileTypesFilter();
    resetNamePrefixesFilter();
    resetNameSuffixesFilter();
    resetDirRegExpressionsFilter();
    resetFileRegExpressionsFilter();
    resetPathRegExpressionsFilter();
    resetFilterOptions();
    QWriteLocker locker(&m_SpaceLock);
    m_SpaceID = 0;
    m_SpacePath.clear();
}

// ---- Space identity ------------------------------------------------------------------------------

void CFSFilter::setSpaceID(quint32 spaceID)
{
    // The flag is atomic and is read without m_SpaceLock. A refused call is only logged; the
    // caller gets no return value and can check isSpaceIdentityFrozen beforehand.
    if (isSpaceIdentityFrozen()) {
        QV_LOG_CRITICAL << "refusing to set spaceID" << spaceID << "on the shared default filter";
        return;
    }
    QWriteLocker locker(&m_SpaceLock);
    m_SpaceID = spaceID;
}

quint32 CFSFilter::getSpaceID() const
{
    // ID and path are read by separate calls, each under its own lock, so a change may fall
    // between the two.
    QReadLocker locker(&m_SpaceLock);
    return m_SpaceID;
}

void CFSFilter::setSpacePath(const QString &spacePath)
{
    if (isSpaceIdentityFrozen()) {
        QV_LOG_CRITICAL << "refusing to set space path" << spacePath << "on the shared default filter";
        return;
    }
    QWriteLocker locker(&m_SpaceLock);
    m_SpacePath = spacePath;
}

QString CFSFilter::getSpacePath() const
{
    QReadLocker locker(&m_SpaceLock);
    // The string is copied under the lock, so the caller's value stays as it is when the path
    // changes later.
    return m_SpacePath;
}

void CFSFilter::freezeSpaceIdentity()
{
    // One-way here: nothing in these methods sets the flag back to 0. The release store pairs with
    // the acquire load below, so a thread that sees the flag also sees the ID and path written
    // before the freeze.
    m_SpaceIdentityFrozen.storeRelease(1);
}

bool CFSFilter::isSpaceIdentityFrozen() const
{
    return m_SpaceIdentityFrozen.loadAcquire() != 0;
}
