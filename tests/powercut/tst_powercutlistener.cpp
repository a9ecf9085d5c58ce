// A power cut while the download listener reads a received package whose small blobs travel in
// it: after the commit that stores the package's versions as archived, each of their blobs stands
// whole in the archive (one blob, several of one package, a space whose archive folders are made
// on the way). Replayed from the flushes everywhere, and on ext4 images where the machine allows
// it.
#include "ListenerSupport.h"
#include "PowerCutSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QDir>
#include <QtTest>

#include <memory>

using namespace ListenerTest;

namespace {

enum EDisk
{
    eFlushes,
    eImages
};

} // namespace

class TstPowerCutListener : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void receivedBlobsOnDiskBeforeTheirRecord_data();
    void receivedBlobsOnDiskBeforeTheirRecord();

private:
    QStringList roots() const { return {m_Dir.filePath(QStringLiteral("archive"))}; }

    TestSupport::TempDir m_Dir;
    std::unique_ptr<CListenerFixture> m_F;
    std::unique_ptr<PowerCut::CLoopDisk> m_Images;
    unsigned int m_Space = 0;
};

void TstPowerCutListener::initTestCase()
{
    m_F = std::make_unique<CListenerFixture>("powercutlistener");
    QVERIFY(m_F->isValid());
    // The archive in a folder of the test's own, which may stand on an image of its own.
    const QString archive = m_Dir.filePath(QStringLiteral("archive"));
    QVERIFY(QDir().mkpath(archive + QStringLiteral("/archiv")));
    CIniFileSettings::instance()->setDefaultArchivGroupPath(archive + QLatin1Char('/'));
    m_Images = std::make_unique<PowerCut::CLoopDisk>(roots());
    if (!m_Images->isValid())
        qInfo("the rows on ext4 images are skipped: %s", qPrintable(m_Images->skipReason()));
}

void TstPowerCutListener::init()
{
    QVERIFY(m_F->clear());
    static int spaces = 0;
    m_Space = m_F->addSpace(QStringLiteral("cut%1").arg(++spaces));
    QVERIFY(m_Space);
    QVERIFY(m_F->addMember(
        m_Space, QStringLiteral("bob"), "GUBOB", CRightMap::ERightFlags(QFlag(2047)), 0, otherDevice()));
}

void TstPowerCutListener::cleanupTestCase()
{
    m_Images.reset();
    m_F.reset();
}

void TstPowerCutListener::receivedBlobsOnDiskBeforeTheirRecord_data()
{
    QTest::addColumn<int>("disk");
    QTest::addColumn<int>("blobs");
    for (const int disk : {int(eFlushes), int(eImages)}) {
        const char *on = disk == eFlushes ? "flushes" : "ext4";
        QTest::addRow("%s: one blob", on) << disk << 1;
        QTest::addRow("%s: blobs of one package", on) << disk << 3;
    }
}

// No received version is stored as archived before its blob is on disk under its archive name:
// the blob is forced before it takes its name, the archive folder (made on the way with its
// parents forced) with the name before the commit.
void TstPowerCutListener::receivedBlobsOnDiskBeforeTheirRecord()
{
    QFETCH(int, disk);
    QFETCH(int, blobs);
    if (disk == eImages && !m_Images->isValid())
        QSKIP(qPrintable(m_Images->skipReason()));

    const QString package = CListenerFixture::uniqueID(QStringLiteral("PCL%1X").arg(m_Space));
    QList<AClientMessage *> messages;
    QMap<QString, QByteArray> embedded;
    for (int i = 1; i <= blobs; ++i) {
        const QString extendedID = package + QStringLiteral("_%1").arg(i);
        QByteArray fingerprint;
        const QByteArray blob = makeBlob(
            m_F->spaceKey(m_Space), QByteArray("a small file, number ") + QByteArray::number(i), fingerprint);
        messages << messageOf(
            versionCreated(m_Space, extendedID, blob.size(), fingerprint, otherDevice(), true), package, i,
            C_FLAG_BLOB_INCLUDED);
        embedded.insert(extendedID, blob);
    }
    QVERIFY(m_F->writePackage(m_Space, package, messages, embedded));
    releaseMessages(messages);
    // The space's archive folders are made by the listener.
    const QString globalSpaceID = m_F->globalSpaceID(m_Space);
    QVERIFY(!QFileInfo::exists(CArchiveManager::getSpaceArchiveFolder(globalSpaceID, true, false)));

    std::unique_ptr<PowerCut::CFlushedDisk> flushes;
    PowerCut::IDisk *cutDisk = m_Images.get();
    if (disk == eFlushes) {
        flushes = std::make_unique<PowerCut::CFlushedDisk>(roots());
        QVERIFY2(flushes->isValid(), qPrintable(flushes->error()));
        cutDisk = flushes.get();
    } else {
        QVERIFY(m_Images->settle());
    }
    auto listener = m_F->newListener();
    CSignalLog log(listener.get());
    PowerCut::CPowerCut cut(*cutDisk, m_F->db().dataBaseName(), {m_Space});
    cut.watch(listener->dataBase()->dbConnection());
    const unsigned int row = m_F->addTransferIn(m_Space, package);
    listener->onNewMessageFile(row, m_Space, package, false);
    cut.unwatch(listener->dataBase()->dbConnection());

    // The versions are stored as archived and their blobs stand in the archive; the cuts saw them.
    QCOMPARE(m_F->transferInStatus(row), -1);
    QCOMPARE(m_F->eventsIn(m_Space).size(), blobs);
    for (auto it = embedded.cbegin(); it != embedded.cend(); ++it)
        QCOMPARE(TestSupport::readFile(CJobManager::archiveFileOf(globalSpaceID, it.key())), it.value());
    QVERIFY2(cut.cuts() > 0, qPrintable(cut.report()));
    QVERIFY2(cut.claimsChecked() >= blobs, qPrintable(cut.report()));
    QVERIFY2(cut.faults().isEmpty(), qPrintable(cut.report()));
}

QTEST_GUILESS_MAIN(TstPowerCutListener)
#include "tst_powercutlistener.moc"
