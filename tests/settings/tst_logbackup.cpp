// The log backup on real folders: packing and removing the old logs, keeping
// the newest five archives, unknown fragments, aborts and the worker thread.
#include "IniFile/CLogBackup.h"
#include "IniFile/CZipper.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "threading/LogMessageTemplate.h"

#include <QtTest>

#include <memory>

namespace {

// Six archives older than any the job makes.
QStringList seedArchives(const QString &backup)
{
    QStringList names;
    for (int second = 0; second < 6; ++second) {
        names << QStringLiteral("old_20110102_03040%1_logs.zip").arg(second);
        if (!TestSupport::writeFile(backup + names.last(), QByteArray("older archive")))
            return QStringList();
    }
    return names;
}

// Calls `onMessage` for every message logged while it lives, then passes the
// message on.
class MessageTap
{
public:
    explicit MessageTap(std::function<void(const QString &)> onMessage)
    {
        s_OnMessage = std::move(onMessage);
        m_Level = QVLogGate::level();
        QVLogGate::setLevel(4);
        s_Previous = qInstallMessageHandler(&MessageTap::handle);
    }
    ~MessageTap()
    {
        qInstallMessageHandler(s_Previous);
        QVLogGate::setLevel(m_Level);
        s_OnMessage = nullptr;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_OnMessage)
            s_OnMessage(message);
        if (s_Previous)
            s_Previous(type, context, message);
    }
    static std::function<void(const QString &)> s_OnMessage;
    static QtMessageHandler s_Previous;
    int m_Level = 0;
};
std::function<void(const QString &)> MessageTap::s_OnMessage;
QtMessageHandler MessageTap::s_Previous = nullptr;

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
    void abortAfterArchiveFinishes();
    void workerThread();
    void stopAtAnyMoment();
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
    QVERIFY(TestSupport::writeFile(
        logs() + QStringLiteral("/threads/CZipperThread.log"), QByteArray("zipper\n")));
    QVERIFY(TestSupport::writeFile(logs() + QStringLiteral("/.hidden.log"), QByteArray("hidden\n")));
}

void TestLogBackup::archiveName()
{
    CLogBackup job(logs(), backup(), QStringLiteral("logs.zip"), 5);
    QCOMPARE(job.archiveName(QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5))),
        QStringLiteral("old_20110102_030405_logs.zip"));
}

void TestLogBackup::keepsNewestFive()
{
    makeLogs();
    const QMap<QString, QByteArray> logFiles = files(logs());
    const QStringList existing = {QStringLiteral("old_20110102_030400_logs.zip"),
        QStringLiteral("old_20110102_030401_logs.zip"), QStringLiteral("old_20110102_030402_logs.zip"),
        QStringLiteral("old_20110102_030403_logs.zip"), QStringLiteral("old_20110102_030404_logs.zip"),
        // Upper case counts as an archive too.
        QStringLiteral("old_20110102_030405_LOGS.ZIP")};
    for (const QString &name : existing)
        QVERIFY(TestSupport::writeFile(backup() + name, QByteArray("older archive")));
    // Unknown fragments: a file that only contains the name, and a folder.
    QVERIFY(TestSupport::writeFile(
        backup() + QStringLiteral("old_20110102_030406_logs.zip.part"), QByteArray("x")));
    QVERIFY(TestSupport::writeFile(backup() + QStringLiteral("fragment/inner/file"), QByteArray("x")));

    CLogBackup job(QString(), QString(), QString(), 1);
    QVERIFY(job.backupLogs(logs(), backup(), QStringLiteral("logs.zip"), 5));
    QVERIFY(!QFileInfo::exists(logs()));

    QStringList remaining
        = QDir(backup()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(remaining.size(), 5);
    const QString fresh = remaining.takeLast();
    QVERIFY2(QRegularExpression(QStringLiteral("^old_\\d{8}_\\d{6}_logs\\.zip$")).match(fresh).hasMatch(),
        qPrintable(fresh));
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
    QVERIFY(QFile::link(
        logs() + QStringLiteral("/MainThread.log"), logs() + QStringLiteral("/threads/link.log")));
    CLogBackup job(
        logs(), m_Case->filePath(QStringLiteral("deep/er/backup/")), QStringLiteral("logs.zip"), 5);
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("failed to clean logs dir: \".*logs_old\"")));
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
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to zip logs:")));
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
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("aborting ...")));
    QVERIFY(!job.processBackup());
    QVERIFY(!job.isAborted());
    QCOMPARE(files(logs()).size(), 3);
    QVERIFY(job.processBackup());
    QVERIFY(!QFileInfo::exists(logs()));
}

// An abort that comes once the archive is in place (here: as the first old
// archive is deleted) no longer stops the job: it prunes and cleans up to
// the end, and the abort does not reach a later run.
void TestLogBackup::abortAfterArchiveFinishes()
{
    makeLogs();
    const QStringList existing = seedArchives(backup());
    QCOMPARE(existing.size(), 6);
    CLogBackup job(logs(), backup(), QStringLiteral("logs.zip"), 5);
    int aborts = 0;
    bool done = false;
    {
        MessageTap tap([&](const QString &message) {
            if (message.contains(QLatin1String("deleting old backup:")) && aborts++ == 0)
                job.abort();
        });
        done = job.processBackup();
    }
    QVERIFY(aborts > 0);
    QVERIFY(done);
    QVERIFY(!job.isAborted());
    QVERIFY(!QFileInfo::exists(logs()));
    QStringList remaining = QDir(backup()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(remaining.size(), 5);
    remaining.removeLast();
    QCOMPARE(remaining, existing.mid(2));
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

// A stop asked for while the worker thread runs, at any moment: the job is
// either not done at all (logs and archives as they were) or done completely
// (logs packed and gone, the newest five archives kept), never in between.
void TestLogBackup::stopAtAnyMoment()
{
    int untouched = 0;
    int completed = 0;
    for (int round = 0; round < 20; ++round) {
        init();
        makeLogs();
        const QMap<QString, QByteArray> logFiles = files(logs());
        const QStringList existing = seedArchives(backup());
        QCOMPARE(existing.size(), 6);
        CLogBackup job(logs(), backup(), QStringLiteral("logs.zip"), 5);
        CLogBackupThread thread;
        QVERIFY(thread.startThread(&job));
        // From at once to after the job: a different moment every round.
        QElapsedTimer clock;
        clock.start();
        while (clock.nsecsElapsed() < qint64(round) * 1000000)
            QThread::yieldCurrentThread();
        job.abort();
        QVERIFY(thread.wait(20000));
        const QStringList archives = QDir(backup()).entryList(QDir::Files, QDir::Name);
        if (QFileInfo::exists(logs())) {
            ++untouched;
            QCOMPARE(files(logs()), logFiles);
            QCOMPARE(archives, existing);
        } else {
            ++completed;
            QCOMPARE(archives.size(), 5);
            QCOMPARE(archives.mid(0, 4), existing.mid(2));
            QVERIFY(!existing.contains(archives.last()));
        }
    }
    qDebug() << "rounds untouched:" << untouched << "completed:" << completed;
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
