// The directory iterator on real folders: recursive and flat walks, sizes,
// no "." or ".." under any filter, the file-system filter, aborts.
#include "IniFile/CDirIterator.h"
#include "TestSupport.h"
#include "fsFilter/CFSFilter.h"

#include <QtTest>

#include <memory>

// Needed for these two types to travel through QVariant, which is how QtTest stores the columns of
// a data table.
Q_DECLARE_METATYPE(QDir::Filters)
Q_DECLARE_METATYPE(QDirIterator::IteratorFlags)

namespace {

// Sorted because a directory walk has no fixed order. Duplicates are kept, so an entry reported
// twice makes a comparison fail.
QStringList relative(const QString &root, const QList<QFileInfo> &infos)
{
    QStringList names;
    for (const QFileInfo &info : infos)
        names << QDir(root).relativeFilePath(info.filePath());
    names.sort();
    return names;
}

// Records every entry it is asked about, then decides as the real filter does.
class CRecordingFilter : public CFSFilter
{
public:
    // Starts with no exclude of its own; filterConsulted() adds one. The using line below keeps
    // other overloads of filter() reachable, which the override would otherwise hide.
    CRecordingFilter()
        : CFSFilter(CFSFilterTypes::FilterDirectories, CFSFilterTypes::ContentEmpty)
    {
    }
    using CFSFilter::filter;
    // Notes the entry relative to spacePath, then returns the base class's decision unchanged. For
    // path "<root>/a" and name "b" it notes "a/b".
    bool filter(const TModule &module, const QString &spacePath, const QString &path, const QString &name,
        bool isDirectory, TType &type) override
    {
        m_Asked << QDir(spacePath).relativeFilePath(path + QLatin1Char('/') + name);
        m_Modules << module;
        return CFSFilter::filter(module, spacePath, path, name, isDirectory, type);
    }
    // In the order of the walk, hence sorted before it is compared.
    QStringList m_Asked;
    // One entry per call, in step with m_Asked.
    QList<TModule> m_Modules;
};

} // namespace

class TestDirIterator : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void walks_data();
    void walks();
    void neverDotEntries_data();
    void neverDotEntries();
    void sizeAddsToGivenValue();
    void nameFilters();
    void filterConsulted();
    void abortedBeforeWalk();
    void emptyAndMissingRoots();
    void dirConstructorMakesAbsolutePath();

private:
    // One level below the temporary folder, so that folders made beside it, such as "empty", stay
    // out of the walked tree.
    QString root() const { return m_Dir->filePath(QStringLiteral("root")); }
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

// Builds a new tree for each function and data row: a/b with 5 bytes and c with 3. The sizes 8 and
// 108 expected below come from these two files.
void TestDirIterator::init()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(TestSupport::writeFile(root() + QStringLiteral("/a/b"), QByteArray("12345")));
    QVERIFY(TestSupport::writeFile(root() + QStringLiteral("/c"), QByteArray("123")));
}

// The recursive walk finds 5 + 3 = 8 bytes. The flat one still lists folder a but not what is in
// it, which leaves the 3 bytes of c.
void TestDirIterator::walks_data()
{
    QTest::addColumn<QDirIterator::IteratorFlags>("flags");
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<qint64>("size");
    QTest::newRow("recursive") << QDirIterator::IteratorFlags(QDirIterator::Subdirectories)
                               << QStringList({"a"}) << QStringList({"a/b", "c"}) << qint64(8);
    QTest::newRow("flat") << QDirIterator::IteratorFlags(QDirIterator::NoIteratorFlags) << QStringList({"a"})
                          << QStringList({"c"}) << qint64(3);
}

void TestDirIterator::walks()
{
    QFETCH(QDirIterator::IteratorFlags, flags);
    QFETCH(QStringList, dirs);
    QFETCH(QStringList, files);
    QFETCH(qint64, size);
    CDirIterator iterator(root(), QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, flags, nullptr, QString(),
        CFSFilterTypes::ModuleScanner);
    QList<QFileInfo> foundDirs;
    QList<QFileInfo> foundFiles;
    qint64 total = 0;
    QVERIFY(iterator.dirIterate(foundDirs, foundFiles, total, true, true));
    QCOMPARE(relative(root(), foundDirs), dirs);
    QCOMPARE(relative(root(), foundFiles), files);
    QCOMPARE(total, size);
    // A second walk starts from scratch.
    QVERIFY(iterator.dirIterate(foundDirs, foundFiles, false, false));
    // The lists still held the first walk's entries when passed in again; without being emptied
    // they would now show each file twice.
    QCOMPARE(relative(root(), foundFiles), files);
}

// The rows leave out QDir::NoDotAndDotDot on purpose, since a plain QDirIterator would then return
// the dot entries.
void TestDirIterator::neverDotEntries_data()
{
    QTest::addColumn<QDir::Filters>("filters");
    QTest::newRow("no filter") << QDir::Filters(QDir::NoFilter);
    QTest::newRow("dirs and files") << QDir::Filters(QDir::Dirs | QDir::Files);
    QTest::newRow("all entries, hidden, system")
        << QDir::Filters(QDir::AllEntries | QDir::Hidden | QDir::System);
    QTest::newRow("dirs only") << QDir::Filters(QDir::Dirs);
}

void TestDirIterator::neverDotEntries()
{
    QFETCH(QDir::Filters, filters);
    QVERIFY(TestSupport::writeFile(root() + QStringLiteral("/.hidden/x"), QByteArray("x")));
    for (const QDirIterator::IteratorFlags flags :
        {QDirIterator::IteratorFlags(QDirIterator::Subdirectories), QDirIterator::IteratorFlags()}) {
        std::unique_ptr<CDirIterator> iterator;
        // This row uses the constructor that takes no filters; the other rows pass theirs.
        if (filters == QDir::NoFilter)
            iterator.reset(
                new CDirIterator(root(), flags, nullptr, QString(), CFSFilterTypes::ModuleScanner));
        else
            iterator.reset(
                new CDirIterator(root(), filters, flags, nullptr, QString(), CFSFilterTypes::ModuleScanner));
        QList<QFileInfo> dirs;
        QList<QFileInfo> files;
        QVERIFY(iterator->dirIterate(dirs, files, false, true));
        // Keeps the loop below from passing without having looked at anything; folder a is found
        // under each of the filters.
        QVERIFY(!dirs.isEmpty());
        for (const QFileInfo &info : dirs + files) {
            QVERIFY2(info.fileName() != QLatin1String(".") && info.fileName() != QLatin1String(".."),
                qPrintable(info.filePath()));
        }
    }
}

// Unlike the two lists, the size is not reset: 100 + 8 = 108. Callers can sum up several walks
// this way, and must set it to 0 for a fresh total.
void TestDirIterator::sizeAddsToGivenValue()
{
    CDirIterator iterator(root(), QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories, nullptr, QString(), CFSFilterTypes::ModuleScanner);
    QList<QFileInfo> dirs;
    QList<QFileInfo> files;
    qint64 total = 100;
    QVERIFY(iterator.dirIterate(dirs, files, total, false, false));
    QCOMPARE(total, qint64(108));
}

// Folder a does not match *.txt, yet the file in it is found: the name filter chooses what is
// reported, not where the walk descends.
void TestDirIterator::nameFilters()
{
    QVERIFY(TestSupport::writeFile(root() + QStringLiteral("/a/keep.txt"), QByteArray("t")));
    CDirIterator iterator(root(), QStringList({QStringLiteral("*.txt")}), QDir::Files | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories, nullptr, QString(), CFSFilterTypes::ModuleScanner);
    QList<QFileInfo> dirs;
    QList<QFileInfo> files;
    QVERIFY(iterator.dirIterate(dirs, files, false, false));
    QCOMPARE(relative(root(), files), QStringList({QStringLiteral("a/keep.txt")}));
    QCOMPARE(iterator.nameFilters(), QStringList({QStringLiteral("*.txt")}));
}

// The rule "tmp/" hits a folder of that name at any depth, here tmp and a/tmp. Neither the folders
// nor their files are reported, and the size stays at 8 rather than 8 + 5 + 4 = 17.
void TestDirIterator::filterConsulted()
{
    QVERIFY(TestSupport::writeFile(root() + QStringLiteral("/tmp/inner.txt"), QByteArray("inner")));
    QVERIFY(TestSupport::writeFile(root() + QStringLiteral("/a/tmp/deep.txt"), QByteArray("deep")));
    // Declared before the iterators that get its address, so it outlives them.
    CRecordingFilter filter;
    QVERIFY(filter.addDirectoriesFilter(
        CFSFilterTypes::ModuleScanner, CFSFilterTypes::TypeUserDefined, QStringLiteral("tmp/")));
    CDirIterator iterator(root(), QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories, &filter, QString(), CFSFilterTypes::ModuleScanner);
    QList<QFileInfo> dirs;
    QList<QFileInfo> files;
    qint64 total = 0;
    QVERIFY(iterator.dirIterate(dirs, files, total, false, false));
    QCOMPARE(relative(root(), dirs), QStringList({QStringLiteral("a")}));
    QCOMPARE(relative(root(), files), QStringList({QStringLiteral("a/b"), QStringLiteral("c")}));
    QCOMPARE(total, qint64(8));
    // Excluded folders are still walked: what lies in them is asked about.
    filter.m_Asked.sort();
    // Comparing the full list also shows that each entry was asked about exactly once.
    QCOMPARE(filter.m_Asked,
        QStringList({QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/tmp"),
            QStringLiteral("a/tmp/deep.txt"), QStringLiteral("c"), QStringLiteral("tmp"),
            QStringLiteral("tmp/inner.txt")}));
    for (const auto module : filter.m_Modules)
        QCOMPARE(module, CFSFilterTypes::ModuleScanner);

    // Another module's view is not affected by the scanner's exclude.
    CDirIterator other(root(), QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories,
        &filter, QString(), CFSFilterTypes::ModuleArchiver);
    // The same filter object serves both iterators; the rule was added for ModuleScanner, so a
    // walk as ModuleArchiver reports both tmp folders.
    QVERIFY(other.dirIterate(dirs, files, false, false));
    QCOMPARE(relative(root(), dirs),
        QStringList({QStringLiteral("a"), QStringLiteral("a/tmp"), QStringLiteral("tmp")}));
}

void TestDirIterator::abortedBeforeWalk()
{
    CDirIterator iterator(root(), QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories, nullptr, QString(), CFSFilterTypes::ModuleScanner);
    iterator.setAborted(true);
    QList<QFileInfo> dirs;
    QList<QFileInfo> files;
    // Put in beforehand to show that an aborted walk also empties the lists instead of leaving old
    // entries to the caller.
    files << QFileInfo(root());
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral("scanning aborted true false false$")));
    QVERIFY(!iterator.dirIterate(dirs, files, false, false));
    QVERIFY(dirs.isEmpty());
    QVERIFY(files.isEmpty());
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("scanning aborted true true false$")));
    // The abort flag outlasts a walk: this second call fails too, and the iterator works again
    // only after setAborted(false).
    QVERIFY(!iterator.dirIterate(dirs, files, false, true));
    iterator.setAborted(false);
    QVERIFY(iterator.dirIterate(dirs, files, false, true));
}

// A missing root behaves like an empty one: dirIterate() returns true with empty lists and size 0,
// so success does not tell the caller that the folder exists. The message is demanded anew for
// each of the two paths.
void TestDirIterator::emptyAndMissingRoots()
{
    QVERIFY(QDir().mkpath(m_Dir->filePath(QStringLiteral("empty"))));
    for (const QString &path :
        {m_Dir->filePath(QStringLiteral("empty")), m_Dir->filePath(QStringLiteral("missing"))}) {
        CDirIterator iterator(path, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories, nullptr, QString(), CFSFilterTypes::ModuleScanner);
        QList<QFileInfo> dirs;
        QList<QFileInfo> files;
        qint64 total = 0;
        QTest::ignoreMessage(QtDebugMsg,
            QRegularExpression(QStringLiteral("scanning complete. dirs 0 files 0 complete file size 0")));
        QVERIFY(iterator.dirIterate(dirs, files, total, false, true));
        QVERIFY(dirs.isEmpty());
        QVERIFY(files.isEmpty());
    }
}

// Builds the iterator from a relative QDir while the temporary folder is current, then changes
// back before walking. A path resolved as late as the walk would miss the tree.
void TestDirIterator::dirConstructorMakesAbsolutePath()
{
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_Dir->path()));
    QDir relativeDir(QStringLiteral("root"));
    relativeDir.setFilter(QDir::Files | QDir::NoDotAndDotDot);
    CDirIterator iterator(
        relativeDir, QDirIterator::Subdirectories, nullptr, QString(), CFSFilterTypes::ModuleScanner);
    // Restored ahead of the comparisons, because a failed one returns at once and would leave the
    // following functions in the wrong folder.
    QVERIFY(QDir::setCurrent(previous));
    const QString expected = QDir(m_Dir->path()).absoluteFilePath(QStringLiteral("root")) + QLatin1Char('/');
    // The stored path is absolute and ends in a slash. As an empty string was passed to the
    // constructor, filterRoot() names the same folder.
    QCOMPARE(iterator.path(), expected);
    QCOMPARE(iterator.filterRoot(), expected);
    QCOMPARE(iterator.filters(), QDir::Filters(QDir::Files | QDir::NoDotAndDotDot));
    QList<QFileInfo> dirs;
    QList<QFileInfo> files;
    QVERIFY(iterator.dirIterate(dirs, files, false, false));
    QCOMPARE(relative(expected, files), QStringList({QStringLiteral("a/b"), QStringLiteral("c")}));
}

QTEST_GUILESS_MAIN(TestDirIterator)
#include "tst_diriterator.moc"
