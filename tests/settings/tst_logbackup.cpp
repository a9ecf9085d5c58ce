// The log backup on real folders: packing and removing the old logs, keeping
// the newest five archives, unknown fragments, aborts and the worker thread.
#include "IniFile/CLogBackup.h"
#include "IniFile/CZipper.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QtTest>

#include <memory>

namespace {

QMap<QString, QByteArray> files(const QString &root)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        result.insert(QDir(root).relativeFilePath(it.filePath()), TestSupport::readFile(it.filePath()));
    }
    return result;
}

} // namespace

class TestLogBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void archiveName();
    void keepsNewestFive();
    void missingLogsFolder();
    void linkBlocksCleaning();
    void sameArchiveNameFails();
    void abortIsConsumed();
    void workerThread();
    void resetClearsEverything();

private:
    void makeLogs();
    QString logs() const { return m_Case->filePath(QStringLiteral("logs_old")); }
    QString backup() const { return m_Case->filePath(QStringLiteral("logs_backup/")); }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<TestSupport::TempDir> m_Case;
};

void TestLogBackup::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    TestSupport::redirectHome(*m_Dir);
}

void TestLogBackup::init()
{
    m_Case.reset(new TestSupport::TempDir);
}

void TestLogBackup::makeLogs()
{
    QVERIFY(TestSupport::writeFile(logs() + QStringLiteral("/MainThread.log"), QByteArray("main log\n")));
    QVERIFY(TestSupport::writeFile(logs() + QStringLiteral("/threads/CZipperThread.log"), QByteArray("zipper\n")));
    QVERIFY(TestSupport::writeFile(logs() + QStringLiteral("/.hidden.log"), QByteArray("hidden\n")));
}

void TestLogBackup::archiveName()
{
    CLogBackup job(logs(), backup(), QStringLiteral("logs.zip"), 5);
    QCOMPARE(job.archiveName(QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5))), QStringLiteral("old_20110102_030405_logs.zip"));
}

void TestLogBackup::keepsNewestFive()
{
    makeLogs();
    const QMap<QString, QByteArray> logFiles = files(logs());
    const QStringList existing = {QStringLiteral("old_20110102_030400_logs.zip"), QStringLiteral("old_20110102_030401_logs.zip"),
                                  QStringLiteral("old_20110102_030402_logs.zip"), QStringLiteral("old_20110102_030403_logs.zip"),
                                  QStringLiteral("old_20110102_030404_logs.zip"),
                                  // Upper case counts as an archive too.
                                  QStringLiteral("old_20110102_030405_LOGS.ZIP")};
    for (const QString &name : existing)
        QVERIFY(TestSupport::writeFile(backup() + name, QByteArray("older archive")));
    // Unknown fragments: a file that only contains the name, and a folder.
    QVERIFY(TestSupport::writeFile(backup() + QStringLiteral("old_20110102_030406_logs.zip.part"), QByteArray("x")));
    QVERIFY(TestSupport::writeFile(backup() + QStringLiteral("fragment/inner/file"), QByteArray("x")));

    CLogBackup job(QString(), QString(), QString(), 1);
    QVERIFY(job.backupLogs(logs(), backup(), QStringLiteral("logs.zip"), 5));
    QVERIFY(!QFileInfo::exists(logs()));

    QStringList remaining = QDir(backup()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(remaining.size(), 5);
    const QString fresh = remaining.takeLast();
    QVERIFY2(QRegularExpression(QStringLiteral("^old_\\d{8}_\\d{6}_logs\\.zip$")).match(fresh).hasMatch(), qPrintable(fresh));
    QCOMPARE(remaining, existing.mid(2));

    // The fresh archive holds the old logs.
    CZipper zipper;
    QVERIFY(zipper.unzip(backup() + fresh, m_Case->filePath(QStringLiteral("check"))));
    QCOMPARE(files(m_Case->filePath(QStringLiteral("check"))), logFiles);
}

void TestLogBackup::missingLogsFolder()
{
    CLogBackup job(logs(), backup(), QStringLiteral("logs.zip"), 5);
    QVERIFY(job.processBackup());
    QVERIFY(!QFileInfo::exists(backup()));
}

void TestLogBackup::linkBlocksCleaning()
{
    makeLogs();
    QVERIFY(QFile::link(logs() + QStringLiteral("/MainThread.log"), logs() + QStringLiteral("/threads/link.log")));
    CLogBackup job(logs(), m_Case->filePath(QStringLiteral("deep/er/backup/")), QStringLiteral("logs.zip"), 5);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("failed to clean logs dir: \".*logs_old\"")));
    QVERIFY(!job.processBackup());
    // The folder holding the link stays; the archive was made.
    QVERIFY(QFileInfo(logs() + QStringLiteral("/threads/link.log")).isSymLink());
    QCOMPARE(QDir(m_Case->filePath(QStringLiteral("deep/er/backup"))).entryList(QDir::Files).size(), 1);
}

void TestLogBackup::sameArchiveNameFails()
{
    makeLogs();
    CLogBackup job(logs(), backup(), QStringLiteral("logs.zip"), 5);
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = 0; second < 5; ++second)
        QVERIFY(TestSupport::writeFile(backup() + job.archiveName(now.addSecs(second)), QByteArray("taken")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("failed to zip logs:")));
    QVERIFY(!job.processBackup());
    QCOMPARE(files(logs()).size(), 3);
    for (int second = 0; second < 5; ++second)
        QCOMPARE(TestSupport::readFile(backup() + job.archiveName(now.addSecs(second))), QByteArray("taken"));
}

void TestLogBackup::abortIsConsumed()
{
    makeLogs();
    CLogBackup job(logs(), backup(), QStringLiteral("logs.zip"), 5);
    job.abort();
    QVERIFY(job.isAborted());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("aborting ...")));
    QVERIFY(!job.processBackup());
    QVERIFY(!job.isAborted());
    QCOMPARE(files(logs()).size(), 3);
    QVERIFY(job.processBackup());
    QVERIFY(!QFileInfo::exists(logs()));
}

void TestLogBackup::workerThread()
{
    makeLogs();
    CLogBackup job(logs(), backup(), QStringLiteral("logs.zip"), 5);
    CLogBackupThread thread;
    QCOMPARE(thread.getName(), QByteArray("CLogBackupThread"));
    QVERIFY(thread.startThread(&job));
    QVERIFY(thread.wait(20000));
    QVERIFY(!QFileInfo::exists(logs()));
    QCOMPARE(QDir(backup()).entryList(QDir::Files).size(), 1);
}

void TestLogBackup::resetClearsEverything()
{
    makeLogs();
    CLogBackup job(logs(), backup(), QStringLiteral("logs.zip"), 5);
    job.setAborted(true);
    job.reset();
    QVERIFY(!job.isAborted());
    // Nothing left to pack: the job has no logs folder any more.
    QVERIFY(job.processBackup());
    QCOMPARE(files(logs()).size(), 3);
}

QTEST_GUILESS_MAIN(TestLogBackup)
#include "tst_logbackup.moc"
