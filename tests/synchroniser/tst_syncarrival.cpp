// Content arriving in the space folder through the received events that bring it — a file created
// by another member, a finished download, an undelete, a recovery from the trash and a conflict
// resolution — on real space folders and the real database: whatever of the user's stands at the
// target (a file with the placeholder's name, an edit of the version recorded there, a file where
// nothing is recorded, a name the filter hides, a link, a FIFO, a file saved at the racing moments
// of the exchange) is still in the space folder afterwards, a link is never written through, the
// rows say which version the folder holds, and a scan is asked for wherever the user's entry was
// found.
#include "CreateFileSupport.h"
#include "DelaySupport.h"
#include "FrameSupport.h"
#include "MakeCurrentSupport.h"
#include "PurgeSupport.h"
#include "SyncTestSupport.h"
#include "TestSupport.h"

#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileRecoveredFromTrash.h"
#include "EventsAndMessages/CEventFileUndeleted.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "EventsAndMessages/QVEvents.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace DelayTest;

namespace {

// The received events that bring content into the folder.
enum EArrival
{
    eCreation,
    eDownload,
    eUndelete,
    eRecovery,
    eResolution
};

// What stands at the target when the event is applied, or is saved there through the exchange's
// hook.
enum EStand
{
    eNothing,
    eEmptyPlaceholder,
    // A file with the placeholder's name that is not empty.
    eFullPlaceholder,
    // The version the database records in the folder.
    eRecorded,
    // The recorded version's size and second, other content.
    eSameSecondEdit,
    eOtherSize,
    // A file where nothing is recorded.
    eUnknownFile,
    // The same under a name the filter hides (never archived here).
    eFilteredFile,
    eLink,
    eFifo,
    // The user saves at the target at one of the exchange's racing moments.
    eRacingSave
};

enum EMoment
{
    eBefore,
    eContentReady,
    eSwapping
};

const QString cPath = QStringLiteral("/docs/");
const QString cName = QStringLiteral("report.txt");
const QString cFilteredName = QStringLiteral("thumbs.db");
const QByteArray cFileID = "GF-ARRIVE";
const QByteArray cDocsID = "GD-DOCS";
const QDateTime cTime1 = QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC);
const QDateTime cTime2 = QDateTime::fromMSecsSinceEpoch(1650000000000LL, Qt::UTC);
const QDateTime cTime3 = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);

const QByteArray cFullPlaceholder = "notes the user kept under the placeholder's name";
const QByteArray cUnrecorded = "the user's own report";
const QByteArray cOtherSize = "changed here, and longer than the version in the folder";
const QByteArray cRacing = "saved at the racing moment";
const QByteArray cOutside = "a file outside the space";

// Content of some kilobytes, so that it spans several blocks of a blob.
QByteArray content(const char *what)
{
    QByteArray data;
    for (int i = 0; data.size() < 2600; ++i)
        data += QByteArray(what) + " line " + QByteArray::number(i * 7919 % 10007) + "\n";
    return data;
}

// The recorded content with another letter case: the same size.
QByteArray sameSizeEdit(const QByteArray &recorded)
{
    QByteArray edited = recorded;
    for (char &c : edited) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return edited;
}

bool hasRecordedVersion(int arrival)
{
    return arrival == eDownload || arrival == eResolution;
}

const char *arrivalName(int arrival)
{
    switch (arrival) {
    case eCreation:
        return "creation";
    case eDownload:
        return "download finished";
    case eUndelete:
        return "undelete";
    case eRecovery:
        return "recovery";
    default:
        return "resolution";
    }
}

QByteArray readBytes(const QString &path)
{
    return SyncTest::readBytes(path);
}

QString fileEntry(const QByteArray &bytes)
{
    return QStringLiteral("file:") + QString::fromLatin1(bytes.toHex());
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

class TstSyncArrival : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void userEntryAtTheTargetSurvives_data();
    void userEntryAtTheTargetSurvives();
    void saveIntoRestoredContentStays_data();
    void saveIntoRestoredContentStays();

private:
    // One test's space, its file and the event that brings the content.
    struct SArrival
    {
        quint32 spaceID = 0;
        QString globalSpaceID;
        QString root;
        QString name;
        // The version whose content arrives, and that content.
        QByteArray arrivingVersion;
        QByteArray arriving;
        // The version recorded in the folder (download and resolution), its content and time.
        QByteArray recordedVersion;
        QByteArray recorded;
        QDateTime recordedTime;
        AEvent *event = nullptr;
        QString target() const { return root + QStringLiteral("docs/") + name; }
    };
    // The space, its folder /docs/ and what the event needs (rows, blob); the event stored as an
    // incoming row. With `recordInFolder` false no version is recorded in the folder.
    bool prepare(int arrival, const QString &name, bool recordInFolder, SArrival &a);
    template <class TEvent> void fillTrashEvent(TEvent *event, const SArrival &a);
    bool apply(int arrival, AEvent *event, bool *result);
    // Puts the stand at the target; the link leads to `outside`.
    bool makeStand(int stand, const SArrival &a, const QString &outside);
    QString inFolder(const SArrival &a) const;
    QString rowOf(const SArrival &a) const;

    std::unique_ptr<CDelayFixture> m_Fixture;
    std::unique_ptr<PurgeTest::CScanJobCatcher> m_Scans;
    int m_LiveBefore = 0;
    int m_Count = 0;
};

void TstSyncArrival::initTestCase()
{
    m_Fixture = std::make_unique<CDelayFixture>("syncarrival");
    QVERIFY(m_Fixture->isValid());
}

void TstSyncArrival::init()
{
    m_Fixture->renew();
    m_Fixture->worker().m_Exchange = CTestJobSynchronizer::eReal;
    m_Scans = std::make_unique<PurgeTest::CScanJobCatcher>(&m_Fixture->worker());
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstSyncArrival::cleanup()
{
    m_Fixture->worker().m_OnExchangeMoment = nullptr;
    m_Fixture->renew();
    m_Scans.reset();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void TstSyncArrival::cleanupTestCase()
{
    m_Fixture.reset();
}

template <class TEvent> void TstSyncArrival::fillTrashEvent(TEvent *event, const SArrival &a)
{
    auto *info = new CEventFileInfo();
    info->setFilePath(cPath);
    info->setFileName(a.name);
    info->setFileTimeStamp(cTime1);
    event->setFileInfo(info);
    event->setSpaceID(a.spaceID);
    event->setGlobalSpaceID(a.globalSpaceID);
    event->setGlobalID(QString::fromLatin1(cFileID));
    event->setCreatorType(0);
    event->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
}

bool TstSyncArrival::prepare(int arrival, const QString &name, bool recordInFolder, SArrival &a)
{
    ArchiverTest::CArchiverFixture &fixture = m_Fixture->archiver();
    a.spaceID = m_Fixture->newSpace(QStringLiteral("arrival"));
    if (!a.spaceID)
        return false;
    a.globalSpaceID = m_Fixture->globalSpaceID(a.spaceID);
    a.root = fixture.spaceRoot(a.spaceID);
    a.name = name;
    const QByteArray globalSpace = a.globalSpaceID.toLatin1();
    const QByteArray key = fixture.spaceKey(a.spaceID);
    if (!SyncTest::makeExchangeFolders(a.root) || !QDir().mkpath(a.root + QStringLiteral("docs"))
        || !m_Fixture->db()
                .seed({DBAPITest::dir(QStringLiteral("/"), QStringLiteral("docs"), cDocsID)}, a.spaceID)
                .fileId(cDocsID))
        return false;

    MakeCurrentTest::SSeededFile seeded;
    auto seed = [&](const QList<MakeCurrentTest::SVersionSeed> &versions, unsigned int flags) {
        return MakeCurrentTest::seedFile(
            fixture, a.spaceID, globalSpace, cPath, name, cFileID, versions, seeded, false, flags);
    };
    auto version
        = [](const QByteArray &id, int number, bool archived, const QByteArray &data, const QDateTime &time) {
              MakeCurrentTest::SVersionSeed v;
              v.globalId = id;
              v.number = number;
              v.archived = archived;
              v.content = data;
              v.created = time;
              return v;
          };
    // Two versions, GV-1 and the current GV-2, one of them in the folder; the other one's content
    // arrives, as GV-2 itself (not yet archived) or as the clone `arrivingID`.
    auto seedTwo = [&](bool firstInFolder, const QByteArray &arrivingID) {
        a.recordedVersion = firstInFolder ? "GV-1" : "GV-2";
        a.recordedTime = firstInFolder ? cTime1 : cTime2;
        a.recorded = content("in the folder");
        a.arrivingVersion = arrivingID;
        a.arriving = content("arriving");
        return seed({version("GV-1", 1, true, firstInFolder ? a.recorded : a.arriving, cTime1),
                        version("GV-2", 2, !firstInFolder, firstInFolder ? a.arriving : a.recorded, cTime2)},
                   0)
            && MakeCurrentTest::writeBlob(globalSpace, arrivingID, key, a.arriving)
            && m_Fixture->db().exec(
                QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = %1 WHERE ID = %2")
                    .arg(seeded.versionIds.value(a.recordedVersion))
                    .arg(seeded.fileId));
    };
    switch (arrival) {
    case eCreation: {
        a.arrivingVersion = "GV-ARRIVE";
        a.arriving = content("created elsewhere");
        QByteArray fingerprint;
        bool compressed = false;
        if (!CreateFileTest::writeBlob(a.globalSpaceID, QString::fromLatin1(a.arrivingVersion), key,
                a.arriving, CreateFileTest::eGoodBlob,
                fixture.tempPath(QStringLiteral("scratch-%1").arg(++m_Count)), fingerprint, compressed))
            return false;
        a.event = CreateFileTest::receivedFile(a.spaceID, a.globalSpaceID, QString::fromLatin1(cFileID),
            QString::fromLatin1(a.arrivingVersion), QString::fromLatin1(cDocsID), cPath, name,
            a.arriving.size(), fingerprint, compressed, true);
        break;
    }
    case eDownload:
        // GV-1 is in the folder; the download of the current GV-2 has just finished.
        if (!seedTwo(true, "GV-2"))
            return false;
        a.event = downloadFinished(a.spaceID, a.globalSpaceID, QString::fromLatin1(a.arrivingVersion), 0);
        break;
    case eResolution:
        // GV-2 is current and in the folder; another member resolved the conflict with a clone of GV-1.
        if (!seedTwo(false, "GV-NEW"))
            return false;
        a.event = MakeCurrentTest::cloneEvent(true, seeded, a.arrivingVersion, "GV-1", "GV-2", true, cTime3);
        break;
    case eUndelete:
    case eRecovery: {
        a.arrivingVersion = "GV-1";
        a.arriving = content("trashed");
        if (!seed({version("GV-1", 1, true, a.arriving, cTime1)}, 2)
            || !m_Fixture->db().exec(
                QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 0, TrashTime = %1 WHERE ID = %2")
                    .arg(cTime2.toMSecsSinceEpoch())
                    .arg(seeded.fileId)))
            return false;
        if (arrival == eUndelete) {
            auto *undelete = new CEventFileUndeleted();
            fillTrashEvent(undelete, a);
            undelete->setLocalID(seeded.fileId);
            undelete->setTargetParentGlobalID(QString::fromLatin1(cDocsID));
            undelete->setNewPath(cPath);
            undelete->setNewName(name);
            a.event = undelete;
        } else {
            auto *recovery = new CEventFileRecoveredFromTrash();
            fillTrashEvent(recovery, a);
            recovery->setLocalID(seeded.fileId);
            a.event = recovery;
        }
        break;
    }
    }
    if (hasRecordedVersion(arrival) && !recordInFolder
        && !m_Fixture->db().exec(QStringLiteral(
            "UPDATE tbl_file SET CurrentVersionInFSID = NULL WHERE SpaceID = %1 AND GlobalID = '%2'")
                                     .arg(a.spaceID)
                                     .arg(QString::fromLatin1(cFileID))))
        return false;
    if (!a.event)
        return false;
    if (!m_Fixture->store(a.event)) {
        IGuardedEmit::deleteEvent(a.event);
        a.event = nullptr;
        return false;
    }
    return true;
}

bool TstSyncArrival::apply(int arrival, AEvent *event, bool *result)
{
    CTestJobSynchronizer &worker = m_Fixture->worker();
    return SyncTest::handOver(event, result, [&](AEvent *held) {
        switch (arrival) {
        case eCreation:
            return worker.processCreateFileEvent(static_cast<CEventFirstFileCreated *>(held));
        case eDownload:
            return worker.processDownloadFinishedEvent(static_cast<CEventDownloadFinished *>(held));
        case eUndelete:
            return worker.processUndeleteFileEvent(static_cast<CEventFileUndeleted *>(held));
        case eRecovery:
            return worker.processRecoverFileFromTrashEvent(static_cast<CEventFileRecoveredFromTrash *>(held));
        default: {
            quint32 versionID = 0;
            return worker.processCreateVersionResolvingConflict(
                static_cast<CEventVersionCreatedResolvingConflict *>(held), versionID);
        }
        }
    });
}

bool TstSyncArrival::makeStand(int stand, const SArrival &a, const QString &outside)
{
    const QString target = a.target();
    const QString placeholder = target + QStringLiteral(".quorvex");
    auto stamped = [&](const QByteArray &bytes, const QDateTime &time) {
        return TestSupport::writeFile(target, bytes) && ArchiverTest::setModified(target, time);
    };
    switch (stand) {
    case eNothing:
        return true;
    case eEmptyPlaceholder:
        return TestSupport::writeFile(placeholder, QByteArray());
    case eFullPlaceholder:
        return TestSupport::writeFile(placeholder, cFullPlaceholder);
    case eRecorded:
        return stamped(a.recorded, a.recordedTime);
    case eSameSecondEdit:
        return stamped(sameSizeEdit(a.recorded), a.recordedTime.addMSecs(400));
    case eOtherSize:
        return stamped(cOtherSize, a.recordedTime);
    case eUnknownFile:
    case eFilteredFile:
        return stamped(cUnrecorded, cTime1);
    case eLink:
        return QFile::link(outside, target);
    case eFifo:
        return ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0;
    case eRacingSave:
        return TestSupport::writeFile(target, cRacing);
    }
    return false;
}

QString TstSyncArrival::inFolder(const SArrival &a) const
{
    return m_Fixture->db()
        .rows(QStringLiteral("SELECT IFNULL(v.GlobalID, '0') FROM tbl_file f LEFT JOIN tbl_version v "
                             "ON v.ID = f.CurrentVersionInFSID WHERE f.SpaceID = %1 AND f.GlobalID = '%2'")
                  .arg(a.spaceID)
                  .arg(QString::fromLatin1(cFileID)))
        .value(0);
}

// "Path|Name|trashed|current version|FSID" of the file's row.
QString TstSyncArrival::rowOf(const SArrival &a) const
{
    return m_Fixture->db()
        .rows(QStringLiteral("SELECT f.Path, f.Name, f.Flags & 2, IFNULL(c.GlobalID, '0'), IFNULL(f.FSID, 0) "
                             "FROM tbl_file f LEFT JOIN tbl_version c ON c.ID = f.CurrentVersionID "
                             "WHERE f.SpaceID = %1 AND f.GlobalID = '%2'")
                  .arg(a.spaceID)
                  .arg(QString::fromLatin1(cFileID)))
        .value(0);
}

void TstSyncArrival::userEntryAtTheTargetSurvives_data()
{
    QTest::addColumn<int>("arrival");
    QTest::addColumn<int>("stand");
    QTest::addColumn<int>("moment");
    // The arriving content stands at the target afterwards and the folder is recorded as holding it.
    QTest::addColumn<bool>("written");
    // The user's entry is still at the target (an edit of the recorded version).
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("scan");
    const struct
    {
        const char *name;
        int stand;
        int moment;
        bool written;
        bool inPlace;
        bool scan;
        // Only where a version is recorded in the folder.
        bool recordedOnly;
    } stands[] = {
        {"nothing", eNothing, eBefore, true, false, false, false},
        {"empty placeholder", eEmptyPlaceholder, eBefore, true, false, false, false},
        {"non-empty file with the placeholder's name", eFullPlaceholder, eBefore, true, false, true, false},
        {"recorded version", eRecorded, eBefore, true, false, false, true},
        {"same-size same-second edit", eSameSecondEdit, eBefore, false, true, true, true},
        {"different size", eOtherSize, eBefore, false, true, true, true},
        {"file where nothing is recorded", eUnknownFile, eBefore, true, false, true, false},
        {"file the filter hides", eFilteredFile, eBefore, true, false, true, false},
        {"link", eLink, eBefore, true, false, true, false},
        {"FIFO", eFifo, eBefore, true, false, true, false},
        {"saved while the content is made", eRacingSave, eContentReady, true, false, true, false},
        {"saved at the swap", eRacingSave, eSwapping, true, false, true, false},
    };
    for (int arrival : {eCreation, eDownload, eUndelete, eRecovery, eResolution}) {
        for (const auto &row : stands) {
            if (row.recordedOnly && !hasRecordedVersion(arrival))
                continue;
            // A racing save over the recorded version is the person's edit of it: it keeps the
            // name. Where nothing is recorded it is a file of its own beside the arriving one.
            const bool edit = row.stand == eRacingSave && hasRecordedVersion(arrival);
            QTest::addRow("%s: %s", arrivalName(arrival), row.name)
                << arrival << row.stand << row.moment << (row.written && !edit) << (row.inPlace || edit)
                << row.scan;
        }
    }
}

// Only nothing, an empty placeholder or the version recorded in the folder (by content) is
// replaced by arriving content. An edit of the recorded version stays in place, also one saved at a
// racing moment; anything else moves aside under a clash name. Either way the user's entry
// is still in the space folder, a link is never written through, a FIFO never waited on, a scan is
// asked for, the event's row is gone and the exchange folders are empty.
void TstSyncArrival::userEntryAtTheTargetSurvives()
{
    QFETCH(int, arrival);
    QFETCH(int, stand);
    QFETCH(int, moment);
    QFETCH(bool, written);
    QFETCH(bool, inPlace);
    QFETCH(bool, scan);

    // Where nothing of the file is in the folder, nothing is recorded there either.
    const bool recordInFolder = stand == eRecorded || stand == eSameSecondEdit || stand == eOtherSize
        || stand == eLink || stand == eFifo || stand == eRacingSave;
    SArrival a;
    QVERIFY(prepare(arrival, stand == eFilteredFile ? cFilteredName : cName, recordInFolder, a));
    const quint32 eventID = a.event->getEventID();
    const QString inFolderBefore = inFolder(a);
    const QString outsideFolder = m_Fixture->archiver().tempPath(QStringLiteral("outside-%1").arg(a.spaceID));
    const QString outside = outsideFolder + QStringLiteral("/victim.txt");
    QVERIFY(QDir().mkpath(outsideFolder));
    QVERIFY(TestSupport::writeFile(outside, cOutside));

    // The racing saves come on top of what is normally there: the recorded version, or nothing.
    if (stand == eRacingSave && hasRecordedVersion(arrival))
        QVERIFY(makeStand(eRecorded, a, outside));
    bool made = moment == eBefore && makeStand(stand, a, outside);
    if (moment == eBefore)
        QVERIFY(made);
    m_Fixture->worker().m_OnExchangeMoment
        = [&](CTestJobSynchronizer::EExchangeMoment now, const QString &at) {
              const bool due = moment == eContentReady ? now == CTestJobSynchronizer::eExchangeContentReady
                                                       : now == CTestJobSynchronizer::eExchangeSwapping;
              if (moment != eBefore && due && !made && at == a.target())
                  made = makeStand(stand, a, outside);
          };

    bool result = false;
    QVERIFY(apply(arrival, a.event, &result));
    m_Fixture->worker().m_OnExchangeMoment = nullptr;
    QVERIFY(result);
    QVERIFY(made);
    QCOMPARE(m_Fixture->status(eventID), -1);

    QString user;
    switch (stand) {
    case eFullPlaceholder:
        user = fileEntry(cFullPlaceholder);
        break;
    case eSameSecondEdit:
        user = fileEntry(sameSizeEdit(a.recorded));
        break;
    case eOtherSize:
        user = fileEntry(cOtherSize);
        break;
    case eUnknownFile:
    case eFilteredFile:
        user = fileEntry(cUnrecorded);
        break;
    case eLink:
        user = QStringLiteral("link:victim.txt");
        break;
    case eFifo:
        user = QStringLiteral("fifo");
        break;
    case eRacingSave:
        user = fileEntry(cRacing);
        break;
    default:
        break;
    }
    const QStringList entries = SyncTest::userEntries(a.root);
    if (!user.isEmpty())
        QVERIFY2(entries.contains(user), qPrintable(entries.join(QLatin1Char(' '))));
    // Never written through a link, never anything new beside what it leads to.
    QCOMPARE(readBytes(outside), cOutside);
    QCOMPARE(entriesOf(outsideFolder), QStringList {QStringLiteral("victim.txt")});

    if (written) {
        QCOMPARE(readBytes(a.target()), a.arriving);
        QCOMPARE(inFolder(a), QString::fromLatin1(a.arrivingVersion));
        QCOMPARE(rowOf(a).section(QLatin1Char('|'), 4), QString::number(ArchiverTest::fsId(a.target())));
        // No placeholder outlives the content, and nothing the user made keeps a name the filter hides.
        for (const QString &name : entriesOf(a.root + QStringLiteral("docs")))
            QVERIFY2(!name.endsWith(QStringLiteral(".quorvex")), qPrintable(name));
    } else {
        QCOMPARE(inFolder(a), inFolderBefore);
    }
    if (inPlace)
        QCOMPARE(fileEntry(readBytes(a.target())), user);

    // The rows follow the event all the same.
    const QStringList row = rowOf(a).split(QLatin1Char('|'));
    QCOMPARE(row.value(0) + row.value(1), cPath + a.name);
    QCOMPARE(row.value(2), QStringLiteral("0"));
    if (arrival == eResolution || arrival == eDownload || arrival == eCreation)
        QCOMPARE(row.value(3), QString::fromLatin1(a.arrivingVersion));
    if (arrival == eDownload)
        QCOMPARE(m_Fixture->versionFlags(a.spaceID, a.arrivingVersion) & 8, 8);

    QCOMPARE(m_Scans->recordingScanAsked(), scan);
    QCOMPARE(entriesOf(a.root + QStringLiteral(".quorvex/.xchgIn")), QStringList());
    QCOMPARE(entriesOf(a.root + QStringLiteral(".quorvex/.xchgOut")), QStringList());
    if (stand == eFifo || stand == eLink) {
        // Found wherever the clash rule put it: removed so that the space folder can go.
        QDirIterator it(
            a.root + QStringLiteral("docs"), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            if (info.isSymLink() || (!info.isFile() && !info.isDir()))
                QVERIFY(QFile::remove(path));
        }
    }
}

void TstSyncArrival::saveIntoRestoredContentStays_data()
{
    QTest::addColumn<int>("arrival");
    QTest::newRow("undelete") << int(eUndelete);
    QTest::newRow("recovery") << int(eRecovery);
}

// Content taken out of the trash is taken back when the database step after it fails; a save the
// user made into it in between is the user's and stays where it is, and the event keeps its row to
// be applied again.
void TstSyncArrival::saveIntoRestoredContentStays()
{
    QFETCH(int, arrival);
    SArrival a;
    QVERIFY(prepare(arrival, cName, false, a));
    const quint32 eventID = a.event->getEventID();
    CTestJobSynchronizer &worker = m_Fixture->worker();
    bool swapping = false;
    bool fired = false;
    bool saved = false;
    worker.m_OnExchangeMoment = [&](CTestJobSynchronizer::EExchangeMoment now, const QString &) {
        swapping = swapping || now == CTestJobSynchronizer::eExchangeSwapping;
    };
    // The first statement after the swap (the record of the content in the folder) fails, right
    // after the user saved into the restored file.
    worker.setDataBaseHook([&](CDBFileSystemAPI *api) {
        api->dbConnection().setFaultHook([&](const QString &, int) {
            if (!swapping || fired)
                return QSqlError();
            fired = true;
            saved = TestSupport::writeFile(a.target(), cRacing);
            return SyncTest::injectedFault();
        });
    });

    bool result = true;
    QVERIFY(apply(arrival, a.event, &result));
    worker.m_OnExchangeMoment = nullptr;
    QVERIFY(fired);
    QVERIFY(saved);
    QVERIFY(!result);
    QVERIFY(m_Fixture->status(eventID) != -1);
    QCOMPARE(readBytes(a.target()), cRacing);
    QCOMPARE(inFolder(a), QStringLiteral("0"));
    QCOMPARE(rowOf(a).section(QLatin1Char('|'), 2, 2), QStringLiteral("2"));
    QCOMPARE(entriesOf(a.root + QStringLiteral(".quorvex/.xchgIn")), QStringList());
    QCOMPARE(entriesOf(a.root + QStringLiteral(".quorvex/.xchgOut")), QStringList());
}

QTEST_GUILESS_MAIN(TstSyncArrival)
#include "tst_syncarrival.moc"
