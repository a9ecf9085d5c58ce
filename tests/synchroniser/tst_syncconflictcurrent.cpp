// Two devices changed one file while the depot was away: each holds its own change as a pending
// local version, and the log brings both back, the own one as a read-back and the other as a
// received version. Whatever the log's order, whichever device looks, and however close the two
// changes' times, the file ends with the same current version in the folder on both devices, and
// shows the conflict.
#include "FrameSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CSynchronizer.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;
using namespace FrameTest;

namespace {

const QString cDocs = QStringLiteral("/docs/");
const QString cName = QStringLiteral("greeting.txt");
const QByteArray cOldContent = "hello from before";
const qint64 cOldMs = 1600000000000;
const qint64 cEditMs = 1700000000123;

// The two edits, each a little different so that the folder tells them apart.
QByteArray editContent(const QString &versionID)
{
    QByteArray data;
    for (int i = 0; data.size() < 3000; ++i)
        data += versionID.toLatin1() + " wrote line " + QByteArray::number(i) + "\n";
    return data;
}

class CConflictWorker : public CFSJobSynchronizer
{
public:
    CConflictWorker(const CArchiverFixture &fixture, CSynchronizer *queue)
        : CFSJobSynchronizer(nullptr, queue)
    {
        setDataBaseName(fixture.dataBaseName());
    }
};

} // namespace

class TstSyncConflictCurrent : public QObject, private FrameTest::CSpaceBench
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(openBench("syncconflictcurrent")); }
    void init();
    void cleanup() { QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects); }
    void cleanupTestCase() { closeBench(); }

    void bothDevicesShowTheSameVersion_data();
    void bothDevicesShowTheSameVersion();

private:
    QString globalSpaceID() const { return QStringLiteral("CCSPACE%1").arg(m_SpaceCount); }
    QString blobPath(const QString &versionID) const
    {
        return CArchiveManager::getPathToFileInArchive(globalSpaceID(), versionID, true, true) + versionID;
    }
    // Writes the version's blob into the archive; its fingerprint, and whether it is compressed.
    QByteArray makeBlob(const QString &versionID, const QByteArray &content, bool &compressed);
    // The version as the log brings it: from another member, or this device's own read back.
    CEventVersionCreated *versionEvent(const QString &versionID, const QByteArray &content,
        const QByteArray &fingerprint, bool compressed, qint64 modifiedMs, bool own);
    // "current|in the folder|conflicted bit" of the file.
    QString fileState() const;

    SyncTest::CWorkerSink m_Sink;
};

void TstSyncConflictCurrent::init()
{
    m_LiveObjects = IGuardedEmit::liveObjects();
    m_Sink.clear();
    ++m_SpaceCount;
    m_Space = SyncTest::addSpaceWithDocs(
        *m_Fixture, QStringLiteral("cc%1").arg(m_SpaceCount), globalSpaceID().toLatin1());
    QVERIFY(m_Space);
    QVERIFY(SyncTest::makeExchangeFolders(root()));
}

QByteArray TstSyncConflictCurrent::makeBlob(
    const QString &versionID, const QByteArray &content, bool &compressed)
{
    CBlobConverter converter(1024, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    const QString plain = m_Fixture->tempPath(QStringLiteral("plain-%1-%2").arg(m_SpaceCount).arg(versionID));
    if (!TestSupport::writeFile(plain, content))
        return QByteArray();
    QByteArray key = m_Fixture->spaceKey(m_Space);
    QByteArray iv;
    qint64 blobSize = 0;
    compressed = false;
    CBlobConverter::TFingerprints fingerprints;
    if (!converter.fileToBlob(plain, plain + QStringLiteral(".blob"), key, iv, compressed, blobSize,
            fingerprints, true, false, true))
        return QByteArray();
    if (!TestSupport::writeFile(blobPath(versionID), SyncTest::readBytes(plain + QStringLiteral(".blob"))))
        return QByteArray();
    return fingerprints.first;
}

CEventVersionCreated *TstSyncConflictCurrent::versionEvent(const QString &versionID,
    const QByteArray &content, const QByteArray &fingerprint, bool compressed, qint64 modifiedMs, bool own)
{
    auto *event = new CEventVersionCreated();
    event->setSpaceID(m_Space);
    event->setGlobalSpaceID(globalSpaceID());
    event->setGlobalCreatorID(
        own ? QV2GlobalData()->getGlobalDeviceID() : QString::fromLatin1(C_OTHER_DEVICE_ID));
    event->setCreatorType(own ? 3 : 0);
    event->setEventTimeStamp(QDateTime::fromMSecsSinceEpoch(modifiedMs + 5, Qt::UTC));
    event->setGlobalID(versionID);
    event->setParentGlobalID(QStringLiteral("DOCS-1"));
    event->setRelatedFileGlobalID(QStringLiteral("GF-1"));
    event->setPrevVersionGlobalID(QStringLiteral("GV-OLD"));
    event->setArchived(true);
    auto *info = new CEventFileInfo();
    info->setFilePath(cDocs);
    info->setFileName(cName);
    info->setFileSize(content.size());
    info->setFingerPrint(fingerprint);
    info->setCompressed(compressed);
    info->setFileTimeStamp(QDateTime::fromMSecsSinceEpoch(cOldMs, Qt::UTC));
    info->setModificationTimeStamp(QDateTime::fromMSecsSinceEpoch(modifiedMs, Qt::UTC));
    event->setFileInfo(info);
    storeEventIn(*m_Fixture, event);
    return event;
}

QString TstSyncConflictCurrent::fileState() const
{
    return m_Fixture->db()
        .rows(QStringLiteral(
            "SELECT IFNULL(c.GlobalID, '-'), IFNULL(i.GlobalID, '-'), f.Flags & 4 FROM tbl_file f "
            "LEFT JOIN tbl_version c ON c.ID = f.CurrentVersionID "
            "LEFT JOIN tbl_version i ON i.ID = f.CurrentVersionInFSID "
            "WHERE f.SpaceID = %1 AND f.GlobalID = 'GF-1'")
                  .arg(m_Space))
        .value(0);
}

void TstSyncConflictCurrent::bothDevicesShowTheSameVersion_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("first");
    QTest::addColumn<qint64>("laterA");
    QTest::addColumn<QString>("winner");
    // Within the same millisecond the global id decides; otherwise the later change.
    for (const qint64 later : {qint64(0), qint64(1)}) {
        const QString winner = later ? QStringLiteral("GV-A") : QStringLiteral("GV-B");
        const char *time = later ? "A a millisecond later" : "same millisecond";
        for (const char *own : {"GV-A", "GV-B"}) {
            for (const char *first : {"GV-A", "GV-B"})
                QTest::addRow("%s, device of %s, %s first in the log", time, own, first)
                    << QString::fromLatin1(own) << QString::fromLatin1(first) << later << winner;
        }
    }
}

void TstSyncConflictCurrent::bothDevicesShowTheSameVersion()
{
    QFETCH(QString, own);
    QFETCH(QString, first);
    QFETCH(qint64, laterA);
    QFETCH(QString, winner);
    const QString other = own == QLatin1String("GV-A") ? QStringLiteral("GV-B") : QStringLiteral("GV-A");
    auto modifiedMs = [&](const QString &versionID) {
        return versionID == QLatin1String("GV-A") ? cEditMs + laterA : cEditMs;
    };

    // The file as both devices held it before the edits, then this device's own edit, pending.
    bool ownCompressed = false;
    const QByteArray ownContent = editContent(own);
    const QByteArray ownFingerprint = makeBlob(own, ownContent, ownCompressed);
    QVERIFY(!ownFingerprint.isEmpty());
    DBAPITest::SSeed ownVersion = DBAPITest::version(
        "GF-1", own.toLatin1(), -2, 8 | (ownCompressed ? 4 : 0), ownContent.size(), ownFingerprint);
    ownVersion.created = double(modifiedMs(own));
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::file(cDocs, cName, "GF-1"),
            DBAPITest::version("GF-1", "GV-OLD", 1, 8, cOldContent.size(),
                QCryptographicHash::hash(cOldContent, QCryptographicHash::Md5)),
            DBAPITest::parent("GV-OLD", QByteArray()), ownVersion,
            DBAPITest::parent(own.toLatin1(), "GV-OLD"), DBAPITest::current("GF-1", own.toLatin1())},
        m_Space);
    QVERIFY(seeded.fileId("GF-1"));
    QVERIFY(m_Fixture->writeFile(
        m_Space, cDocs, cName, ownContent, QDateTime::fromMSecsSinceEpoch(modifiedMs(own), Qt::UTC)));

    bool otherCompressed = false;
    const QByteArray otherContent = editContent(other);
    const QByteArray otherFingerprint = makeBlob(other, otherContent, otherCompressed);
    QVERIFY(!otherFingerprint.isEmpty());

    auto worker = std::make_unique<CConflictWorker>(*m_Fixture, m_Queue.get());
    SyncTest::connectSink(*worker, m_Sink, true);
    QSignalSpy conflicts(worker.get(), &CFSJobSynchronizer::conflictDetected);
    const QStringList order = first == own ? QStringList {own, other} : QStringList {other, own};
    for (const QString &versionID : order) {
        const bool isOwn = versionID == own;
        CEventVersionCreated *event = isOwn
            ? versionEvent(own, ownContent, ownFingerprint, ownCompressed, modifiedMs(own), true)
            : versionEvent(other, otherContent, otherFingerprint, otherCompressed, modifiedMs(other), false);
        const quint32 eventID = event->getEventID();
        bool result = false;
        QVERIFY(SyncTest::handOver(event, &result,
            [&worker](CEventVersionCreated *held) { return worker->processCreateVersionEvent(held); }));
        QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    }

    QCOMPARE(fileState(), QStringLiteral("%1|%1|4").arg(winner));
    QCOMPARE(SyncTest::readBytes(root() + QStringLiteral("docs/") + cName), editContent(winner));
    // Both versions numbered and kept; the person is told of the conflict once.
    QCOMPARE(m_Fixture->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE SpaceID = %1 AND "
                                                  "VersionNo > 1 AND (Flags & 8) <> 0")
                                       .arg(m_Space)),
        qlonglong(2));
    QVERIFY(QFileInfo::exists(blobPath(own)));
    QVERIFY(QFileInfo::exists(blobPath(other)));
    QCOMPARE(conflicts.count(), 1);
}

QTEST_GUILESS_MAIN(TstSyncConflictCurrent)
#include "tst_syncconflictcurrent.moc"
