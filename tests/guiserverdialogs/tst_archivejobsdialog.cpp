// The archive jobs dialog against the real archive manager on a temporary archive and the
// shared private database server: a check runs in the worker and its progress reaches the
// dialog; jobs the worker does not carry out are not started, so never shown as done; the move's
// target is checked (identical paths, unsupported folders); sizes and percentages read right.
#include "DBAPITestSupport.h"
#include "GuiServerDialogsSupport.h"
#include "TestSupport.h"

#include "IniFile/CIniFileSettings.h"
#include "app/CArchiveMaintenance.h"
#include "archiveManager/CArchiveManager.h"
#include "gui/dialogs/CDialogChangeArchivePath.h"
#include "gui/dialogs/IArchiveMaintenance.h"

#include <QtTest>

#include <memory>

// The archive as a test tells it; records what the dialog asked it to do.
class CFakeArchive : public IArchiveMaintenance
{
public:
    QString archivePath() const override { return QStringLiteral("/fake/archive/"); }
    bool archiveSize(qint64 &size) override
    {
        size = 3 * 1048576;
        return true;
    }
    qint64 archiveCacheSize() const override { return 500 * 1048576LL; }
    bool isArchiveCacheEnabled() const override { return true; }
    void setArchiveCache(bool, qint64) override { }
    QList<qint64> archiveCacheSizes() const override { return {-1}; }
    bool registerProgressConsumer(IArchiveCacheProgressInfoConsumer *) override
    {
        calls << QStringLiteral("register");
        return true;
    }
    bool unregisterProgressConsumer(IArchiveCacheProgressInfoConsumer *) override
    {
        calls << QStringLiteral("unregister");
        return true;
    }
    bool checkArchive() override
    {
        calls << QStringLiteral("check");
        return starts;
    }
    bool cleanUpArchiveCache() override
    {
        calls << QStringLiteral("clean up");
        return starts;
    }
    bool moveArchive(const QString &, const QString &) override
    {
        calls << QStringLiteral("move");
        return starts;
    }
    void stopArchiveProcessing(bool) override { calls << QStringLiteral("stop"); }

    bool starts = true;
    QStringList calls;
};

class TstArchiveJobsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void sizeTexts_data();
    void sizeTexts();
    void percentages_data();
    void percentages();
    void checkRunsInTheWorker();
    void jobsWithoutWorkAreNotStarted_data();
    void jobsWithoutWorkAreNotStarted();
    void moveTargetChecked();
    void invalidJobShowsNothing();
    void serviceAnswers_data();
    void serviceAnswers();

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    CRecordingPrompter m_Prompter;
    CArchiveMaintenance m_Archive;
};

void TstArchiveJobsDialog::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    m_Fixture = std::make_unique<DBAPITest::CFixture>("archivejobsdialog");
    QVERIFY(m_Fixture->isValid());
    CArchiveManager::instance()->setDataBaseName(m_Fixture->dataBaseName());
    CIniFileSettings::instance()->setDefaultArchivGroupPath(
        m_Dir->filePath(QStringLiteral("archive")) + QLatin1Char('/'));
}

void TstArchiveJobsDialog::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!CArchiveManager::instance()->isWorkerBusy(), 60000);
    m_Prompter.boxes.clear();
}

void TstArchiveJobsDialog::sizeTexts_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("unlimited") << qint64(-1) << "unlimited";
    QTest::newRow("0") << qint64(0) << "0 KB";
    QTest::newRow("1000") << qint64(1000) << "0.98 KB";
    QTest::newRow("1536") << qint64(1536) << "1.50 KB";
    QTest::newRow("below a MB") << qint64(1048575) << "1,024.00 KB";
    QTest::newRow("1 MB") << qint64(1048576) << "1 MB";
    QTest::newRow("below a GB") << qint64(1073741823) << "1,024.00 MB";
    QTest::newRow("1 GB") << qint64(1073741824) << "1 GB";
    QTest::newRow("5 GB and a byte") << qint64(5368709121) << "5.00 GB";
    QTest::newRow("other negative") << qint64(-2048) << "-2 KB";
}

void TstArchiveJobsDialog::sizeTexts()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(CDialogChangeArchivePath::getDisplayArchiveSize(size), text);
}

void TstArchiveJobsDialog::percentages_data()
{
    QTest::addColumn<quint32>("total");
    QTest::addColumn<quint32>("actual");
    QTest::addColumn<int>("percent");
    QTest::newRow("1 of 3") << 3u << 1u << 33;
    QTest::newRow("2 of 3") << 3u << 2u << 67;
    QTest::newRow("1 of 200") << 200u << 1u << 1;
    QTest::newRow("199 of 200") << 200u << 199u << 100;
    QTest::newRow("nothing to do") << 0u << 0u << 0;
    QTest::newRow("big numbers") << 4294967295u << 4294967295u << 100;
}

void TstArchiveJobsDialog::percentages()
{
    QFETCH(quint32, total);
    QFETCH(quint32, actual);
    QFETCH(int, percent);
    QCOMPARE(CDialogChangeArchivePath::percentage(total, actual), percent);
}

void TstArchiveJobsDialog::checkRunsInTheWorker()
{
    CDialogChangeArchivePath dialog(m_Archive);
    QVERIFY(dialog.prepare(IArchiveMaintenance::eCheckArchive));
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Check Archive"));
    QCOMPARE(dialog.form().lnEditArchivePathInfo->toolTip(), CArchiveManager::getLocalArchiveGroupPath(true));
    QCOMPARE(dialog.form().lnEditArchiveSizeInfo->text(),
        CDialogChangeArchivePath::getDisplayArchiveSize(CArchiveManager::instance()->archiveCacheSize()));
    dialog.form().pshBtnStart->click();
    QVERIFY(!dialog.isIdle());
    QVERIFY(!dialog.form().pshBtnStart->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(
        dialog.form().lblInfo->text(), QStringLiteral("finished checking archive."), 60000);
    QVERIFY(dialog.isIdle());
    QCOMPARE(dialog.form().prgrBarArchivePathChange->value(), 100);
    QVERIFY(dialog.form().pshBtnClose->isEnabled());
    QVERIFY(!dialog.form().pshBtnCancel->isVisible());
    dialog.form().pshBtnClose->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TstArchiveJobsDialog::jobsWithoutWorkAreNotStarted_data()
{
    QTest::addColumn<int>("job");
    QTest::newRow("safe move") << 4;
    QTest::newRow("export") << 5;
    QTest::newRow("import") << 6;
    QTest::newRow("delete") << 7;
}

void TstArchiveJobsDialog::jobsWithoutWorkAreNotStarted()
{
    QFETCH(int, job);
    CDialogChangeArchivePath dialog(m_Archive);
    QVERIFY(dialog.prepare(IArchiveMaintenance::EJob(job)));
    dialog.show();
    QVERIFY(!dialog.form().pshBtnStart->isEnabled());
    // Even when Start is reached, nothing is started and nothing is shown as done.
    QMetaObject::invokeMethod(&dialog, "onStart");
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("This job is not available."));
    QVERIFY(dialog.isIdle());
    QVERIFY(!CArchiveManager::instance()->isWorkerBusy());
    QVERIFY(!dialog.form().pshBtnClose->isVisible());
}

void TstArchiveJobsDialog::moveTargetChecked()
{
    CDialogChangeArchivePath dialog(m_Archive);
    m_Prompter.install();
    QVERIFY(dialog.prepare(IArchiveMaintenance::eMoveArchive));
    dialog.show();
    QVERIFY(dialog.form().tBtnChangeArchivePath->isVisible());
    QVERIFY(!dialog.form().pshBtnStart->isEnabled());

    // The archive's own folder, its name in other letters: the same place. Made beside it, in the
    // test's own folder (not the whole path in capitals, which is a folder at the file system's root).
    const QFileInfo own(QDir::cleanPath(CArchiveManager::getLocalArchiveGroupPath(true)));
    m_Prompter.nextPath = own.path() + QLatin1Char('/') + own.fileName().toUpper();
    QVERIFY(m_Prompter.nextPath != own.filePath());
    QVERIFY(m_Prompter.nextPath.startsWith(m_Dir->path()));
    QVERIFY(QDir().mkpath(m_Prompter.nextPath));
    dialog.form().tBtnChangeArchivePath->click();
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("Source and Target path are identical !"));
    QVERIFY(!dialog.form().pshBtnStart->isEnabled());

    // Cancelled chooser: back to the source, the same error.
    m_Prompter.nextPath.clear();
    dialog.form().tBtnChangeArchivePath->click();
    QCOMPARE(dialog.form().lblInfo->text(), QStringLiteral("Source and Target path are identical !"));

    // A folder of another volume kind is refused with its box.
    m_Prompter.nextPath = QStringLiteral("/proc/self");
    dialog.form().tBtnChangeArchivePath->click();
    QCOMPARE(m_Prompter.boxes.size(), 1);
    QVERIFY(m_Prompter.boxes.first().startsWith(QLatin1String("Ungueltiger Pfad|")));
    QVERIFY(!dialog.form().pshBtnStart->isEnabled());

    const QString target = m_Dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(target));
    m_Prompter.nextPath = target;
    dialog.form().tBtnChangeArchivePath->click();
    QCOMPARE(dialog.targetPath(), target + QLatin1Char('/'));
    QVERIFY(dialog.form().pshBtnStart->isEnabled());
    // Cancel before Start closes with 1 and stops nothing.
    dialog.form().pshBtnCancel->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TstArchiveJobsDialog::invalidJobShowsNothing()
{
    CDialogChangeArchivePath dialog(m_Archive);
    // No job is 0; a number beyond the jobs is no value of the type at all.
    QCOMPARE(dialog.doShowDlg(IArchiveMaintenance::EJob(0)), 0);
    QVERIFY(!dialog.isVisible());
}

void TstArchiveJobsDialog::serviceAnswers_data()
{
    QTest::addColumn<int>("job");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QStringList>("calls"); // up to the dialog's end
    QTest::newRow("check started") << int(IArchiveMaintenance::eCheckArchive) << true << "preparing"
                                   << QStringList {"register", "check", "stop", "unregister", "unregister"};
    QTest::newRow("check refused") << int(IArchiveMaintenance::eCheckArchive) << false
                                   << "error checking archive"
                                   << QStringList {"register", "check", "unregister", "unregister"};
    QTest::newRow("clean-up refused")
        << int(IArchiveMaintenance::eCleanUpArchiveCache) << false << "error cleaningUp archive"
        << QStringList {"register", "clean up", "unregister", "unregister"};
}

// The dialog shows the archive it was given and starts the job there; a job the archive refuses
// is shown as an error and leaves the dialog idle.
void TstArchiveJobsDialog::serviceAnswers()
{
    QFETCH(int, job);
    QFETCH(bool, starts);
    QFETCH(QString, info);
    QFETCH(QStringList, calls);
    CFakeArchive archive;
    archive.starts = starts;
    {
        CDialogChangeArchivePath dialog(archive);
        QVERIFY(dialog.prepare(IArchiveMaintenance::EJob(job)));
        dialog.show();
        QCOMPARE(dialog.form().lnEditArchivePathInfo->toolTip(), QStringLiteral("/fake/archive/"));
        QCOMPARE(dialog.form().lnEditArchiveSizeInfo->text(), QStringLiteral("500 MB"));
        QCOMPARE(dialog.form().lnEditActualArchiveSizeInfo->text(), QStringLiteral("3 MB"));
        dialog.form().pshBtnStart->click();
        QCOMPARE(dialog.form().lblInfo->text(), info);
        QCOMPARE(dialog.isIdle(), !starts);
        // Leaving stops a job under way.
        dialog.close();
    }
    QCOMPARE(archive.calls, calls);
}

QTEST_MAIN(TstArchiveJobsDialog)
#include "tst_archivejobsdialog.moc"
