// The filter record: the options and excludes every filter starts with.
#include "CFSFilter.h"

namespace {

typedef CFSFilterTypes T;

// initialize() gives an entry flagged withWatcher to each of these modules; a module missing here
// starts without built-in excludes.
const T::_FSFilterModule_ cDefaultModules[]
    = {T::ModuleWatcher, T::ModuleScanner, T::ModuleArchiver, T::ModuleCopyController};
// Takes the entries whose withWatcher flag is false.
const T::_FSFilterModule_ cModulesWithoutWatcher[]
    = {T::ModuleScanner, T::ModuleArchiver, T::ModuleCopyController};

// Qt's temporary files.
const char *const cQtTempExpression = "^qt_temp\\.(.+)$";
// A full path whose last component is ..namedfork, or that runs through one.
const char *const cNamedForkExpression = "((^(.*)/..namedfork/(.*)$)|(^(.*)/..namedfork$))";
// A full path through a short (8.3) name: six characters, "~" and a digit, an optional extension.
const char *const cShortNameExpression
    = "((^(.*)/([A-Z_0-9]{6})((~[0-9]){1})(((\\.{1})([A-Z_0-9]{0,3})){0,1})/(.*)$)"
      "|(^(.*)/[A-Z_0-9]{6})((~[0-9]){1})(((\\.{1})([A-Z_0-9]{0,3})){0,1})$)";

// The string holds the carriage return itself rather than the escape "\r": the literal analysis
// gives up on that escape, while the plain character becomes part of the text it searches for
// first.
QString iconExpression()
{
    // The folder icon file of Mac OS X: "Icon" followed by a carriage return.
    return QStringLiteral("^Icon") + QChar(13) + QStringLiteral("$");
}

} // namespace

// Adds to what the filter holds: setFilterOptions() ORs its bits in and the add operations refuse
// an entry the module already has, so a second run changes nothing. The caller must hold none of
// the filter's locks, as the operations called here take them.
void CFSFilter::initialize()
{
    const TOptions watcher
        = T::FilterDirectories | T::FilterFiles | T::FilterNameSuffixes | T::FilterPathRegExpressions;
    // The watcher's bits leave out the list of file expressions, which the other modules test as
    // well.
    const TOptions others = watcher | T::FilterFileRegExpressions;
    setFilterOptions(T::ModuleWatcher, watcher);
    setFilterOptions(T::ModuleScanner, others);
    setFilterOptions(T::ModuleArchiver, others);
    setFilterOptions(T::ModuleCopyController, others);

    struct CDefault
    {
        // Selects the list an entry goes to. The add operations are virtual, so a call through
        // this pointer reaches a subclass's override once the subclass is constructed.
        bool (CFSFilter::*add)(const TModule &, const TType &, const QString &);
        QString text;
        TType type;
        bool withWatcher;
    };
    // Directory texts are searched for anywhere in the parent path, so the final "/" ties them to
    // the end of a folder's name: "~/" also excludes what lies in "docs/old~/".
    const CDefault defaults[] = {
        {&CFSFilter::addDirectoriesFilter, QStringLiteral(".quorvex/"), T::TypeInternal, true},
        {&CFSFilter::addDirectoriesFilter, QStringLiteral("~/"), T::TypeInternal, true},
        {&CFSFilter::addDirectoriesFilter, QStringLiteral(".Trash/"), T::TypeMacSystem, true},
        {&CFSFilter::addDirectoriesFilter, QStringLiteral(".Trashes/"), T::TypeMacSystem, true},
        {&CFSFilter::addFilesFilter, QStringLiteral("~"), T::TypeInternal, true},
        {&CFSFilter::addFilesFilter, QStringLiteral("desktop.ini"), T::TypeWindowsSystem, true},
        {&CFSFilter::addFilesFilter, QStringLiteral("thumbs.db"), T::TypeWindowsSystem, true},
        {&CFSFilter::addFilesFilter, QStringLiteral("ehthumbs.db"), T::TypeWindowsSystem, true},
        {&CFSFilter::addFilesFilter, QStringLiteral(".DS_Store"), T::TypeMacSystem, true},
        {&CFSFilter::addFilesFilter, QStringLiteral(".directory"), T::TypeLinuxSystem, true},
        {&CFSFilter::addNameSuffixesFilter, QStringLiteral(".quorvex"), T::TypeInternal, true},
        {&CFSFilter::addFileRegExpressionsFilter, QString::fromLatin1(cQtTempExpression), T::TypeInternal,
            false},
        {&CFSFilter::addFileRegExpressionsFilter, iconExpression(), T::TypeMacSystem, true},
        {&CFSFilter::addPathRegExpressionsFilter, QString::fromLatin1(cNamedForkExpression), T::TypeNamedFork,
            true},
        {&CFSFilter::addPathRegExpressionsFilter, QString::fromLatin1(cShortNameExpression), T::TypeShortName,
            true},
    };
    for (const CDefault &entry : defaults) {
        if (entry.withWatcher) {
            for (TModule module : cDefaultModules)
                (this->*entry.add)(module, entry.type, entry.text);
        } else {
            for (TModule module : cModulesWithoutWatcher)
                (this->*entry.add)(module, entry.type, entry.text);
        }
    }
}
