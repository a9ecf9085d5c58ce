// How much of a file's history this device keeps: with the only-current setting the blobs of a
// file's older synchronised versions leave the space's archive; with the version-count setting the
// oldest synchronised versions beyond the space's count are finally deleted, one version-deleted
// event of this device each, never the file's current version. Real rows, real blobs made by the
// blob converter in the real archive folders; the final deletion itself is stood in for by a worker
// that records what it is handed and marks the version deleted as the database step does.
#include "ArchiverSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionDeleted.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "TestSupport.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncVersions.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/CException.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using DBAPITest::execBound;

namespace {

const QString cPath = QStringLiteral("/docs/");
const QString cName = QStringLiteral("report.txt");
const QDateTime cNow(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

// What the stand-in of the final deletion was handed.
struct SHanded
{
    QString globalVersionID;
    QString parentGlobalID;
    QString path;
    QString name;
    quint32 eventID = 0;
    int creatorType = -1;
    bool ownGui = false;
    bool rowStored = false;
};

// The job synchroniser with the final version deletion stood in for: it records the event, marks
// the version deleted through the database step of the real handler (or, told to fail, leaves it),
// ends the event's incoming row and lets the event go, as the real handler does.
class CContentWorker : public CFSJobSynchronizer
{
    Q_OBJECT

public:
    CContentWorker(CSynchronizer *queue, DBAPITest::CFixture &db)
        : CFSJobSynchronizer(nullptr, queue)
        , m_Db(db)
    {
    }

    // How much of a file's history the device keeps: the versions handler's.
    bool checkAndHandleDownloadContentOnlyCurrent(unsigned int spaceID, unsigned int fileID)
    {
        return context().versionHandler().checkAndHandleDownloadContentOnlyCurrent(spaceID, fileID);
    }
    bool checkAndHandleDownloadContentVersionCount(unsigned int spaceID, unsigned int fileID)
    {
        return context().versionHandler().checkAndHandleDownloadContentVersionCount(spaceID, fileID);
    }
    CEventVersionDeleted *createVersionDeletedEvent(
        unsigned int spaceID, unsigned int fileID, unsigned int versionID)
    {
        return context().versionHandler().createVersionDeletedEvent(spaceID, fileID, versionID);
    }

    bool m_Delete = true;
    // The handler that carries out the deletion for real, with its folder and outgoing steps.
    bool m_Real = false;
    QList<SHanded> m_Handed;

    bool processGuiDeleteVersionFinallyEvent(CEventVersionDeleted *event) override
    {
        SHanded handed;
        handed.globalVersionID = event->getGlobalID();
        handed.parentGlobalID = event->getParentGlobalID();
        if (CEventFileInfo *info = event->getFileInfo()) {
            handed.path = info->getFilePath();
            handed.name = info->getFileName();
        }
        handed.eventID = event->getEventID();
        handed.creatorType = event->getCreatorType();
        handed.ownGui = CSyncContext::isOwnGuiEvent(event);
        handed.rowStored
            = m_Db.count(
                  QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE ID = %1").arg(event->getEventID()))
            == 1;
        m_Handed.append(handed);
        if (m_Real)
            return CFSJobSynchronizer::processGuiDeleteVersionFinallyEvent(event);
        const bool deleted = m_Delete && dataBase()->deleteVersionFinally(event);
        context().bookkeeping().cleanUpEventIn(event, true, true);
        return deleted;
    }

private:
    DBAPITest::CFixture &m_Db;
};

} // namespace

class TstSyncDownloadContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rules_data();
    void rules();
    void deletionThatDoesNotTakeEffectEndsTheLoop();
    void versionCountThroughTheRealDeletion_data();
    void versionCountThroughTheRealDeletion();
    void versionDeletedEvent_data();
    void versionDeletedEvent();
    void versionDeletedEventRefused_data();
    void versionDeletedEventRefused();
    void blobThatCannotBeRemoved();
    void unsafeIdsAndLinkedArchiveAreLeftAlone();
    void unknownSpace();

private:
    struct SFile
    {
        quint32 spaceID = 0;
        QString globalSpaceID;
        DBAPITest::SSeeded seeded;
        QList<QByteArray> versions;
        QByteArray current;
    };
    // A space with the setting, holding /docs/report.txt with the versions of `versionList` ("1a 2a 3ac":
    // number, a = archived with its blob in the archive, c = current).
    SFile makeFile(const QString &versionList, unsigned int mode, int versionCount, bool conflicted,
        unsigned int syncStatus = 0);
    bool setSpace(quint32 spaceID, unsigned int mode, int versionCount, unsigned int syncStatus);
    QString blobPath(const SFile &file, const QByteArray &globalVersionID) const;
    bool writeBlob(const SFile &file, const QByteArray &globalVersionID);
    int flags(const SFile &file, const QByteArray &globalVersionID) const;
    // Per version: "d" deleted, "a" archived, "-" neither; then "1" blob present, "0" not.
    QString state(const SFile &file) const;
    int eventRows(quint32 spaceID) const;
    // Every file under the folder, relative, with its content's hash.
    static QStringList tree(const QString &folder);

    std::unique_ptr<ArchiverTest::CArchiverFixture> m_Fixture;
    std::unique_ptr<CSynchronizer> m_Queue;
    std::unique_ptr<CContentWorker> m_Worker;
    int m_LiveBefore = 0;
    int m_Spaces = 0;
};

void TstSyncDownloadContent::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fixture = std::make_unique<ArchiverTest::CArchiverFixture>("syncdownloadcontent");
    QVERIFY(m_Fixture->isValid());
}

void TstSyncDownloadContent::init()
{
    m_Worker.reset();
    m_Queue = std::make_unique<CSynchronizer>(false);
    m_Worker = std::make_unique<CContentWorker>(m_Queue.get(), m_Fixture->db());
    m_Worker->setDataBaseName(m_Fixture->dataBaseName());
    m_Worker->setClock([] { return cNow; });
    m_LiveBefore = IGuardedEmit::liveObjects();
}

void TstSyncDownloadContent::cleanup()
{
    m_Worker.reset();
    m_Queue.reset();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveBefore);
}

void TstSyncDownloadContent::cleanupTestCase()
{
    m_Worker.reset();
    m_Queue.reset();
    m_Fixture.reset();
}

bool TstSyncDownloadContent::setSpace(
    quint32 spaceID, unsigned int mode, int versionCount, unsigned int syncStatus)
{
    if (!execBound(m_Fixture->db().admin(),
            QStringLiteral("UPDATE tbl_space SET DownloadContent = :d, VersionCount = :c, SyncStatus = :s "
                           "WHERE ID = :id"),
            {{QStringLiteral(":d"), mode}, {QStringLiteral(":c"), versionCount},
                {QStringLiteral(":s"), syncStatus}, {QStringLiteral(":id"), spaceID}}))
        return false;
    m_Fixture->reloadSpaces();
    return true;
}

TstSyncDownloadContent::SFile TstSyncDownloadContent::makeFile(
    const QString &versionList, unsigned int mode, int versionCount, bool conflicted, unsigned int syncStatus)
{
    SFile file;
    ArchiverTest::SSpace space;
    space.name = QStringLiteral("content-%1").arg(++m_Spaces);
    space.globalId = QByteArray("GSC") + QByteArray::number(m_Spaces);
    file.spaceID = m_Fixture->addSpace(space);
    if (!file.spaceID || !setSpace(file.spaceID, mode, versionCount, syncStatus))
        return SFile();
    file.globalSpaceID = QString::fromLatin1(space.globalId);
    QList<DBAPITest::SSeed> rows {DBAPITest::dir("/", "docs", "GD-DOCS"),
        DBAPITest::file(cPath, cName, "GF-REPORT", conflicted ? 4 : 0)};
    QList<QByteArray> archived;
    for (const QString &token : versionList.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString number = token;
        number.remove(QLatin1Char('a')).remove(QLatin1Char('c'));
        const QByteArray globalID = "GV-" + number.toLatin1().replace('-', 'L');
        rows.append(
            DBAPITest::version("GF-REPORT", globalID, number.toInt(), token.contains('a') ? 8 : 0, 10));
        file.versions.append(globalID);
        if (token.contains('a'))
            archived.append(globalID);
        if (token.contains('c'))
            file.current = globalID;
    }
    rows.append(DBAPITest::current("GF-REPORT", file.current));
    file.seeded = m_Fixture->db().seed(rows, file.spaceID);
    for (const QByteArray &id : qAsConst(archived)) {
        if (!writeBlob(file, id))
            return SFile();
    }
    return file;
}

QString TstSyncDownloadContent::blobPath(const SFile &file, const QByteArray &globalVersionID) const
{
    const QString id = QString::fromLatin1(globalVersionID);
    return CArchiveManager::getPathToFileInArchive(file.globalSpaceID, id, true, true) + id;
}

bool TstSyncDownloadContent::writeBlob(const SFile &file, const QByteArray &globalVersionID)
{
    // The archiver's form: the content encrypted with a space key by the blob converter.
    const QString source = m_Fixture->tempPath(QStringLiteral("blob-source.txt"));
    if (!TestSupport::writeFile(source, "content of " + globalVersionID))
        return false;
    CBlobConverter converter(4194304, CCompressionSettings(),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    QByteArray key(32, 'k');
    QByteArray iv;
    bool compressed = false;
    qint64 size = 0;
    return converter.fileToBlob(source, blobPath(file, globalVersionID), key, iv, compressed, size, true)
        && QFileInfo(blobPath(file, globalVersionID)).size() > 0;
}

int TstSyncDownloadContent::flags(const SFile &file, const QByteArray &globalVersionID) const
{
    const QStringList rows = m_Fixture->db().rows(
        QStringLiteral("SELECT Flags FROM tbl_version WHERE SpaceID = %1 AND GlobalID = '%2'")
            .arg(file.spaceID)
            .arg(QString::fromLatin1(globalVersionID)));
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

QString TstSyncDownloadContent::state(const SFile &file) const
{
    QStringList parts;
    for (const QByteArray &id : file.versions) {
        const int f = flags(file, id);
        const QString kind = f < 0 ? QStringLiteral("?")
            : (f & 2)              ? QStringLiteral("d")
            : (f & 8)              ? QStringLiteral("a")
                                   : QStringLiteral("-");
        parts.append(
            kind + (QFileInfo::exists(blobPath(file, id)) ? QStringLiteral("1") : QStringLiteral("0")));
    }
    return parts.join(QLatin1Char(' '));
}

int TstSyncDownloadContent::eventRows(quint32 spaceID) const
{
    return int(m_Fixture->db().count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(spaceID)));
}

QStringList TstSyncDownloadContent::tree(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.append(QDir(folder).relativeFilePath(path) + QLatin1Char('|')
            + QString::number(qHash(TestSupport::readFile(path))));
    }
    entries.sort();
    return entries;
}

void TstSyncDownloadContent::rules_data()
{
    QTest::addColumn<unsigned int>("mode");
    QTest::addColumn<int>("versionCount");
    QTest::addColumn<QString>("versions");
    QTest::addColumn<bool>("conflicted");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("deleted");

    const QString five = QStringLiteral("1a 2a 3a 4a 5ac");
    const QString five0 = QStringLiteral("a1 a1 a1 a1 a1");
    // Nothing of either rule.
    QTest::newRow("mode 0") << 0u << 3 << five << false << five0 << QString();
    QTest::newRow("mode 1: metadata only") << 1u << 3 << five << false << five0 << QString();
    // Only the current version's blob stays.
    QTest::newRow("mode 2, newest current")
        << 2u << 3 << five << false << QStringLiteral("-0 -0 -0 -0 a1") << QString();
    QTest::newRow("mode 2, oldest current")
        << 2u << 3 << QStringLiteral("1ac 2a 3a") << false << QStringLiteral("a1 -0 -0") << QString();
    QTest::newRow("mode 2, middle current, one never archived")
        << 2u << 3 << QStringLiteral("1 2ac 3a") << false << QStringLiteral("-0 a1 -0") << QString();
    QTest::newRow("mode 2, conflicted file keeps every blob")
        << 2u << 3 << five << true << five0 << QString();
    QTest::newRow("mode 2, local version not synchronised stays")
        << 2u << 3 << QStringLiteral("1a 2ac -1a") << false << QStringLiteral("-0 a1 a1") << QString();
    QTest::newRow("mode 3: metadata only and only current")
        << 3u << 3 << QStringLiteral("1a 2ac") << false << QStringLiteral("-0 a1") << QString();
    // The oldest synchronised versions beyond the count, oldest first, never the current one.
    QTest::newRow("mode 4, count 3, five, newest current")
        << 4u << 3 << five << false << QStringLiteral("d1 d1 a1 a1 a1") << QStringLiteral("GV-1 GV-2");
    QTest::newRow("mode 4, count 5, five") << 4u << 5 << five << false << five0 << QString();
    QTest::newRow("mode 4, count 3, oldest current")
        << 4u << 3 << QStringLiteral("1ac 2a 3a 4a 5a") << false << five0 << QString();
    QTest::newRow("mode 4, count 2, middle current")
        << 4u << 2 << QStringLiteral("1a 2ac 3a 4a") << false << QStringLiteral("d1 a1 a1 a1")
        << QStringLiteral("GV-1");
    QTest::newRow("mode 4, local current not counted")
        << 4u << 3 << QStringLiteral("1a 2a 3a 4a -1ac") << false << QStringLiteral("d1 a1 a1 a1 a1")
        << QStringLiteral("GV-1");
    QTest::newRow("mode 4, conflicted file")
        << 4u << 3 << five << true << QStringLiteral("d1 d1 a1 a1 a1") << QStringLiteral("GV-1 GV-2");
    QTest::newRow("mode 4, unarchived versions count too")
        << 4u << 1 << QStringLiteral("1 2 3ac") << false << QStringLiteral("d0 d0 a1")
        << QStringLiteral("GV-1 GV-2");
    QTest::newRow("mode 5: metadata only and version count")
        << 5u << 4 << five << false << QStringLiteral("d1 a1 a1 a1 a1") << QStringLiteral("GV-1");
    // Both, each when its handler calls it.
    QTest::newRow("mode 6, count 3, five")
        << 6u << 3 << five << false << QStringLiteral("d0 d0 -0 -0 a1") << QStringLiteral("GV-1 GV-2");
    QTest::newRow("mode 6, conflicted file")
        << 6u << 3 << five << true << QStringLiteral("d1 d1 a1 a1 a1") << QStringLiteral("GV-1 GV-2");
    QTest::newRow("mode 7, oldest current")
        << 7u << 2 << QStringLiteral("1ac 2a 3a") << false << QStringLiteral("a1 -0 -0") << QString();
}

void TstSyncDownloadContent::rules()
{
    QFETCH(unsigned int, mode);
    QFETCH(int, versionCount);
    QFETCH(QString, versions);
    QFETCH(bool, conflicted);
    QFETCH(QString, after);
    QFETCH(QString, deleted);
    const SFile file = makeFile(versions, mode, versionCount, conflicted);
    QVERIFY(file.spaceID);
    const quint32 fileID = file.seeded.fileId("GF-REPORT");
    QSignalSpy started(m_Worker.get(), &CFSJobSynchronizer::eventInStarted);

    QVERIFY(m_Worker->checkAndHandleDownloadContentOnlyCurrent(file.spaceID, fileID));
    QVERIFY(m_Worker->checkAndHandleDownloadContentVersionCount(file.spaceID, fileID));

    QCOMPARE(state(file), after);
    QStringList handed;
    for (const SHanded &h : qAsConst(m_Worker->m_Handed)) {
        handed.append(h.globalVersionID);
        // Each its own event of this device, stored as a row, naming the file and the version.
        QCOMPARE(h.parentGlobalID, QStringLiteral("GF-REPORT"));
        QCOMPARE(h.path, cPath);
        QCOMPARE(h.name, cName);
        QCOMPARE(h.creatorType, 6);
        QVERIFY(h.ownGui);
        QVERIFY(h.rowStored);
        QVERIFY(h.eventID != 0);
    }
    QCOMPARE(handed.join(QLatin1Char(' ')), deleted);
    // This device's own rows, not silenced: no started count to balance.
    QCOMPARE(started.count(), 0);
    QCOMPARE(eventRows(file.spaceID), 0);
    // The file's current version is untouched.
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT CurrentVersionID FROM tbl_file WHERE ID = %1").arg(fileID)),
        qlonglong(file.seeded.versionId(file.current)));
}

// A final deletion that leaves the version in place: the database names the same version again,
// and the rule gives up instead of asking for ever.
void TstSyncDownloadContent::deletionThatDoesNotTakeEffectEndsTheLoop()
{
    const SFile file = makeFile(QStringLiteral("1a 2a 3a 4a 5ac"), 4, 3, false);
    QVERIFY(file.spaceID);
    m_Worker->m_Delete = false;
    TestSupport::LogCapture log;

    QVERIFY(
        !m_Worker->checkAndHandleDownloadContentVersionCount(file.spaceID, file.seeded.fileId("GF-REPORT")));

    QCOMPARE(m_Worker->m_Handed.count(), 1);
    QCOMPARE(m_Worker->m_Handed.first().globalVersionID, QStringLiteral("GV-1"));
    QVERIFY(log.contains(QStringLiteral("version over the limit was not deleted")));
    QCOMPARE(state(file), QStringLiteral("a1 a1 a1 a1 a1"));
    QCOMPARE(eventRows(file.spaceID), 0);
}

void TstSyncDownloadContent::versionCountThroughTheRealDeletion_data()
{
    QTest::addColumn<unsigned int>("mode");
    QTest::addColumn<int>("versionCount");
    QTest::addColumn<QString>("versions");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("outgoing");
    QTest::newRow("mode 4, count 3, five")
        << 4u << 3 << QStringLiteral("1a 2a 3a 4a 5ac") << QStringLiteral("d0 d0 a1 a1 a1") << 2;
    QTest::newRow("mode 4, count 2, middle current")
        << 4u << 2 << QStringLiteral("1a 2ac 3a 4a") << QStringLiteral("d0 a1 a1 a1") << 1;
    QTest::newRow("mode 4, count 5, five")
        << 4u << 5 << QStringLiteral("1a 2a 3a 4a 5ac") << QStringLiteral("a1 a1 a1 a1 a1") << 0;
}

// The rule and the final deletion together: each version over the limit leaves the archive, is
// marked deleted and announced once to the other devices; the folder is not touched.
void TstSyncDownloadContent::versionCountThroughTheRealDeletion()
{
    QFETCH(unsigned int, mode);
    QFETCH(int, versionCount);
    QFETCH(QString, versions);
    QFETCH(QString, after);
    QFETCH(int, outgoing);
    const SFile file = makeFile(versions, mode, versionCount, false);
    QVERIFY(file.spaceID);
    // A space that records deletions already: no space version announcement beside them.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_space SET SpaceVersion = 1001 WHERE ID = %1").arg(file.spaceID)));
    m_Fixture->reloadSpaces();
    const QString root = m_Fixture->spaceRoot(file.spaceID);
    // The file's folder is there; the file's content is not (no version is in the folder).
    QVERIFY(QDir().mkpath(root + QStringLiteral("docs")));
    const QStringList folderBefore = tree(root);
    m_Worker->m_Real = true;

    QVERIFY(
        m_Worker->checkAndHandleDownloadContentVersionCount(file.spaceID, file.seeded.fileId("GF-REPORT")));

    QCOMPARE(state(file), after);
    QCOMPARE(m_Worker->m_Handed.count(), outgoing);
    QCOMPARE(eventRows(file.spaceID), 0);
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(file.spaceID)),
        qlonglong(outgoing));
    QCOMPARE(tree(root), folderBefore);
}

void TstSyncDownloadContent::versionDeletedEvent_data()
{
    QTest::addColumn<unsigned int>("syncStatus");
    QTest::addColumn<int>("rowFlags");
    QTest::addColumn<int>("started");
    // The row is this device's own: counted as started only while the space's sync state is 1.
    QTest::newRow("sync state 0") << 0u << 0 << 0;
    QTest::newRow("sync state 1: silenced") << 1u << 2 << 1;
}

// The event, field by field, and its row.
void TstSyncDownloadContent::versionDeletedEvent()
{
    QFETCH(unsigned int, syncStatus);
    QFETCH(int, rowFlags);
    QFETCH(int, started);
    const SFile file = makeFile(QStringLiteral("1a 2a 3ac"), 4, 3, false, syncStatus);
    QVERIFY(file.spaceID);
    const quint32 fileID = file.seeded.fileId("GF-REPORT");
    QSignalSpy startedSpy(m_Worker.get(), &CFSJobSynchronizer::eventInStarted);

    CEventVersionDeleted *event
        = m_Worker->createVersionDeletedEvent(file.spaceID, fileID, file.seeded.versionId("GV-2"));
    QVERIFY(event);
    std::unique_ptr<CEventVersionDeleted, IGuardedEmit::Releaser> held(event);

    QCOMPARE(int(event->getClassTypeID()), 21);
    QCOMPARE(int(event->getCreatorType()), 6);
    QCOMPARE(event->getGlobalCreatorID(), QString::fromLatin1(ArchiverTest::C_TEST_DEVICE_ID));
    QCOMPARE(event->getSpaceID(), file.spaceID);
    QCOMPARE(event->getLocalID(), fileID);
    QCOMPARE(event->getDeleteTimeStamp(), cNow);
    QCOMPARE(event->getGlobalSpaceID(), file.globalSpaceID);
    QCOMPARE(event->getGlobalID(), QStringLiteral("GV-2"));
    QCOMPARE(event->getParentGlobalID(), QStringLiteral("GF-REPORT"));
    QVERIFY(event->getFileInfo());
    QCOMPARE(event->getFileInfo()->getFilePath(), cPath);
    QCOMPARE(event->getFileInfo()->getFileName(), cName);
    QCOMPARE(event->getFileInfo()->getFileTimeStamp().toMSecsSinceEpoch(), qint64(1600000000000));
    const QStringList rows = m_Fixture->db().rows(
        QStringLiteral("SELECT ID, EventStatus, Flags, CreatorID FROM tbl_eventin WHERE SpaceID = %1")
            .arg(file.spaceID));
    QCOMPARE(rows,
        QStringList {QStringLiteral("%1|1|%2|%3")
                         .arg(event->getEventID())
                         .arg(rowFlags)
                         .arg(QString::fromLatin1(ArchiverTest::C_TEST_DEVICE_ID))});
    QCOMPARE(startedSpy.count(), started);
    if (started)
        QCOMPARE(startedSpy.first().at(0).toUInt(), 21u);

    m_Worker->context().bookkeeping().cleanUpEventIn(held.release(), true, true);
    QCOMPARE(eventRows(file.spaceID), 0);
}

void TstSyncDownloadContent::versionDeletedEventRefused_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("the current version") << QStringLiteral("current");
    QTest::newRow("a version of another file") << QStringLiteral("other file");
    QTest::newRow("no such version") << QStringLiteral("none");
    QTest::newRow("unknown space") << QStringLiteral("space");
}

// Nothing is made, nothing stays behind.
void TstSyncDownloadContent::versionDeletedEventRefused()
{
    QFETCH(QString, which);
    SFile file = makeFile(QStringLiteral("1a 2a 3ac"), 4, 3, false);
    QVERIFY(file.spaceID);
    const DBAPITest::SSeeded other = m_Fixture->db().seed(
        {DBAPITest::file(cPath, QStringLiteral("other.txt"), "GF-OTHER"),
            DBAPITest::version("GF-OTHER", "GV-O1", 1, 8), DBAPITest::version("GF-OTHER", "GV-O2", 2, 8),
            DBAPITest::current("GF-OTHER", "GV-O2")},
        file.spaceID);
    const quint32 spaceID = which == QLatin1String("space") ? 99999 : file.spaceID;
    const quint32 versionID = which == QLatin1String("current") ? file.seeded.versionId("GV-3")
        : which == QLatin1String("other file")                  ? other.versionId("GV-O1")
        : which == QLatin1String("none")                        ? 99999
                                                                : file.seeded.versionId("GV-1");
    TestSupport::LogCapture log;

    QVERIFY(!m_Worker->createVersionDeletedEvent(spaceID, file.seeded.fileId("GF-REPORT"), versionID));

    QCOMPARE(eventRows(file.spaceID), 0);
    QCOMPARE(m_Fixture->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_eventin")), qlonglong(0));
    if (which == QLatin1String("current"))
        QVERIFY(log.contains(QStringLiteral("refusing to delete the current version")));
}

// A blob that cannot be removed keeps its place under another name; the flag is cleared all the
// same, the rule goes on with the next version and reports the failure.
void TstSyncDownloadContent::blobThatCannotBeRemoved()
{
    const SFile file = makeFile(QStringLiteral("1 2 3ac"), 2, 3, false);
    QVERIFY(file.spaceID);
    // GV-1's blob is a folder with content: it cannot be removed as a file.
    QVERIFY(QDir().mkpath(blobPath(file, "GV-1")));
    QVERIFY(TestSupport::writeFile(blobPath(file, "GV-1") + QStringLiteral("/inner"), "x"));
    QVERIFY(writeBlob(file, "GV-2"));
    QVERIFY(m_Fixture->db().exec(QStringLiteral("UPDATE tbl_version SET Flags = 8 WHERE SpaceID = %1 AND "
                                                "GlobalID IN ('GV-1', 'GV-2')")
                                     .arg(file.spaceID)));
    TestSupport::LogCapture log;

    QVERIFY(
        !m_Worker->checkAndHandleDownloadContentOnlyCurrent(file.spaceID, file.seeded.fileId("GF-REPORT")));

    QVERIFY(log.contains(QStringLiteral("failed to remove blob from archive")));
    QVERIFY(QFileInfo(blobPath(file, "GV-1") + QStringLiteral("_non_current_deleted/inner")).isFile());
    QCOMPARE(state(file), QStringLiteral("-0 -0 a1"));
}

// Global ids that could name another place, and a space archive folder that is a link to a folder
// elsewhere: nothing is removed or renamed, the rule reports false.
void TstSyncDownloadContent::unsafeIdsAndLinkedArchiveAreLeftAlone()
{
    // An unsafe version id in the rows (as another member could have sent it).
    SFile file = makeFile(QStringLiteral("1a 2ac"), 2, 3, false);
    QVERIFY(file.spaceID);
    const QString outside = m_Fixture->tempPath(QStringLiteral("outside/"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(TestSupport::writeFile(outside + QStringLiteral("victim"), "keep me"));
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_version SET GlobalID = '../../../outside/victim' WHERE SpaceID = %1 AND "
                       "GlobalID = 'GV-1'")
            .arg(file.spaceID)));
    const QStringList outsideBefore = tree(outside);
    TestSupport::LogCapture log;

    QVERIFY(
        !m_Worker->checkAndHandleDownloadContentOnlyCurrent(file.spaceID, file.seeded.fileId("GF-REPORT")));
    QVERIFY(log.contains(QStringLiteral("refusing unsafe globalVersionID")));
    QCOMPARE(tree(outside), outsideBefore);
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT Flags FROM tbl_version WHERE GlobalID = '../../../outside/victim'")),
        qlonglong(8));

    // The space's archive folder is a link to the outside folder.
    SFile linked = makeFile(QStringLiteral("1 2ac"), 2, 3, false);
    QVERIFY(linked.spaceID);
    const QString spaceArchive
        = CArchiveManager::getLocalArchiveFolder(true, true) + linked.globalSpaceID.toUpper();
    QVERIFY(QDir(spaceArchive).removeRecursively());
    QVERIFY(QDir().mkpath(outside + QStringLiteral("GV")));
    QVERIFY(TestSupport::writeFile(outside + QStringLiteral("GV/GV-1"), "outside blob"));
    QVERIFY(QFile::link(outside, spaceArchive));
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_version SET Flags = 8 WHERE SpaceID = %1 AND GlobalID = 'GV-1'")
            .arg(linked.spaceID)));
    const QStringList before = tree(outside);

    QVERIFY(!m_Worker->checkAndHandleDownloadContentOnlyCurrent(
        linked.spaceID, linked.seeded.fileId("GF-REPORT")));
    QVERIFY(log.contains(QStringLiteral("blob folder outside the space's archive")));
    QCOMPARE(tree(outside), before);
    QCOMPARE(flags(linked, "GV-1"), 8);
    QVERIFY(QFile::remove(spaceArchive));
}

// A space the facade does not know: both rules report false and do nothing.
void TstSyncDownloadContent::unknownSpace()
{
    TestSupport::LogCapture log;
    QVERIFY(!m_Worker->checkAndHandleDownloadContentOnlyCurrent(99999, 1));
    QVERIFY(!m_Worker->checkAndHandleDownloadContentVersionCount(99999, 1));
    QVERIFY(log.contains(QStringLiteral("no download content status for space")));
    QVERIFY(m_Worker->m_Handed.isEmpty());
}

QTEST_GUILESS_MAIN(TstSyncDownloadContent)
#include "tst_syncdownloadcontent.moc"
