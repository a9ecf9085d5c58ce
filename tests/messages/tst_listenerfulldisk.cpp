// A received package whose embedded blob is to be written into an archive on a full disk: the
// package stops with a logged disk-full error and one notice for the person, nothing of it is
// stored (no event, no half-written blob in the archive), its file and row stay for a later try,
// and that try stores the event with its blob once room was freed.
#include "ListenerSupport.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include "EventsAndMessages/AClientMessage.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/ReaderWriter/CJobManager.h"
#include "archiveManager/CArchiveManager.h"
#include "fsapi/CDiskFull.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace ListenerTest;

class TstListenerFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void embeddedBlobIntoAFullArchive_data();
    void embeddedBlobIntoAFullArchive();

private:
    std::unique_ptr<CListenerFixture> m_F;
    unsigned int m_A = 0;
};

void TstListenerFullDisk::initTestCase()
{
    m_F = std::make_unique<CListenerFixture>("listenerfulldisk");
    QVERIFY(m_F->isValid());
}

void TstListenerFullDisk::init()
{
    QVERIFY(m_F->clear());
    m_A = m_F->addSpace(QStringLiteral("a"));
    QVERIFY(m_A);
    QVERIFY(m_F->addMember(m_A, QStringLiteral("bob"), "GUBOB", CRightMap::eSeeMembers, 0, otherDevice()));
    CDiskFull::instance()->resetForTests();
}

void TstListenerFullDisk::cleanup()
{
    CDiskFull::instance()->resetForTests();
}

void TstListenerFullDisk::embeddedBlobIntoAFullArchive_data()
{
    QTest::addColumn<int>("plainBytes");
    QTest::newRow("a small blob") << 2000;
    QTest::newRow("a blob of some pages") << 64 * 1024;
}

void TstListenerFullDisk::embeddedBlobIntoAFullArchive()
{
    QFETCH(int, plainBytes);
    static int round = 0;
    const QString package = CListenerFixture::uniqueID(QStringLiteral("PKGFULL%1R").arg(++round));
    const QString extendedID = package + QStringLiteral("_1");
    QByteArray plain(plainBytes, Qt::Uninitialized);
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char((i * 2654435761u) >> 24);
    QByteArray fingerprint;
    const QByteArray blob = makeBlob(m_F->spaceKey(m_A), plain, fingerprint);
    QList<AClientMessage *> messages {
        messageOf(versionCreated(m_A, extendedID, blob.size(), fingerprint, otherDevice(), false), package, 1,
            C_FLAG_BLOB_INCLUDED)};
    QVERIFY(m_F->writePackage(m_A, package, messages, {{extendedID, blob}}));
    releaseMessages(messages);
    const QString place = CJobManager::archiveFileOf(m_F->globalSpaceID(m_A), extendedID);
    QVERIFY(!place.isEmpty());
    QFile::remove(place);

    // The space's archive on a disk of its own, filled; the package lies elsewhere.
    const QString archive = CArchiveManager::getSpaceArchiveFolder(m_F->globalSpaceID(m_A), true, true);
    QV_FILLED_SMALL_DISK(disk, archive, 1024 * 1024);
    const QStringList archiveBefore
        = QDir(QFileInfo(place).absolutePath()).entryList(QDir::Files | QDir::Hidden);

    QSignalSpy told(CDiskFull::instance(), &CDiskFull::doDiskFull);
    QSignalSpy freed(CDiskFull::instance(), &CDiskFull::doDiskFreed);
    const unsigned int row = m_F->addTransferIn(m_A, package);
    // Two tries on the full disk: each keeps the package and stores nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        TestSupport::LogCapture log;
        auto listener = m_F->newListener();
        CSignalLog seen(listener.get());
        listener->onNewMessageFile(row, m_A, package, false);
        QVERIFY2(log.contains(QStringLiteral("disk full")), qPrintable(log.text()));
        QCOMPARE(m_F->eventsIn(m_A), QStringList());
        QCOMPARE(seen.count(QStringLiteral("event")), 0);
        QCOMPARE(m_F->transferInStatus(row), 42);
        QVERIFY(QFile::exists(CListenerFixture::transferInPath(m_A, package)));
        QVERIFY(!QFile::exists(place));
        QCOMPARE(QDir(QFileInfo(place).absolutePath()).entryList(QDir::Files | QDir::Hidden), archiveBefore);
        QVERIFY(CDiskFull::instance()->isFull(CDiskFull::eArchive));
    }
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).toInt(), int(CDiskFull::eArchive));
    QVERIFY2(told.first().at(1).toString().startsWith(archive), qPrintable(told.first().at(1).toString()));

    // Room again: the next try stores the event with its blob in the archive.
    QVERIFY(disk.release());
    auto listener = m_F->newListener();
    CSignalLog seen(listener.get());
    listener->onNewMessageFile(row, m_A, package, false);
    QCOMPARE(m_F->eventsIn(m_A).size(), 1);
    QCOMPARE(TestSupport::readFile(place), blob);
    QCOMPARE(m_F->transferInStatus(row), -1);
    QVERIFY(!CDiskFull::instance()->isFull(CDiskFull::eArchive));
    QCOMPARE(freed.count(), 1);
    QCOMPARE(told.count(), 1);
    QFile::remove(place);
}

QTEST_GUILESS_MAIN(TstListenerFullDisk)
#include "tst_listenerfulldisk.moc"
