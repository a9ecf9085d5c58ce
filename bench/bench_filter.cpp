// Filtering the paths of a space with the default excludes, beside lstat() of the same paths in
// the same run: a generated tree of 100,000 files and folders, listed the way the scanner meets
// them (parent folder, name, folder or not), created on disk once.
#include "fsFilter/CFSFilterFile.h"
#include "fsFilter/CFSPlatformFilter.h"
#include "threading/LogMessageTemplate.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVector>

#include <benchmark/benchmark.h>

#include <memory>
#include <sys/stat.h>

namespace {

const int cPaths = 100000;

// One listed path, with everything the loops need prepared in advance. The native form is encoded
// at creation, so the lstat() timing contains no string conversion.
struct CItem
{
    QString parent; // absolute, ending in "/"
    QString name;
    bool isDirectory;
    QByteArray native; // the full path for lstat()
};

struct CTree
{
    // Without a trailing slash, unlike CItem::parent. The root itself is not among the items.
    QString root;
    QVector<CItem> items;
    int excluded = 0;
};

// Created on first use and kept for the whole process; the directory with its 100,000 entries is
// deleted when the static object is destroyed at exit.
QTemporaryDir &benchDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qvbench-filter-XXXXXX"));
    return dir;
}

// bounded(n) yields 0 to n - 1, so the list must not be empty.
QString pick(QRandomGenerator &random, const QStringList &list)
{
    return list.at(random.bounded(list.size()));
}

// Folders of projects, documents and photos, a few levels deep, with the usual mix of file
// names and now and then a file the default excludes leave out (about 3 in 100).
const CTree &tree()
{
    // Built by whichever benchmark runs first, before its timed loop, and then shared; a filled
    // item list marks it as done.
    static CTree tree;
    if (!tree.items.isEmpty())
        return tree;
    tree.root = benchDir().path() + QStringLiteral("/Space");
    // The fixed seed repeats the same sequence of choices, so different runs measure the same mix
    // of names.
    QRandomGenerator random(4711);
    const QStringList folderNames = {"src", "docs", "Photos 2023", "invoices", "lib", "include", "assets",
        "Meeting notes", "drafts", "archive", "build-scripts", "tests", "images", "Projekt Übersicht", "data",
        "vendor", "templates", "Reports Q3"};
    const QStringList stems = {"report", "main", "CMakeLists", "IMG_", "invoice-", "notes", "README", "index",
        "budget", "Präsentation", "utils", "test_", "photo", "draft", "summary", "config"};
    const QStringList suffixes = {".cpp", ".h", ".txt", ".odt", ".pdf", ".jpg", ".png", ".md", ".xlsx",
        ".json", ".py", ".docx", ".tar.gz", ".svg", ".ini", ""};
    const QStringList noise = {".DS_Store", "Thumbs.db", "desktop.ini", ".directory", ".~lock.budget.ods#",
        ".main.cpp.swp", "download.iso.part", ".goutputstream-XK2L1Z"};

    // Holds the folders that can become parents, the root first. A new folder joins only after it
    // is created, so it is listed ahead of its contents.
    QStringList folders = {tree.root + QLatin1Char('/')};
    QDir().mkpath(tree.root);
    auto add = [&](const QString &parent, const QString &name, bool isDirectory) {
        const QString full = parent + name;
        tree.items.append({parent, name, isDirectory, QFile::encodeName(full)});
        if (isDirectory) {
            QDir().mkdir(full);
            folders << full + QLatin1Char('/');
        } else {
            QFile file(full);
            // Opening for writing creates an empty file, and the destructor closes it. Names and
            // types are enough for both the filter and lstat().
            file.open(QIODevice::WriteOnly);
        }
    };
    while (tree.items.size() < cPaths) {
        const QString parent = folders.at(random.bounded(folders.size()));
        // Counts levels by slashes: with the root /tmp/q/Space, the parent /tmp/q/Space/ has 4
        // against 3, so depth 1. Folders are added up to parents of depth 6; those at depth 7 hold
        // only files.
        const int depth = parent.count(QLatin1Char('/')) - tree.root.count(QLatin1Char('/'));
        // 0 to 7 makes a folder, 8 to 10 an excluded name, the remaining 89 values an ordinary
        // file. At depth 7 the values 0 to 7 go to the excluded names too.
        const int roll = random.bounded(100);
        if (roll < 8 && depth < 7) {
            add(parent, pick(random, folderNames) + QString::number(random.bounded(40)), true);
        } else if (roll < 11) {
            const QString name = pick(random, noise);
            // With only eight such names, repeats within a folder are likely. A repeat adds
            // nothing, and the loop carries on until the count is reached.
            if (!QFileInfo::exists(parent + name))
                add(parent, name, false);
        } else {
            const QString name
                = pick(random, stems) + QString::number(random.bounded(100000)) + pick(random, suffixes);
            if (!QFileInfo::exists(parent + name))
                add(parent, name, false);
        }
    }
    return tree;
}

// The default filter as the manager hands it to a space: the built-in excludes and the shipped
// filter file, copied with the space's identity.
std::unique_ptr<CFSFilter> spaceFilter(const QString &root)
{
    // QV_RESOURCES_DIR is a string literal from the build, joined to the rest of the path at
    // compile time.
    CFSFilterFile file(QStringLiteral(QV_RESOURCES_DIR "/fsConfig/filter/default.ini"));
    // A null result tells the benchmarks to report an error and skip instead of timing an empty
    // filter.
    if (!file.load())
        return nullptr;
    std::unique_ptr<CFSFilter> filter(file.getFilter());
    filter->setSpaceID(1);
    filter->setSpacePath(root);
    return filter;
}

void BM_Filter_DefaultExcludes(benchmark::State &state)
{
    QVLogGate::setLevel(2);
    const CTree &paths = tree();
    const std::unique_ptr<CFSFilter> filter = spaceFilter(paths.root);
    if (!filter) {
        state.SkipWithError("no default filter file");
        return;
    }
    int excluded = 0;
    for (auto _ : state) {
        // Reset for each pass, so the counter reports the paths excluded in one pass, not the sum
        // over all passes.
        excluded = 0;
        for (const CItem &item : paths.items) {
            CFSFilterTypes::_FSFilterType_ type = CFSFilterTypes::TypeNone;
            excluded += filter->filter(
                CFSFilterTypes::ModuleScanner, paths.root, item.parent, item.name, item.isDirectory, type);
        }
        benchmark::DoNotOptimize(excluded);
    }
    state.SetItemsProcessed(state.iterations() * paths.items.size());
    state.counters["excluded"] = excluded;
    // Rate plus invert turns the count into seconds per path: 100,000 paths in 50 ms show as 500n.
    // The other two benchmarks use the same counter, so the three figures compare directly.
    state.counters["time_per_path"] = benchmark::Counter(double(state.iterations() * paths.items.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}
// One iteration is a pass over the whole tree, hence milliseconds. Real time is used, and passes
// repeat for at least two seconds.
BENCHMARK(BM_Filter_DefaultExcludes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The exclude lists alone, without the platform name check.
void BM_Filter_ListsOnly(benchmark::State &state)
{
    const CTree &paths = tree();
    const std::unique_ptr<CFSFilter> platform = spaceFilter(paths.root);
    if (!platform) {
        state.SkipWithError("no default filter file");
        return;
    }
    // The copy is a CFSFilter whatever derived type the pointer refers to, so filter() below runs
    // the base class version.
    CFSFilter filter(*platform);
    for (auto _ : state) {
        int excluded = 0;
        for (const CItem &item : paths.items) {
            CFSFilterTypes::_FSFilterType_ type = CFSFilterTypes::TypeNone;
            excluded += filter.filter(
                CFSFilterTypes::ModuleScanner, paths.root, item.parent, item.name, item.isDirectory, type);
        }
        benchmark::DoNotOptimize(excluded);
    }
    state.SetItemsProcessed(state.iterations() * paths.items.size());
    state.counters["time_per_path"] = benchmark::Counter(double(state.iterations() * paths.items.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_Filter_ListsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Lstat(benchmark::State &state)
{
    const CTree &paths = tree();
    for (auto _ : state) {
        int found = 0;
        for (const CItem &item : paths.items) {
            struct stat st;
            // The comparison binds tighter than +=, so each successful call adds 1.
            found += ::lstat(item.native.constData(), &st) == 0;
        }
        // A missing path would fail quickly and distort the time, so any shortfall is reported as
        // an error.
        if (found != paths.items.size())
            state.SkipWithError("lstat failed");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * paths.items.size());
    state.counters["time_per_path"] = benchmark::Counter(double(state.iterations() * paths.items.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_Lstat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
