// The filter manager: the default filter, per-space filters, the relay of the filters' reports
// from worker threads, and the process-wide manager reading the shipped filter file.
#include "FilterTestHelpers.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "fsFilter/CFSFilterConfig.h"
#include "fsFilter/CFSPlatformFilter.h"
#include "fsFilter/CFileSystemFilter.h"
#include "threading/LogMessageTemplate.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace FilterTest;

class TestFileSystemFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutDefaultFile();
    void defaultFileRead();
    void unknownSpaceGetsSharedDefault();
    void defaultFilterKeepsNoSpace();
    void loadingTwiceRefreshesInPlace();
    void addSpaceFilter();
    void removedFilterStaysUsable();
    void relayFromWorkerThread();
    void concurrentLookupsAndLoads();
    void processWideManager();

private:
    QString missingFile() const { return m_Dir->filePath(QStringLiteral("missing.ini")); }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TestFileSystemFilter::initTestCase()
{
    QVLogGate::setLevel(4);
    m_Dir.reset(new TestSupport::TempDir);
    // The global data keeps its user folder in a home of its own.
    const QString home = m_Dir->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", m_Dir->filePath(QStringLiteral("run")).toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
}

void TestFileSystemFilter::withoutDefaultFile()
{
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("Error loading file system filter file")));
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("failed to load default filter file \\.\\.\\.")));
    CFileSystemFilter manager(missingFile());

    QVERIFY(manager.loadSpaceFilter(7, QStringLiteral("/home/u/Space")));
    CFSFilter *filter = manager.getSpaceFilter(7);
    QVERIFY(filter);
    QVERIFY(filter != manager.getDefaultFilter());
    QVERIFY(dynamic_cast<CFSPlatformFilter *>(filter));
    QCOMPARE(filter->getSpaceID(), 7u);
    QCOMPARE(filter->getSpacePath(), QStringLiteral("/home/u/Space"));
    CFSFilter builtIn;
    builtIn.setSpaceID(7);
    builtIn.setSpacePath(QStringLiteral("/home/u/Space"));
    QCOMPARE(describeFilter(*filter), describeFilter(builtIn));
}

void TestFileSystemFilter::defaultFileRead()
{
    const QString name = m_Dir->filePath(QStringLiteral("default.ini"));
    QVERIFY(TestSupport::writeFile(name,
        "[options]\nsynchronizer=2\n[files]\nexcludes\\size=1\n"
        "excludes\\1\\file=private.key\nexcludes\\1\\modules=8\n"
        "excludes\\1\\type=6\n"));
    CFileSystemFilter manager(name);
    QVERIFY(manager.loadDefaultFilter());
    QVERIFY(manager.loadSpaceFilter(2, QStringLiteral("/s")));
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
    QVERIFY(manager.getSpaceFilter(2)->filter(T::ModuleSynchronizer, QStringLiteral("/s"),
        QStringLiteral("/s/a"), QStringLiteral("PRIVATE.KEY"), type));
    QCOMPARE(type, T::TypeUserDefined);
    // The default filter belongs to no space.
    QCOMPARE(manager.getDefaultFilter()->getSpaceID(), 0u);
}

void TestFileSystemFilter::unknownSpaceGetsSharedDefault()
{
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("Error loading file system filter file")));
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression(QStringLiteral("failed to load default filter file")));
    CFileSystemFilter manager(missingFile());
    LogCapture capture;
    CFSFilter *first = manager.getSpaceFilter(99);
    CFSFilter *second = manager.getSpaceFilter(99);
    QCOMPARE(first, manager.getDefaultFilter());
    QCOMPARE(second, first);
    QCOMPARE(capture.count(QtWarningMsg, QStringLiteral("no space filter found for spaceID 99")), 2);
    QCOMPARE(capture.count(QtWarningMsg, QStringLiteral("using default filter ...")), 2);
}

void TestFileSystemFilter::defaultFilterKeepsNoSpace()
{
    // The space observer moving the root of a space without a filter of its own must not give
    // the shared default filter that space.
    CFileSystemFilter manager(missingFile());
    manager.loadSpaceFilter(1, QStringLiteral("/one"));
    CFSFilter *fallback = manager.getSpaceFilter(5);
    fallback->setSpacePath(QStringLiteral("/five"));
    fallback->setSpaceID(5);
    QCOMPARE(manager.getDefaultFilter()->getSpacePath(), QString());
    QCOMPARE(manager.getDefaultFilter()->getSpaceID(), 0u);
    // Copies made from it afterwards are not affected either.
    QVERIFY(manager.loadSpaceFilter(6, QStringLiteral("/six")));
    QCOMPARE(manager.getSpaceFilter(6)->getSpacePath(), QStringLiteral("/six"));
    QCOMPARE(manager.getSpaceFilter(1)->getSpacePath(), QStringLiteral("/one"));

    // The manager's own way to move a root: a space without a filter gets one.
    QVERIFY(manager.setSpaceRootPath(5, QStringLiteral("/five")));
    QVERIFY(manager.getSpaceFilter(5) != manager.getDefaultFilter());
    QCOMPARE(manager.getSpaceFilter(5)->getSpacePath(), QStringLiteral("/five"));
    QCOMPARE(manager.getSpaceFilter(5)->getSpaceID(), 5u);
    CFSFilter *one = manager.getSpaceFilter(1);
    QVERIFY(manager.setSpaceRootPath(1, QStringLiteral("/uno")));
    QCOMPARE(manager.getSpaceFilter(1), one);
    QCOMPARE(one->getSpacePath(), QStringLiteral("/uno"));
}

void TestFileSystemFilter::loadingTwiceRefreshesInPlace()
{
    CFileSystemFilter manager(missingFile());
    QVERIFY(manager.loadSpaceFilter(3, QStringLiteral("/first")));
    CFSFilter *held = manager.getSpaceFilter(3);
    held->addFilesFilter(T::ModuleWatcher, T::TypeUserDefined, QStringLiteral("gone.soon"));

    LogCapture capture;
    QVERIFY(manager.loadSpaceFilter(3, QStringLiteral("/second")));
    QCOMPARE(manager.getSpaceFilter(3), held);
    QCOMPARE(held->getSpacePath(), QStringLiteral("/second"));
    QCOMPARE(held->getSpaceID(), 3u);
    // Refreshed from the default filter: what was added to the space's filter is gone.
    QVERIFY(!texts(held->getExcludeFiles(T::ModuleWatcher)).contains(QStringLiteral("gone.soon")));
    QCOMPARE(capture.count(QtDebugMsg, QStringLiteral("replacing filter for spaceID 3")), 1);
}

void TestFileSystemFilter::addSpaceFilter()
{
    CFileSystemFilter manager(missingFile());
    QVERIFY(!manager.addSpaceFilter(4, nullptr));
    QCOMPARE(manager.getSpaceFilter(4), manager.getDefaultFilter());

    CFSPlatformFilter *given = new CFSPlatformFilter;
    given->setSpaceID(4);
    QVERIFY(manager.addSpaceFilter(4, given));
    QCOMPARE(manager.getSpaceFilter(4), static_cast<CFSFilter *>(given));

    // A second one is copied into the stored one and stays the caller's.
    CFSFilter other(CFSFilterTypes::FilterNone, CFSFilterTypes::ContentEmpty);
    other.setSpaceID(4);
    QVERIFY(manager.addSpaceFilter(4, &other));
    QCOMPARE(manager.getSpaceFilter(4), static_cast<CFSFilter *>(given));
    QVERIFY(given->getExcludeFiles().isEmpty());
    // Adding the stored filter again changes nothing.
    QVERIFY(manager.addSpaceFilter(4, given));

    // A plain filter is used without wiring.
    QVERIFY(manager.addSpaceFilter(8, new CFSFilter));
    QVERIFY(manager.getSpaceFilter(8)->getExcludeFiles().size() > 0);
}

void TestFileSystemFilter::removedFilterStaysUsable()
{
    CFileSystemFilter manager(missingFile());
    QVERIFY(!manager.removeSpaceFilter(11));
    QVERIFY(manager.loadSpaceFilter(11, QStringLiteral("/eleven")));
    CFSFilter *held = manager.getSpaceFilter(11);
    QSignalSpy relayed(&manager, &CFileSystemFilter::pathFiltered);

    QVERIFY(manager.removeSpaceFilter(11));
    QCOMPARE(manager.getSpaceFilter(11), manager.getDefaultFilter());
    QVERIFY(!manager.removeSpaceFilter(11));

    // A worker still holding it goes on filtering (under the sanitizers this would be a use after
    // free if it had been deleted); its reports no longer reach the manager.
    CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
    QVERIFY(held->filter(T::ModuleWatcher, QStringLiteral("/eleven"), QStringLiteral("/eleven/a"),
        QStringLiteral(".DS_Store"), type));
    QCOMPARE(type, T::TypeMacSystem);
    QCoreApplication::processEvents();
    QCOMPARE(relayed.count(), 0);
    QCOMPARE(held->getSpacePath(), QStringLiteral("/eleven"));
}

void TestFileSystemFilter::relayFromWorkerThread()
{
    CFileSystemFilter manager(missingFile());
    const QString root = QStringLiteral("/home/u/Space");
    QVERIFY(manager.loadSpaceFilter(3, root));
    CFSFilter *filter = manager.getSpaceFilter(3);
    QSignalSpy filtered(&manager, &CFileSystemFilter::pathFiltered);
    QSignalSpy invalid(&manager, &CFileSystemFilter::pathInvalid);
    QThread *receivedIn = nullptr;
    connect(&manager, &CFileSystemFilter::pathFiltered, this, [&] { receivedIn = QThread::currentThread(); });

    QThread *worker = QThread::create([&] {
        CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
        filter->filter(
            T::ModuleWatcher, root, root + QStringLiteral("/docs"), QStringLiteral(".DS_Store"), type);
        filter->filter(T::ModuleScanner, root, root + QStringLiteral("/docs"), QStringLiteral("a:b"), type);
        // Silent exclusions and ordinary files report nothing.
        filter->filter(T::ModuleScanner, root, root + QStringLiteral("/.quorvex"), QStringLiteral("x"), type);
        filter->filter(T::ModuleScanner, root, root + QStringLiteral("/docs"), QStringLiteral("a.txt"), type);
    });
    worker->start();
    QVERIFY(worker->wait(30000));
    delete worker;

    QTRY_COMPARE(filtered.count(), 1);
    QTRY_COMPARE(invalid.count(), 1);
    QCOMPARE(
        filtered.at(0), QList<QVariant>({3u, QStringLiteral("/docs/"), QStringLiteral(".DS_Store"), 2u}));
    QCOMPARE(invalid.at(0), QList<QVariant>({3u, QStringLiteral("/docs/"), QStringLiteral("a:b")}));
    QCOMPARE(receivedIn, QThread::currentThread());
    QCoreApplication::processEvents();
    QCOMPARE(filtered.count(), 1);
}

void TestFileSystemFilter::concurrentLookupsAndLoads()
{
    // Workers look up and use space filters while the GUI side loads spaces again and again.
    CFileSystemFilter manager(missingFile());
    for (quint32 space = 1; space <= 4; ++space)
        QVERIFY(manager.loadSpaceFilter(space, QStringLiteral("/s%1").arg(space)));
    QAtomicInt stop(0);
    QAtomicInt failures(0);
    QList<QThread *> workers;
    for (int w = 0; w < 3; ++w) {
        workers << QThread::create([&, w] {
            int i = 0;
            while (!stop.loadRelaxed() || i < 100) {
                const quint32 space = quint32(1 + (i + w) % 4);
                CFSFilter *filter = manager.getSpaceFilter(space);
                CFSFilterTypes::_FSFilterType_ type = T::TypeNone;
                if (!filter->filter(
                        T::ModuleScanner, QStringLiteral("/x/.quorvex/"), QStringLiteral("y"), type)
                    || type != T::TypeInternal)
                    failures.ref();
                ++i;
            }
        });
    }
    for (QThread *t : workers)
        t->start();
    for (int i = 0; i < 200; ++i)
        manager.loadSpaceFilter(quint32(1 + i % 4), QStringLiteral("/moved%1").arg(i));
    stop.storeRelaxed(1);
    for (QThread *t : workers) {
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(failures.loadRelaxed(), 0);
}

void TestFileSystemFilter::processWideManager()
{
    // Started from elsewhere, the program reads its filter file from its resources folder,
    // never from the current working folder.
    const QString elsewhere = m_Dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/fsConfig/filter")));
    QVERIFY(TestSupport::writeFile(
        elsewhere + QStringLiteral("/fsConfig/filter/default.ini"), "[options]\nruleEngine=2\n"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere));

    const QString expected
        = QV2GlobalData()->workingDirectory() + QStringLiteral("fsConfig/filter/default.ini");
    QCOMPARE(CSingleton<CFSFilterConfig>::instance()->getDefaultFilterFile(true), expected);
    QVERIFY(QFileInfo::exists(expected));

    CFileSystemFilter *manager = CSingleton<CFileSystemFilter>::instance();
    QCOMPARE(CSingleton<CFileSystemFilter>::instance(), manager);
    CFSFilter *defaultFilter = manager->getDefaultFilter();
    QVERIFY(
        texts(defaultFilter->getExcludeNamePrefixes(T::ModuleWatcher)).contains(QStringLiteral(".Trash-")));
    QCOMPARE(quint32(defaultFilter->getFilterOptions(T::ModuleRuleEngine)), 0u);
    QVERIFY(QDir::setCurrent(before));
}

QTEST_GUILESS_MAIN(TestFileSystemFilter)
#include "tst_filesystemfilter.moc"
