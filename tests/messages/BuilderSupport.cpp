/*
 * Sets up the database rows, archive files and outgoing events that a message-builder test starts
 * from, and reads back the package files found afterwards. The fixture wraps a job-queue fixture
 * for its database and remembers the ids of the spaces it added; clear() and the search for
 * unrecorded files both work from that list. Both kinds of event pass through the same helpers,
 * which fill, serialize and insert them. A separate recorder takes the upload notifications under
 * a lock and keeps blobs and packages in one list, so their relative order survives.
 */
#include "BuilderSupport.h"

#include "EventsAndMessages/QVEvents.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/DownloadTransfer/CMessagePackageReader.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CMessageBuilder.h"
#include "archiveManager/CArchiveManager.h"
#include "spaceFacts/CExternalSpaceController.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

using namespace DBAPITest;

namespace BuilderTest {

namespace {

// QFile creates a file but no folders, so the parent path is made first; if that fails, the open
// fails and false comes back. A short write counts as a failure too.
bool writeBuilderFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Takes over the event: it is deleted once its bytes are written, before the insert, so the caller
// must not use it afterwards, whatever the result. A failed insert gives 0.
unsigned int storeOutgoing(CDBAPI &api, unsigned int spaceID, AEvent *event)
{
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(event, bytes);
    IGuardedEmit::deleteEvent(event);
    unsigned int id = 0;
    if (!api.insertEventOut(spaceID, bytes, id, 1))
        return 0;
    return id;
}

// Fixed values, with the time in UTC, keep the event independent of the machine's clock and time
// zone.
void fillBuilderEvent(AEvent *event, unsigned int spaceID)
{
    event->setSpaceID(spaceID);
    event->setEventTimeStamp(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC));
    event->setGlobalCreatorID(QStringLiteral("DEVICE00000000000000000000000B1"));
    event->setGlobalUserID(QStringLiteral("USER000000000000000000000000B01"));
    event->setCreatorType(1);
}

} // namespace

// addSpace() stores this key and recordedPackages() reads with it, so both must go on using the
// same one.
QByteArray builderKey()
{
    return QByteArray("builder-key-0123456789abcdefABCD");
}

// Keeps the recorded order and cuts the prefix off: from "P:1", "B:x", "P:2" the prefix "P:" gives
// "1", "2". It takes the lock itself, for packages() and blobs() as well.
QStringList CRecordingJobs::withPrefix(const QString &prefix) const
{
    QMutexLocker locker(&m_Lock);
    QStringList out;
    for (const QString &item : m_Order) {
        if (item.startsWith(prefix))
            out.append(item.mid(prefix.size()));
    }
    return out;
}

QStringList CRecordingJobs::packages() const
{
    return withPrefix(QStringLiteral("P:"));
}

QStringList CRecordingJobs::blobs() const
{
    return withPrefix(QStringLiteral("B:"));
}

// The entries keep their prefixes here, so a test can compare how blobs and packages followed each
// other.
QStringList CRecordingJobs::order() const
{
    QMutexLocker locker(&m_Lock);
    return m_Order;
}

void CRecordingJobs::clear()
{
    QMutexLocker locker(&m_Lock);
    m_Order.clear();
}

void CRecordingJobs::onBlobPreparedForUpload(QSharedPointer<CTransferCommandUploadBlob> command)
{
    QMutexLocker locker(&m_Lock);
    m_Order.append(QStringLiteral("B:") + command->getBlobName());
}

void CRecordingJobs::onMessagePreparedForUpload(QSharedPointer<CTransferCommandSendMessages> command)
{
    QMutexLocker locker(&m_Lock);
    m_Order.append(QStringLiteral("P:") + command->getGlobalID());
}

CBuilderFixture::CBuilderFixture(const char *testName)
    : m_Queue(std::make_unique<JobQueueTest::CQueueFixture>(testName))
{
}

CBuilderFixture::~CBuilderFixture() { }

const QString &CBuilderFixture::dataBaseName() const
{
    return m_Queue->db().dataBaseName();
}

// The folders go before the queue is cleared, because the archive path is looked up through the
// queue's global space id.
bool CBuilderFixture::clear()
{
    // Other test programs share the user folder: only this one's spaces' folders go.
    for (unsigned int spaceID : qAsConst(m_Spaces)) {
        QDir(QStringLiteral("%1%2").arg(QV2GlobalData()->localTransferOutFolder(true)).arg(spaceID))
            .removeRecursively();
        QDir(CArchiveManager::getLocalPreArchive(spaceID, true, false)).removeRecursively();
        const QString archive = CArchiveManager::getPathToFileInArchive(
            m_Queue->globalSpaceID(spaceID), QStringLiteral("00"), true, false);
        // Cutting the last character drops the closing separator, so that path() climbs one level:
        // "a/b/c/" becomes "a/b/c" and then "a/b". With the separator left on, only the innermost
        // folder would go.
        QDir(QFileInfo(archive.left(archive.size() - 1)).path()).removeRecursively();
    }
    m_Spaces.clear();
    if (!m_Queue->clear())
        return false;
    // Space ids of their own, so that the folders named after them are this program's.
    const qint64 base = (QCoreApplication::applicationPid() % 100000) * 1000 + 1;
    // Process id 123456 gives 23456 * 1000 + 1 = 23456001, and the highest possible base,
    // 99999001, still fits an unsigned int. This runs after the clear since the counter cannot be
    // set back below ids still in the table.
    return m_Queue->db().exec(QStringLiteral("ALTER TABLE tbl_space AUTO_INCREMENT = %1").arg(base));
}

unsigned int CBuilderFixture::addSpace(const QString &name, int priority, bool withKey)
{
    QVariantMap columns {{QStringLiteral("Priority"), priority}};
    if (withKey)
        columns.insert(QStringLiteral("SpaceKey"), builderKey());
    const unsigned int id = m_Queue->addSpace(name, columns);
    m_Queue->loadSpaces();
    if (id)
        m_Spaces.append(id);
    return id;
}

// recordedPackages() keeps reading with builderKey(), whatever key is set here.
bool CBuilderFixture::setSpaceKey(unsigned int spaceID, const QByteArray &key)
{
    const bool done = execBound(m_Queue->db().admin(),
        QStringLiteral("UPDATE tbl_space SET SpaceKey = :k WHERE ID = :id"),
        {{QStringLiteral(":k"), key}, {QStringLiteral(":id"), spaceID}});
    m_Queue->loadSpaces();
    return done;
}

// Queues an event that carries only a name and a path; no file or version row is made for it.
unsigned int CBuilderFixture::addPlainEvent(unsigned int spaceID, const QString &name)
{
    auto *event = new CEventFileUndeleted();
    fillBuilderEvent(event, spaceID);
    auto *info = new CEventFileInfo();
    info->setFileName(name);
    info->setFilePath(QStringLiteral("/"));
    event->setFileInfo(info);
    return storeOutgoing(m_Queue->db().api(), spaceID, event);
}

// Returns the id of the outgoing event, not of the file, or 0 on failure. A negative eventKB
// derives the archive size from blobBytes; any other value, 0 included, is stated in the event as
// given and may differ from the real blob.
unsigned int CBuilderFixture::addFirstFile(
    unsigned int spaceID, const QString &name, int blobBytes, qint64 eventKB)
{
    // Seeded under a stand-in id that is then taken away: a new local file has none.
    const QByteArray seedID = "SEED-" + name.toLatin1() + "-" + QByteArray::number(spaceID);
    // Name and space make the id distinct: "a.txt" in space 7 gives "SEED-a.txt-7" for the version
    // and "FSEED-a.txt-7" for the file.
    const SSeeded seeded = m_Queue->db().seed(
        {DBAPITest::file(QStringLiteral("/"), name, "F" + seedID),
            DBAPITest::version("F" + seedID, seedID, -1), DBAPITest::current("F" + seedID, seedID)},
        spaceID);
    const unsigned int fileID = seeded.fileId("F" + seedID);
    const unsigned int versionID = seeded.versionId(seedID);
    if (!fileID || !versionID)
        return 0;
    QSqlDatabase admin = m_Queue->db().admin();
    execBound(admin, QStringLiteral("UPDATE tbl_file SET GlobalID = '' WHERE ID = :id"),
        {{QStringLiteral(":id"), fileID}});
    execBound(admin, QStringLiteral("UPDATE tbl_version SET GlobalID = '' WHERE ID = :id"),
        {{QStringLiteral(":id"), versionID}});
    // The blob's file is named after the version's local id, as the version has no global id at
    // this point.
    const QString pre = CArchiveManager::getLocalPreArchive(spaceID, true, true) + QString::number(versionID);
    // The fill letter follows the version id, so neighbouring versions differ in content: 27 % 26
    // = 1 gives 'b'.
    if (!writeBuilderFile(pre, QByteArray(blobBytes, char('a' + versionID % 26))))
        return 0;

    auto *event = new CEventFirstFileCreated();
    fillBuilderEvent(event, spaceID);
    // With the global ids blanked, the local ids are what ties the event to its rows.
    event->setLocalID(fileID);
    event->setRelatedVersionLocalID(versionID);
    event->setLocalParentID(seeded.rootId);
    auto *info = new CEventFileInfo();
    info->setFileName(name);
    info->setFilePath(QStringLiteral("/"));
    info->setFileSize(blobBytes);
    info->setArchiveSize(eventKB >= 0 ? eventKB : CMessageBuilder::sizeInKB(blobBytes));
    info->setArchiveSizeInBytes(blobBytes);
    event->setFileInfo(info);
    return storeOutgoing(m_Queue->db().api(), spaceID, event);
}

unsigned int CBuilderFixture::versionIDOf(unsigned int spaceID, const QString &name)
{
    // count() serves here to read one number, the version's id, not a number of rows.
    return unsigned(count(QStringLiteral("SELECT v.ID FROM tbl_version v JOIN tbl_file f ON f.ID = v.FileID "
                                         "WHERE f.SpaceID = %1 AND f.Name = '%2'")
                              .arg(spaceID)
                              .arg(name)));
}

QString CBuilderFixture::versionGlobalID(unsigned int spaceID, const QString &name)
{
    const QStringList found
        = rows(QStringLiteral("SELECT v.GlobalID FROM tbl_version v JOIN tbl_file f ON f.ID = "
                              "v.FileID WHERE f.SpaceID = %1 AND f.Name = '%2'")
                   .arg(spaceID)
                   .arg(name));
    // Empty both when no row matches and while the version has no global id yet.
    return found.value(0);
}

QString CBuilderFixture::archivePath(unsigned int spaceID, const QString &globalID)
{
    return CArchiveManager::getPathToFileInArchive(m_Queue->globalSpaceID(spaceID), globalID, true, false)
        + globalID;
}

QList<SPackage> CBuilderFixture::recordedPackages(QStringList *unrecorded)
{
    QList<SPackage> out;
    // The escaped underscore is a literal one; unescaped it would match any character and shut out
    // every non-empty name. So "abc" is kept and "abc_1" is not.
    const QStringList packageRows = rows(
        QStringLiteral("SELECT SpaceID, File FROM tbl_transferout WHERE File NOT LIKE '%\\_%' ORDER BY ID"));
    QStringList recorded;
    for (const QString &row : packageRows) {
        SPackage package;
        package.spaceID = row.section(QLatin1Char('|'), 0, 0).toUInt();
        package.id = row.section(QLatin1Char('|'), 1);
        // Noted before the file is opened and before a marker is added to the id, so a package
        // that cannot be read is not also reported as unrecorded.
        recorded.append(QStringLiteral("%1/%2").arg(package.spaceID).arg(package.id));
        QFile file(QStringLiteral("%1%2/%3")
                       .arg(QV2GlobalData()->localTransferOutFolder(true))
                       .arg(package.spaceID)
                       .arg(package.id));
        if (!file.open(QIODevice::ReadOnly)) {
            package.id += QStringLiteral(" (file missing)");
            // A package that fails stays in the result with the reason in its id, so a comparison
            // with the expected ids shows it.
            out.append(package);
            continue;
        }
        QDataStream stream(&file);
        CMessagePackageReader reader;
        QList<AClientMessage *> messages;
        QStringList included;
        if (reader.readMessages(stream, package.spaceID, builderKey(), messages, included)
            != CMessagePackageReader::eRead) {
            package.id += QStringLiteral(" (unreadable)");
            out.append(package);
            continue;
        }
        for (AClientMessage *message : messages) {
            SPackedMessage packed;
            packed.extendedID = message->getExtendedGlobalID();
            packed.blobFlag = message->getBlobFlag();
            CEventFileInfo *info = message->getRelatedEvent()->getFileInfo();
            // An event may have no file info; its message then gets an empty name.
            packed.name = info ? info->getFileName() : QString();
            package.messages.append(packed);
        }
        QMap<QString, QByteArray> blobs;
        // Continues on the same stream where the messages ended and needs the list they filled, so
        // it must come second. The names come out sorted by key, not in stream order.
        if (reader.readEmbeddedBlobs(stream, included, blobs) == CMessagePackageReader::eRead)
            package.embedded = blobs.keys();
        else
            package.id += QStringLiteral(" (blobs unreadable)");
        // Only after the loop above has copied what it needs; the message pointers are not used
        // past this.
        CMessagePackageReader::releaseMessages(messages);
        out.append(package);
    }
    if (unrecorded) {
        unrecorded->clear();
        const QDir outFolder(QV2GlobalData()->localTransferOutFolder(true));
        // Looks only into the folders of this fixture's own spaces. Names the query left out are
        // not in the recorded list, so a file with an underscore in its name is reported here.
        for (unsigned int spaceID : qAsConst(m_Spaces)) {
            const QString space = QString::number(spaceID);
            for (const QString &name : QDir(outFolder.filePath(space)).entryList(QDir::Files)) {
                if (!recorded.contains(space + QLatin1Char('/') + name))
                    unrecorded->append(space + QLatin1Char('/') + name);
            }
        }
    }
    return out;
}

} // namespace BuilderTest
