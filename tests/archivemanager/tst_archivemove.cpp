// Moving the archive folders to another group path: within one file system and across two
// (/dev/shm beside the test folder), a target inside the source refused, and a copy that fails
// half-way: nothing is lost, the old group path stays complete and the setting is not switched.
#include "ArchiveManagerSupport.h"
#include "IniFile/CIniFileSettings.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "archiveManager/CArchiveCacheWorker.h"
#include "archiveManager/CArchiveManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Path -> content of every file below folder.
QMap<QString, QByteArray> tree(const QString &folder)
{
    // The map is ordered by path and compares both paths and bytes, so equal trees hold the same
    // files with the same content. Folders are not recorded, and a folder that does not exist
    // gives an empty map.
    QMap<QString, QByteArray> out;
    // A link to a file is listed as well, with the content of the file it leads to.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Keys are relative to the folder, which makes trees under different group paths
        // comparable.
        out.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return out;
}

// Writes nine files spread over the six group folders that a move takes along. The group path must
// end in a slash, as the keys are appended to it directly. Returns false at the first file that
// cannot be written in full.
bool seed(const QString &group)
{
    const QMap<QString, QByteArray> files = {{"archiv/0A1B/F0/F0E1", "blob one"},
        {"archiv/0A1B/F0/F0E2", "blob two"}, {"archiv/0A1B/AB/AB12", QByteArray(70000, 'b')},
        {"preArchiv/3/12", "pre"}, {"preArchiv/3/13", "pre 2"}, {"restoredVersions/a[1].txt", "restored"},
        {"publish/p", "pub"}, {"toDelete/x/y", "old"}, {"tmpCompare/c", "cmp"}};
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = group + it.key();
        QFile file(path);
        // The parent folder has to be made first, because opening a file for writing does not make
        // it. The byte count is compared so that a short write counts as a failure.
        if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly)
            || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

} // namespace

// Each test seeds a source group of its own, points the shared group setting at it, runs the move
// in a worker thread and compares the whole tree with the one taken before. The setting outlives a
// test, so each one sets it again before its worker starts.
class TstArchiveMove : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void move_data();
    void move();
    void targetInsideSourceIsRefused();
    void failureHalfWayLosesNothing_data();
    void failureHalfWayLosesNothing();

private:
    QString otherFileSystemFolder(const QString &name);
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    // Stays null where /dev/shm does not exist; otherFileSystemFolder() then returns an empty
    // string.
    std::unique_ptr<QTemporaryDir> m_Shm;
    int m_Round = 0;
};

void TstArchiveMove::initTestCase()
{
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    TestSupport::redirectHome(*m_Dir);
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir())
        m_Shm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/qv-archivemove-XXXXXX"));
}

QString TstArchiveMove::otherFileSystemFolder(const QString &name)
{
    // The device numbers have to differ. On one device a rename could do the whole move and
    // nothing would be copied.
    if (!m_Shm || !m_Shm->isValid()
        || ArchiveManagerTest::deviceOf(m_Shm->path()) == ArchiveManagerTest::deviceOf(m_Dir->path()))
        return QString();
    return m_Shm->filePath(name) + QLatin1Char('/');
}

void TstArchiveMove::move_data()
{
    QTest::addColumn<bool>("across");
    QTest::newRow("within one file system") << false;
    QTest::newRow("across file systems") << true;
}

void TstArchiveMove::move()
{
    QFETCH(bool, across);
    ++m_Round;
    const QString source = m_Dir->filePath(QStringLiteral("source%1/").arg(m_Round));
    const QString target = across ? otherFileSystemFolder(QStringLiteral("target%1").arg(m_Round))
                                  : m_Dir->filePath(QStringLiteral("target%1/").arg(m_Round));
    // Skipped rather than run on one file system, where the row would only repeat the other one.
    if (target.isEmpty())
        QSKIP("no second file system at /dev/shm");
    QVERIFY(seed(source));
    // The link holds the bare name F0E1, relative to its own folder. It is made before the tree is
    // taken, so it counts among the files that must arrive.
    QVERIFY(QFile::link(QStringLiteral("F0E1"), source + "archiv/0A1B/F0/link"));
    const QMap<QString, QByteArray> before = tree(source);
    CIniFileSettings::instance()->setDefaultArchivGroupPath(source);

    CArchiveCacheWorker worker(CArchiveManager::instance());
    worker.setJob(CArchiveCacheWorker::eMoveArchive, source, target);
    // Both spies are connected before the job starts, or early signals would be missed.
    QSignalSpy progress(&worker, &CArchiveCacheWorker::moveArchiveProgress);
    QSignalSpy finished(&worker, &CArchiveCacheWorker::moveArchiveFinished);
    // Starts as the opposite of the expected result, so a job that never ran cannot pass.
    bool result = false;
    QVERIFY(ArchiveManagerTest::runInWorkerThread([&] { result = worker.startProcessing(); }));
    QVERIFY(result);
    // Only files are compared, so an empty folder made at the target, such as archiv/temp/, does
    // not disturb this.
    QCOMPARE(tree(target), before);
    // symLinkTarget() resolves to an absolute path. The link must lead to the blob beside it at
    // the target; one still leading to the source would break once that is gone.
    QCOMPARE(QFile::symLinkTarget(target + "archiv/0A1B/F0/link"), target + "archiv/0A1B/F0/F0E1");
    for (const char *group : {"archiv", "preArchiv", "restoredVersions", "publish", "toDelete", "tmpCompare"})
        QVERIFY2(!QFileInfo::exists(source + QLatin1String(group)), group);
    // Six signals, as many as there are group folders in the loop above.
    QCOMPARE(finished.size(), 6);
    QVERIFY(!progress.isEmpty());
    // The group path follows the archive.
    QCOMPARE(CIniFileSettings::instance()->getDefaultArchivGroupPath(), target);
    QVERIFY(QFileInfo(target + "archiv/temp/").isDir());
    // No staging folder is left beside the target.
    QCOMPARE(QDir(target).entryList(QStringList() << "*.qvmove-*", QDir::AllEntries | QDir::Hidden),
        QStringList());
}

void TstArchiveMove::targetInsideSourceIsRefused()
{
    ++m_Round;
    const QString source = m_Dir->filePath(QStringLiteral("source%1/").arg(m_Round));
    QVERIFY(seed(source));
    const QMap<QString, QByteArray> before = tree(source);
    CIniFileSettings::instance()->setDefaultArchivGroupPath(source);
    // Three cases: inside a folder that would itself be moved, the source itself, and a new folder
    // of the source group that lies in none of the moved folders. As each refusal leaves the
    // source untouched, one seed serves all three.
    for (const QString &target : {source + "archiv/inner/", source, source + "deeper/"}) {
        CArchiveCacheWorker worker(CArchiveManager::instance());
        worker.setJob(CArchiveCacheWorker::eMoveArchive, source, target);
        bool result = true;
        QVERIFY(ArchiveManagerTest::runInWorkerThread([&] { result = worker.startProcessing(); }));
        QVERIFY2(!result, qPrintable(target));
        QCOMPARE(tree(source), before);
        QCOMPARE(CIniFileSettings::instance()->getDefaultArchivGroupPath(), source);
    }
    // A target group that holds something already is refused before anything moves.
    const QString target = m_Dir->filePath(QStringLiteral("occupied%1/").arg(m_Round));
    // An empty folder below publish/ is already enough to make the target count as occupied.
    QVERIFY(QDir().mkpath(target + "publish/mine"));
    CArchiveCacheWorker worker(CArchiveManager::instance());
    // Calls moveArchive() directly instead of through a job. The inner QVERIFY leaves only the
    // lambda when it fails, but the failure is still recorded.
    QVERIFY(ArchiveManagerTest::runInWorkerThread([&] { QVERIFY(!worker.moveArchive(source, target)); }));
    QCOMPARE(tree(source), before);
    // The occupied folder is publish/, yet archiv/ must not have arrived either.
    QVERIFY(!QFileInfo::exists(target + "archiv"));
}

void TstArchiveMove::failureHalfWayLosesNothing_data()
{
    QTest::addColumn<QString>("failing");
    // The first group has moved when the second fails, and comes back.
    QTest::newRow("in the second group") << "preArchiv/3/13";
    QTest::newRow("in the first group") << "archiv/0A1B/F0/F0E2";
}

void TstArchiveMove::failureHalfWayLosesNothing()
{
    QFETCH(QString, failing);
    ++m_Round;
    const QString source = m_Dir->filePath(QStringLiteral("source%1/").arg(m_Round));
    // The failure is injected through the file copier, so the target has to be on another file
    // system, where a plain rename cannot do the move.
    const QString target = otherFileSystemFolder(QStringLiteral("target%1").arg(m_Round));
    if (target.isEmpty())
        QSKIP("no second file system at /dev/shm");
    QVERIFY(seed(source));
    const QMap<QString, QByteArray> before = tree(source);
    CIniFileSettings::instance()->setDefaultArchivGroupPath(source);
    CArchiveCacheWorker worker(CArchiveManager::instance());
    worker.setJob(CArchiveCacheWorker::eMoveArchive, source, target);
    // Behaves as an ordinary copy except for the one chosen path. The lambda holds source and
    // failing by reference; both are declared before the worker and so outlive it.
    worker.setFileCopier([&](const QString &from, const QString &to) {
        if (from == source + failing)
            return false;
        return QFile::copy(from, to);
    });
    bool result = true;
    QVERIFY(ArchiveManagerTest::runInWorkerThread([&] { result = worker.startProcessing(); }));
    QVERIFY(!result);
    QCOMPARE(tree(source), before);
    QCOMPARE(CIniFileSettings::instance()->getDefaultArchivGroupPath(), source);
    // Nothing half-copied stays at the target.
    QCOMPARE(tree(target), (QMap<QString, QByteArray>()));
}

QTEST_GUILESS_MAIN(TstArchiveMove)
#include "tst_archivemove.moc"
