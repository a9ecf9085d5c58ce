/*
 * Prepares input for the step that turns a file into a version, and reads back what a run left in
 * the database and the pre-archive folder. A test writes a file with a chosen modification time,
 * builds a job from what the disk shows, and afterwards checks rows, events and blobs. The file
 * has to exist before its job is built, because size, time and FS ID are read from the disk at
 * that moment. The version ID ties the results together: it is the blob's file name, the key of
 * the tbl_version row and the number a stored version event carries.
 */
#include "ArchiveSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "archiveManager/CArchiveManager.h"
#include "cryptography/CBlobConverter.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CFSSpaceObserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QVariant>

#include <utime.h>

namespace ArchiveTest {

// Callers append the version ID straight to the result, so they rely on a path that ends with a
// separator.
QString preArchive(unsigned int spaceID)
{
    return CArchiveManager::getLocalPreArchive(spaceID, true, true);
}

bool setSpaceKey(ArchiverTest::CArchiverFixture &fixture, unsigned int spaceID, const QByteArray &key)
{
    if (!DBAPITest::execBound(fixture.db().admin(),
            QStringLiteral("UPDATE tbl_space SET SpaceKey = :k WHERE ID = :id"),
            {{QStringLiteral(":k"), key}, {QStringLiteral(":id"), spaceID}}))
        return false;
    // The statement changes only the table row; the reload brings the new key into the space
    // model. A CStepArchiver that has already cached the space also needs newRun().
    fixture.reloadSpaces();
    return true;
}

unsigned int newSpace(ArchiverTest::CArchiverFixture &fixture)
{
    // Static, so the numbering goes on across fixtures within one process: the first space is
    // "space1" with global ID "G-space1", the next "space2", and neither names nor folders
    // collide.
    static int counter = 0;
    ArchiverTest::SSpace space;
    space.name = QStringLiteral("space%1").arg(++counter);
    space.globalId = "G-" + space.name.toLatin1();
    return fixture.addSpace(space);
}

bool writeFile(const QString &root, const QString &relPath, const QString &name, const QByteArray &content,
    const QDateTime &modified)
{
    const QString folder = CPathOperations::makeAbsolutePath(root, relPath, false);
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + name);
    // A short write counts as failure too, so a test does not go on with a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    // Closing first flushes buffered data; a write after utime() would replace the chosen
    // modification time with the current one.
    file.close();
    struct utimbuf times;
    times.actime = time_t(modified.toSecsSinceEpoch());
    times.modtime = time_t(modified.toSecsSinceEpoch());
    return ::utime(QFile::encodeName(folder + name).constData(), &times) == 0;
}

QByteArray randomBytes(qint64 size, quint32 seed)
{
    // The same seed and size give the same bytes again, so a test can rebuild the expected content
    // instead of keeping it.
    QRandomGenerator generator(seed);
    // Skipping initialization is fine because the loop below assigns each byte.
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

// The caller owns the returned reference until it hands the job on, for example to
// CStepArchiver::take().
CArchiveJob *fileJob(unsigned int spaceID, const QString &root, const QString &relPath, const QString &name,
    bool modify, unsigned int fileID, bool settled)
{
    const QString full = CPathOperations::makeAbsolutePath(root, relPath, false) + name;
    const QFileInfo info(full);
    quint64 fsID = 0;
    CFSOperations().getFSID(full, fsID);
    const QDateTime modified = info.lastModified().toUTC();
    // The factories take their last arguments in different order: the version job wants size
    // before time, the create job time before size. The version job also receives the FS ID twice.
    CArchiveJob *job = modify ? CArchiveJob::mkCreateFileVersionJob(
                           spaceID, fsID, CModuleTypes::eArchiver, relPath, name, fsID, info.size(), modified)
                              : CArchiveJob::mkCreateFileJob(spaceID, fsID, CModuleTypes::eArchiver, relPath,
                                  name, modified, info.size());
    // Set again on the job itself, so both kinds carry the same facts whichever factory built
    // them.
    job->m_Size = info.size();
    job->m_LastModified = modified;
    job->m_Created = modified;
    job->m_TargetFSID = fsID;
    job->m_FileID = fileID;
    if (settled)
        job->delay(modified);
    return job;
}

// Ordering by ID keeps the list stable, so two snapshots can be compared directly; HEX makes the
// binary fingerprints plain text.
QStringList versionRows(DBAPITest::CFixture &fixture, unsigned int spaceID)
{
    return fixture.rows(
        QStringLiteral("SELECT ID, FileID, Size, Flags, HEX(Fingerprint), HEX(ArchiveFingerprint) "
                       "FROM tbl_version WHERE SpaceID = %1 ORDER BY ID")
            .arg(spaceID));
}

// Flags must be exactly 0 or 4, so a row with 2 or 6 is not found. A failed query also gives 0.
unsigned int fileID(
    DBAPITest::CFixture &fixture, unsigned int spaceID, const QString &path, const QString &name)
{
    QSqlQuery query(fixture.admin());
    query.prepare(QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = :s AND Path = :p AND Name = :n "
                                 "AND Flags IN (0, 4)"));
    query.bindValue(QStringLiteral(":s"), spaceID);
    query.bindValue(QStringLiteral(":p"), path);
    query.bindValue(QStringLiteral(":n"), name);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toUInt();
}

std::vector<SStored> storedEvents(DBAPITest::CFixture &fixture, unsigned int spaceID)
{
    // A failed query returns the same empty list as a space without events; incompleteVersions()
    // then reports the first version as lacking its event.
    std::vector<SStored> out;
    QSqlQuery query(fixture.admin());
    query.prepare(
        QStringLiteral("SELECT ID, EventStatus, Event FROM tbl_eventout WHERE SpaceID = :s ORDER BY ID"));
    query.bindValue(QStringLiteral(":s"), spaceID);
    if (!query.exec())
        return out;
    while (query.next()) {
        SStored stored;
        stored.id = query.value(0).toUInt();
        stored.status = query.value(1).toUInt();
        ISerializable *object = ASerializeFactory().readFromByteArray(query.value(2).toByteArray());
        // Ownership splits here: an AEvent passes to the unique_ptr, while anything else is given
        // back through discard().
        if (auto *event = dynamic_cast<AEvent *>(object))
            stored.event.reset(event);
        else
            ASerializeFactory::discard(object);
        // Entries without a readable event are kept, so that incompleteVersions() can name their
        // row ID.
        out.push_back(std::move(stored));
    }
    return out;
}

unsigned int versionIDOf(const AEvent *event)
{
    if (!event)
        return 0;
    // The class type ID selects the static_cast, so each case must name the class belonging to
    // that ID. The first-file event carries the version as a related ID, the version event as its
    // own local ID.
    switch (const_cast<AEvent *>(event)->getClassTypeID()) {
    case C_EVENTTYPE_FIRST_FILE_CREATED:
        return static_cast<const CEventFirstFileCreated *>(event)->getRelatedVersionLocalID();
    case C_EVENTTYPE_VERSION_CREATED:
        return static_cast<const CEventVersionCreated *>(event)->getLocalID();
    default:
        return 0;
    }
}

bool readBlob(
    unsigned int spaceID, unsigned int versionID, const QByteArray &key, bool compressed, QByteArray &content)
{
    const QString blob = preArchive(spaceID) + QString::number(versionID);
    if (!QFileInfo(blob).isFile())
        return false;
    // Cipher, mode and padding have to equal those the blob was written with, otherwise it cannot
    // be restored.
    CBlobConverter converter(4194304, CCompressionSettings(5242880, 1, QString()),
        CEncryptionSettings(
            CEncryptionSettings::eAES256, CEncryptionSettings::eCBC, CEncryptionSettings::ePKCS7),
        CHasher::eMD5);
    const QString restored = blob + QStringLiteral(".restored");
    const bool ok = converter.blobToFile(blob, restored, key, compressed, true);
    QFile file(restored);
    if (ok && file.open(QIODevice::ReadOnly))
        content = file.readAll();
    // Removed after a failed restore as well, so no plain copy stays beside the blobs.
    file.remove();
    return ok;
}

// Checks stop at the first defect, and its text is the result, ready for a test's failure message.
QString incompleteVersions(DBAPITest::CFixture &fixture, unsigned int spaceID, const QByteArray &key)
{
    std::vector<SStored> stored = storedEvents(fixture, spaceID);
    QHash<unsigned int, const SStored *> byVersion;
    for (const SStored &s : stored) {
        if (!s.event)
            return QStringLiteral("unreadable stored event %1").arg(s.id);
        const unsigned int id = versionIDOf(s.event.get());
        if (id == 0)
            continue;
        // Must be tested before the insert, which would silently replace the first event and hide
        // the duplicate.
        if (byVersion.contains(id))
            return QStringLiteral("version %1 has two stored events").arg(id);
        // Points into `stored`, which therefore must not change while the hash is in use.
        byVersion.insert(id, &s);
    }
    QSqlQuery query(fixture.admin());
    query.prepare(QStringLiteral("SELECT ID, Size, Flags, Fingerprint, ArchiveFingerprint FROM tbl_version "
                                 "WHERE SpaceID = :s ORDER BY ID"));
    query.bindValue(QStringLiteral(":s"), spaceID);
    if (!query.exec())
        return QStringLiteral("versions unreadable");
    int versions = 0;
    while (query.next()) {
        ++versions;
        const unsigned int id = query.value(0).toUInt();
        const qint64 size = query.value(1).toLongLong();
        const bool compressed = query.value(2).toUInt() & 4;
        const QByteArray fingerprint = query.value(3).toByteArray();
        const QString blob = preArchive(spaceID) + QString::number(id);
        if (!QFileInfo(blob).isFile())
            return QStringLiteral("version %1 has no blob").arg(id);
        // Empty files are exempt: a version of size 0 may lack both fingerprints.
        if (size > 0 && (fingerprint.isEmpty() || query.value(4).toByteArray().isEmpty()))
            return QStringLiteral("version %1 has no fingerprints").arg(id);
        const SStored *event = byVersion.value(id);
        if (!event)
            return QStringLiteral("version %1 has no stored event").arg(id);
        CEventFileInfo *info = event->event->getFileInfo();
        // The archive size is compared with the blob on disk and the file size with the row, since
        // compression and padding can make the two differ.
        if (!info || info->getArchiveSizeInBytes() != QFileInfo(blob).size() || info->getFileSize() != size
            || info->getFingerPrint() != fingerprint || info->isCompressed() != compressed)
            return QStringLiteral("the stored event of version %1 does not match its blob").arg(id);
        QByteArray content;
        if (!readBlob(spaceID, id, key, compressed, content) || content.size() != size)
            return QStringLiteral("the blob of version %1 does not decrypt to its size").arg(id);
    }
    // Each version has found its own event by now, so a difference means surplus events: three
    // indexed events for two versions leave one that names no row.
    if (byVersion.size() != versions)
        return QStringLiteral("a stored event names no version");
    return QString();
}

void releaseSpied(QList<QList<QVariant>> &spied)
{
    for (const QList<QVariant> &arguments : qAsConst(spied)) {
        if (!arguments.isEmpty())
            IGuardedEmit::deleteEvent(arguments.first().value<AEvent *>());
    }
    // Emptying the list keeps a second call from releasing the same pointers again.
    spied.clear();
}

} // namespace ArchiveTest
