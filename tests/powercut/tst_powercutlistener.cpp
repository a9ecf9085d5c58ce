// A power cut while the download listener reads a received package whose small blobs travel in
// it: after the commit that stores the package's versions as archived, each of their blobs stands
// whole in the archive (one blob, several of one package, a space whose archive folders are made
// on the way), or, from a device that is no member's yet, under its held row in the held blobs.
// Replayed from the flushes everywhere, and on ext4 images where the machine allows it.
#include "ListenerSupport.h"
#include "PowerCutSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileCreated.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/DownloadTransfer/CMemberEventTrust.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/CDiskFlush.h"

#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace ListenerTest;

namespace {

enum EDisk
{
    eFlushes,
    eImages
};

// A device whose join has not come yet: its events wait, their blobs kept aside.
const QString cJoiner = QStringLiteral("JOINER00000000000000000000000007");

// The held blobs of the space, by name, with their content.
QMap<QString, QByteArray> heldBlobs(unsigned int spaceID)
{
    QMap<QString, QByteArray> found;
    const QString folder = CArchiveManager::getLocalHeldBlobFolder(true, false) + QString::number(spaceID);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found.insert(QFileInfo(path).fileName(), TestSupport::readFile(path));
    }
    return found;
}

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
    void heldBlobGoneWhenItsFlushFails_data();
    void heldBlobGoneWhenItsFlushFails();

private:
    // A package of `blobs` versions of `creator` whose blobs travel in it, written where the poller
    // leaves it; its id.
    QString writePackage(int blobs, const QString &creator, QMap<QString, QByteArray> &embedded);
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

QString TstPowerCutListener::writePackage(
    int blobs, const QString &creator, QMap<QString, QByteArray> &embedded)
{
    const QString package = CListenerFixture::uniqueID(QStringLiteral("PCL%1X").arg(m_Space));
    QList<AClientMessage *> messages;
    for (int i = 1; i <= blobs; ++i) {
        const QString extendedID = package + QStringLiteral("_%1").arg(i);
        QByteArray fingerprint;
        const QByteArray blob = makeBlob(
            m_F->spaceKey(m_Space), QByteArray("a small file, number ") + QByteArray::number(i), fingerprint);
        messages << messageOf(versionCreated(m_Space, extendedID, blob.size(), fingerprint, creator, true),
            package, i, C_FLAG_BLOB_INCLUDED);
        embedded.insert(extendedID, blob);
    }
    const bool written = m_F->writePackage(m_Space, package, messages, embedded);
    releaseMessages(messages);
    return written ? package : QString();
}

void TstPowerCutListener::receivedBlobsOnDiskBeforeTheirRecord_data()
{
    QTest::addColumn<int>("disk");
    QTest::addColumn<int>("blobs");
    QTest::addColumn<bool>("held");
    for (const int disk : {int(eFlushes), int(eImages)}) {
        const char *on = disk == eFlushes ? "flushes" : "ext4";
        QTest::addRow("%s: one blob", on) << disk << 1 << false;
        QTest::addRow("%s: blobs of one package", on) << disk << 3 << false;
        QTest::addRow("%s: one blob of a device that is no member's yet", on) << disk << 1 << true;
        QTest::addRow("%s: blobs of one package of a device that is no member's yet", on)
            << disk << 3 << true;
    }
}

// No received version is stored as archived before its blob is on disk under its archive name:
// the blob is forced before it takes its name, the archive folder (made on the way with its
// parents forced) with the name before the commit. A held version's blob kept aside under its row
// is forced the same way: its data, then its name in the row's folder, the folders made on the way.
void TstPowerCutListener::receivedBlobsOnDiskBeforeTheirRecord()
{
    QFETCH(int, disk);
    QFETCH(int, blobs);
    QFETCH(bool, held);
    if (disk == eImages && !m_Images->isValid())
        QSKIP(qPrintable(m_Images->skipReason()));

    QMap<QString, QByteArray> embedded;
    const QString package = writePackage(blobs, held ? cJoiner : otherDevice(), embedded);
    QVERIFY(!package.isEmpty());
    // The space's archive folders are made by the listener.
    const QString globalSpaceID = m_F->globalSpaceID(m_Space);
    QVERIFY(!QFileInfo::exists(CArchiveManager::getSpaceArchiveFolder(globalSpaceID, true, false)));
    QVERIFY(heldBlobs(m_Space).isEmpty());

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

    // The versions are stored as archived and their blobs stand in the archive, or wait under their
    // held rows; the cuts saw them.
    QCOMPARE(m_F->transferInStatus(row), -1);
    QCOMPARE(m_F->eventsIn(m_Space).size(), blobs);
    if (held) {
        QSqlQuery waiting(m_F->db().admin());
        QVERIFY(waiting.exec(
            QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1 AND EventStatus = %2")
                .arg(m_Space)
                .arg(CMemberEventTrust::cEventInHeldForJoin)));
        QVERIFY(waiting.next());
        QCOMPARE(waiting.value(0).toInt(), blobs);
        QCOMPARE(heldBlobs(m_Space), embedded);
        for (auto it = embedded.cbegin(); it != embedded.cend(); ++it)
            QVERIFY(!QFileInfo::exists(CJobManager::archiveFileOf(globalSpaceID, it.key())));
    } else {
        QVERIFY(heldBlobs(m_Space).isEmpty());
        for (auto it = embedded.cbegin(); it != embedded.cend(); ++it)
            QCOMPARE(TestSupport::readFile(CJobManager::archiveFileOf(globalSpaceID, it.key())), it.value());
    }
    QVERIFY2(cut.cuts() > 0, qPrintable(cut.report()));
    QVERIFY2(cut.claimsChecked() >= blobs, qPrintable(cut.report()));
    QVERIFY2(cut.faults().isEmpty(), qPrintable(cut.report()));
}

void TstPowerCutListener::heldBlobGoneWhenItsFlushFails_data()
{
    QTest::addColumn<QString>("failing");
    QTest::newRow("its data") << "data";
    QTest::newRow("its name in the row's folder") << "name";
    QTest::newRow("the row's folder made on the way") << "row folder";
    QTest::newRow("the space's folder made on the way") << "space folder";
}

// A held version's blob whose flush fails is not kept, and its row does not say archived: as when
// the blob could not be written. The package is taken all the same.
void TstPowerCutListener::heldBlobGoneWhenItsFlushFails()
{
    QFETCH(QString, failing);
    QMap<QString, QByteArray> embedded;
    const QString package = writePackage(1, cJoiner, embedded);
    QVERIFY(!package.isEmpty());
    const QString held = QDir::cleanPath(CArchiveManager::getLocalHeldBlobFolder(true, false));
    const QString spaceFolder = held + QLatin1Char('/') + QString::number(m_Space);
    int refused = 0;
    CDiskFlush::setHookForTests([&](const QString &path, bool isFolder) {
        const QString at = QDir::cleanPath(path);
        bool refuse = isFolder && at == held;
        if (failing == QLatin1String("data"))
            refuse = !isFolder && at.startsWith(spaceFolder + QLatin1Char('/'));
        else if (failing == QLatin1String("name"))
            refuse = isFolder && QFileInfo(at).absolutePath() == spaceFolder;
        else if (failing == QLatin1String("row folder"))
            refuse = isFolder && at == spaceFolder;
        refused += refuse ? 1 : 0;
        return !refuse;
    });
    const auto hookEnds = qScopeGuard([] { CDiskFlush::setHookForTests(CDiskFlush::THook()); });
    auto listener = m_F->newListener();
    const unsigned int row = m_F->addTransferIn(m_Space, package);
    listener->onNewMessageFile(row, m_Space, package, false);
    CDiskFlush::setHookForTests(CDiskFlush::THook());

    QVERIFY(refused > 0);
    QCOMPARE(m_F->transferInStatus(row), -1);
    QSqlQuery waiting(m_F->db().admin());
    QVERIFY(
        waiting.exec(QStringLiteral("SELECT Event FROM tbl_eventin WHERE SpaceID = %1 AND EventStatus = %2")
                         .arg(m_Space)
                         .arg(CMemberEventTrust::cEventInHeldForJoin)));
    QVERIFY(waiting.next());
    ISerializable *object = ASerializeFactory().readFromByteArray(waiting.value(0).toByteArray());
    const auto *created = dynamic_cast<CEventFileCreated *>(object);
    const bool isVersion = created != nullptr;
    const bool archived = created && created->getArchived();
    ASerializeFactory::discard(object);
    QVERIFY(isVersion);
    QVERIFY(!archived);
    QVERIFY(!waiting.next());
    QVERIFY(heldBlobs(m_Space).isEmpty());
    QVERIFY(!QFileInfo::exists(CJobManager::archiveFileOf(m_F->globalSpaceID(m_Space), embedded.firstKey())));
}

QTEST_GUILESS_MAIN(TstPowerCutListener)
#include "tst_powercutlistener.moc"
