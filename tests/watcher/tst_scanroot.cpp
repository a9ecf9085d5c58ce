// The scanner scans only its own space's folder. A root whose folder was replaced (another space's
// folder moved or mounted there, with its own hidden folder and cookie; an empty folder; a folder
// without ".quorvex/"; a hidden folder without the space's cookie) is not scanned: no archive job
// at all, so nothing reads as deleted and nothing of the other space reads as new; another
// space's folder is reported as the space's root-folder error.
#include "ArchiverSupport.h"
#include "ScannerSupport.h"
#include "TestSupport.h"

#include "QV2Interfaces/CFSJobTypes.h"
#include "scanner/CScanJobWorker.h"
#include "scanner/CScanner.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

using ScannerTest::CJobCollector;
using ScannerTest::CScannerFixture;

class tst_ScanRoot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void onlyTheSpacesOwnFolderIsScanned_data();
    void onlyTheSpacesOwnFolderIsScanned();

private:
    std::unique_ptr<CScannerFixture> m_Fixture;
    CJobCollector m_Collector;
    int m_Count = 0;
};

void tst_ScanRoot::initTestCase()
{
    m_Fixture = std::make_unique<CScannerFixture>("scanroot");
    QVERIFY(m_Fixture->isValid());
}

void tst_ScanRoot::cleanupTestCase()
{
    m_Fixture.reset();
}

void tst_ScanRoot::init()
{
    m_Collector.clear();
}

void tst_ScanRoot::onlyTheSpacesOwnFolderIsScanned_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("readIn");
    // The jobs the scan must emit ("" for none) and whether a root-folder error is reported.
    QTest::addColumn<QString>("jobs");
    QTest::addColumn<bool>("reported");
    for (bool readIn : {false, true}) {
        const QByteArray kind = readIn ? "read-in: " : "equalize: ";
        QTest::newRow((kind + "the space's own folder").constData())
            << "own" << readIn
            << (readIn ? "CreateDirectory:a CreateFile:new.txt CreateFile:x.txt" : "CreateFile:new.txt")
            << false;
        QTest::newRow((kind + "another space's folder").constData()) << "other space" << readIn << "" << true;
        QTest::newRow((kind + "an empty folder").constData()) << "empty" << readIn << "" << false;
        QTest::newRow((kind + "a folder without its hidden folder").constData())
            << "no hidden folder" << readIn << "" << false;
        QTest::newRow((kind + "a hidden folder without the space's cookie").constData())
            << "no cookie" << readIn << "" << true;
    }
}

void tst_ScanRoot::onlyTheSpacesOwnFolderIsScanned()
{
    QFETCH(QString, root);
    QFETCH(bool, readIn);
    QFETCH(QString, jobs);
    QFETCH(bool, reported);
    const quint32 spaceID = m_Fixture->addSpace(QStringLiteral("root%1").arg(++m_Count));
    QVERIFY(spaceID);
    QVERIFY(m_Fixture->writeFile(spaceID, QStringLiteral("a"), QStringLiteral("x.txt"), "x"));
    QVERIFY(m_Fixture->seedFromDisk(spaceID));
    const QString path = m_Fixture->spaceRoot(spaceID);
    if (root == QLatin1String("own")) {
        QVERIFY(m_Fixture->writeFile(spaceID, QString(), QStringLiteral("new.txt"), "new"));
    } else {
        // The space's folder goes; something else takes its path.
        QVERIFY(QDir().rename(QDir::cleanPath(path), QDir::cleanPath(path) + QStringLiteral(".gone")));
        QVERIFY(QDir().mkpath(path));
        if (root != QLatin1String("empty"))
            QVERIFY(TestSupport::writeFile(path + QStringLiteral("b/other.txt"), "of another space"));
        if (root == QLatin1String("other space"))
            QVERIFY(ArchiverTest::writeSpaceCookie(path, "OTHER-SPACE"));
        if (root == QLatin1String("no cookie"))
            QVERIFY(QDir().mkpath(path + QStringLiteral(".quorvex")));
    }

    CScanner scanner(CScanner::eWithoutWorkers);
    QSignalSpy aborted(&scanner, &CScanner::abort);
    CScanJobWorker worker(nullptr, &scanner);
    QSignalSpy refused(&worker, &CScanJobWorker::spaceRootRefused);
    m_Fixture->prepareWorker(worker);
    m_Collector.attach(worker);
    QVERIFY(ScannerTest::runInWorkerThread([&]() {
        if (readIn)
            worker.readInSpace(0, m_Fixture->readInJob(spaceID, QString()));
        else
            worker.equalize(0, m_Fixture->equalizeJob(spaceID));
        worker.finalize();
    }));
    QStringList lines;
    for (const CJobCollector::SJob &job : m_Collector.jobs())
        lines.append(CFSJobTypes::toString(job.type) + QLatin1Char(':') + job.targetName + job.sourceName);
    QCOMPARE(lines.join(QLatin1Char(' ')), jobs);
    QCOMPARE(refused.count(), reported ? 1 : 0);
    QCOMPARE(aborted.count(), reported ? 1 : 0);
    if (reported) {
        // Reported as the space's root folder being lost.
        QCOMPARE(aborted.first().at(0).toUInt(), 4096u);
        QCOMPARE(aborted.first().at(1).toUInt(), spaceID);
    }
}

QTEST_MAIN(tst_ScanRoot)
#include "tst_scanroot.moc"
