// The register of observed space roots: adding and removing spaces, the look-ups, the test of a
// root that has gone, and relocating a space whose root has moved (checked against the other
// roots, recorded in the database and the filter, and announced).
#include "DBAPITestSupport.h"
#include "QV2Interfaces/ISpaceObserverNotificationConsumer.h"
#include "TestSupport.h"
#include "dbapi/CDBAPI.h"
#include "fsFilter/CFSFilter.h"
#include "fsFilter/CFileSystemFilter.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CFSSpaceObserver.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Writes each notification down as one line of text, in order of arrival. Comparing the list then
// checks the kind, the arguments, the order and the number of notifications at once.
class CRootConsumer : public QObject, public ISpaceObserverNotificationConsumer
{
    Q_OBJECT

public:
    QStringList heard;
    QObject *getISpaceObserverNotificationConsumer() const override
    {
        // The interface asks for a non-const QObject from a const method, hence the cast.
        return const_cast<CRootConsumer *>(this);
    }

public slots:
    void onSpaceRootPathChanged(quint32 spaceID, const QString &newRoot, const QString &oldRoot) override
    {
        // The two paths go in through one arg() call, which replaces %2 and %3 in a single pass; a
        // percent sign inside the first path cannot be taken for a placeholder.
        heard << QStringLiteral("changed %1 %2 %3").arg(spaceID).arg(newRoot, oldRoot);
    }
    void onSpaceRootPathLost(quint32 spaceID, const QString &root) override
    {
        heard << QStringLiteral("lost %1 %2").arg(spaceID).arg(root);
    }
    void onInvalidSpaceRootPath(quint32 spaceID, const QString &root) override
    {
        heard << QStringLiteral("invalid %1 %2").arg(spaceID).arg(root);
    }
};

} // namespace

// Except for refreshWithoutPlatformSearch(), which uses the program's instance, each test builds
// its own observer from a search function and a database name. A null function means that no moved
// root can be found. The fixture, the test folder and the CFileSystemFilter singleton are shared,
// so tests use folder names of their own and remove the filters they load.
class TstSpaceObserver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void addAndRemove();
    void rootExists_data();
    void rootExists();
    void refreshWithoutPlatformSearch();
    void refreshRelocates_data();
    void refreshRelocates();
    void refreshRefusesOverlap_data();
    void refreshRefusesOverlap();
    void refreshKeepsAllWhenNotRecorded();
    void consumers();
    void manyThreads();
    void aRootAwayIsToldOncePerSpell();

private:
    // A folder under the test folder; with the space's hidden folder when `space` is true.
    QString folder(const QString &name, bool space = true) const;
    std::unique_ptr<CFSSpaceObserver> observerFinding(const QString &root);

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
};

// Always returns the path with a trailing slash, the form in which roots are registered and
// compared here. Calling it again for an existing folder changes nothing, so data rows can reuse
// names.
QString TstSpaceObserver::folder(const QString &name, bool space) const
{
    const QString path = m_Dir->filePath(name) + QLatin1Char('/');
    QDir().mkpath(path);
    if (space)
        QDir().mkpath(path + QLatin1String(CSpacePathGuard::C_SPACE_MARKER_FOLDER));
    return path;
}

// Stands in for the platform's search: whatever space is asked for, the observer is told that it
// now lies at `root`, and an empty root means not found. The database name lets the observer
// record a new root when the caller passes no database object.
std::unique_ptr<CFSSpaceObserver> TstSpaceObserver::observerFinding(const QString &root)
{
    return std::make_unique<CFSSpaceObserver>(
        [root](quint32, QString &found) {
            if (root.isEmpty())
                return false;
            found = root;
            return true;
        },
        m_Fixture->dataBaseName());
}

void TstSpaceObserver::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    m_Fixture = std::make_unique<DBAPITest::CFixture>("spaceobserver");
    QVERIFY(m_Fixture->isValid());
}

void TstSpaceObserver::init()
{
    // Clears the fixture only. Folders of earlier tests and data rows stay on disk.
    QVERIFY(m_Fixture->clear());
}

void TstSpaceObserver::cleanupTestCase()
{
    m_Fixture.reset();
}

void TstSpaceObserver::addAndRemove()
{
    CFSSpaceObserver observer(nullptr, QString());
    const QString a = folder("add-a");
    const QString b = folder("add-b");
    const QString inner = folder("add-a/inner");
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);

    // A start value that is no path shows that a failed look-up leaves the caller's string
    // untouched.
    QString out = QStringLiteral("kept");
    QVERIFY(!observer.getSpaceRootPathByID(1, out));
    QCOMPARE(out, QStringLiteral("kept"));
    QVERIFY(log.contains(QStringLiteral("unknown space")));

    QVERIFY(observer.addSpace(1, a));
    // Observed already: the first root stays.
    log.clear();
    // True although b is ignored: the space is observed, only not there. The look-up below proves
    // that a stayed.
    QVERIFY(observer.addSpace(1, b));
    QVERIFY(log.contains(QStringLiteral("already observed ...")) && log.contains(a));
    QVERIFY(observer.getSpaceRootPathByID(1, out));
    QCOMPARE(out, a);
    // Another space on an observed root is not observed.
    QVERIFY(observer.addSpace(2, a));
    // addSpace() returned true all the same, so its result alone does not tell whether the space
    // is observed; isObserved() does.
    QVERIFY(!observer.isObserved(2));
    // A missing folder, a file and no path at all cannot be observed.
    log.clear();
    QVERIFY(!observer.addSpace(3, m_Dir->filePath("missing/")));
    QVERIFY(log.contains(QStringLiteral("space root path does not exist")));
    QFile file(m_Dir->filePath("a-file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!observer.addSpace(3, file.fileName()));
    QVERIFY(!observer.addSpace(3, QString()));
    QVERIFY(!observer.isObserved(3));
    // A root inside another observed root is taken as it is.
    QVERIFY(observer.addSpace(4, inner));
    // Adding accepts a nested root, unlike relocating, which refuses one in
    // refreshRefusesOverlap().
    QCOMPARE(observer.observedPath(4), inner);

    log.clear();
    // Space 2 was never entered, because its root belonged to space 1. Removing it fails without a
    // word in the log.
    QVERIFY(!observer.removeSpace(2));
    QVERIFY(log.lines().isEmpty());
    QVERIFY(observer.removeSpace(1));
    QVERIFY(!observer.isObserved(1));
    QVERIFY(!observer.removeSpace(1));
    // Its root is free again.
    QVERIFY(observer.addSpace(2, a));
    QCOMPARE(observer.observedPath(2), a);
}

void TstSpaceObserver::rootExists_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("exists");
    QTest::newRow("available") << "none" << true;
    QTest::newRow("folder removed") << "remove" << false;
    QTest::newRow("folder moved away") << "move" << false;
    QTest::newRow("hidden folder gone (empty mount point)") << "unmark" << false;
    QTest::newRow("file in the folder's place") << "file" << false;
}

void TstSpaceObserver::rootExists()
{
    QFETCH(QString, change);
    QFETCH(bool, exists);
    CFSSpaceObserver observer(nullptr, QString());
    const QString root = folder("exists-" + change);
    QVERIFY(observer.addSpace(7, root));
    // For "file" the folder has to go first, since the file created below takes its name.
    if (change == "remove" || change == "file") {
        QVERIFY(QDir(root).removeRecursively());
    } else if (change == "move") {
        QVERIFY(QDir().rename(root, m_Dir->filePath("moved-" + change)));
    } else if (change == "unmark") {
        QVERIFY(QDir(root + QLatin1String(CSpacePathGuard::C_SPACE_MARKER_FOLDER)).removeRecursively());
    }
    if (change == "file") {
        // cleanPath() drops the trailing slash; with it the name could not be opened as a file.
        QFile file(QDir::cleanPath(root));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TestSupport::LogCapture log;
    // The suffix picks the overload that takes an ID; the next line asks the one that takes a
    // path. Both must agree.
    QCOMPARE(observer.spaceRootPathExists(7u), exists);
    QCOMPARE(observer.spaceRootPathExists(root), exists);
    // Checks both directions: the line appears when the root is gone and stays out when it is
    // available.
    QCOMPARE(log.contains(QStringLiteral("space root path does not exist")), !exists);
    if (!exists)
        QVERIFY(log.contains(root));
    // The entry stays whatever became of its folder.
    QCOMPARE(observer.observedPath(7), root);

    log.clear();
    QVERIFY(!observer.spaceRootPathExists(8u));
    QVERIFY(!observer.spaceRootPathExists(m_Dir->filePath("other/")));
    // One line for the unknown ID and one for the unknown path: the first does not silence the
    // second.
    QCOMPARE(log.lines().filter(QStringLiteral("unknown space")).size(), 2);
}

void TstSpaceObserver::refreshWithoutPlatformSearch()
{
    // The program's own observer: this platform offers no way to follow a moved root.
    CFSSpaceObserver *observer = CFSSpaceObserver::instance();
    const QString root = folder("platform");
    QVERIFY(observer->addSpace(21, root));
    QSignalSpy changed(observer, &CFSSpaceObserver::spaceRootPathChanged);
    QSignalSpy invalid(observer, &CFSSpaceObserver::invalidSpaceRootPath);
    TestSupport::LogCapture log;
    QString found;
    QVERIFY(!observer->refreshSpaceRootPath(21u, found, &m_Fixture->api()));
    QVERIFY(log.contains(QStringLiteral("SpaceRootPath could not be retrieved for space")));
    // The same refusal when the space is named by its root and no database object is given.
    QVERIFY(!observer->refreshSpaceRootPath(root, found, nullptr));
    log.clear();
    QVERIFY(!observer->refreshSpaceRootPath(22u, found, nullptr));
    QVERIFY(!observer->refreshSpaceRootPath(m_Dir->filePath("nowhere/"), found, nullptr));
    QCOMPARE(log.lines().filter(QStringLiteral("unknown space ...")).size(), 2);
    // Neither signal may fire: nothing was found, so there is no new root to announce and no
    // candidate to reject.
    QCOMPARE(changed.size() + invalid.size(), 0);
    QCOMPARE(observer->observedPath(21), root);
    // The instance outlives this test, so its entry has to be taken out by hand.
    QVERIFY(observer->removeSpace(21));
}

void TstSpaceObserver::refreshRelocates_data()
{
    QTest::addColumn<bool>("callerDataBase");
    QTest::addColumn<bool>("byPath");
    QTest::newRow("through the caller's database object") << true << false;
    QTest::newRow("through the observer's own connection") << false << false;
    QTest::newRow("space named by its old root") << true << true;
}

void TstSpaceObserver::refreshRelocates()
{
    QFETCH(bool, callerDataBase);
    QFETCH(bool, byPath);
    const QString oldRoot = folder("reloc-old");
    // A sibling whose name begins with the old one's does not overlap it.
    const QString sibling = folder("reloc-old-sibling");
    // The row is needed for success: a root that cannot be recorded is not taken over, as
    // refreshKeepsAllWhenNotRecorded() shows.
    const unsigned int spaceID = m_Fixture->addSpace("reloc", "GRELOC", oldRoot);
    QVERIFY(spaceID);
    auto observer = observerFinding(sibling);
    QVERIFY(observer->addSpace(spaceID, oldRoot));
    // Loaded with the old root beforehand, so that the check below can see the refresh change it.
    QVERIFY(CFileSystemFilter::instance()->loadSpaceFilter(spaceID, oldRoot));
    QSignalSpy changed(observer.get(), &CFSSpaceObserver::spaceRootPathChanged);

    QString found;
    CDBAPI *db = callerDataBase ? &m_Fixture->api() : nullptr;
    QVERIFY(byPath ? observer->refreshSpaceRootPath(oldRoot, found, db)
                   : observer->refreshSpaceRootPath(spaceID, found, db));
    // From here on one relocation is checked in five places: the caller's string, the register,
    // the table, the filter and the signal. They must all name the new root.
    QCOMPARE(found, sibling);
    QCOMPARE(observer->observedPath(spaceID), sibling);
    QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT SpaceRoot FROM tbl_space WHERE ID = %1").arg(spaceID)),
        QStringList {sibling});
    QCOMPARE(CFileSystemFilter::instance()->getSpaceFilter(spaceID)->getSpacePath(), sibling);
    QCOMPARE(changed.size(), 1);
    // The signal carries the ID, then the new root, then the old one.
    QCOMPARE(changed.at(0), QVariantList({spaceID, sibling, oldRoot}));
    CFileSystemFilter::instance()->removeSpaceFilter(spaceID);
}

void TstSpaceObserver::refreshRefusesOverlap_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::newRow("its own root") << "ov-a";
    // The empty name stands for the test folder itself, which contains ov-a and ov-b.
    QTest::newRow("above its root") << "";
    QTest::newRow("inside its root") << "ov-a/sub";
    QTest::newRow("another space's root") << "ov-b";
    QTest::newRow("inside another space's root") << "ov-b/sub";
    QTest::newRow("a folder that is no space") << "ov-plain";
}

void TstSpaceObserver::refreshRefusesOverlap()
{
    QFETCH(QString, candidate);
    const QString a = folder("ov-a");
    const QString b = folder("ov-b");
    folder("ov-a/sub");
    folder("ov-b/sub");
    // The only candidate without the hidden folder. Its place is free, so it can be refused only
    // for not being a space.
    folder("ov-plain", false);
    // Every candidate but the plain folder is a space folder: refused for its place alone.
    QString candidatePath;
    if (candidate.isEmpty()) {
        candidatePath = m_Dir->path() + QLatin1Char('/');
        QVERIFY(QDir().mkpath(candidatePath + QLatin1String(CSpacePathGuard::C_SPACE_MARKER_FOLDER)));
    } else {
        candidatePath = folder(candidate, candidate != QLatin1String("ov-plain"));
    }
    const unsigned int spaceID = m_Fixture->addSpace("ov", "GOV", a);
    QVERIFY(spaceID);
    auto observer = observerFinding(candidatePath);
    QVERIFY(observer->addSpace(spaceID, a));
    // The second space exists in the observer alone. It needs no row, because its root only has to
    // be in the way.
    QVERIFY(observer->addSpace(spaceID + 1, b));
    QSignalSpy changed(observer.get(), &CFSSpaceObserver::spaceRootPathChanged);
    QSignalSpy invalid(observer.get(), &CFSSpaceObserver::invalidSpaceRootPath);

    QString found;
    QVERIFY(!observer->refreshSpaceRootPath(spaceID, found, &m_Fixture->api()));
    // A refused candidate is announced once, with the rejected path. The checks that follow show
    // that the register and the table still hold the old root.
    QCOMPARE(invalid.size(), 1);
    QCOMPARE(invalid.at(0), QVariantList({spaceID, candidatePath}));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(observer->observedPath(spaceID), a);
    QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT SpaceRoot FROM tbl_space WHERE ID = %1").arg(spaceID)),
        QStringList {a});
}

void TstSpaceObserver::refreshKeepsAllWhenNotRecorded()
{
    // The space has no row: the root cannot be recorded, so nothing else changes either.
    const QString oldRoot = folder("unrecorded-old");
    const QString newRoot = folder("unrecorded-new");
    auto observer = observerFinding(newRoot);
    QVERIFY(observer->addSpace(4711, oldRoot));
    QSignalSpy changed(observer.get(), &CFSSpaceObserver::spaceRootPathChanged);
    TestSupport::LogCapture log;
    QString found;
    QVERIFY(!observer->refreshSpaceRootPath(4711u, found, &m_Fixture->api()));
    QVERIFY(log.contains(QStringLiteral("Failed to ")));
    QCOMPARE(observer->observedPath(4711), oldRoot);
    QCOMPARE(changed.size(), 0);
    // Only inequality is tested, as this test never loaded a filter for 4711 and so expects no
    // particular path.
    QVERIFY(CFileSystemFilter::instance()->getSpaceFilter(4711)->getSpacePath() != newRoot);
    // The next refresh opens a fresh connection and fails alike, leaving everything as it was.
    QVERIFY(!observer->refreshSpaceRootPath(4711u, found, nullptr));
    QCOMPARE(observer->observedPath(4711), oldRoot);
}

void TstSpaceObserver::consumers()
{
    const QString oldRoot = folder("cons-old");
    const QString newRoot = folder("cons-new");
    const unsigned int spaceID = m_Fixture->addSpace("cons", "GCONS", oldRoot);
    QVERIFY(spaceID);
    auto observer = observerFinding(newRoot);
    CRootConsumer consumer;
    // A null consumer is refused, here and when unregistering below.
    QVERIFY(!observer->registerSpaceObserverNotificationConsumer(nullptr));
    QVERIFY(observer->registerSpaceObserverNotificationConsumer(&consumer));
    // Registered twice, heard once.
    QVERIFY(observer->registerSpaceObserverNotificationConsumer(&consumer));
    QVERIFY(observer->addSpace(spaceID, oldRoot));
    QString found;
    QVERIFY(observer->refreshSpaceRootPath(spaceID, found, &m_Fixture->api()));
    QCOMPARE(
        consumer.heard, QStringList {QStringLiteral("changed %1 %2 %3").arg(spaceID).arg(newRoot, oldRoot)});

    // A root that has gone is reported lost once, and the space is no longer observed.
    consumer.heard.clear();
    QVERIFY(QDir(newRoot).removeRecursively());
    // The first call reports the loss and drops the space, so the second has nothing left to
    // report. spaceRootPathExists() differs: it leaves the entry in place when the folder is gone.
    observer->checkSpaces();
    observer->checkSpaces();
    QCOMPARE(consumer.heard, QStringList {QStringLiteral("lost %1 %2").arg(spaceID).arg(newRoot)});
    QVERIFY(!observer->isObserved(spaceID));

    QVERIFY(!observer->unregisterSpaceObserverNotificationConsumer(nullptr));
    QVERIFY(observer->unregisterSpaceObserverNotificationConsumer(&consumer));
    consumer.heard.clear();
    // The ID is free again after the loss, and the old folder is still on disk, since relocating
    // changes records and moves no files.
    QVERIFY(observer->addSpace(spaceID, oldRoot));
    QVERIFY(QDir(oldRoot).removeRecursively());
    observer->checkSpaces();
    // The root was lost once more, as before, but the unregistered consumer hears nothing.
    QVERIFY(consumer.heard.isEmpty());
    CFileSystemFilter::instance()->removeSpaceFilter(spaceID);
}

void TstSpaceObserver::manyThreads()
{
    // Workers look up and test roots, and try to relocate them, while the GUI thread adds and
    // removes spaces: every answer is one of the two states a space can be in.
    CFSSpaceObserver observer(nullptr, QString());
    const QString kept = folder("threads-kept");
    const QString moving = folder("threads-moving");
    QVERIFY(observer.addSpace(1, kept));
    // Workers count their wrong answers here instead of using QVERIFY, which would only leave the
    // lambda. The counter is atomic because four threads add to it.
    QAtomicInt wrong;
    QList<QThread *> workers;
    for (int w = 0; w < 4; ++w) {
        workers << QThread::create([&] {
            for (int i = 0; i < 300; ++i) {
                QString root;
                // Space 1 is never touched by the other thread, so its root must be found and
                // unchanged in all 300 rounds.
                if (!observer.getSpaceRootPathByID(1, root) || root != kept
                    || !observer.spaceRootPathExists(1u))
                    wrong.ref();
                QString other;
                // Space 2 comes and goes, so not finding it is a right answer; finding it with
                // another root is not.
                if (observer.getSpaceRootPathByID(2, other) && other != moving)
                    wrong.ref();
                QString found;
                // The observer has no search function, so a refresh cannot succeed whether or not
                // the space is there at that moment.
                if (observer.refreshSpaceRootPath(2u, found, nullptr))
                    wrong.ref();
            }
        });
        workers.last()->start();
    }
    for (int i = 0; i < 300; ++i) {
        observer.addSpace(2, moving);
        observer.removeSpace(2);
    }
    for (QThread *worker : qAsConst(workers)) {
        // Waits up to 60 seconds for each worker. They use the observer and the counter by
        // reference, so both are needed until the last one has ended.
        QVERIFY(worker->wait(60000));
        delete worker;
    }
    QCOMPARE(wrong.loadRelaxed(), 0);
    QCOMPARE(observer.observedPath(1), kept);
    // The loop's last step was a removal, so space 2 must be gone.
    QVERIFY(!observer.isObserved(2));
}

// A root that stays away, and a space asked for that is not observed, are what a running program
// must expect: Warnings, told once a spell, though every job of the space asks again.
void TstSpaceObserver::aRootAwayIsToldOncePerSpell()
{
    CFSSpaceObserver observer(nullptr, QString());
    const QString root = folder("spell");
    QVERIFY(observer.addSpace(9, root));
    QVERIFY(QDir(root).removeRecursively());
    TestSupport::LogCapture log;
    // Five rounds of three questions make 15 failing calls, but only three warnings are expected,
    // one of each kind.
    for (int job = 0; job < 5; ++job) {
        QVERIFY(!observer.spaceRootPathExists(9u));
        QString found;
        QVERIFY(!observer.refreshSpaceRootPath(9u, found, nullptr));
        QString other;
        // Space 10 was never added, which brings the "unknown space" warning; the other two
        // concern space 9, which is still registered.
        QVERIFY(!observer.getSpaceRootPathByID(10, other));
    }
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    const QStringList warnings = log.lines(QtWarningMsg);
    QCOMPARE(warnings.filter(QStringLiteral("space root path does not exist")).size(), 1);
    QCOMPARE(warnings.filter(QStringLiteral("SpaceRootPath could not be retrieved for space")).size(), 1);
    QCOMPARE(warnings.filter(QStringLiteral("unknown space")).size(), 1);
}

QTEST_GUILESS_MAIN(TstSpaceObserver)
#include "tst_spaceobserver.moc"
