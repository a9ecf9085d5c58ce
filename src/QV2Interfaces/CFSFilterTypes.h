#pragma once

#include <QtGlobal>

// The enums of the file-system filter.
class CFSFilterTypes
{
public:
    // The module that asks a filter; one bit each.
    enum _FSFilterModule_ : quint32
    {
        ModuleWatcher = 1,
        ModuleScanner = 2,
        ModuleArchiver = 4,
        ModuleSynchronizer = 8,
        ModuleRuleEngine = 16,
        ModuleMessageBuilder = 32,
        ModuleCopyController = 64
    };

    // A set of modules sharing one entry (an OR of _FSFilterModule_ values).
    enum _FSFilterModuleFlags_ : quint32
    {
        NoModules = 0,
        AllModules = 127
    };

    // The exclude lists a module consults; the bit order is the order of the lists everywhere.
    enum _FSFilterOptions_ : quint32
    {
        FilterNone = 0,
        FilterDirectories = 1,
        FilterFiles = 2,
        FilterPaths = 4,
        FilterFileTypes = 8,
        FilterNamePrefixes = 16,
        FilterNameSuffixes = 32,
        FilterDirRegExpressions = 64,
        FilterFileRegExpressions = 128,
        FilterPathRegExpressions = 256,
        FilterAll = 511
    };

    // Category of the entry that matched a path: 1 to 6, -1 or -2; 0 when nothing matched. The
    // filter signals carry it as an unsigned 32-bit number.
    enum _FSFilterType_ : qint32
    {
        TypeNone = 0,
        // Folder settings and system files of Linux desktops.
        TypeLinuxSystem = 1,
        // Trash folders, folder settings and icon files of Mac OS X.
        TypeMacSystem = 2,
        // Folder settings and thumbnail caches of Windows.
        TypeWindowsSystem = 3,
        // The program's own folder and masked names: excluded without a report.
        TypeInternal = 4,
        // Temporary, partial and lock files of other programs.
        TypeTemporary = 5,
        // Entries a user or an administrator adds.
        TypeUserDefined = 6,
        // A path through a short (8.3) name.
        TypeShortName = -1,
        // A named-fork (resource-fork) path.
        TypeNamedFork = -2
    };

    // What a new filter starts with: the built-in options and excludes (the main program), or
    // nothing but the options given to the constructor (the events daemon).
    enum _FSFilterContent_ : quint32
    {
        ContentBuiltInDefaults = 0,
        ContentEmpty = 1
    };
};

// Bit sets stay of their own type when combined, so that an OR of options still chooses the
// overloads taking options, never one taking a bool.
constexpr CFSFilterTypes::_FSFilterOptions_ operator|(
    CFSFilterTypes::_FSFilterOptions_ a, CFSFilterTypes::_FSFilterOptions_ b)
{
    return CFSFilterTypes::_FSFilterOptions_(quint32(a) | quint32(b));
}

constexpr CFSFilterTypes::_FSFilterOptions_ operator&(
    CFSFilterTypes::_FSFilterOptions_ a, CFSFilterTypes::_FSFilterOptions_ b)
{
    return CFSFilterTypes::_FSFilterOptions_(quint32(a) & quint32(b));
}

inline CFSFilterTypes::_FSFilterOptions_ &operator|=(
    CFSFilterTypes::_FSFilterOptions_ &a, CFSFilterTypes::_FSFilterOptions_ b)
{
    return a = a | b;
}

constexpr CFSFilterTypes::_FSFilterModuleFlags_ operator|(
    CFSFilterTypes::_FSFilterModule_ a, CFSFilterTypes::_FSFilterModule_ b)
{
    return CFSFilterTypes::_FSFilterModuleFlags_(quint32(a) | quint32(b));
}

constexpr CFSFilterTypes::_FSFilterModuleFlags_ operator|(
    CFSFilterTypes::_FSFilterModuleFlags_ a, CFSFilterTypes::_FSFilterModule_ b)
{
    return CFSFilterTypes::_FSFilterModuleFlags_(quint32(a) | quint32(b));
}

constexpr CFSFilterTypes::_FSFilterModuleFlags_ operator|(
    CFSFilterTypes::_FSFilterModuleFlags_ a, CFSFilterTypes::_FSFilterModuleFlags_ b)
{
    return CFSFilterTypes::_FSFilterModuleFlags_(quint32(a) | quint32(b));
}
