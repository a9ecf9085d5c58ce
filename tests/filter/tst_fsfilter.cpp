// The filter record: built-in excludes, each list's matching, the overloads, maintenance,
// copying, and filtering from many threads while the lists change.
#include "FilterTestHelpers.h"

#include "fsFilter/CFSFilter.h"

#include <QAtomicInt>
#include <QThread>
#include <QtTest>

#include <type_traits>
#include <utility>

using namespace FilterTest;

namespace {

// Whether filter(module, path, name, X, type) compiles for an argument of type X.
template <class X, class = void> struct CanFilterWith5 : std::false_type
{
};
// Chosen over the primary template just when the call inside decltype is well formed. If overload
// resolution fails, or picks a deleted overload, void_t drops this specialisation and the false
// answer stays, so a forbidden call can be tested without breaking the build. The last argument is
// an lvalue reference because the type is an output parameter.
template <class X>
struct CanFilterWith5<X,
    std::void_t<decltype(std::declval<CFSFilter &>().filter(std::declval<const CFSFilter::TModule &>(),
        std::declval<const QString &>(), std::declval<const QString &>(), std::declval<X>(),
        std::declval<CFSFilter::TType &>()))>> : std::true_type
{
};

// Whether filter(module, spacePath, path, name, X, type) compiles.
template <class X, class = void> struct CanFilterWith6 : std::false_type
{
};
// The same probe with one more path in front. It needs its own template because the fourth
// argument of the shorter call may be a name, while here the fifth can be a flag or options.
template <class X>
struct CanFilterWith6<X,
    std::void_t<decltype(std::declval<CFSFilter &>().filter(std::declval<const CFSFilter::TModule &>(),
        std::declval<const QString &>(), std::declval<const QString &>(), std::declval<const QString &>(),
        std::declval<X>(), std::declval<CFSFilter::TType &>()))>> : std::true_type
{
};

// These checks run at compile time, so an overload set that accepts too much or too little stops
// the build before a test runs.
static_assert(CanFilterWith5<bool>::value, "isDirectory");
static_assert(CanFilterWith5<CFSFilterTypes::_FSFilterOptions_>::value, "options");
// Without an operator of its own, an OR of two plain enumerators has type int, which the checks
// further down refuse. The combined value must therefore keep a type that selects the options
// overload.
static_assert(
    CanFilterWith5<decltype(CFSFilterTypes::FilterFiles | CFSFilterTypes::FilterDirectories)>::value,
    "an OR of options stays options");
// With a string in fourth place the arguments read as module, space path, path, name and type,
// which is the space-path overload using the stored options.
static_assert(CanFilterWith5<const QString &>::value, "a name after the space path");
// A pointer converts to bool by a standard conversion, and overload resolution ranks that above
// the user-defined conversion to QString. Unless such calls are blocked, a literal meant as a name
// would silently become isDirectory = true.
static_assert(!CanFilterWith5<const char *>::value, "a string literal must not pass for isDirectory");
// The array form is what a five-letter literal really is before it decays to a pointer. It is
// checked apart from the pointer because a template overload can deduce the two differently.
static_assert(!CanFilterWith5<const char (&)[6]>::value, "a string literal must not pass for isDirectory");
// An int also converts to bool implicitly, so a raw mask such as 3 would turn into isDirectory =
// true and the stored options would be used instead of the mask.
static_assert(!CanFilterWith5<int>::value, "a number must not pass for isDirectory");
static_assert(!CanFilterWith5<quint32>::value, "a number must not pass for isDirectory");
// The longer overloads are held to the same rule: a real bool or real options are accepted, and
// things that merely convert to bool are not.
static_assert(CanFilterWith6<bool>::value, "isDirectory");
static_assert(CanFilterWith6<CFSFilterTypes::_FSFilterOptions_>::value, "options");
static_assert(!CanFilterWith6<int>::value, "a number must not pass for isDirectory");
static_assert(!CanFilterWith6<const char *>::value, "a string literal must not pass for isDirectory");

// The group needs at least one character after the dot, so "qt_temp.AB12" matches and "qt_temp."
// alone does not. Both cases have a row in the built-in table.
const QString cR1 = QStringLiteral("^qt_temp\\.(.+)$");
// The carriage return is joined on as a QChar, so the pattern text holds the character itself. The
// text must equal the built-in entry exactly, since the tests compare the lists as strings.
const QString cR2 = QStringLiteral("^Icon") + QChar(13) + QStringLiteral("$");
// The file name that the expression above matches: "Icon" followed by a carriage return.
const QString cIcon = QStringLiteral("Icon") + QChar(13);

// Tells builtInExcludes() which overload a row calls. The two differ for folders, because a call
// without the flag cannot test the name as a folder.
enum Overload
{
    // Calls filter() without isDirectory; the row's isDirectory column is then not used.
    Plain,
    // Passes the row's isDirectory to filter().
    FolderAware
};

} // namespace

// Lets addColumn<Overload>() and QFETCH store the enum in a test table. The macro specialises a
// template of the global namespace, so it has to stay outside the unnamed namespace and come
// before the first use.
Q_DECLARE_METATYPE(Overload)

class TestFSFilter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots one after another. A slot whose name ends in _data is no test
    // itself: it fills the table for the slot of the same name, which then runs once per row.
    void builtInOptionsAndEntries();
    void builtInExcludes_data();
    void builtInExcludes();
    void eachList_data();
    void eachList();
    void folderAwareSkipsFileLists();
    void spacePathOverloads_data();
    void spacePathOverloads();
    void emptySpacePath();
    void storedOptionsMissing();
    void optionsOrNeverPicksIsDirectory();
    void settingEqualityAndHash();
    void addAndRemove();
    void options();
    void copyAndAssign();
    void emptyContent();
    void completeSuffix_data();
    void completeSuffix();
    void concurrentFilteringWhileListsChange();
    void concurrentCrossAssignment();
};

// Pins the content a default-constructed filter starts with. The order of the entries counts too,
// because the lists are compared as whole string lists.
void TestFSFilter::builtInOptionsAndEntries()
{
    CFSFilter filter;
    // Bit n of the options switches on list n. 291 is 256 + 32 + 2 + 1; the 419 of the other three
    // is the same plus 128, the bit for the file name expressions.
    QCOMPARE(quint32(filter.getFilterOptions(T::ModuleWatcher)), 291u);
    QCOMPARE(quint32(filter.getFilterOptions(T::ModuleScanner)), 419u);
    QCOMPARE(quint32(filter.getFilterOptions(T::ModuleArchiver)), 419u);
    QCOMPARE(quint32(filter.getFilterOptions(T::ModuleCopyController)), 419u);
    // A module without stored options reads as 0.
    QCOMPARE(quint32(filter.getFilterOptions(T::ModuleSynchronizer)), 0u);
    QCOMPARE(quint32(filter.getFilterOptions(T::ModuleRuleEngine)), 0u);
    QCOMPARE(quint32(filter.getFilterOptions(T::ModuleMessageBuilder)), 0u);
    // Checked after the reads of 0 above, so a getter that inserted missing modules while reading
    // would show up here as 7 instead of 4.
    QCOMPARE(filter.getFilterOptions().size(), 4);

    // The watcher holds this expression although its options lack bit 128, so the entry stays idle
    // under the stored options. The "icon watcher" row of the next test shows the effect.
    QCOMPARE(texts(filter.getExcludeFileRegExpressions(T::ModuleWatcher)), QStringList() << cR2);
    QCOMPARE(texts(filter.getExcludeFileRegExpressions(T::ModuleScanner)), QStringList() << cR1 << cR2);
    for (T::_FSFilterModule_ module : defaultModules()) {
        // Folder entries carry a trailing "/", which ties the end of a match to the end of a
        // folder name: ".Trash/" is not found in "/.Trashes/501/", which is why ".Trashes/" has
        // its own entry.
        QCOMPARE(texts(filter.getExcludeDirectories(module)),
            QStringList({".quorvex/", "~/", ".Trash/", ".Trashes/"}));
        QCOMPARE(texts(filter.getExcludeFiles(module)),
            QStringList({"~", "desktop.ini", "thumbs.db", "ehthumbs.db", ".DS_Store", ".directory"}));
        QCOMPARE(texts(filter.getExcludeNameSuffixes(module)), QStringList({".quorvex"}));
        QCOMPARE(filter.getExcludePathRegExpressions(module).size(), 2);
        // The two path expressions are told apart by type alone, so their positions are fixed
        // here: the named fork comes first, the short name second.
        QCOMPARE(filter.getExcludePathRegExpressions(module).at(0).getType(), T::TypeNamedFork);
        QCOMPARE(filter.getExcludePathRegExpressions(module).at(1).getType(), T::TypeShortName);
        QVERIFY(filter.filtersDirectories(module));
        // The bits for the path list and the folder expressions are off, in step with the empty
        // lists checked after the loop.
        QVERIFY(!filter.filtersPaths(module));
        QVERIFY(!filter.filtersDirRegExpressions(module));
    }
    // These lists have no built-in entry for any module, so the whole list is checked and not just
    // the four modules that have options.
    for (int list : {CFSFilter::ListPaths, CFSFilter::ListFileTypes, CFSFilter::ListNamePrefixes,
             CFSFilter::ListDirRegExpressions})
        QVERIFY(wholeListOf(filter, list).isEmpty());
    QCOMPARE(filter.getSpaceID(), 0u);
    QCOMPARE(filter.getSpacePath(), QString());
}

// Each path ends in "/" and each name stands without one, since filter() joins the two as they are
// given.
void TestFSFilter::builtInExcludes_data()
{
    QTest::addColumn<T::_FSFilterModule_>("module");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Overload>("overload");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<bool>("excluded");
    // The expected type as a number: 0 is TypeNone, 2 TypeMacSystem, 3 TypeWindowsSystem, 4
    // TypeInternal, -1 TypeShortName and -2 TypeNamedFork. 6 is TypeUserDefined, the value the
    // test puts in beforehand, so it means the call left the type alone.
    QTest::addColumn<int>("type");

    const auto W = T::ModuleWatcher, S = T::ModuleScanner, A = T::ModuleArchiver, C = T::ModuleCopyController;
    // As a folder the name is tested with "/" added: ".Trash/" equals the entry.
    QTest::newRow("trash folder, folder-aware") << W << "/"
                                                << ".Trash" << FolderAware << true << true << 2;
    // Without the flag the folder list is compared with the parent path only. That is "/", so the
    // trash folder itself passes while its content does not.
    QTest::newRow("trash folder, plain") << W << "/"
                                         << ".Trash" << Plain << false << false << 0;
    QTest::newRow("trash folder, folder-aware as file") << W << "/"
                                                        << ".Trash" << FolderAware << false << false << 0;
    QTest::newRow("TRASH folder ignores case") << W << "/"
                                               << ".TRASH" << FolderAware << true << true << 2;
    // The parent path already contains ".Trash/", so the content is excluded whichever overload is
    // used.
    QTest::newRow("inside trash, plain") << W << "/.Trash/"
                                         << "a.txt" << Plain << false << true << 2;
    QTest::newRow("inside trash, folder-aware") << W << "/.Trash/"
                                                << "a.txt" << FolderAware << false << true << 2;
    QTest::newRow("deep inside trash") << W << "/x/.Trash/sub/"
                                       << "f" << Plain << false << true << 2;
    // The entry is searched as a substring, so a folder name that merely ends in ".Trash" is
    // caught as well.
    QTest::newRow("inside x.Trash") << S << "/x.Trash/"
                                    << "f" << Plain << false << true << 2;
    QTest::newRow("inside .Trashes") << A << "/.Trashes/501/"
                                     << "f" << Plain << false << true << 2;
    QTest::newRow("Thumbs.DB") << W << "/docs/"
                               << "Thumbs.DB" << Plain << false << true << 3;
    // The list of file names is skipped for a folder, so a folder may carry the name of an
    // excluded file.
    QTest::newRow("thumbs.db folder") << S << "/docs/"
                                      << "thumbs.db" << FolderAware << true << false << 0;
    QTest::newRow("DESKTOP.INI watcher") << W << "/"
                                         << "DESKTOP.INI" << Plain << false << true << 3;
    QTest::newRow("DESKTOP.INI scanner") << S << "/"
                                         << "DESKTOP.INI" << Plain << false << true << 3;
    QTest::newRow("DESKTOP.INI archiver") << A << "/"
                                          << "DESKTOP.INI" << Plain << false << true << 3;
    QTest::newRow("DESKTOP.INI copy") << C << "/"
                                      << "DESKTOP.INI" << Plain << false << true << 3;
    QTest::newRow("ehthumbs.db") << A << "/a/"
                                 << "EhThumbs.db" << Plain << false << true << 3;
    QTest::newRow(".DS_Store") << C << "/a/"
                               << ".ds_store" << Plain << false << true << 2;
    QTest::newRow(".directory") << W << "/a/"
                                << ".directory" << Plain << false << true << 1;
    // Three entries are at work in this row and the next two: the file "~" equals a file name,
    // "/backup~/" contains the folder entry "~/", and the folder "~" becomes "~/" first.
    QTest::newRow("file ~") << W << "/a/"
                            << "~" << Plain << false << true << 4;
    QTest::newRow("inside folder ending in ~") << S << "/backup~/"
                                               << "f" << Plain << false << true << 4;
    QTest::newRow("folder ~") << S << "/"
                              << "~" << FolderAware << true << true << 4;
    // Here the name suffix ".quorvex" matches, not the folder entry: the parent path is "/" and
    // the plain overload does not test the name as a folder.
    QTest::newRow("quorvex folder, plain") << W << "/"
                                           << ".quorvex" << Plain << false << true << 4;
    QTest::newRow("quorvex folder, folder-aware") << W << "/"
                                                  << ".quorvex" << FolderAware << true << true << 4;
    // The name "x" is harmless; the parent path contains the folder entry ".quorvex/".
    QTest::newRow("inside quorvex folder") << S << "/.quorvex/"
                                           << "x" << Plain << false << true << 4;
    // Suffixes are compared without regard to case, so the capitals still match ".quorvex".
    QTest::newRow("masked name") << A << "/d/"
                                 << "report.doc.QUORVEX" << Plain << false << true << 4;
    QTest::newRow("qt temp scanner") << S << "/"
                                     << "qt_temp.AB12" << Plain << false << true << 4;
    // The same name as in the scanner row above passes, because the watcher's options leave out
    // the file name expressions.
    QTest::newRow("qt temp watcher") << W << "/"
                                     << "qt_temp.AB12" << Plain << false << false << 0;
    QTest::newRow("qt_temp. without more") << S << "/"
                                           << "qt_temp." << Plain << false << false << 0;
    QTest::newRow("icon scanner") << S << "/a/" << cIcon << Plain << false << true << 2;
    QTest::newRow("icon watcher") << W << "/a/" << cIcon << Plain << false << false << 0;
    // Path expressions see the parent path and the name joined, so the fork is found both as the
    // last part and, in the next row, in the middle of the path.
    QTest::newRow("named fork") << A << "/docs/report.txt/"
                                << "..namedfork" << Plain << false << true << -2;
    QTest::newRow("through named fork") << W << "/docs/f/..namedfork/"
                                        << "rsrc" << Plain << false << true << -2;
    // The two characters before "namedfork" need not be dots for the expression to match.
    QTest::newRow("xxnamedfork") << S << "/docs/"
                                 << "xxnamedfork" << Plain << false << true << -2;
    // Six characters, "~" and a digit form the short name. It is found in a folder of the path
    // here and in a file name with a suffix in the next row.
    QTest::newRow("short name in the middle") << A << "/docs/PROGRA~1/"
                                              << "readme.txt" << Plain << false << true << -1;
    QTest::newRow("short name at the end") << A << "/docs/"
                                           << "ab12cd~3.txt" << Plain << false << true << -1;
    // "ABCDE" has just five characters before the "~", so the short name expression does not
    // match.
    QTest::newRow("five characters") << A << "/docs/"
                                     << "ABCDE~1.TXT" << Plain << false << false << 0;
    QTest::newRow("ordinary file") << W << "/docs/"
                                   << "report.txt" << Plain << false << false << 0;
    QTest::newRow("ordinary folder") << S << "/docs/"
                                     << "photos" << FolderAware << true << false << 0;
    // The path would match a folder entry for the scanner. This module has no stored options, so
    // no list is tested and the type keeps its 6.
    QTest::newRow("synchronizer never") << T::ModuleSynchronizer << "/.quorvex/"
                                        << "x" << Plain << false << false << 6;
    QTest::newRow("rule engine never") << T::ModuleRuleEngine << "/"
                                       << ".DS_Store" << FolderAware << false << false << 6;
    QTest::newRow("message builder never") << T::ModuleMessageBuilder << "/"
                                           << "thumbs.db" << Plain << false << false << 6;
}

void TestFSFilter::builtInExcludes()
{
    QFETCH(T::_FSFilterModule_, module);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(Overload, overload);
    QFETCH(bool, isDirectory);
    QFETCH(bool, excluded);
    QFETCH(int, type);

    CFSFilter filter;
    // A module without stored options leaves the type as the caller set it; a test that ran
    // sets it.
    CFSFilterTypes::_FSFilterType_ got = T::TypeUserDefined;
    // The flag is handed over only in the folder-aware case. Passing false in the plain case would
    // call a different overload and leave the plain one untested.
    const bool result = overload == Plain ? filter.filter(module, path, name, got)
                                          : filter.filter(module, path, name, isDirectory, got);
    QCOMPARE(result, excluded);
    // Compared as a number because the table holds plain ints, among them the negative ones.
    QCOMPARE(int(got), type);
}

// Each row gives one entry for one list, and a path and name to test against it. The test puts the
// entry alone into an empty filter, so no other list can cause a match.
void TestFSFilter::eachList_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("excluded");

    // Copied into int constants because the column is declared as int, and Qt Test rejects a value
    // whose type differs from that of its column.
    const int D = CFSFilter::ListDirectories, F = CFSFilter::ListFiles, P = CFSFilter::ListPaths,
              FT = CFSFilter::ListFileTypes, NP = CFSFilter::ListNamePrefixes,
              NS = CFSFilter::ListNameSuffixes, DR = CFSFilter::ListDirRegExpressions,
              FR = CFSFilter::ListFileRegExpressions, PR = CFSFilter::ListPathRegExpressions;
    // "/src/BUILD/obj/" contains "build/" once case is ignored, so a match may lie anywhere along
    // the parent path.
    QTest::newRow("dir: in parent path") << D << "Build/"
                                         << "/src/BUILD/obj/"
                                         << "a.o" << true;
    // A substring may begin inside a folder name: "rebuild/" ends in "build/".
    QTest::newRow("dir: substring") << D << "Build/"
                                    << "/src/rebuild/"
                                    << "a.o" << true;
    // The overload without isDirectory looks at "/src/" alone here, so the name "build" does not
    // count.
    QTest::newRow("dir: name not looked at") << D << "Build/"
                                             << "/src/"
                                             << "build" << false;
    // In "builds/" the letter s stands where the entry has its "/", so the substring is not found.
    QTest::newRow("dir: elsewhere") << D << "Build/"
                                    << "/src/builds/"
                                    << "a.o" << false;
    QTest::newRow("dir: non-ASCII ignores case") << D << "Ärger/"
                                                 << "/ärger/"
                                                 << "x" << true;
    QTest::newRow("files: equal ignoring case") << F << "README"
                                                << "/"
                                                << "readme" << true;
    QTest::newRow("files: not a prefix") << F << "README"
                                         << "/"
                                         << "readme.md" << false;
    QTest::newRow("files: non-ASCII ignores case") << F << "ÜBER.TXT"
                                                   << "/"
                                                   << "über.txt" << true;
    QTest::newRow("paths: whole path") << P << "/docs/a.txt"
                                       << "/DOCS/"
                                       << "A.TXT" << true;
    // Path and name are joined without a separator: "/docs" + "a.txt" gives "/docsa.txt". Callers
    // of the overloads without a space path must therefore end the path with "/".
    QTest::newRow("paths: joined as given") << P << "/docsa.txt"
                                            << "/docs"
                                            << "a.txt" << true;
    QTest::newRow("paths: no separator added") << P << "/docs/a.txt"
                                               << "/docs"
                                               << "a.txt" << false;
    // The complete suffix runs from the first dot of the name, so "a.TAR.GZ" has "TAR.GZ", equal
    // to the entry apart from case.
    QTest::newRow("types: complete suffix") << FT << "tar.gz"
                                            << "/"
                                            << "a.TAR.GZ" << true;
    // The complete suffix of "a.tar.gz" is "tar.gz", and it is compared as a whole, so "gz" does
    // not match.
    QTest::newRow("types: last suffix only") << FT << "gz"
                                             << "/"
                                             << "a.tar.gz" << false;
    // The leading dot counts as the first dot, which leaves "bashrc" as the suffix.
    QTest::newRow("types: dot file") << FT << "bashrc"
                                     << "/"
                                     << ".bashrc" << true;
    // A name without a dot has an empty suffix, even if the whole name equals the entry.
    QTest::newRow("types: no dot") << FT << "txt"
                                   << "/"
                                   << "txt" << false;
    QTest::newRow("prefixes: start") << NP << "tmp_"
                                     << "/"
                                     << "TMP_file" << true;
    QTest::newRow("prefixes: not inside") << NP << "tmp_"
                                          << "/"
                                          << "xtmp_" << false;
    QTest::newRow("suffixes: end") << NS << ".BAK"
                                   << "/"
                                   << "a.bak" << true;
    QTest::newRow("suffixes: not inside") << NS << ".bak"
                                          << "/"
                                          << "a.bak.txt" << false;
    QTest::newRow("dir expr: whole name") << DR << "build-.*"
                                          << "/"
                                          << "Build-x" << true;
    // A search inside the name would find "build-" after the x; the expression has to cover the
    // whole name.
    QTest::newRow("dir expr: not part") << DR << "build-.*"
                                        << "/"
                                        << "xbuild-" << false;
    QTest::newRow("file expr: whole name") << FR << "[0-9]+\\.log"
                                           << "/logs/"
                                           << "123.LOG" << true;
    QTest::newRow("file expr: exact match") << FR << "[0-9]+\\.log"
                                            << "/"
                                            << "a123.log" << false;
    // Anchors written in the entry itself do no harm to the whole-name match, and the dot still
    // stands for any character.
    QTest::newRow("file expr: anchors allowed") << FR << "^a.c$"
                                                << "/"
                                                << "ABC" << true;
    // Anchors added without a group would read as "^a" or "b$", and both of these are found in
    // "ab". The alternatives have to be grouped before they are anchored.
    QTest::newRow("file expr: alternatives are anchored") << FR << "a|b"
                                                          << "/"
                                                          << "ab" << false;
    // By default \w covers ASCII letters only in QRegularExpression, so "ö" and "ß" match only if
    // Unicode properties are switched on.
    QTest::newRow("file expr: Unicode classes") << FR << "\\w+"
                                                << "/"
                                                << "Größe" << true;
    // The entry is still accepted into the list. It just never matches, not even a name with the
    // same text.
    QTest::newRow("file expr: broken never matches") << FR << "(["
                                                     << "/"
                                                     << "([" << false;
    // The expression is compared with "/Cache/x", the path and name together. In the next row
    // "/cache/" lacks the "x" and so does not cover the whole text.
    QTest::newRow("path expr: full path") << PR << "/cache/.*"
                                          << "/Cache/"
                                          << "x" << true;
    QTest::newRow("path expr: exact") << PR << "/cache/"
                                      << "/cache/"
                                      << "x" << false;
}

void TestFSFilter::eachList()
{
    QFETCH(int, list);
    QFETCH(QString, entry);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, excluded);

    // The tag is a C string, so the other side is a QByteArray to compare the contents and not the
    // pointers. The expected warning has to be announced before the entry is added, and Qt Test
    // fails the row if it does not appear.
    if (QTest::currentDataTag() == QByteArray("file expr: broken never matches"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not compile")));

    // An empty filter with only this entry, for the rule engine.
    CFSFilter filter(CFSFilterTypes::FilterNone, CFSFilterTypes::ContentEmpty);
    QVERIFY(addTo(filter, list, T::ModuleRuleEngine, T::TypeUserDefined, entry));
    // Bit n belongs to list n: for list 1 the option is 2, which is FilterFiles.
    const CFSFilter::TOptions bit = CFSFilter::TOptions(1u << list);

    // With the options given, and with the options stored.
    CFSFilterTypes::_FSFilterType_ type = T::TypeMacSystem;
    // The type starts as TypeMacSystem, which neither outcome expects. This shows that it is
    // written on a match and reset to TypeNone on a miss.
    QCOMPARE(filter.filter(T::ModuleRuleEngine, path, name, bit, type), excluded);
    QCOMPARE(type, excluded ? T::TypeUserDefined : T::TypeNone);
    // The module had no stored options before. Storing the same bit must give the overload without
    // options the same answer.
    filter.replaceFilterOptions(T::ModuleRuleEngine, bit);
    type = T::TypeMacSystem;
    QCOMPARE(filter.filter(T::ModuleRuleEngine, path, name, type), excluded);
    QCOMPARE(type, excluded ? T::TypeUserDefined : T::TypeNone);

    // Another module holds nothing in the list.
    QCOMPARE(filter.filter(T::ModuleScanner, path, name, bit, type), false);
    // Options without the list's bit.
    QCOMPARE(filter.filter(T::ModuleRuleEngine, path, name, CFSFilter::TOptions(511u & ~(1u << list)), type),
        false);
}

// One entry each for the file names, file types, name expressions and folders, so each call below
// shows which lists still count once isDirectory is true.
void TestFSFilter::folderAwareSkipsFileLists()
{
    CFSFilter filter(CFSFilterTypes::FilterNone, CFSFilterTypes::ContentEmpty);
    filter.addFilesFilter(T::ModuleScanner, T::TypeUserDefined, QStringLiteral("notes"));
    filter.addFileTypesFilter(T::ModuleScanner, T::TypeUserDefined, QStringLiteral("d"));
    filter.addFileRegExpressionsFilter(T::ModuleScanner, T::TypeTemporary, QStringLiteral("keep.*"));
    filter.addDirectoriesFilter(T::ModuleScanner, T::TypeLinuxSystem, QStringLiteral("cache/"));
    // All four bits are given with every call, so a difference between two results comes from
    // isDirectory alone.
    const CFSFilter::TOptions options
        = T::FilterDirectories | T::FilterFiles | T::FilterFileTypes | T::FilterFileRegExpressions;
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;

    QVERIFY(
        !filter.filter(T::ModuleScanner, QStringLiteral("/"), QStringLiteral("notes"), options, true, type));
    QVERIFY(
        filter.filter(T::ModuleScanner, QStringLiteral("/"), QStringLiteral("notes"), options, false, type));
    // The name has the suffix "d", which matches for a file. A folder called "x.d" is not a file
    // of that type.
    QVERIFY(
        !filter.filter(T::ModuleScanner, QStringLiteral("/"), QStringLiteral("x.d"), options, true, type));
    QVERIFY(
        filter.filter(T::ModuleScanner, QStringLiteral("/"), QStringLiteral("x.d"), options, false, type));
    // Name expressions apply to folders and files alike.
    QVERIFY(
        filter.filter(T::ModuleScanner, QStringLiteral("/"), QStringLiteral("keepme"), options, true, type));
    QCOMPARE(type, T::TypeTemporary);
    // The folder itself, by its name with "/" (given with or without it).
    QVERIFY(
        filter.filter(T::ModuleScanner, QStringLiteral("/a/"), QStringLiteral("Cache"), options, true, type));
    // "Cache" became "cache/" for the folder list, so the type is that of the folder entry and not
    // the one left by the previous call.
    QCOMPARE(type, T::TypeLinuxSystem);
    QVERIFY(filter.filter(
        T::ModuleScanner, QStringLiteral("/a/"), QStringLiteral("cache/"), options, true, type));
    // As a file just the parent "/a/" is tested against the folder list, and the name matches none
    // of the other entries.
    QVERIFY(!filter.filter(
        T::ModuleScanner, QStringLiteral("/a/"), QStringLiteral("Cache"), options, false, type));
}

// The path here is absolute. The overloads take the space path off its front, so entries in the
// path list are relative to the space: "/home/u/Space/docs" and "a.txt" become "/docs/a.txt".
void TestFSFilter::spacePathOverloads_data()
{
    QTest::addColumn<QString>("spacePath");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("excluded");

    QTest::newRow("inside a folder") << "/home/u/Space"
                                     << "/home/u/Space/docs"
                                     << "a.txt" << true;
    // A trailing "/" on either path must neither double nor drop the separator in the joined
    // result.
    QTest::newRow("trailing separators") << "/home/u/Space/"
                                         << "/home/u/Space/docs/"
                                         << "a.txt" << true;
    // Nothing is left of the path once the space path is removed, and the name still gets a
    // leading "/", giving "/top.txt".
    QTest::newRow("root itself") << "/home/u/Space"
                                 << "/home/u/Space"
                                 << "top.txt" << true;
    // "/home/u/Spa" is a prefix of the text but not a parent folder. Cutting by length alone would
    // leave "ce/docs" as the rest.
    QTest::newRow("other space with the same start") << "/home/u/Spa"
                                                     << "/home/u/Space/docs"
                                                     << "a.txt" << false;
    QTest::newRow("other name") << "/home/u/Space"
                                << "/home/u/Space/docs"
                                << "b.txt" << false;
}

void TestFSFilter::spacePathOverloads()
{
    QFETCH(QString, spacePath);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, excluded);

    CFSFilter filter;
    filter.addPathsFilter(T::ModuleScanner, T::TypeUserDefined, QStringLiteral("/docs/a.txt"));
    filter.addPathsFilter(T::ModuleScanner, T::TypeUserDefined, QStringLiteral("/top.txt"));
    const CFSFilter::TOptions paths = T::FilterPaths;
    // Adds the path bit to the built-in options, which did not have it. Without this the two
    // overloads that use stored options would not test the path list.
    filter.setFilterOptions(T::ModuleScanner, paths);
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;

    // The four space-path overloads, with and without options and isDirectory, have to agree on
    // each row. The type is compared after the last of them.
    QCOMPARE(filter.filter(T::ModuleScanner, spacePath, path, name, type), excluded);
    QCOMPARE(filter.filter(T::ModuleScanner, spacePath, path, name, false, type), excluded);
    QCOMPARE(filter.filter(T::ModuleScanner, spacePath, path, name, paths, type), excluded);
    QCOMPARE(filter.filter(T::ModuleScanner, spacePath, path, name, paths, false, type), excluded);
    QCOMPARE(type, excluded ? T::TypeUserDefined : T::TypeNone);
}

void TestFSFilter::emptySpacePath()
{
    // The parent path is then used as given.
    CFSFilter filter;
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
    // The missing space path is reported as critical, yet the call goes on filtering. The message
    // has to be expected before the call, or it would appear in the test's output.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("spacePath is empty !!!")));
    QVERIFY(
        filter.filter(T::ModuleWatcher, QString(), QStringLiteral("/.Trash/"), QStringLiteral("x"), type));
    QCOMPARE(type, T::TypeMacSystem);
}

// The calls would match built-in entries for a module such as the scanner. Here each has to return
// false and leave the type as it was, through each overload that relies on stored options.
void TestFSFilter::storedOptionsMissing()
{
    CFSFilter filter;
    for (T::_FSFilterModule_ module : {T::ModuleSynchronizer, T::ModuleRuleEngine, T::ModuleMessageBuilder}) {
        CFSFilterTypes::_FSFilterType_ type = T::TypeLinuxSystem;
        QVERIFY(!filter.filter(module, QStringLiteral("/.quorvex/"), QStringLiteral("x"), type));
        QVERIFY(!filter.filter(module, QStringLiteral("/"), QStringLiteral(".quorvex"), true, type));
        QVERIFY(!filter.filter(
            module, QStringLiteral("/s"), QStringLiteral("/s/.quorvex/"), QStringLiteral("x"), type));
        QVERIFY(!filter.filter(
            module, QStringLiteral("/s"), QStringLiteral("/s/"), QStringLiteral("~"), true, type));
        // Options given as 0 behave like missing ones: nothing is tested and the type is not
        // touched.
        QVERIFY(!filter.filter(module, QStringLiteral("/"), QStringLiteral("~"), T::FilterNone, type));
        // One variable went through all five calls, so a single check shows that none of them
        // wrote to it.
        QCOMPARE(type, T::TypeLinuxSystem);
    }
}

void TestFSFilter::optionsOrNeverPicksIsDirectory()
{
    // The synchroniser has no options stored: only the options given make it test the lists.
    CFSFilter filter;
    filter.addFilesFilter(T::ModuleSynchronizer, T::TypeUserDefined, QStringLiteral("x"));
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
    // If the OR became a number and then a bool, this would call the isDirectory overload, which
    // uses the stored options. There are none, so the result would be false.
    QVERIFY(filter.filter(T::ModuleSynchronizer, QStringLiteral("/"), QStringLiteral("x"),
        T::FilterDirectories | T::FilterFiles, type));
    QCOMPARE(type, T::TypeUserDefined);
    // The counterpart: a real bool does select the isDirectory overload, and without stored
    // options the entry is not found.
    QVERIFY(!filter.filter(T::ModuleSynchronizer, QStringLiteral("/"), QStringLiteral("x"), false, type));
    QVERIFY(filter.filter(T::ModuleSynchronizer, QStringLiteral("/s"), QStringLiteral("/s"),
        QStringLiteral("x"), T::FilterDirectories | T::FilterFiles, type));
}

void TestFSFilter::settingEqualityAndHash()
{
    // Equal ignoring case, whatever the type; equal settings hash alike, so a hash keyed by
    // settings holds one name once.
    const CFSFilterSetting a(QStringLiteral("Straße.TXT"), T::TypeLinuxSystem);
    // Case is folded character by character, so "ß" does not equal "SS" and the two texts differ
    // even in length.
    const CFSFilterSetting b(QStringLiteral("STRASSE.txt"), T::TypeLinuxSystem);
    const CFSFilterSetting c(QStringLiteral("straße.txt"), T::TypeTemporary);
    QVERIFY(a == c);
    QVERIFY(a != b);
    // Settings that are equal must have equal hashes, or QHash would keep both. The second check
    // repeats this with a seed, as QHash passes one.
    QCOMPARE(qHash(a), qHash(c));
    QCOMPARE(qHash(a, 17), qHash(c, 17));
    QHash<CFSFilterSetting, int> hash;
    // The three spellings of desktop.ini share one key and the two of "äöü" another, which gives 2
    // keys with counts of 3 and 2.
    for (const QString &text : {QStringLiteral("Desktop.ini"), QStringLiteral("DESKTOP.INI"),
             QStringLiteral("desktop.ini"), QStringLiteral("ÄÖÜ"), QStringLiteral("äöü")})
        hash[CFSFilterSetting(text, T::TypeWindowsSystem)] += 1;
    QCOMPARE(hash.size(), 2);
    // The lookup uses yet another spelling and another type, and still finds the count of 3.
    QCOMPARE(hash.value(CFSFilterSetting(QStringLiteral("dEsKtOp.InI"), T::TypeNone)), 3);
}

void TestFSFilter::addAndRemove()
{
    CFSFilter filter(CFSFilterTypes::FilterNone, CFSFilterTypes::ContentEmpty);
    const auto W = T::ModuleWatcher, S = T::ModuleScanner;

    // An add returns true if the entry is new to that list and module. A second add that differs
    // only in case returns false, and the first entry keeps both its text and its type.
    QVERIFY(filter.addFilesFilter(W, T::TypeUserDefined, QStringLiteral("Foo.txt")));
    QVERIFY(!filter.addFilesFilter(W, T::TypeTemporary, QStringLiteral("FOO.TXT")));
    QCOMPARE(filter.getExcludeFiles(W).size(), 1);
    QCOMPARE(filter.getExcludeFiles(W).at(0).getText(), QStringLiteral("Foo.txt"));
    QCOMPARE(filter.getExcludeFiles(W).at(0).getType(), T::TypeUserDefined);

    // The same text in other lists and for other modules, each with its own type.
    QVERIFY(filter.addFilesFilter(S, T::TypeTemporary, QStringLiteral("foo.txt")));
    QVERIFY(filter.addNameSuffixesFilter(W, T::TypeLinuxSystem, QStringLiteral("Foo.txt")));
    QCOMPARE(filter.getExcludeFiles(S).at(0).getType(), T::TypeTemporary);
    QCOMPARE(filter.getExcludeNameSuffixes(W).at(0).getType(), T::TypeLinuxSystem);

    // Entries keep their order.
    QVERIFY(filter.addFilesFilter(W, T::TypeUserDefined, QStringLiteral("b")));
    QVERIFY(filter.addFilesFilter(W, T::TypeUserDefined, QStringLiteral("a")));
    QCOMPARE(texts(filter.getExcludeFiles(W)), QStringList({"Foo.txt", "b", "a"}));

    QVERIFY(filter.removeFilesFilter(W, QStringLiteral("B")));
    QCOMPARE(texts(filter.getExcludeFiles(W)), QStringList({"Foo.txt", "a"}));
    // Already removed above, so there is nothing left to remove. The next check does the same for
    // a module that never had an entry in this list.
    QVERIFY(!filter.removeFilesFilter(W, QStringLiteral("b")));
    QVERIFY(!filter.removeFilesFilter(T::ModuleRuleEngine, QStringLiteral("a")));

    // The only entry of a module: the module loses its key.
    QVERIFY(filter.removeFilesFilter(S, QStringLiteral("FOO.txt")));
    QVERIFY(filter.getExcludeFiles(S).isEmpty());
    QVERIFY(!filter.getExcludeFiles().contains(S));
    QVERIFY(filter.getExcludeFiles().contains(W));

    // Every list's add, remove and reset.
    for (int list = 0; list < CFSFilter::ListCount; ++list) {
        // Gives each list an entry of its own, "e0", "e1" and so on, so an add that went into the
        // wrong list would be seen in the text of the last entry.
        QVERIFY(addTo(
            filter, list, T::ModuleMessageBuilder, T::TypeUserDefined, QStringLiteral("e%1").arg(list)));
        QCOMPARE(
            texts(listOf(filter, list, T::ModuleMessageBuilder)).last(), QStringLiteral("e%1").arg(list));
    }
    // List 3 holds the file types, so its entry was "e3". No other module has one, and with its
    // last entry gone the whole list is empty.
    QVERIFY(filter.removeTypesFilter(T::ModuleMessageBuilder, QStringLiteral("E3")));
    QVERIFY(filter.getExcludeFileTypes().isEmpty());
    // Clears the file names of all modules at once. The name suffixes added earlier have to
    // survive.
    filter.resetFilesFilter();
    QVERIFY(filter.getExcludeFiles().isEmpty());
    QVERIFY(!filter.getExcludeNameSuffixes().isEmpty());

    // Sets everything reset() has to clear besides the entries: the space number, the space path
    // and the options.
    filter.setSpaceID(4);
    filter.setSpacePath(QStringLiteral("/s"));
    filter.setFilterOptions(W, T::FilterFiles);
    filter.reset();
    for (int list = 0; list < CFSFilter::ListCount; ++list)
        QVERIFY(wholeListOf(filter, list).isEmpty());
    QVERIFY(filter.getFilterOptions().isEmpty());
    QCOMPARE(filter.getSpaceID(), 0u);
    QCOMPARE(filter.getSpacePath(), QString());
}

// setFilterOptions() adds bits to the stored ones, while replaceFilterOptions() overwrites them.
// Both return the value from before the call.
void TestFSFilter::options()
{
    CFSFilter filter;
    const auto R = T::ModuleRuleEngine;
    QCOMPARE(quint32(filter.getFilterOptions(R)), 0u);
    QVERIFY(!filter.filtersDirectories(R) && !filter.filtersFiles(R) && !filter.filtersPaths(R));
    QVERIFY(!filter.filtersFileTypes(R) && !filter.filtersNamePrefixes(R) && !filter.filtersNameSuffixes(R));
    QVERIFY(!filter.filtersDirRegExpressions(R) && !filter.filtersFileRegExpressions(R)
        && !filter.filtersPathRegExpressions(R));
    // 0 on a module without options stores 0.
    QCOMPARE(quint32(filter.setFilterOptions(R, T::FilterNone)), 0u);
    // A stored 0 and a missing entry read alike through the getter, but only the stored one is a
    // key in the whole map.
    QVERIFY(filter.getFilterOptions().contains(R));
    // Returns 0 and stores 4. The next call returns that 4 and stores 4 | 2 = 6.
    QCOMPARE(quint32(filter.setFilterOptions(R, T::FilterPaths)), 0u);
    QCOMPARE(quint32(filter.setFilterOptions(R, T::FilterFiles)), 4u);
    QCOMPARE(quint32(filter.getFilterOptions(R)), 6u);
    QVERIFY(filter.filtersPaths(R) && filter.filtersFiles(R) && !filter.filtersDirectories(R));
    // OR never clears a bit.
    QCOMPARE(quint32(filter.setFilterOptions(R, T::FilterNone)), 6u);
    QCOMPARE(quint32(filter.getFilterOptions(R)), 6u);
    // Replacing is the way to switch a bit off; the return value is still the old 6.
    QCOMPARE(quint32(filter.replaceFilterOptions(R, T::FilterNone)), 6u);
    QCOMPARE(quint32(filter.getFilterOptions(R)), 0u);
    QCOMPARE(quint32(filter.replaceFilterOptions(T::ModuleMessageBuilder, T::FilterAll)), 0u);
    QVERIFY(filter.filtersPathRegExpressions(T::ModuleMessageBuilder));

    // Options 0 test nothing.
    CFSFilterTypes::_FSFilterType_ type = T::TypeLinuxSystem;
    // The watcher keeps its built-in entries and loses only its options, so a path inside
    // ".quorvex/" is no longer excluded and the type stays as set.
    filter.replaceFilterOptions(T::ModuleWatcher, T::FilterNone);
    QVERIFY(!filter.filter(T::ModuleWatcher, QStringLiteral("/.quorvex/"), QStringLiteral("x"), type));
    QCOMPARE(type, T::TypeLinuxSystem);

    filter.resetFilterOptions();
    QVERIFY(filter.getFilterOptions().isEmpty());
}

// Covers what travels with a copy or an assignment: entries, options, space and compiled
// expressions. Being frozen is the exception: it belongs to the object and is neither copied nor
// overwritten.
void TestFSFilter::copyAndAssign()
{
    CFSFilter source;
    source.addFilesFilter(T::ModuleSynchronizer, T::TypeUserDefined, QStringLiteral("Ünïcode.txt"));
    source.replaceFilterOptions(T::ModuleSynchronizer, T::FilterFiles);
    source.setSpaceID(12);
    source.setSpacePath(QStringLiteral("/home/u/Space"));

    const CFSFilter copy(source);
    QCOMPARE(describeFilter(copy), describeFilter(source));
    QCOMPARE(copy.getSpaceID(), 12u);
    QCOMPARE(copy.getSpacePath(), QStringLiteral("/home/u/Space"));

    // Assignment replaces everything: built-in entries the source lacks are gone.
    CFSFilter small(CFSFilterTypes::FilterNone, CFSFilterTypes::ContentEmpty);
    small.addNamePrefixesFilter(T::ModuleScanner, T::TypeTemporary, QStringLiteral("~$"));
    small.setSpaceID(3);
    CFSFilter target;
    target = small;
    QCOMPARE(describeFilter(target), describeFilter(small));
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
    // FilterAll tests the lists whatever the stored options are, so this can fail only if a
    // built-in entry outlived the assignment.
    QVERIFY(!target.filter(
        T::ModuleScanner, QStringLiteral("/"), QStringLiteral(".DS_Store"), T::FilterAll, type));
    QVERIFY(
        target.filter(T::ModuleScanner, QStringLiteral("/"), QStringLiteral("~$a.doc"), T::FilterAll, type));

    // The compiled expressions come along.
    target = source;
    QCOMPARE(describeFilter(target), describeFilter(source));
    // The target held no file name expressions after the previous assignment. A match shows that
    // the assigned filter can run them, not just list them.
    QVERIFY(target.filter(T::ModuleScanner, QStringLiteral("/"), QStringLiteral("qt_temp.x"), type));
    QCOMPARE(type, T::TypeInternal);

    // Assigning a filter to itself keeps it.
    const QString before = describeFilter(target);
    // Going through a reference makes source and target the same object without the literal
    // self-assignment that compilers warn about.
    CFSFilter &alias = target;
    target = alias;
    QCOMPARE(describeFilter(target), before);

    // A frozen filter keeps belonging to no space, whatever it is given.
    CFSFilter shared;
    // Freezing comes before the assignment, because the rule under test is that entries are taken
    // over while the space number and path are not.
    shared.freezeSpaceIdentity();
    shared = source;
    QCOMPARE(shared.getSpaceID(), 0u);
    QCOMPARE(shared.getSpacePath(), QString());
    QCOMPARE(describe(shared.getExcludeFiles()), describe(source.getExcludeFiles()));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("refusing to set spaceID")));
    // On a frozen filter both setters log a critical message and change nothing. Each message is
    // announced just before the call that causes it.
    shared.setSpaceID(5);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("refusing to set space path")));
    shared.setSpacePath(QStringLiteral("/elsewhere"));
    QCOMPARE(shared.getSpaceID(), 0u);
    QCOMPARE(shared.getSpacePath(), QString());
    // Copies of it are not frozen.
    CFSFilter fromShared(shared);
    fromShared.setSpaceID(5);
    QCOMPARE(fromShared.getSpaceID(), 5u);
}

void TestFSFilter::emptyContent()
{
    // What the events daemon starts from: no entries, the options given for every module.
    CFSFilter empty(T::FilterDirectories | T::FilterFiles, CFSFilterTypes::ContentEmpty);
    for (int list = 0; list < CFSFilter::ListCount; ++list)
        QVERIFY(wholeListOf(empty, list).isEmpty());
    for (T::_FSFilterModule_ module : allModules())
        QCOMPARE(quint32(empty.getFilterOptions(module)), 3u);
    // Options of 0 are not stored at all, so the map stays empty instead of holding a 0 for each
    // module.
    CFSFilter none(T::FilterNone, CFSFilterTypes::ContentEmpty);
    QVERIFY(none.getFilterOptions().isEmpty());
    // The options argument has no effect on the built-in content.
    CFSFilter builtIn(T::FilterAll);
    QCOMPARE(describeFilter(builtIn), describeFilter(CFSFilter()));
}

// QFileInfo supplies the expected values, so the filter's own version has to agree with Qt for
// names with no dot, only dots, a trailing dot, folders in front, or no text at all.
void TestFSFilter::completeSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    for (const char *name : {"a.tar.gz", ".bashrc", "noext", "a.", "x/y.z/b.c.d", "..", ""}) {
        QTest::newRow(name) << QString::fromLatin1(name)
                            << QFileInfo(QString::fromLatin1(name)).completeSuffix();
    }
}

void TestFSFilter::completeSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    // For "x/y.z/b.c.d" the search has to begin after the last "/", which gives "c.d"; the first
    // dot of the whole text lies in a folder name.
    QCOMPARE(CFSFilter::completeSuffix(name), suffix);
}

void TestFSFilter::concurrentFilteringWhileListsChange()
{
    // Readers test paths in all overloads while writers add and remove entries, change options
    // and assign whole filters. The built-in excludes must hold at every moment: no list is
    // ever seen empty, and nothing deadlocks.
    CFSFilter filter;
    CFSFilter other;
    // Starts from the built-in content like the filter under test, so assigning it never takes
    // away an entry the readers depend on.
    other.addFilesFilter(T::ModuleScanner, T::TypeUserDefined, QStringLiteral("other.txt"));
    QAtomicInt stop(0);
    QAtomicInt failures(0);
    QAtomicInt tests(0);

    QList<QThread *> threads;
    for (int r = 0; r < 4; ++r) {
        // The loop variable is captured by value because it changes and ends before the thread
        // runs. The rest is captured by reference and outlives the threads, which are waited for
        // below.
        threads << QThread::create([&, r] {
            const QString space = QStringLiteral("/home/u/Space");
            int i = 0;
            // A reader goes on until the writer has finished, and does at least 200 rounds even if
            // the writer is done before it starts.
            while (!stop.loadRelaxed() || i < 200) {
                CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
                bool ok = true;
                // Adding r makes the readers start on different cases, so several overloads and
                // modules run at the same time.
                switch ((i + r) % 4) {
                case 0:
                    // The scanner's lists are the ones the writer changes, so this case reads them
                    // while they are being altered or replaced.
                    ok = filter.filter(
                             T::ModuleScanner, QStringLiteral("/a/.quorvex/"), QStringLiteral("x"), type)
                        && type == T::TypeInternal;
                    break;
                case 1:
                    ok = filter.filter(T::ModuleWatcher, space, space + QStringLiteral("/docs"),
                             QStringLiteral("Thumbs.db"), type)
                        && type == T::TypeWindowsSystem;
                    break;
                case 2:
                    ok = filter.filter(T::ModuleArchiver, space, space + QStringLiteral("/PROGRA~1"),
                             QStringLiteral("x"), false, type)
                        && type == T::TypeShortName;
                    break;
                default:
                    // The writer adds nothing for this module, so even with every list tested an
                    // ordinary file must pass.
                    ok = !filter.filter(T::ModuleCopyController, QStringLiteral("/docs/"),
                        QStringLiteral("report.txt"), T::FilterAll, false, type);
                    break;
                }
                // Failures are counted and judged in the main thread, because a QVERIFY in here
                // would only return from the lambda.
                if (!ok)
                    failures.ref();
                tests.ref();
                ++i;
            }
        });
    }
    threads << QThread::create([&] {
        for (int i = 0; i < 300; ++i) {
            // Only 17 texts are used, so later rounds also try to add entries that are already
            // present. None of these texts matches what the readers test.
            const QString text = QStringLiteral("entry%1").arg(i % 17);
            for (int list = 0; list < CFSFilter::ListCount; ++list) {
                addTo(filter, list, T::ModuleScanner, T::TypeUserDefined, text);
                addTo(filter, list, T::ModuleRuleEngine, T::TypeUserDefined, text);
            }
            filter.removeFilesFilter(T::ModuleScanner, text);
            filter.removePathRegExpressionsFilter(T::ModuleRuleEngine, text);
            // Adds a bit and so never takes away the options the readers rely on. Replacing is
            // done for the rule engine alone, which no reader tests.
            filter.setFilterOptions(T::ModuleScanner, T::FilterPaths);
            filter.replaceFilterOptions(T::ModuleRuleEngine, T::FilterFiles);
            filter.setSpacePath(QStringLiteral("/s%1").arg(i));
            // Replaces the whole content 30 times, starting with the first round, while the
            // readers are inside filter().
            if (i % 10 == 0)
                filter = other;
            (void)filter.getExcludeFiles();
            (void)filter.getFilterOptions();
        }
        // Relaxed order is enough: the flag carries no other data, and the results are read after
        // the threads have been waited for.
        stop.storeRelaxed(1);
    });
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        // The limit is in milliseconds and turns a deadlock into a failed test instead of a run
        // that never ends. The thread object is deleted only once its thread has finished.
        QVERIFY2(t->wait(60000), "a filter thread hangs");
        delete t;
    }
    QCOMPARE(failures.loadRelaxed(), 0);
    // 4 readers with at least 200 rounds each make 800, which shows that the readers really ran.
    QVERIFY(tests.loadRelaxed() >= 800);
}

void TestFSFilter::concurrentCrossAssignment()
{
    // Two filters assigned to each other from two threads: the source is copied before the
    // target is locked, so neither waits for the other.
    CFSFilter a;
    // Starts with different content from the other filter, so the assignments really move entries
    // to and fro.
    CFSFilter b(CFSFilterTypes::FilterNone, CFSFilterTypes::ContentEmpty);
    b.addFilesFilter(T::ModuleWatcher, T::TypeUserDefined, QStringLiteral("b"));
    QThread *one = QThread::create([&] {
        for (int i = 0; i < 300; ++i)
            a = b;
    });
    QThread *two = QThread::create([&] {
        for (int i = 0; i < 300; ++i)
            b = a;
    });
    one->start();
    two->start();
    QVERIFY(one->wait(60000));
    QVERIFY(two->wait(60000));
    delete one;
    delete two;
    // Which content survives depends on how the threads interleaved, so the two may differ at this
    // point. One more assignment after both have ended gives a state that can be compared.
    a = b;
    QCOMPARE(describeFilter(a), describeFilter(b));
}

// Runs the tests with a core application and without a GUI, so no display is needed. The moc
// output is included after it because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestFSFilter)
#include "tst_fsfilter.moc"
