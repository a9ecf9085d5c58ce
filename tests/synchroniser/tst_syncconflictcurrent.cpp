// Two devices changed one file while the depot was away: each holds its own change as a pending
// local version, and the log brings both back, the own one as a read-back and the other as a
// received version. Whatever the log's order, whichever device looks, and however close the two
// changes' times, the file ends with the same current version in the folder on both devices, and
// shows the conflict. The settled version reaches the folder even when its exchange had to wait (a
// file being written, a file only touched); an edit made over the settled version stays, whatever
// its file time, and only a new divergence is settled again, alike on both devices.
#include "DelaySupport.h"
#include "FrameSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventDownloadFinished.h"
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
#include <QFile>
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
    void cleanup()
    {
        m_Worker.reset();
        QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
    }
    void cleanupTestCase() { closeBench(); }

    void bothDevicesShowTheSameVersion_data();
    void bothDevicesShowTheSameVersion();
    void settledVersionReachesAWaitingFolder_data();
    void settledVersionReachesAWaitingFolder();
    void editOverTheSettledVersionStays_data();
    void editOverTheSettledVersionStays();
    void newDivergenceSettledAlike_data();
    void newDivergenceSettledAlike();

private:
    // One version of the seeded tree: its id, number (negative: this device's own, pending), parent
    // and time.
    struct STreeVersion
    {
        QString id;
        int number;
        QString parent;
        qint64 modifiedMs;
    };
    // Seeds GF-1 with GV-OLD and `tree`, each version's blob in the archive, `current` current and in
    // the folder (its content written there with its time), the conflicted bit as `conflicted`.
    bool seedTree(const QList<STreeVersion> &tree, const QString &current, bool conflicted);
    // The version as the log brings it, with its blob made already by seedTree() or made now.
    CEventVersionCreated *treeEvent(const STreeVersion &version, bool own);
    // Hands the version event to the worker; its row ends.
    bool apply(CEventVersionCreated *event);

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
    std::unique_ptr<CConflictWorker> m_Worker;
    QHash<QString, QByteArray> m_Fingerprints;
    QHash<QString, bool> m_Compressed;
};

void TstSyncConflictCurrent::init()
{
    m_LiveObjects = IGuardedEmit::liveObjects();
    m_Sink.clear();
    m_Worker.reset();
    m_Fingerprints.clear();
    m_Compressed.clear();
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

bool TstSyncConflictCurrent::seedTree(
    const QList<STreeVersion> &tree, const QString &current, bool conflicted)
{
    QList<DBAPITest::SSeed> seeds {DBAPITest::file(cDocs, cName, "GF-1", conflicted ? 4 : 0),
        DBAPITest::version("GF-1", "GV-OLD", 1, 8, cOldContent.size(),
            QCryptographicHash::hash(cOldContent, QCryptographicHash::Md5)),
        DBAPITest::parent("GV-OLD", QByteArray())};
    qint64 currentMs = 0;
    for (const STreeVersion &version : tree) {
        bool compressed = false;
        const QByteArray fingerprint = makeBlob(version.id, editContent(version.id), compressed);
        if (fingerprint.isEmpty())
            return false;
        m_Fingerprints.insert(version.id, fingerprint);
        m_Compressed.insert(version.id, compressed);
        DBAPITest::SSeed seed = DBAPITest::version("GF-1", version.id.toLatin1(), version.number,
            8 | (compressed ? 4 : 0), editContent(version.id).size(), fingerprint);
        seed.created = double(version.modifiedMs);
        seeds << seed << DBAPITest::parent(version.id.toLatin1(), version.parent.toLatin1());
        if (version.id == current)
            currentMs = version.modifiedMs;
    }
    seeds << DBAPITest::current("GF-1", current.toLatin1());
    if (!m_Fixture->db().seed(seeds, m_Space).fileId("GF-1"))
        return false;
    if (!m_Fixture->writeFile(
            m_Space, cDocs, cName, editContent(current), QDateTime::fromMSecsSinceEpoch(currentMs, Qt::UTC)))
        return false;
    m_Worker = std::make_unique<CConflictWorker>(*m_Fixture, m_Queue.get());
    SyncTest::connectSink(*m_Worker, m_Sink, true);
    return true;
}

CEventVersionCreated *TstSyncConflictCurrent::treeEvent(const STreeVersion &version, bool own)
{
    if (!m_Fingerprints.contains(version.id)) {
        bool compressed = false;
        m_Fingerprints.insert(version.id, makeBlob(version.id, editContent(version.id), compressed));
        m_Compressed.insert(version.id, compressed);
    }
    CEventVersionCreated *event = versionEvent(version.id, editContent(version.id),
        m_Fingerprints.value(version.id), m_Compressed.value(version.id), version.modifiedMs, own);
    event->setPrevVersionGlobalID(version.parent);
    return event;
}

bool TstSyncConflictCurrent::apply(CEventVersionCreated *event)
{
    const quint32 eventID = event->getEventID();
    bool result = false;
    CConflictWorker *worker = m_Worker.get();
    if (!SyncTest::handOver(event, &result,
            [worker](CEventVersionCreated *held) { return worker->processCreateVersionEvent(held); }))
        return false;
    return eventInStatus(*m_Fixture, eventID) == -1;
}

void TstSyncConflictCurrent::settledVersionReachesAWaitingFolder_data()
{
    QTest::addColumn<bool>("heldOpen");
    QTest::newRow("the file is being written when the conflict is settled") << true;
    QTest::newRow("the file was touched before the conflict is settled") << false;
}

// This device's edit GV-A loses to the other device's later GV-B, which arrives first: the rule
// settles the file when GV-A comes back numbered. Its exchange finds the file being written (it
// waits, and the waiting event comes back as the download-finished event of GV-A) or only touched
// (its time newer, its content GV-A's): either way GV-B ends in the folder.
void TstSyncConflictCurrent::settledVersionReachesAWaitingFolder()
{
    QFETCH(bool, heldOpen);
    const STreeVersion ownEdit {QStringLiteral("GV-A"), -2, QStringLiteral("GV-OLD"), cEditMs};
    const STreeVersion otherEdit {QStringLiteral("GV-B"), 2, QStringLiteral("GV-OLD"), cEditMs + 1000};
    QVERIFY(seedTree({ownEdit}, ownEdit.id, false));
    QVERIFY(apply(treeEvent(otherEdit, false)));
    QCOMPARE(fileState(), QStringLiteral("GV-A|GV-A|4"));

    const QString target = root() + QStringLiteral("docs/") + cName;
    QFile writer(target);
    if (heldOpen)
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Append));
    else {
        // Touched: the time set anew, the content left as it is.
        QFile touched(target);
        QVERIFY(touched.open(QIODevice::ReadOnly));
        QVERIFY(touched.setFileTime(
            QDateTime::fromMSecsSinceEpoch(cEditMs + 4000, Qt::UTC), QFileDevice::FileModificationTime));
    }

    CEventVersionCreated *readBack = treeEvent(ownEdit, true);
    const quint32 readBackID = readBack->getEventID();
    bool result = false;
    CConflictWorker *worker = m_Worker.get();
    QVERIFY(SyncTest::handOver(readBack, &result,
        [worker](CEventVersionCreated *held) { return worker->processCreateVersionEvent(held); }));
    if (heldOpen) {
        // The exchange waits with its row, and the retry brings it back as a finished download.
        QCOMPARE(eventInStatus(*m_Fixture, readBackID), 5);
        QCOMPARE(SyncTest::readBytes(target), editContent(ownEdit.id));
        writer.close();
        QVERIFY(
            m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(readBackID)));
        CEventDownloadFinished *finished
            = DelayTest::downloadFinished(m_Space, globalSpaceID(), ownEdit.id, 3);
        storeEventIn(*m_Fixture, finished);
        QVERIFY(SyncTest::handOver(finished, &result,
            [worker](CEventDownloadFinished *held) { return worker->processDownloadFinishedEvent(held); }));
    } else {
        QCOMPARE(eventInStatus(*m_Fixture, readBackID), -1);
    }

    QCOMPARE(fileState(), QStringLiteral("GV-B|GV-B|4"));
    QCOMPARE(SyncTest::readBytes(target), editContent(otherEdit.id));
}

void TstSyncConflictCurrent::editOverTheSettledVersionStays_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<qint64>("shiftMs");
    for (const bool own : {true, false}) {
        for (const qint64 shift : {qint64(-60000), qint64(60000)})
            QTest::addRow("%s, its file time a minute %s the losing edit's",
                own ? "this device's edit back numbered" : "the other device's edit received",
                shift < 0 ? "behind" : "ahead of")
                << own << shift;
    }
}

// GV-B won over GV-A and stands in the folder; then an edit GV-N is made over GV-B (here, or on the
// other device), its file time behind or ahead of GV-A's: GV-N is the file's version, and GV-A does
// not come back.
void TstSyncConflictCurrent::editOverTheSettledVersionStays()
{
    QFETCH(bool, own);
    QFETCH(qint64, shiftMs);
    const STreeVersion losing {QStringLiteral("GV-A"), 2, QStringLiteral("GV-OLD"), cEditMs};
    const STreeVersion winning {QStringLiteral("GV-B"), 3, QStringLiteral("GV-OLD"), cEditMs + 1000};
    const STreeVersion edit {QStringLiteral("GV-N"), own ? -4 : 4, QStringLiteral("GV-B"), cEditMs + shiftMs};
    if (own) {
        QVERIFY(seedTree({losing, winning, edit}, edit.id, true));
    } else {
        QVERIFY(seedTree({losing, winning}, winning.id, true));
    }
    QVERIFY(apply(treeEvent(edit, own)));
    QCOMPARE(fileState(), QStringLiteral("GV-N|GV-N|4"));
    QCOMPARE(SyncTest::readBytes(root() + QStringLiteral("docs/") + cName), editContent(edit.id));
}

void TstSyncConflictCurrent::newDivergenceSettledAlike_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("first");
    for (const char *own : {"GV-NA", "GV-NB"}) {
        for (const char *first : {"GV-NA", "GV-NB"})
            QTest::addRow("device of %s, %s first in the log", own, first)
                << QString::fromLatin1(own) << QString::fromLatin1(first);
    }
}

// After GV-B won over GV-A, both devices edit over GV-B while the depot is away (GV-NA, GV-NB, both
// file times behind GV-A's): a new conflict, which the rule settles for the later of the two new
// edits on both devices, whatever the log's order; GV-A, lost before, stays lost.
void TstSyncConflictCurrent::newDivergenceSettledAlike()
{
    QFETCH(QString, own);
    QFETCH(QString, first);
    const STreeVersion losing {QStringLiteral("GV-A"), 2, QStringLiteral("GV-OLD"), cEditMs};
    const STreeVersion winning {QStringLiteral("GV-B"), 3, QStringLiteral("GV-OLD"), cEditMs + 1000};
    const auto edit = [&](const QString &id, bool pending) {
        const qint64 ms = id == QLatin1String("GV-NA") ? cEditMs - 60000 : cEditMs - 30000;
        return STreeVersion {id, pending ? -4 : 4, QStringLiteral("GV-B"), ms};
    };
    const QString other = own == QLatin1String("GV-NA") ? QStringLiteral("GV-NB") : QStringLiteral("GV-NA");
    QVERIFY(seedTree({losing, winning, edit(own, true)}, own, true));
    const QStringList order = first == own ? QStringList {own, other} : QStringList {other, own};
    for (const QString &id : order)
        QVERIFY(apply(treeEvent(edit(id, id == own), id == own)));
    QCOMPARE(fileState(), QStringLiteral("GV-NB|GV-NB|4"));
    QCOMPARE(
        SyncTest::readBytes(root() + QStringLiteral("docs/") + cName), editContent(QStringLiteral("GV-NB")));
}

QTEST_GUILESS_MAIN(TstSyncConflictCurrent)
#include "tst_syncconflictcurrent.moc"
